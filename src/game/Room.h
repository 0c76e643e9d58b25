#pragma once
// A room: the template read from the ROOM chunk, or the runtime copy that is the running room,
// with its depth-ordered active instances and its deactivated ones.

#include "vm/PropertyMap.h"

#include <cstdint>
#include <vector>

class CCode;
class CInstance;
class IBuffer;
struct ChunkReader;
struct CLayer;
struct CLayerElement;
struct CLayerInstanceElement;

// A room's list of ids (its set-up sequence elements, its layers with a live effect): items,
// count and a capacity that doubles from 1.
struct RoomIdList
{
    int32_t* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    RoomIdList() = default;
    RoomIdList(const RoomIdList&) = delete;
    RoomIdList& operator=(const RoomIdList&) = delete;
    ~RoomIdList();
    void Append(int32_t id);
    // Removes the first entry of the id; the last entry takes its place.
    void Remove(int32_t id);
    bool Contains(int32_t id) const;
};

template <typename V> using RoomIdMap = RobinHoodMap<int32_t, V, PropertyMap_HashKey>;

struct RoomBackground
{
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    float x = 0.0f;
    float y = 0.0f;
    bool htiled = true;
    bool vtiled = true;
    float hspeed = 0.0f;
    float vspeed = 0.0f;
    float xscale = 1.0f;
    float yscale = 1.0f;
    int32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
};

struct RoomView
{
    bool visible = false;
    float x = 0.0f, y = 0.0f, width = 640.0f, height = 480.0f;
    int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
    float angle = 0.0f;
    int32_t borderX = 32, borderY = 32, hspeed = -1, vspeed = -1, object = -1;
    int32_t surface = -1;
    int32_t camera = -1;
};

struct RoomTile
{
    float x, y;
    int32_t background;
    int32_t sourceX, sourceY, width, height;
    float depth;
    int32_t id;
    float xscale, yscale;
    int32_t blend;
    float alpha;
    bool visible;
};

// One 48-byte instance entry as the ROOM chunk holds it, code ids already turned into code
// table slots.
struct RoomInstanceEntry
{
    int32_t x, y, objectIndex, id, creationCode;
    float xscale, yscale, imageSpeed;
    int32_t imageIndex;
    uint32_t colour;
    float angle;
    int32_t preCreateCode;
};

struct RoomTileEntry
{
    int32_t x, y, background, sourceX, sourceY, width, height, depth, id;
    float xscale, yscale;
    uint32_t colour;
};

struct InstanceChain
{
    CInstance* head = nullptr;
    CInstance* tail = nullptr;
    int32_t count = 0;
};

class CPhysicsWorld;

class CRoom
{
public:
    CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;
    ~CRoom();

    bool LoadFromChunk(const ChunkReader& chunk, uint32_t entry);
    void CopyFrom(CRoom* source, bool resetFirst, bool createInstances);
    void Clear();
    void Free();
    // Writes the room's record of a saved game (Room_Save.cpp); a room with physics raises an
    // error before anything is written.
    void Serialise(IBuffer* buffer);

    CInstance* CreateInstanceAt(float x, float y, int32_t objectIndex);
    void AddExistingInstance(CInstance* inst);
    void RemoveInstance(CInstance* inst);
    void DeleteInstance(CInstance* inst, bool unregister);
    void DeleteAllInstances();
    void DeleteDeactivatedInstances();
    // Frees the dead; first finishes the deferred destructions that no rollback can undo any more.
    void RemoveDeadInstances(bool endingRoom = false);
    void FinishDeferredDestructions(bool endingRoom);
    void ProcessActivation();
    void CleanUpPersistent();
    // The room's list of instances to create when it starts: one more entry of a new instance id
    // (answered), or none at all. The game data keeps its own entries either way.
    int32_t AddInstanceEntry(float x, float y, int32_t objectIndex);
    void ClearInstances();
    // Sorts the legacy tiles deepest first, keeping equal depths in their order.
    void SortTiles();
    // Moves the 8 legacy backgrounds by their speeds, without wrapping: tiling hides the jump.
    void ScrollBackgrounds();

