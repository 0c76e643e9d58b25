#pragma once
// Text-to-value conversions of the instructions: a text counts as parsed when at least one
// character was used; the reporting forms raise a runtime error otherwise.

#include <cstdint>

bool String_ToBool(const char* text, bool report, bool* failed);
double String_ToReal(const char* text, bool report, bool* failed);
int64_t String_ToInt64(const char* text, bool report, bool* failed);

// The comparison tolerance of numbers.
extern double g_MathEpsilon;

uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint8_t* operand, struct VMFrame* frame, bool stepBack);
