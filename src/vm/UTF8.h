#pragma once

#include <cstddef>
#include <cstdint>

// UTF-8 helpers over zero-terminated texts. They do not validate: a malformed lead byte still
// decides the sequence length, and continuation bytes are not checked for their 10xxxxxx tag.
// They never step past the terminator, so a sequence cut short by the end of the text is safe.

// Code point returned for a sequence that the end of the text cuts short.
inline constexpr uint32_t UTF8_Replacement = 0xFFFD;

// Bytes in the sequence that this lead byte starts (1 to 4).
int UTF8_SequenceLength(unsigned char lead);

// Reads one code point and advances the cursor past it. At the terminator it returns 0 and
// leaves the cursor there; a truncated sequence gives UTF8_Replacement and stops at the terminator.
uint32_t UTF8_Decode(const char*& cursor);

// Writes the code point (1 to 4 bytes, no terminator) and advances the cursor.
void UTF8_Encode(char*& cursor, uint32_t codePoint);

// Bytes that UTF8_Encode writes for the code point.
int UTF8_EncodedLength(uint32_t codePoint);

// Number of code points of the text (0 for null).
int UTF8_Length(const char* text);
// The same for a text whose terminator lies at most bytes after its start (a string record's
// text and its length): the text is not measured first.
int UTF8_LengthBounded(const char* text, size_t bytes);

// Compares up to n code points; 0 when n matched, else the first difference (a minus b), the end
// of a text counting as code point 0.
int UTF8_CompareN(const char* a, const char* b, int n);

// Whole-text comparison with ASCII letters folded to lower case.
int UTF8_CompareNoCase(const char* a, const char* b);

// Position of the last code point equal to c1 or c2, or null.
const char* UTF8_FindLastOf(const char* text, uint32_t c1, uint32_t c2);
