#pragma once
// What the mixer reads of the voices of the audio front end.
#include <cstdint>

// The time (Timing_Time, us) taken at the start of the latest audio tick; alSourcePlay stamps a
// source with it so that the mix can start the source where in its period it was played.
int64_t Audio_GetTickTime();
// Whether the voice with that index exists and holds a started sound.
bool Audio_VoiceIsActive(int32_t voiceIndex);

struct CNoise;

// Reads the mixer's error latch; a pending error is written with the label and answered.
int32_t Audio_CheckError(const char* label);
// The voice has played its sound to the end (or its stream failed): it stops being active.
void Audio_FinishVoice(CNoise* pVoice);
