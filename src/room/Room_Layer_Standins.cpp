// STAND-IN: layers and cameras. The layer subsystem keeps each room's layers, their elements and
// the instance elements; the camera table makes one camera per view. Until they are built a
// room has no layers, an instance is on none, and views have no camera.
#include "room/Room_Layers.h"

#include "game/Instance.h"
#include "room/Room.h"

void Layer_AddInstance(CRoom*, CInstance*) {}

bool Layer_AddInstanceToLayerId(CRoom*, CInstance*, int32_t)
{
    return false;
}

void Layer_RemoveInstance(CRoom*, CInstance* inst)
{
    inst->m_instFlags &= ~INST_ON_LAYER;
}

bool Layer_Exists(CRoom*, int32_t, bool* madeForDepth)
{
    if (madeForDepth)
        *madeForDepth = false;
    return false;
}

int32_t Layer_FindByName(CRoom*, const char*)
{
    return -1;
}

float Layer_Depth(CRoom*, int32_t)
{
    return 0.0f;
}

void BuildRoomLayers(CRoom*, CRoom*) {}
void Room_FreeLayers(CRoom*) {}

int32_t Camera_Create()
{
    return -1;
}

int32_t Camera_CreateForView(const RoomView&)
{
    return -1;
}

int32_t Camera_Clone(int32_t)
{
    return -1;
}
