#pragma once
// MD5 message digest (RFC 1321).
#include <cstddef>
#include <cstdint>

struct MD5Context
{
    uint32_t count[2]; // bit count, low word first
    uint32_t state[4];
    uint8_t block[64];
    uint8_t digest[16]; // filled by MD5_Final
};

void MD5_Init(MD5Context* context);
void MD5_Update(MD5Context* context, const void* bytes, size_t length);
void MD5_Final(MD5Context* context);
// The block function alone, over one 64-byte block, for digests that pad their own way.
void MD5_Transform(uint32_t state[4], const uint8_t block[64]);
