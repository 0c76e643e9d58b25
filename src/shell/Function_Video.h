#pragma once
// The video built-ins: video_open to video_get_volume drive the video player, and video_draw
// brings its frames to the game as a surface.
#include "vm/Function_Table.h"

BuiltinRoutines Video_Routines();
