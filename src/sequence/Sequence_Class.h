#pragma once
// The sequence a sprite may carry. Sprites read its origin after loading it.
#include <cstddef>
#include <cstdint>

struct ChunkReader;

class CSequence
{
public:
    CSequence();
    ~CSequence();
    // Reads the sequence entry at a file offset; false when nothing was read (the caller then keeps
    // its own values).
    bool Load(const ChunkReader& chunk, size_t entry);

    float m_xOrigin = 0;
    float m_yOrigin = 0;
    int32_t m_index = -1;  // its slot in the sequence table; -1 for a sprite's own sequence
    float m_length = 0.0f; // frames
    const char* m_pName = nullptr;
};
