#pragma once
// The colour, draw-state, primitive, sprite drawing, sprite information and skeleton built-ins of
// the graphics family.
#include "vm/Function_Table.h"

BuiltinRoutines Draw_Routines();
BuiltinRoutines SpriteDraw_Routines();
BuiltinRoutines SpriteInfo_Routines();
BuiltinRoutines Skeleton_Routines();
