#pragma once
// The audio built-ins' routine tables, one per group of the family, and the rule they share: with
// audio disabled ("-noaudio") a built-in returns at once and leaves its result undefined.
#include "core/CommandLine_Switches.h"
#include "vm/Function_Table.h"
#include "vm/RValue.h"

BuiltinRoutines SoundVoice_Routines();
BuiltinRoutines SoundEmitter_Routines();
BuiltinRoutines SoundData_Routines();
BuiltinRoutines SoundSync_Routines();
BuiltinRoutines SoundRuntime_Routines();

// True and false are the numbers 1 and 0.
inline void SetTruth(RValue& result, bool value) { RValue_SetReal(&result, value ? 1.0 : 0.0); }

#define SOUND_ROUTINE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// The routine a table registers for a body that does nothing with audio disabled.
template <TRoutine Body> SOUND_ROUTINE(WhileAudioEnabled)
{
    if (!g_AudioOff)
        Body(result, self, other, argc, args);
}
