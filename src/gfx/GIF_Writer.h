#pragma once
// Animated GIF files recorded from surfaces: a table of GIFs being built, each a giflib writer
// whose output goes into a grow buffer of the buffer table. Frames are kept until the GIF is
// written out whole.
#include <cstdint>

// The 3-3-2 index of a colour (the fixed palette's entry nearest below it).
uint8_t Gif_FixedIndex(uint8_t red, uint8_t green, uint8_t blue);

// A new GIF of the size in the first free slot, with its output buffer; the background index is
// 0 or the 3-3-2 index of an engine colour (0xBBGGRR). The GIF's id, or -1 when the buffer or
// the writer could not be made.
int32_t Gif_Open(int32_t width, int32_t height, const uint32_t* backgroundColour);
// True for the id of an open GIF.
bool Gif_IsOpen(int32_t gif);

// Appends a frame from width x height 32-bit pixels (bytes red, green, blue; the fourth is
// ignored) placed at (x, y) of the GIF; the delay in hundredths of a second. sampleFactor 0 uses
// the fixed 3-3-2 palette, 1 to 30 a quantised palette learnt from one pixel in that many (a
// GIF under 503 pixels then raises "Gif too small"). pixels may be null: no frame is added. 0,
// or -1 for a GIF that is not open or a frame raster that cannot be had.
int Gif_AddPixels(int32_t gif, const uint8_t* pixels, int width, int height, int x, int y, int delay,
                  int sampleFactor);
// The same with the whole of a surface's pixels; -1 also when the surface does not exist.
int Gif_AddSurface(int32_t gif, int32_t surface, int x, int y, int delay, int sampleFactor);

// Writes the whole GIF into its output buffer, frees the writer and empties the slot; the
// buffer's index, or -1 for a GIF that is not open. With written false the writing failed (the
// buffer then holds what was written).
int32_t Gif_Finish(int32_t gif, bool* written);
// The game ends: every GIF still open is dropped unwritten with its output buffer, and the table
// is emptied.
void Gif_FreeAll();
