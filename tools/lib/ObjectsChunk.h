#pragma once
// The object types chunk OBJT: object records with their events, each event running one code
// entry of the program.
#include "GameDataWriter.h"
#include "JsonField.h"

#include <memory>
#include <string>
#include <vector>

namespace tools {

struct ObjectEventDef
{
    int type = 0;
    int subtype = 0;
    std::string code; // code entry name; empty: an event with no action
};

// An object's physics properties: its body's shape (0 circle, 1 box, 2 polygon; a circle's first
// point is its centre and the second point's x its radius) and material.
struct ObjectPhysicsDef
{
    bool enabled = false;
    bool sensor = false;
    int shape = 0;
    float density = 0.5f;
    float restitution = 0.1f;
    int group = 0;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    float friction = 0.2f;
    bool awake = true;
    bool kinematic = false;
    std::vector<std::pair<float, float>> points;
};

struct ObjectDef
{
    bool present = true; // false: the index has no object type (offset 0)
    std::string name;
    int sprite = -1;
    bool visible = true;
    bool managed = false;
    bool solid = false;
    int depth = 0;
    bool persistent = false;
    int parent = -1;
    int mask = -1;
    ObjectPhysicsDef physics;
    std::vector<ObjectEventDef> events;
};

class ObjectsChunk : public ChunkWriter
{
public:
    explicit ObjectsChunk(std::vector<ObjectDef> objects) : m_objects(std::move(objects)) {}
    std::string Tag() const override { return "OBJT"; }
    void Write(GameDataWriter& out) const override;
    // The code entries that the events without code run in the compiler's layout: entries of 0
    // bytes (the builder adds them), named as the compiler names an object's event code.
    std::vector<std::string> EmptyEventEntries() const;

private:
    std::vector<ObjectDef> m_objects;
};

// The "objects" key of a game description.
std::unique_ptr<ChunkWriter> ReadObjectsChunk(const JsonField& value);

} // namespace tools
