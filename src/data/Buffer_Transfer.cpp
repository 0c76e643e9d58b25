// Block transfers between a buffer and files or plain memory.
#include "data/Buffer_Class.h"

#include "core/Memory_Manager.h"
#include "data/Buffer_Graphics_Hooks.h"
#include "data/Save_Area.h"

#include <climits>
#include <cstring>

namespace {

// The remainder in C++ takes the sign of the value, so a negative one is lifted by size: -3 in a
// block of 10 gives 7. The size must be above 0.
int64_t Modulo(int64_t value, int64_t size)
{
    int64_t r = value % size;
    return r < 0 ? r + size : r;
}

// Copies count bytes between two blocks whose offsets are already inside them, in pieces that
// stop at whichever end comes first, each side wrapping to its start; notes each piece in the
// destination buffer when there is one. Returns the destination position after the last byte.
int64_t CopyPieces(uint8_t* destination, int64_t destinationSize, int64_t at, const uint8_t* source,
                   int64_t sourceLength, int64_t from, int64_t count, IBuffer* noteTo)
{
    // For a destination of 10 at 8 and a source of 3 from 1, a count of 5 goes as two bytes to 8
    // and 9, then three bytes from the source's start to 0, 1 and 2; the result is 3.
    while (count > 0) {
        int64_t piece = count;
        if (destinationSize - at < piece)
            piece = destinationSize - at;
        if (sourceLength - from < piece)
            piece = sourceLength - from;
        memmove(destination + at, source + from, static_cast<size_t>(piece));
        at += piece;
        from += piece;
        count -= piece;
        // Noted before the position wraps, so a piece that reaches the end records the full size;
        // the used size only rises here.
        if (noteTo != nullptr && at > noteTo->m_UsedSize)
            noteTo->m_UsedSize = at < noteTo->m_Size ? static_cast<int32_t>(at) : noteTo->m_Size;
        // Wraps only while bytes remain, so a copy that stops exactly at the end returns the
        // block's size and not 0.
        if (count > 0 && at >= destinationSize)
            at = 0;
        if (from >= sourceLength)
            from = 0;
    }
    return at;
}

// The source side of a copy: the offset brought into the source, the count cut when it does not wrap.
void ClampSource(int32_t sourceLength, int32_t* sourceOffset, int64_t* count, bool sourceWraps)
{
    // A negative count is one whole source length; a wrapping source then makes a full lap from
    // its offset, while a plain one is cut below.
    if (*count < 0)
        *count = sourceLength;
    if (sourceWraps) {
        *sourceOffset = static_cast<int32_t>(Modulo(*sourceOffset, sourceLength));
        return;
    }
    // An offset past the end moves to the last byte: length 10, offset 12 and count 5 become
    // offset 9 and count 1.
    if (*sourceOffset < 0)
        *sourceOffset = 0;
    if (*sourceOffset > sourceLength - 1)
        *sourceOffset = sourceLength - 1;
    if (*count > sourceLength - *sourceOffset)
        *count = sourceLength - *sourceOffset;
}

// The destination side: false when nothing can go in; the offset brought into the block and the
// count cut to what fits when it does not wrap.
bool ClampDestination(int32_t destinationSize, int64_t* at, int64_t* count, bool destinationWraps)
{
    // Must come before the wrap branch, where a size of 0 would be a division by zero.
    if (destinationSize < 1)
        return false;
    if (destinationWraps) {
        *at = Modulo(*at, destinationSize);
        return true;
    }
    if (*at >= destinationSize)
        return false;
    // A block of 16 written at 12 takes 4 of 10 bytes. The position must not be negative here;
    // both callers raise it to 0 first.
    if (*count > destinationSize - *at)
        *count = destinationSize - *at;
    return true;
}

} // namespace

int32_t Buffer_CopyInto(IBuffer* destination, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                        int32_t count, int32_t destinationOffset, bool grow, bool destinationWraps, bool sourceWraps)
{
    if (destination == nullptr || source == nullptr || sourceLength < 1)
        return -1;
    int64_t n = count;
    ClampSource(sourceLength, &sourceOffset, &n, sourceWraps);
    // A negative destination offset means 0 even for a wrap buffer; it does not count back from
    // the end.
    int64_t at = destinationOffset > 0 ? destinationOffset : 0;
    // Growth comes before the clamp, which would otherwise cut the count to the old size.
    if (grow && destination->m_Type == eBuffer_Grow && destination->m_Size < at + n) {
        // Summed in 64 bits: a destination past 2^31 - 1 bytes is refused before allocating.
        if (!Buffer_SizeFits(at + n, destination->m_Alignment))
            return -1;
        destination->Resize(static_cast<int32_t>(at + n));
        // The size is what tells whether the resize worked.
        if (destination->m_Size < at + n)
            return -1;
    }
    if (!ClampDestination(destination->m_Size, &at, &n, destinationWraps))
        return -1;
    int64_t end = CopyPieces(destination->m_pData, destination->m_Size, at, source, sourceLength, sourceOffset, n,
                             destination);
    return static_cast<int32_t>(end);
}

