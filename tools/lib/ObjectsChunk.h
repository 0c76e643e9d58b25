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
