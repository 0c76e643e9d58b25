#pragma once
// The background assets of the BGND chunk, as the room variables see them.

#include <cstdint>

class CBackground
{
public:
    int32_t GetWidth() const;
    int32_t GetHeight() const;
};

// True when the index names a background of the table.
bool BackgroundExists(int32_t index);
// The background of an index, or null.
CBackground* Background_Data(int32_t index);
