#pragma once
// The rooms chunk ROOM: room entries with their placed instances (no backgrounds, views, tiles
// or layers are written).
#include "GameDataWriter.h"
#include "JsonField.h"

#include <memory>
#include <string>
#include <vector>

namespace tools {

struct RoomInstanceDef
{
    int x = 0;
    int y = 0;
    int object = 0;
    int id = 0;
    std::string creationCode; // code entry name; empty: none
    float xscale = 1.0f;
    float yscale = 1.0f;
    float imageSpeed = 1.0f;
    int imageIndex = 0;
    uint32_t colour = 0xFFFFFFFFu;
    float angle = 0.0f;
    std::string preCreateCode;
};

struct RoomDef
{
    bool present = true;
    std::string name;
    std::string caption;
    int width = 640;
    int height = 480;
    int speed = 30;
    bool persistent = false;
    uint32_t colour = 0xC0C0C0;
    bool showColour = true;
    std::string creationCode;
    uint32_t flags = 0;
    std::vector<RoomInstanceDef> instances;
};

class RoomsChunk : public ChunkWriter
{
public:
    explicit RoomsChunk(std::vector<RoomDef> rooms) : m_rooms(std::move(rooms)) {}
    std::string Tag() const override { return "ROOM"; }
    void Write(GameDataWriter& out) const override;
    // The largest id of an instance placed in any room; 0 without placed instances.
    uint32_t LargestInstanceId() const;

private:
    std::vector<RoomDef> m_rooms;
};

// The "rooms" key of a game description.
std::unique_ptr<ChunkWriter> ReadRoomsChunk(const JsonField& value);

} // namespace tools
