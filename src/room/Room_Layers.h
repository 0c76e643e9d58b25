#pragma once
// The layer and camera services a room's instances use. Until layers and cameras are built
// these are least stand-ins (Room_Layer_Standins.cpp).

#include <cstdint>

class CInstance;
class CRoom;
struct RoomView;

// Puts the instance on its recorded layer, the layer of its depth, or a new layer.
void Layer_AddInstance(CRoom* room, CInstance* inst);
// Puts the instance on the layer with that id; false when the room has none.
bool Layer_AddInstanceToLayerId(CRoom* room, CInstance* inst, int32_t layerId);
void Layer_RemoveInstance(CRoom* room, CInstance* inst);
// Whether the room has a layer of that id, and whether the runtime made it for a depth.
bool Layer_Exists(CRoom* room, int32_t layerId, bool* madeForDepth);
// The id of the layer with that name, or -1.
int32_t Layer_FindByName(CRoom* room, const char* name);
float Layer_Depth(CRoom* room, int32_t layerId);
// Builds a room's layers from its template.
void BuildRoomLayers(CRoom* room, CRoom* source);
void Room_FreeLayers(CRoom* room);

// Cameras for version-2 data: made new, made from a view entry, cloned for a room copy; -1 none.
int32_t Camera_Create();
int32_t Camera_CreateForView(const RoomView& view);
int32_t Camera_Clone(int32_t camera);
