#pragma once
// The smallest room a built game needs: 64 x 64, one instance (id 100001) of an object on an
// "Instances" layer (id 1).
#include "RoomsChunk.h"

#include <string>

inline tools::RoomDef RoomWithOneInstance(int object, const std::string& name = "rm")
{
    tools::RoomDef room;
    room.name = name;
    room.width = 64;
    room.height = 64;
    room.instances = {{0, 0, object, 100001}};
    tools::RoomLayerDef instances;
    instances.name = "Instances";
    instances.id = 1;
    instances.type = 2;
    instances.instances = {100001};
    room.layers = {instances};
    return room;
}
