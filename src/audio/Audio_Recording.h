#pragma once
// Recording from capture devices: the captured samples reach the game in buffers.

// Each recording hands what it has gathered to the game (a step of the audio tick).
void Audio_DeliverRecordings();
