#pragma once
// What the room model and the frame loop ask of a room's layers, views, cameras and backgrounds,
// which live in the room folder above. That folder fills the table when it is linked in; until
// then a room has no layers and no cameras, nothing is drawn, and each call below is skipped
// (a query answers "none").

#include <cstdint>

class CInstance;
class CRoom;
struct ChunkReader;
struct RoomView;

struct RoomHooks
{
    // ---- instances on layers ----
    void (*addInstanceToLayer)(CRoom* room, CInstance* inst);
    void (*removeInstanceFromLayer)(CRoom* room, CInstance* inst);
    // Puts the instance on the layer with that id; false when the room has none.
    bool (*addInstanceToLayerId)(CRoom* room, CInstance* inst, int32_t layerId);
    void (*updateInstanceLayerDepth)(CRoom* room, CInstance* inst);

    // ---- layers by id and name ----
    // Whether the room has a layer of that id, and whether the runtime made it for a depth.
    bool (*layerExists)(CRoom* room, int32_t layerId, bool* madeForDepth);
    // The id of the first layer with that name, or -1; the name of a layer id, or null.
    int32_t (*layerFindByName)(CRoom* room, const char* name);
    const char* (*layerName)(CRoom* room, int32_t layerId);
    float (*layerDepth)(CRoom* room, int32_t layerId);

    // ---- a room's layers as a whole ----
    void (*clearLayers)(CRoom* room);
    // Builds a template's layers from a ROOM entry's layer list; false when it does not fit.
    bool (*loadLayers)(CRoom* room, const ChunkReader& chunk, uint32_t layerList);
    void (*buildLayers)(CRoom* room, CRoom* source);
    // The per-step update of the room's layers.
    void (*updateLayers)(CRoom* room);
    // The room becomes the running room: its layer elements are set up and the cameras' script
    // instance made.
    void (*enterRoom)(CRoom* room);
    // The running room ends: its layer elements are torn down and its view cameras released,
    // kept when the room is persistent.
    void (*leaveRoom)(CRoom* room);

    // ---- drawing ----
    void (*drawFrame)();
    // The window and application surface follow the running room's size.
    void (*updateScreenSize)();
    // A new game: the view scale, the GUI transform and the draw state start over.
    void (*resetDrawState)();

    // ---- cameras (version-2 data) ----
    // A camera for a view read from the ROOM chunk; its id.
    int32_t (*cameraFromView)(RoomView* view);
    // A copy of a camera for a runtime room; its id, -1 when the source is none.
    int32_t (*cloneCamera)(int32_t cameraId);
    // A new camera; its id.
    int32_t (*createCamera)();
    // The cameras made so far belong to the room templates: later cameras never take their slots.
    void (*keepTemplateCameras)();
    // The camera belongs to no runtime room (a duplicated room keeps it).
    void (*disownCamera)(int32_t cameraId);
    // The camera's inverse view-projection matrix, brought up to date; null when there is none.
    const float* (*cameraInverseViewProjection)(int32_t cameraId);

    // ---- layer effects ----
    // Game start: every room's layers get their effects (once until the reset at game end).
    void (*initLayerEffects)();
    void (*resetLayerEffects)();
    // Once per frame, for the current room.
    void (*stepLayerEffects)();
    // The method of that name ("room_start", "room_end") on the current room's layer effects.
    void (*callLayerEffectMethod)(const char* name);

    // ---- backgrounds ----
    // The size of a background's image; false when there is no such background.
    bool (*backgroundSize)(int32_t index, int32_t* width, int32_t* height);
};
extern RoomHooks g_RoomHooks;
