/*
 * Appends formatted text to a heap block that grows by about half at a time. Printf reserves a
 * first guess and formats into the free tail; on a short fit it moves the text to a larger block
 * and formats again.
 */
#include "core/String_Builder.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Allocates before freeing, so a failure throws with the builder unchanged. The capacity must
// exceed the length, as the terminator goes at block[length].
void MoveTo(StringBuilder* b, size_t capacity)
{
    char* block = static_cast<char*>(std::malloc(capacity));
    if (block == nullptr)
        throw std::bad_alloc();
    if (b->text != nullptr)
        std::memcpy(block, b->text, b->length);
    block[b->length] = '\0';
    std::free(b->text);
    b->text = block;
    b->capacity = capacity;
}

} // namespace

void StringBuilder_Reserve(StringBuilder* b, size_t n)
{
    if (b->capacity - b->length > n && b->text != nullptr)
        return;
    // With capacity 24, length 20 and n 16, half as much again is 36, below the 37 needed, so 55
    // is taken.
    size_t capacity = b->capacity != 0 ? b->capacity * 3 / 2 : n * 3 / 2;
    if (capacity < n + b->length + 1)
        capacity = (n + b->length + 1) * 3 / 2;
    MoveTo(b, std::max<size_t>(capacity, 2));
}

const char* StringBuilder_Printf(StringBuilder* b, const char* format, ...)
{
    size_t formatLength = std::strlen(format);
    StringBuilder_Reserve(b, std::max<size_t>(16, formatLength));
    b->text[b->length] = '\0';
    for (;;) {
        size_t room = b->capacity - b->length;
        va_list args;
        // Each try consumes the argument list, so it is restarted every pass.
        va_start(args, format);
        int written = std::vsnprintf(b->text + b->length, room, format, args);
        va_end(args);
        if (written >= 0 && static_cast<size_t>(written) < room) {
            b->length += static_cast<size_t>(written);
            b->text[b->length] = '\0';
            return b->text;
        }
        // Cuts off the partial output, so the earlier text stands even if MoveTo throws.
        b->text[b->length] = '\0';
        // Grow by at least what the text needs when the library says how much that is.
        size_t grow = b->capacity + std::max<size_t>(32, formatLength) * 3 / 2;
        size_t capacity = b->capacity * 3 / 2;
        size_t needed = written >= 0 ? b->length + static_cast<size_t>(written) + 1 : grow + b->length;
        if (capacity < needed)
            capacity = needed * 3 / 2;
        MoveTo(b, capacity);
    }
}

void StringBuilder_Free(StringBuilder* b)
{
    std::free(b->text);
    b->text = nullptr;
    b->capacity = 0;
    b->length = 0;
}
