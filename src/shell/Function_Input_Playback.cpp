/*
 * Lets scripts record input, save the recording to a file and play a file back. Each function
 * passes its first argument on to the input playback module, which holds the recording between
 * calls, so recording comes before saving. Playback loads and starts in one call.
 */
#include "shell/Function_Input_Playback.h"

#include "shell/Builtin_Optional_Args.h"
#include "shell/Input_Playback.h"
#include "vm/Builtin_Args.h"

namespace {

void F_RecordInputPlayback(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    InputPlayback_StartRecording(OptionalArg(ZqGI32, argc, args, 0));
}

void F_SaveInputPlayback(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    InputPlayback_Save(OptionalArg(ZqGS, argc, args, 0));
}

// A file that was refused does not start playing: there is nothing of it to play.
void F_InputPlayback(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (InputPlayback_Load(OptionalArg(ZqGS, argc, args, 0)))
        InputPlayback_Play();
}

constexpr BuiltinRoutine kInputPlaybackRoutines[] = {
    {"vrq_record_input_playback", F_RecordInputPlayback},
    {"vrq_save_input_playback", F_SaveInputPlayback},
    {"vrq_input_playback", F_InputPlayback},
};

} // namespace

BuiltinRoutines InputPlayback_Routines()
{
    return kInputPlaybackRoutines;
}
