#pragma once
// What the layer built-in families share: the preset result, the argument-count test, and the
// layer and element an argument names in the room the layer built-ins address.

#include "room/Layer.h"
#include "room/Room_Layers.h"
#include "vm/Builtin_Args.h"
#include "vm/Function_Table.h"
#include "vm/RValue.h"

#include <cstdint>

inline void LayerResult(RValue& result, double value) { RValue_SetReal(&result, value); }

// False, after raising "<name>() - wrong number of arguments", for another count.
bool LayerArgCount(int argc, int needed, const char* name);

// A layer argument: a name (text, compared without regard to case, first in depth order) or an
// id; null without a room or when none matches.
CLayer* LayerFromArg(CRoom* room, const RValue* args, int index);

// The element an id argument names in the room, when it is of that kind; null otherwise. The id
// is read before the room is tested, so a wrong kind raises its type error without a room.
CLayerElement* LayerElementArg(CRoom* room, const RValue* args, int index, int32_t type);

template <typename Element> Element* LayerElementOf(CRoom* room, const RValue* args, int index, int32_t type)
{
    return static_cast<Element*>(LayerElementArg(room, args, index, type));
}

// The first element of the layer, from its head, whose id is the argument; null when none.
CLayerElement* LayerElementOnLayer(const CLayer* layer, const RValue* args, int index);

// The routines of each family, for the one registration table.
BuiltinRoutines LayerGeneral_Routines();
BuiltinRoutines LayerBackground_Routines();
BuiltinRoutines LayerSprite_Routines();
BuiltinRoutines LayerTile_Routines();
