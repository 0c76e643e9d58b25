#pragma once
// Base64 text (RFC 4648 standard alphabet, "=" padding, no line breaks).
#include <cstddef>
#include <cstdint>
#include <string>

std::string Base64_Encode(const void* bytes, size_t length);
// Reads up to the first "=" or character outside the alphabet; a final group of k characters
// gives k - 1 bytes.
std::string Base64_Decode(const char* text);
