#include "game/Room_Hooks.h"

// Until the room folder fills the table: no layers, no cameras, nothing drawn.
constinit RoomHooks g_RoomHooks = {
    .addInstanceToLayer = [](CRoom*, CInstance*) {},
    .removeInstanceFromLayer = [](CRoom*, CInstance*) {},
    .addInstanceToLayerId = [](CRoom*, CInstance*, int32_t) { return false; },
    .updateInstanceLayerDepth = [](CRoom*, CInstance*) {},
    .layerExists = [](CRoom*, int32_t, bool*) { return false; },
    .layerFindByName = [](CRoom*, const char*) { return int32_t(-1); },
    .layerName = [](CRoom*, int32_t) -> const char* { return nullptr; },
    .layerDepth = [](CRoom*, int32_t) { return 0.0f; },
    .clearLayers = [](CRoom*) {},
    .loadLayers = [](CRoom*, const ChunkReader&, uint32_t) { return true; },
    .buildLayers = [](CRoom*, CRoom*) {},
    .updateLayers = [](CRoom*) {},
    .enterRoom = [](CRoom*) {},
    .leaveRoom = [](CRoom*) {},
    .drawFrame = [] {},
    .updateScreenSize = [] {},
    .resetDrawState = [] {},
    .cameraFromView = [](RoomView*) { return int32_t(-1); },
    .cloneCamera = [](int32_t) { return int32_t(-1); },
    .createCamera = [] { return int32_t(-1); },
    .keepTemplateCameras = [] {},
    .disownCamera = [](int32_t) {},
    .cameraInverseViewProjection = [](int32_t) -> const float* { return nullptr; },
    .backgroundSize = [](int32_t, int32_t*, int32_t*) { return false; },
};