int32_t Buffer_CopyMemory(uint8_t* destination, int32_t destinationLength, const uint8_t* source,
                          int32_t sourceLength, int32_t sourceOffset, int32_t count, int32_t destinationOffset,
                          bool destinationWraps, bool sourceWraps)
{
    if (destination == nullptr || source == nullptr || destinationLength < 1 || sourceLength < 1)
        return -1;
    int64_t n = count;
    ClampSource(sourceLength, &sourceOffset, &n, sourceWraps);
    int64_t at = destinationOffset > 0 ? destinationOffset : 0;
    if (!ClampDestination(destinationLength, &at, &n, destinationWraps))
        return -1;
    // The null stands for no buffer, so no used size is noted.
    return static_cast<int32_t>(
        CopyPieces(destination, destinationLength, at, source, sourceLength, sourceOffset, n, nullptr));
}

// Each side wraps according to its own buffer's type. The source range is measured against the
// whole block, not against its used size.
int32_t IBuffer::CopyTo(int32_t sourceOffset, int32_t count, IBuffer* destination, int32_t destinationOffset)
{
    if (destination == nullptr)
        return -1;
    bool grow = destination->m_Type == eBuffer_Grow || destination->m_Size == 0;
    return Buffer_CopyInto(destination, m_pData, m_Size, sourceOffset, count, destinationOffset, grow,
                           destination->m_Type == eBuffer_Wrap, m_Type == eBuffer_Wrap);
}

// Encodes the value once and lays copies of it over the range, each starting at an aligned
// position, with the gaps between them zeroed. A copy that would not fit whole is left out.
void IBuffer::Fill(int32_t offset, int32_t size, int type, const RValue* value)
{
    if (m_Size == 0 || m_pData == nullptr || type < 1 || type > 13)
        return;
    uint8_t fixed[8];
    const char* text;
    int32_t width;
    // A width of 0, as an empty text without its zero byte has, must stop here: the walk below
    // would never advance.
    if (!Encode(type, value, fixed, &text, &width) || width <= 0)
        return;
    const uint8_t* bytes = text != nullptr ? reinterpret_cast<const uint8_t*>(text) : fixed;
    // A negative size covers as many bytes as the block holds.
    int64_t remaining = size < 0 ? m_Size : size;
    int64_t position = offset;
    bool wraps = m_Type == eBuffer_Wrap;
    if (wraps) {
        position = Modulo(position, m_Size);
    } else {
        if (offset < 0 || offset >= m_Size)
            return;
        if (remaining > m_Size - position)
            remaining = m_Size - position;
    }
    // The walk runs over logical positions in 64 bits; a wrap buffer maps each byte back into the
    // block, so a range may pass its end without the sums overflowing.
    auto put = [&](int64_t at, const uint8_t* from, int64_t count) {
        // In a wrap buffer of 10, four bytes at 8 go as two at 8 and two at 0. A null source
        // writes zeros.
        while (count > 0) {
            int64_t physical = wraps ? at % m_Size : at;
            int64_t piece = m_Size - physical < count ? m_Size - physical : count;
            if (from != nullptr) {
                memcpy(m_pData + physical, from, static_cast<size_t>(piece));
                from += piece;
            } else {
                memset(m_pData + physical, 0, static_cast<size_t>(piece));
            }
            NoteWritten(physical + piece);
            at += piece;
            count -= piece;
        }
    };
    // Works because the alignment is a power of two: for 4 the mask is 3, and position 5 rounds up
    // to 8.
    int64_t mask = m_Alignment - 1;
    // With alignment 4, a two-byte value and a range of 8 from 0, copies land at 0 and 4 and bytes
    // 2 and 3 become zero. The next copy would need a gap of 2 plus 2 bytes with only 2 left, so
    // bytes 6 and 7 stay as they were.
    while (remaining > 0) {
        int64_t start = (position + mask) & ~mask;
        int64_t gap = start - position;
        if (gap + width > remaining)
            break;
        put(position, nullptr, gap);
        put(start, bytes, width);
        position = start + width;
        remaining -= gap + width;
    }
}

BufferGraphicsHooks g_BufferGraphicsHooks;

void IBuffer::GetSurface(int32_t surfaceId)
{
    if (!BufferSurfaceExists(surfaceId))
        return;
    int32_t width = g_BufferGraphicsHooks.surfaceWidth(surfaceId), height = g_BufferGraphicsHooks.surfaceHeight(surfaceId);
    uint8_t* pixels = g_BufferGraphicsHooks.readSurfacePixels(surfaceId);
    if (pixels == nullptr)
        return;
    // Taken in 64 bits because WriteRaw accepts only a 32-bit count; a wider row writes nothing.
    int64_t row = int64_t{width} * 4;
    if (row > 0 && row <= INT32_MAX)
        for (int32_t y = 0; y < height; ++y)
            WriteRaw(eBuffer_U8, pixels + row * y, static_cast<int32_t>(row)); // a row that does not fit is skipped
    // The pixel block was made for this call, so it is released here whether or not rows were
    // written.
    MM_FREE(pixels);
}

