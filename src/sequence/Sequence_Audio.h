#pragma once
// What sequence instances ask of voices and emitters: their audio keys' voices are stopped,
// paused and resumed with the instance, and each key plays through an emitter of its own.
#include <cstdint>

void SequenceAudio_StopVoice(int32_t voice);
bool SequenceAudio_VoicePaused(int32_t voice);
void SequenceAudio_PauseVoice(int32_t voice);
void SequenceAudio_ResumeVoice(int32_t voice);
// A new emitter's index, -1 when none was made.
int32_t SequenceAudio_CreateEmitter();
void SequenceAudio_FreeEmitter(int32_t emitter);
