#pragma once
// The single video player: one video (a file or a URL) at a time, decoded into a frame that the
// video built-ins copy into a surface. Times are in milliseconds.
#include <cstdint>

// Opens the video; while another is open it writes "Please close video player before attempting
// to play a new one\n" and leaves that one playing.
void VideoOpen(const char* path);
// 0 while a player exists that has not closed, else -1.
int32_t VideoIsClosed();
// The frame's size (1280 x 720 until the video has told it); 0 without a player.
int32_t VideoGetWidth();
int32_t VideoGetHeight();
// Copies the latest frame (at most width x height x 4 bytes of red, green, blue, alpha) into
// destination; false when there is no frame.
bool VideoDrawFrame(uint8_t* destination, int32_t width, int32_t height);
// Plays on from the position.
void VideoSeek(double milliseconds);
// Stores the volume and gives it to every audio channel.
void VideoSetVolume(double volume);
// The first audio channel's volume; 1 without a player or without sound.
double VideoGetVolume();
// 1 opened, 2 playing, 3 paused; 0 otherwise.
int32_t VideoGetStatus();
double VideoGetDuration();
double VideoGetPosition();
// Loops when value is above 0.5.
void VideoEnableLoop(double value);
int32_t VideoIsLooping();
int32_t VideoGetFormat();
void VideoPause();
// Plays on from the current position.
void VideoResume();
// Asks the player to close; it does so over the next frames.
void VideoClose();

// Once per frame: applies a volume the sound was not ready for, asks a finished or closed
// session to close, and once it has, releases it and posts "video_end".
void VideoTick();
// The game ends: a playing session stops at once, without an event.
void Video_Shutdown();
