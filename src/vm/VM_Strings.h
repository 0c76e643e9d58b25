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

// The array sub-operations of break (pushaf, popaf, pushac, the statics guard, the owner registers).
uint8_t* VM_BreakArray(int16_t sub, uint8_t* sp, struct VMFrame* frame);
// Turns the element pointer of a read for write into a checked element reference.
void VM_MakeElementRef(struct RValue* v);
