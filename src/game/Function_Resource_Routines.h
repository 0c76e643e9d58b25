#pragma once
// The routine tables of the resource family, one per group of its built-ins.
#include "vm/Builtin_Args.h"
#include "vm/Function_Table.h"

BuiltinRoutines ResourceAsset_Routines();
BuiltinRoutines ResourceObject_Routines();
BuiltinRoutines ResourceRoom_Routines();
BuiltinRoutines ResourcePath_Routines();
BuiltinRoutines ResourceScript_Routines();
BuiltinRoutines ResourceSprite_Routines();
BuiltinRoutines ResourceSpriteSurface_Routines();
BuiltinRoutines ResourceSpriteCopy_Routines();
BuiltinRoutines ResourceSpriteSave_Routines();
// The font built-ins are built with the fonts, in the drawing folder, which fills this when it is
// linked in; until then their names are registered without routines.
extern BuiltinRoutines (*g_pResourceFontRoutines)();
// The effect and layer-effect built-ins are built with the layer effects, in the room folder,
// which fills this when it is linked in.
extern BuiltinRoutines (*g_pResourceEffectRoutines)();
BuiltinRoutines ResourceTexture_Routines();
// The sequence and animation-curve built-ins live with the sequences, in the sequence folder,
// which fills these when it is linked in.
extern BuiltinRoutines (*g_pResourceSequenceRoutines)();
extern BuiltinRoutines (*g_pResourceCurveRoutines)();
// The timeline built-ins live with the timelines, in the sequence folder, which fills this when it
// is linked in.
extern BuiltinRoutines (*g_pResourceTimelineRoutines)();

// A flag argument: true when the number is above 0.
inline bool Resource_FlagArg(const RValue* args, int index)
{
    return ZqGR(args, index) > 0.0;
}

// Makes result a new array of n reals, all 0, and answers its elements.
RValue* Resource_NewArray(RValue& result, int32_t n);

#define RESOURCE_ROUTINE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
