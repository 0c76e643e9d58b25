#pragma once
// Base64 text (RFC 4648 standard alphabet, "=" padding, no line breaks).
#include <cstddef>
#include <cstdint>
#include <string>

// Writes the text and a terminating zero; out holds 4 x ceil(count / 3) + 1 bytes.
void Base64_Encode(const void* bytes, int32_t count, char* out);
// Bytes that Base64_Decode gives for a correctly padded text; below 1 means nothing to decode.
int32_t Base64_DecodedLength(const char* text);
// Reads up to the first "=" or character outside the alphabet; a final group of k characters
// gives k - 1 bytes. With terminate, at most outSize - 1 bytes and a zero; else at most outSize.
// Returns the bytes written (the zero not counted).
int32_t Base64_Decode(const char* text, uint8_t* out, int32_t outSize, bool terminate);

// The same over whole texts.
std::string Base64_EncodeText(const void* bytes, size_t length);
std::string Base64_DecodeText(const char* text);
