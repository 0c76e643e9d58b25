#pragma once
// What the run-time sound tables (buffer sounds, play queues, streams) share: a new record takes
// the first empty slot, and a record that goes first stops every voice that plays it.
#include <cstdint>

#include "core/Pointer_Array.h"

class cAudio_Sound;

// Puts a new record in the first empty slot of the table, growing it by `grow` slots when none
// is empty; answers the slot.
int32_t Audio_TakeSlot(cOwningArrayDelete<cAudio_Sound*>& table, int32_t grow);
// A hard stop of every voice of the table whose sound id is this id.
void Audio_StopVoicesOfSound(int32_t id);
