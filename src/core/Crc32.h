#pragma once

#include <cstddef>
#include <cstdint>

// CRC-32 over the reflected polynomial 0xEDB88320, started at 0xFFFFFFFF and returned WITHOUT the
// final inversion: saved buffers, ds serialisation and network packets all carry this form, so it
// must not be "fixed" to the textbook value. zlib computes it.

uint32_t Crc32Buffer(const void* bytes, size_t length);
// Folds more bytes into a register (Crc32Buffer starts it at 0xFFFFFFFF), for input in pieces.
uint32_t Crc32Update(uint32_t crc, const void* bytes, size_t length);
// Over the bytes of a zero-terminated text; a null text gives 0xFFFFFFFF.
uint32_t Crc32String(const char* text);
