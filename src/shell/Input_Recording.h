#pragma once
// The raw input recording ("-record FILE") and its playback ("-playback FILE"): one fixed-size
// block of the frame's input state per frame, with no header, read back in place of the window's
// messages.
#include <cstdint>

// Bytes of one frame's block.
constexpr int32_t INPUT_RECORD_BLOCK_SIZE = 5146;

// Opens the file the switches name ("-playback" wins and switches recording off); a file that
// cannot be opened leaves both off silently. An open file is closed first.
void InputRecording_Open();
void InputRecording_Close();
// Reads the next block into the frame state, and device 0's position from the block's pointer. At
// the end of the file the keys and buttons the last block held are let go once, without pressed or
// released flags.
void InputRecording_PlayBlock();
// Appends the frame state as one block and flushes it.
void InputRecording_WriteBlock();