    char* m_pCaption = nullptr;
    int32_t m_speed = 30;
    int32_t m_width = 640;
    int32_t m_height = 480;
    bool m_persistent = false;
    int32_t m_colour = 0xC0C0C0;
    bool m_showColour = true;
    RoomBackground m_backgrounds[8];
    bool m_viewsEnabled = false;
    bool m_clearViewBackground = false;
    bool m_clearDisplay = true;
    RoomView m_views[8];
    char* m_pCreationCodeName = nullptr;
    CCode* m_pCreationCode = nullptr;
    bool m_ownsCreationCode = false;
    bool m_physics = false;
    int32_t m_gravityX = 0;
    int32_t m_gravityY = 0;
    float m_pixelsToMetres = 0.0f;
    CPhysicsWorld* m_pPhysicsWorld = nullptr; // owned; null without physics
    InstanceChain m_active;
    InstanceChain m_deactivated;
    std::vector<int32_t> m_createdIds;
    std::vector<RoomTile> m_tiles;
    std::vector<RoomInstanceEntry> m_instanceEntries;
    std::vector<RoomTileEntry> m_tileEntries;
    bool m_hasEntry = false;
    char* m_pName = nullptr;
    int32_t m_entryLevel = 0;
    // Set when the instance lists changed (activation), read by list maintenance.
    uint8_t m_listsChanged[2] = {0, 0};

    // Layers in ascending depth, and the room's indexes of layers and elements.
    CLayer* m_layersHead = nullptr;
    CLayer* m_layersTail = nullptr;
    int32_t m_layerCount = 0;
    RoomIdMap<CLayer*> m_layerLookup{128};
    RoomIdMap<CLayerElement*> m_elementLookup{128};
    CLayerElement* m_pLastElementLookedUp = nullptr;
    RoomIdMap<CLayerInstanceElement*> m_instanceElementLookup{128};
    RoomIdList m_sequenceElements;
    RoomIdList m_effectLayers;

    void AddEffectLayer(int32_t layerId);
    void RemoveEffectLayer(int32_t layerId);
    void ClearEffectLayers() { m_effectLayers.count = 0; }
    void AddSequenceElement(int32_t elementId) { m_sequenceElements.Append(elementId); }
    void RemoveSequenceElement(int32_t elementId) { m_sequenceElements.Remove(elementId); }
};

// Inserts by depth after every instance of equal or lower depth.
void RoomAddActive(InstanceChain& list, CInstance* inst);
void InstanceChain_Unlink(InstanceChain& list, CInstance* inst);
void InstanceChain_Append(InstanceChain& list, CInstance* inst);

// A ROOM entry's sequence list (level 3 and up: a count, then that many little-endian sequence
// indices) goes to the sequence manager, which fills this when it is linked in.
extern void (*g_pRoomLoadSequences)(CRoom* room, const uint8_t* indices, int32_t count);
extern CRoom* g_pCurrentRoom;
extern int32_t g_CurrentRoomIndex;
extern std::vector<int32_t> g_CarriedInstances;
// The camera that draws a room whose views are off (version-2 data); -1 none.
extern int32_t g_DefaultCameraId;

// Room table and order.
void Room_Init();
// For version-2 data, after the camera table is set up: makes the default camera.
void Room_MakeDefaultCamera();
bool Room_Load(const ChunkReader& chunk);
void Room_SetOrder(const int32_t* rooms, int count);
int32_t Room_Number();
bool Room_Exists(int32_t index);
CRoom* Room_Data(int32_t index);
const char* Room_Name(int32_t index);
int32_t Room_FindByName(const char* name);
int32_t Room_CountPresent();
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Next(int32_t room);
int32_t Room_Previous(int32_t room);
int32_t Room_Add();
int32_t Room_Duplicate(int32_t source);
bool Room_Assign(int32_t target, int32_t source);
void Room_SetLastInstanceId(int32_t id);
void Room_SetLastTileId(int32_t id);
int32_t Room_LastTileId();
void Room_Shutdown();

void Room_FreeAll();
