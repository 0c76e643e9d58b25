#pragma once
// SHA-1 message digest (FIPS 180), in the shape of RFC 3174's reference interface.
#include <cstddef>
#include <cstdint>

struct SHA1Context
{
    uint32_t hash[5];       // H0-H4: the digest once SHA1_Result returns 1
    uint32_t lengthLow;     // message length in bits
    uint32_t lengthHigh;
    uint8_t block[64];
    int32_t index;
    int32_t computed;
    int32_t corrupted;
};

void SHA1_Reset(SHA1Context* context);
void SHA1_Input(SHA1Context* context, const void* bytes, size_t length);
// 0 when the context is corrupted; 1 with the digest in hash[].
int SHA1_Result(SHA1Context* context);
