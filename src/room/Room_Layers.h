#pragma once
// The operations on a room's layers and elements, and on the instances that stand on layers.
// Every operation takes the room it works on; a null room, layer, element or instance makes it
// do nothing and return its failure value.

#include <cstdint>

class CInstance;
class CRoom;
class IBuffer;
struct ChunkReader;
struct CLayer;
struct CLayerElement;
struct CLayerTilemapElement;

// ---- layers (Layer_Operations.cpp) ----
CLayer* CreateLayerAtDepth(CRoom* room, int32_t depth);
CLayer* CreateLayer(CRoom* room, int32_t depth, const char* name);
// Links a layer into the room after every layer of equal or lower depth, and into its layer map.
void InsertLayerByDepth(CRoom* room, CLayer* layer);
void DestroyLayer(CRoom* room, int32_t layerId);
void SetLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
void ClearRoomLayers(CRoom* room);
CLayer* GetLayerFromID(CRoom* room, int32_t layerId);
CLayer* GetLayerFromName(CRoom* room, const char* name);
// The room the layer built-ins address: the template of g_LayerTargetRoom, else the current room.
CRoom* GetLayerTargetRoom();

// ---- elements ----
void LayerInsertElement(CRoom* room, CLayer* layer, CLayerElement* element, bool atTail);
int32_t AddElementToLayer(CRoom* room, CLayer* layer, CLayerElement* element, bool setUp);
int32_t AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool setUp, bool dynamicOnly);
void CreateLayerElementHook(CRoom* room, CLayer* layer, CLayerElement* element);
void TearDownLayerElement(CRoom* room, CLayerElement* element);
void RemoveLayerElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstance);
void DestroyLayerElement(CRoom* room, int32_t elementId, bool removeEmptyDynamicLayer, bool destroyInstance);
CLayerElement* GetLayerElementFromID(CRoom* room, int32_t elementId, CLayer** outLayer);
// False, with the tilemap unchanged, when the new grid would not fit in memory.
bool ResizeTilemapElement(CLayerTilemapElement* element, int32_t width, int32_t height);

// ---- instances on layers (Layer_Instances.cpp) ----
void AddInstanceToLayer(CRoom* room, CInstance* inst);
void AddInstanceToSpecificLayer(CRoom* room, CLayer* layer, CInstance* inst);
void RemoveInstanceFromLayer(CRoom* room, CInstance* inst);
void RemoveInstanceFromSpecificLayer(CRoom* room, CLayer* layer, CInstance* inst);
void UpdateInstanceLayerDepth(CRoom* room, CInstance* inst);
void ReorderInstanceElement(CRoom* room, CInstance* inst);
int32_t GetInstanceLayerID(CRoom* room, int32_t instanceId);
void MoveDeactivatedElementsToTail(CLayer* layer);
void SetUpRoomLayerElements(CRoom* room);
void TearDownRoomLayerElements(CRoom* room);

// Conveniences for the instance code, which knows layers by id and name only.
// Puts the instance on the layer with that id; false when the room has none.
bool Layer_AddInstanceToLayerId(CRoom* room, CInstance* inst, int32_t layerId);
// Whether the room has a layer of that id, and whether the runtime made it for a depth.
bool Layer_Exists(CRoom* room, int32_t layerId, bool* madeForDepth);
// The id of the first layer with that name, or -1; and the name of a layer id, or null.
int32_t Layer_FindByName(CRoom* room, const char* name);
const char* Layer_Name(CRoom* room, int32_t layerId);
float Layer_Depth(CRoom* room, int32_t layerId);

// ---- building (Layer_Build.cpp) ----
// Builds a template's layers from a ROOM entry's layer list (a file offset, 0 none). False, with
// nothing half-built left in the room, when the list or a record does not fit in the image.
bool LoadRoomLayers(CRoom* room, const ChunkReader& chunk, uint32_t layerList);
void BuildRoomLayers(CRoom* room, CRoom* source);
// Reads one saved layer. False, with no layer or element left behind, when the record does not
// fit in the bytes left or lies about its counts.
bool ReadRoomLayer(CRoom* room, IBuffer* buffer);

// Drawing and per-step update of a room's layers.
void Room_DrawFrame();
// Scrolls every layer by its speeds and animates its background, sprite and tilemap elements;
// version-2 data only.
void UpdateLayerElements(CRoom* room);
// A sprite's frames as layer animation counts them; 0 when the sprite does not exist.
int32_t LayerSprite_FrameCount(int32_t spriteIndex);

// Version-2 data: the layer and element pools start empty before a game is read.
void Layer_Init();

// Collector roots while a room is current: whether one is, and the instance layer scripts given
// as script indices run on (null when none).
class ZqObjectBase;
bool GC_RoomIsCurrent();
ZqObjectBase* GC_LayerScriptInstance();
