#pragma once
// The recorded input buffer: scripts record the input state of chosen mouse devices and the
// keyboard frame by frame into a growable buffer, save it compressed, load such a file and play
// it back over the live input.
#include <cstdint>

// The record's format version, first in every file.
constexpr int32_t INPUT_PLAYBACK_VERSION = 20817;

// What is recorded: mouse device 0, all ten mouse devices (wins over device 0), the keyboard.
constexpr int32_t INPUT_PLAYBACK_DEVICE0 = 1;
constexpr int32_t INPUT_PLAYBACK_ALL_DEVICES = 2;
constexpr int32_t INPUT_PLAYBACK_KEYBOARD = 4;

// One process-wide record. Playing and recording exclude each other.
struct InputPlayback
{
    int32_t recordBuffer = -1; // buffer table slots; -1 none
    int32_t playBuffer = -1;
    int32_t frameCount = 0;
    int32_t frameCountPosition = 0; // where the frame count sits in the record buffer
    int32_t playDataSize = 0;
    int32_t flags = 0;
    char* name = nullptr; // of the last loaded playback (MM_ALLOC)
    int32_t reserved = 0;
    uint8_t playing = 0;
    uint8_t recording = 0;
};
extern InputPlayback g_InputPlaybackRecord;

void InputPlayback_StartRecording(int32_t flags);
void InputPlayback_RecordFrame();
void InputPlayback_Save(const char* fileName);
// Loads a saved recording as the play buffer and restores the random generator it began with;
// false when the file is missing or refused, which changes nothing.
bool InputPlayback_Load(const char* fileName);
void InputPlayback_Play();
void InputPlayback_PlayFrame();
// The input step's turn: records a frame while recording, else plays one while playing.
void InputPlayback_Step();
// The game's buffers go at shutdown: recording and playing stop and their buffers are forgotten,
// so a restarted game's buffers are never taken for them.
void InputPlayback_ForgetBuffers();
