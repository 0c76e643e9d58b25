#pragma once
// The colour, draw-state, primitive, sprite drawing and sprite information built-ins of the
// graphics family.
#include "vm/Function_Table.h"

BuiltinRoutines Draw_Routines();
BuiltinRoutines SpriteDraw_Routines();
BuiltinRoutines SpriteInfo_Routines();