void IBuffer::SetSurface(int32_t surfaceId, int32_t offset)
{
    if (!BufferSurfaceExists(surfaceId) || offset < 0) // a negative offset would upload from before the block
        return;
    // The first factor is widened so that the whole product is taken in 64 bits. The upload reads
    // the full surface, so all of it must lie between the offset and the end of the block.
    int64_t bytes = int64_t{g_BufferGraphicsHooks.surfaceWidth(surfaceId)} * g_BufferGraphicsHooks.surfaceHeight(surfaceId) * 4;
    if (int64_t{offset} + bytes > m_Size)
        return;
    g_BufferGraphicsHooks.writeSurfacePixels(surfaceId, m_pData + offset);
}

void IBuffer::CopyOut(uint8_t** outBlock, int32_t* outCount, int32_t offset, int32_t size)
{
    *outBlock = nullptr;
    *outCount = 0;
    if (m_UsedSize <= 0 || m_pData == nullptr)
        return;
    int32_t used = m_UsedSize < m_Size ? m_UsedSize : m_Size;
    if (offset < 0)
        offset = 0;
    // An offset past the used part gives its last byte, not an empty result: with 100 bytes used,
    // offset 200 becomes 99 and at most one byte is copied.
    if (offset > used - 1)
        offset = used - 1;
    // With 100 bytes used, offset 90 and size 50 give 10 bytes; a negative size gives all that
    // follows the offset.
    int32_t count = size < 0 || size > used - offset ? used - offset : size;
    if (count <= 0)
        return;
    *outBlock = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(count), false));
    if (*outBlock == nullptr)
        return;
    memcpy(*outBlock, m_pData + offset, static_cast<size_t>(count));
    *outCount = count;
}

// With nothing used, the file writer is still called, with a null block and a count of 0.
int IBuffer::Save(const char* fileName, int32_t offset, int32_t size)
{
    uint8_t* block;
    int32_t count;
    CopyOut(&block, &count, offset, size);
    bool written = WriteFileUtf8(fileName, block, static_cast<size_t>(count));
    MM_FREE(block);
    return written ? 1 : 0;
}

// Answers 1 once the file has been read, even when it is empty or no byte of it has room in the
// buffer; 0 means that the name was refused, the file was not found or the grown size cannot be
// held.
int IBuffer::Load(const char* fileName, int32_t fileOffset, int32_t count, int32_t bufferOffset)
{
    if (fileName == nullptr || strncmp(fileName, "http://", 7) == 0 || strncmp(fileName, "https://", 8) == 0)
        return 0;
    size_t length = 0;
    // A file in the save area hides one of the same name on the read path.
    uint8_t* file = SaveFileExists(fileName) ? LoadFileFromSavePath(fileName, &length)
                                             : LoadFileFromReadPath(fileName, &length);
    if (file == nullptr)
        return 0;
    if (length > 0) {
        int64_t fileLength = static_cast<int64_t>(length);
        // For a file of 10 bytes, offset 12 becomes 9, which leaves one byte to load.
        int64_t from = fileOffset < 0 ? 0 : (fileOffset > fileLength - 1 ? fileLength - 1 : fileOffset);
        int64_t n = count < 0 || count > fileLength - from ? fileLength - from : count;
        int64_t at = bufferOffset > 0 ? bufferOffset : 0;
        if (m_Type == eBuffer_Grow) {
            // Summed in 64 bits: a load that would need a block past 2^31 - 1 bytes is refused.
            if (!Buffer_SizeFits(at + n, m_Alignment)) {
                MM_FREE(file);
                return 0;
            }
            if (at + n > m_Size)
                Resize(static_cast<int32_t>(at + n));
            if (at + n > m_Size)
                n = 0;
        } else if (m_Size < 1) {
            // Also keeps the modulo of the wrap case away from a size of 0.
            n = 0;
        } else if (m_Type == eBuffer_Wrap) {
            at %= m_Size;
        } else if (at >= m_Size) {
            n = 0;
        } else if (n > m_Size - at) {
            n = m_Size - at;
        }
        const uint8_t* source = file + from;
        // A wrap buffer of 10 loaded at 8 with 5 bytes takes two at 8 and three at 0. For the
        // other types the count already fits, so one piece is enough.
        while (n > 0) {
            int64_t piece = m_Size - at < n ? m_Size - at : n;
            memcpy(m_pData + at, source, static_cast<size_t>(piece));
            NoteWritten(at + piece);
            source += piece;
            n -= piece;
            at = 0; // only a wrap buffer has bytes left after the end
        }
    }
    MM_FREE(file);
    return 1;
}
