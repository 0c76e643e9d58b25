/*
 * Keeps an image as one heap block, a header followed by its pixel rows, and copies such blocks
 * between bitmaps and loaders. The setters change only the size, format and pitch; the block
 * itself comes from the first Lock, from Attach or from a copy made in Assign. A loader built from
 * 32-bit pixels gives out a fresh copy of its block per GetBitmap, and Attach makes the new bitmap
 * the owner of that copy. Attach and Assign take size and format from the block and check them
 * against its length first.
 */
#include "gfx/TBitmap.h"

#include "core/Memory_Manager.h"

#include <cstring>
#include <new>

namespace {

// Copying through memcpy makes no demand on the alignment of p; the bytes are taken in the host's
// order, as WriteU32 stores them.
uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void WriteU32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

void WriteU16(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}

// Attach reads back bytes 8 (offset of the pixels), 16 and 20 (width and height), and Assign also
// the bit count at 26. Bytes not written here stay zero.
void WriteHeader(uint8_t* block, int width, int height, int bits)
{
    std::memset(block, 0, BITMAP_HEADER_SIZE);
    WriteU32(block + 8, BITMAP_HEADER_SIZE);
    WriteU32(block + 12, 40);
    WriteU32(block + 16, static_cast<uint32_t>(width));
    WriteU32(block + 20, static_cast<uint32_t>(height));
    WriteU16(block + 24, 1);
    WriteU16(block + 26, static_cast<uint16_t>(bits));
}

} // namespace

int TBitmap_Pitch(int format, int width)
{
    if (width <= 0)
        return 0;
    switch (format) {
    // Rounds up so that a partly filled last byte is counted: 9 pixels give 16 / 8 = 2 bytes.
    case 1: return (width + 7) / 8;
    case 2: return (width + 1) / 2;
    case 3: return width;
    case 4:
    case 5: return 2 * width;
    case 6: return 3 * width;
    default: return 4 * width;
    }
}

int TBitmap_FormatOfBits(int bits)
{
    switch (bits) {
    case 1: return 1;
    case 4: return 2;
    case 8: return 3;
    case 15: return 4;
    case 16: return 5;
    case 24: return 6;
    default: return 7;
    }
}

TBitmap* TBitmap_New()
{
    return new TBitmap();
}

TBitmap::~TBitmap()
{
    MM_FREE(m_pBlock);
}

// The counter starts at -1, so the first change makes it 0. An existing block is left alone.
void TBitmap::Recompute()
{
    m_pitch = TBitmap_Pitch(m_format, m_width);
    ++m_changes;
}

// Drops the block but keeps size, format, pitch and change count, so a later Lock can make a new
// block of the same shape.
void TBitmap::Clear()
{
    MM_FREE(m_pBlock);
    m_pBlock = nullptr;
    m_pPixels = nullptr;
    m_blockSize = 0;
}

void TBitmap::SetWidth(int width)
{
    m_width = width;
    Recompute();
}

void TBitmap::SetHeight(int height)
{
    m_height = height;
    Recompute();
}

void TBitmap::SetFormat(int format)
{
    m_format = format;
    Recompute();
}

uint8_t* TBitmap::Lock(int row, uint8_t** rowPointer, int* pitch)
{
    if (m_pBlock == nullptr) {
        // Worked out in 64 bits so that a large size cannot wrap: 100 by 50 in format 7 gives 52 +
        // 400 * 50 = 20052. A negative height counts as 0 and leaves just the header.
        const uint64_t bytes = BITMAP_HEADER_SIZE + static_cast<uint64_t>(m_pitch) * static_cast<uint64_t>(m_height > 0 ? m_height : 0);
        if (bytes > 0xFFFFFFFFu)
            return nullptr;
        m_pBlock = static_cast<uint8_t*>(MM_ALLOC(bytes, true));
        if (m_pBlock == nullptr)
            return nullptr;
        // A full header, so that a copy made by Assign knows its size and format.
        static const int kBits[8] = {32, 1, 4, 8, 15, 16, 24, 32};
        WriteHeader(m_pBlock, m_width, m_height, kBits[(m_format >= 1 && m_format <= 7) ? m_format : 7]);
        m_blockSize = static_cast<uint32_t>(bytes);
        m_pPixels = m_pBlock + BITMAP_HEADER_SIZE;
    }
    // A row outside the image gives a null row pointer, while the return value is still the start
    // of the pixels.
    if (rowPointer != nullptr)
        *rowPointer = (row >= 0 && row < m_height) ? m_pPixels + static_cast<size_t>(row) * m_pitch : nullptr;
    if (pitch != nullptr)
        *pitch = m_pitch;
    return m_pPixels;
}

