#pragma once
// The rooms chunk ROOM: room entries with their views, placed instances and (entry level 2)
// layer lists, legacy backgrounds and legacy tiles.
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
    std::string name;         // the editor's name, for the debug companion only; empty: none
    float xscale = 1.0f;
    float yscale = 1.0f;
    float imageSpeed = 1.0f;
    int imageIndex = 0;
    uint32_t colour = 0xFFFFFFFFu;
    float angle = 0.0f;
    std::string preCreateCode;
};

struct RoomViewDef
{
    bool visible = true;
    int x = 0, y = 0, width = 640, height = 480;
    int portX = 0, portY = 0, portWidth = 640, portHeight = 480;
    int borderX = 32, borderY = 32, hspeed = -1, vspeed = -1, object = -1;
};

// One of a room's eight legacy backgrounds.
struct RoomBackgroundDef
{
    bool visible = true, foreground = false;
    int background = -1; // BGND index
    int x = 0, y = 0;
    bool htiled = true, vtiled = true;
    int hspeed = 0, vspeed = 0;
    bool stretch = false;
};

// A legacy tile: part of a background drawn at a depth.
struct RoomTileDef
{
    int x = 0, y = 0, background = -1, sourceX = 0, sourceY = 0, width = 0, height = 0, depth = 0, id = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu; // alpha byte on top
};

struct LayerEffectPropertyDef
{
    int kind = 0;          // 0 number, 1 colour "#AABBGGRR", 2 text
    std::string name;      // empty: no name (offset 0)
    std::string value;
};

struct LayerBackgroundDef
{
    bool visible = true, foreground = false;
    int sprite = -1;
    bool htiled = false, vtiled = false, stretch = false;
    uint32_t colour = 0xFFFFFFFFu;
    float imageIndex = 0.0f, imageSpeed = 1.0f;
    int speedType = 0;
};

struct LayerTileDef
{
    int x = 0, y = 0, sprite = -1, sourceLeft = 0, sourceTop = 0, width = 0, height = 0, depth = 0, id = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
};

// An asset sprite (index: sprite) or sequence (index: sequence; speed: speed scale; imageIndex:
// head position).
struct LayerAssetDef
{
    std::string name;
    int index = -1, x = 0, y = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
    float speed = 1.0f;
    int speedType = 0;
    float imageIndex = 0.0f, angle = 0.0f;
};

struct RoomLayerDef
{
    std::string name;
    int id = 0;
    int type = 5; // 1 background, 2 instances, 3 assets, 4 tilemap, 5 nothing, 6 effect
    int depth = 0;
    float x = 0.0f, y = 0.0f, hspeed = 0.0f, vspeed = 0.0f;
    bool visible = true;
    bool effectEnabled = true;
    std::string effectName; // empty: no effect
    std::vector<LayerEffectPropertyDef> properties;
    LayerBackgroundDef background;
    std::vector<int> instances;
    std::vector<LayerTileDef> tiles;
    std::vector<LayerAssetDef> sprites;
    std::vector<LayerAssetDef> sequences;
    int tileset = -1, tilemapWidth = 0, tilemapHeight = 0;
    std::vector<uint32_t> cells; // width x height words, row by row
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
    uint32_t flags = 0; // the upper 16 bits (the entry level) become 2 with layers, 3 with sequences
    bool physics = false; // the room has a physics world
    float gravityX = 0.0f, gravityY = 10.0f; // metres per second squared
    float pixelsToMetres = 0.1f;
    std::vector<RoomBackgroundDef> backgrounds;
    std::vector<RoomViewDef> views;
    std::vector<RoomInstanceDef> instances;
    std::vector<RoomTileDef> tiles;
    std::vector<RoomLayerDef> layers;
    std::vector<int32_t> sequences; // the room's sequence list (entry level 3)
};

class RoomsChunk : public ChunkWriter
{
public:
    explicit RoomsChunk(std::vector<RoomDef> rooms) : m_rooms(std::move(rooms)) {}
    std::string Tag() const override { return "ROOM"; }
    void Write(GameDataWriter& out) const override;
    // The largest id of an instance placed in any room; 0 without placed instances.
    uint32_t LargestInstanceId() const;
    // The names of the placed instances that have creation code and an id of 0 or more, over all
    // rooms in order: the debug companion's INST entries (empty: no name).
    std::vector<std::string> CreationCodeInstanceNames() const;

private:
    std::vector<RoomDef> m_rooms;
};

// The "rooms" key of a game description.
std::unique_ptr<ChunkWriter> ReadRoomsChunk(const JsonField& value);

} // namespace tools
