#pragma once
// The fuzz entry over the vector payload reader, shared by the libFuzzer harness and the corpus
// replay test (tests/sprite/Vector_Load_test.cpp). The input is a whole payload, as a ".zqs" file
// holds it. Damaged input must fail, never crash or read outside it.
#include "sprite/Sprite_Class.h"

#include <cstddef>
#include <cstdint>

inline int VectorFuzz_OneInput(const uint8_t* data, size_t size)
{
    CSprite sprite;
    sprite.LoadVectorData(data, size, 0, 0);
    return 0;
}