void TBitmap::FreePixels()
{
    Clear();
    ++m_changes;
}

void TBitmap::Attach(uint8_t* block, uint32_t size)
{
    Clear();
    if (block == nullptr || size < BITMAP_HEADER_SIZE) {
        MM_FREE(block);
        return;
    }
    const uint32_t offset = ReadU32(block + 8);
    const uint32_t width = ReadU32(block + 16);
    const uint32_t height = ReadU32(block + 20);
    const uint64_t need = static_cast<uint64_t>(offset) + static_cast<uint64_t>(width) * height * 4;
    // The width limit keeps the 64-bit sum from wrapping and the pitch inside an int: 4 *
    // 0x1FFFFFFF is 0x7FFFFFFC.
    if (offset < BITMAP_HEADER_SIZE || width > 0x1FFFFFFF || height > 0x7FFFFFFF || need > size) {
        MM_FREE(block);
        return;
    }
    m_pBlock = block;
    m_blockSize = size;
    m_pPixels = block + offset;
    m_width = static_cast<int>(width);
    m_height = static_cast<int>(height);
    m_format = 7;
    m_pitch = 4 * m_width;
    ++m_changes;
}

void TBitmap::Assign(const IBitmap* other)
{
    Clear();
    if (other == nullptr)
        return;
    m_width = other->GetWidth();
    m_height = other->GetHeight();
    const TBitmap* source = dynamic_cast<const TBitmap*>(other);
    // Without a block to copy, only the other bitmap's width and height are taken over.
    if (source == nullptr || source->m_pBlock == nullptr) {
        ++m_changes;
        return;
    }
    uint8_t* copy = static_cast<uint8_t*>(MM_ALLOC(source->m_blockSize, false));
    if (copy == nullptr) {
        ++m_changes;
        return;
    }
    std::memcpy(copy, source->m_pBlock, source->m_blockSize);
    // Size and format are read from the copied header, not from the source's fields, because its
    // setters may have changed those since the block was made.
    const uint32_t offset = ReadU32(copy + 8);
    const int width = static_cast<int>(ReadU32(copy + 16));
    const int height = static_cast<int>(ReadU32(copy + 20));
    uint16_t bits;
    std::memcpy(&bits, copy + 26, 2);
    const int format = TBitmap_FormatOfBits(bits);
    const int pitch = TBitmap_Pitch(format, width);
    // The copied header must describe rows that lie inside the copied block.
    const uint64_t need = static_cast<uint64_t>(offset) + static_cast<uint64_t>(pitch) * static_cast<uint64_t>(height > 0 ? height : 0);
    if (offset < BITMAP_HEADER_SIZE || width < 0 || height < 0 || need > source->m_blockSize) {
        MM_FREE(copy);
        m_width = m_height = 0;
        ++m_changes;
        return;
    }
    m_pBlock = copy;
    m_blockSize = source->m_blockSize;
    m_pPixels = copy + offset;
    m_width = width;
    m_height = height;
    m_format = format;
    m_pitch = pitch;
    ++m_changes;
}

BitmapLoader::~BitmapLoader()
{
    MM_FREE(m_pBlock);
}

IBitmap* BitmapLoader::GetBitmap(int index)
{
    if (index < 0 || index >= m_count || m_pBlock == nullptr)
        return nullptr;
    const uint32_t width = ReadU32(m_pBlock + 16);
    const uint32_t height = ReadU32(m_pBlock + 20);
    // Cannot wrap in 32 bits, since BitmapLoader_FromPixels turns away larger images.
    const uint32_t size = BITMAP_HEADER_SIZE + width * height * 4;
    uint8_t* copy = static_cast<uint8_t*>(MM_ALLOC(size, false));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, m_pBlock, size);
    TBitmap* bitmap = TBitmap_New();
    bitmap->Attach(copy, size);
    return bitmap;
}

BitmapLoader* BitmapLoader_FromPixels(const uint32_t* pixels, int width, int height)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return nullptr;
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
    // Leaves room for the header, so that header and pixels together still fit in 32 bits.
    if (bytes > 0xFFFFFFFFu - BITMAP_HEADER_SIZE)
        return nullptr;
    uint8_t* block = static_cast<uint8_t*>(MM_ALLOC(BITMAP_HEADER_SIZE + bytes, false));
    if (block == nullptr)
        return nullptr;
    WriteHeader(block, width, height, 32);
    std::memcpy(block + BITMAP_HEADER_SIZE, pixels, bytes);
    BitmapLoader* loader = new BitmapLoader();
    loader->m_pBlock = block;
    loader->m_count = 1;
    loader->m_fromPixels = 1;
    return loader;
}
