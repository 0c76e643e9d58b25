#pragma once
// Drawing and measuring text in the current font: lines placed by the alignments, plainly, in a
// four-colour gradient, or scaled and rotated. A negative separation is the font's line height;
// a negative width does not wrap.
#include <cstdint>

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1, uint32_t c2,
                     uint32_t c3, uint32_t c4, float alpha);
void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle);
void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                                float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                float alpha);
int32_t Text_StringWidth(const char* text, int32_t width);
int32_t Text_StringHeight(const char* text, int32_t separation, int32_t width);
