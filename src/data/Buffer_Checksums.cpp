// Digests, the checksum, Base64 text and zlib compression of a buffer's bytes.
#include "data/Buffer_Class.h"

#include "core/Base64.h"
#include "core/Console.h"
#include "core/Crc32.h"
#include "core/Digest.h"
#include "core/Memory_Manager.h"

#include <zlib.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

// Feeds the whole-buffer range to a digest: a negative size is the whole buffer; a wrap buffer's
// range may run round the end (even more than once), another's is cut at the end.
template <typename Feed>
void FeedRange(const IBuffer& buffer, int32_t offset, int32_t size, Feed feed)
{
    int64_t total = buffer.m_Size;
    if (total <= 0 || buffer.m_pData == nullptr)
        return;
    int64_t left = size < 0 ? total : size;
    int64_t at = offset;
    // In a wrap buffer of 10 bytes, offset 8 with size 5 feeds bytes 8 and 9, then 0 to 2. Offset
    // -3 becomes 7; the extra addition is needed because % keeps the sign.
    if (buffer.m_Type == eBuffer_Wrap) {
        at %= total;
        if (at < 0)
            at += total;
    } else {
        // Elsewhere the offset is clamped to a byte that exists, so an offset past the end digests
        // the last byte, and a negative size reaches from the offset to the end.
        at = at < 0 ? 0 : (at > total - 1 ? total - 1 : at);
        if (left > total - at)
            left = total - at;
    }
    while (left > 0) {
        int64_t piece = total - at < left ? total - at : left;
        feed(buffer.m_pData + at, static_cast<size_t>(piece));
        left -= piece;
        at = 0;
    }
}

std::string DigestText(const IBuffer& buffer, DigestKind kind, int32_t offset, int32_t size)
{
    Digest digest(kind);
    FeedRange(buffer, offset, size, [&](const uint8_t* bytes, size_t n) { digest.Add(bytes, n); });
    return digest.HexText();
}

void SetString(RValue* out, const char* text)
{
    RValue_Free(out);
    RValue_SetString(out, text);
}

} // namespace

void IBuffer::MD5(RValue* out, int32_t offset, int32_t size)
{
    // An empty buffer leaves out untouched here, whereas SHA1 writes the digest of no bytes.
    if (m_Size == 0)
        return;
    SetString(out, DigestText(*this, DigestKind::MD5, offset, size).c_str());
}

void IBuffer::SHA1(RValue* out, int32_t offset, int32_t size)
{
    SetString(out, DigestText(*this, DigestKind::SHA1, offset, size).c_str());
}

void IBuffer::CRC32(RValue* out, int32_t offset, int32_t size)
{
    // The register starts with all bits set and is stored with no final inversion here, so a range
    // of no bytes gives 4294967295. A double holds every 32-bit value exactly.
    uint32_t crc = 0xFFFFFFFFu;
    FeedRange(*this, offset, size, [&](const uint8_t* bytes, size_t n) { crc = Crc32Update(crc, bytes, n); });
    RValue_Free(out);
    RValue_SetReal(out, static_cast<double>(crc));
}

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t size)
{
    uint8_t* block;
    int32_t count;
    CopyOut(&block, &count, offset, size);
    // Base64 turns each started group of 3 bytes into 4 characters. The tightest case is one byte
    // over a multiple of 3: 4 bytes give 16 / 3 + 4 = 9, just enough for 8 characters and the
    // terminator.
    size_t room = static_cast<size_t>(count) * 4 / 3 + 4;
    char* text = static_cast<char*>(MM_ALLOC(room, false));
    Base64_Encode(block, count, text);
    SetString(out, text);
    MM_FREE(text);
    MM_FREE(block);
}

int IBuffer::Base64Decode(const char* text, int32_t offset, int32_t size)
{
    if (text == nullptr)
        return 0;
    int32_t length = Base64_DecodedLength(text);
    if (length <= 0)
        return 0;
    auto* block = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(length), false));
    int32_t decoded = Base64_Decode(text, block, length, false);
    Buffer_CopyInto(this, block, decoded, 0, size, offset, m_Type == eBuffer_Grow || m_Size == 0,
                    m_Type == eBuffer_Wrap, false);
    MM_FREE(block);
    return 1;
}

// Returns a block the caller must release with MM_FREE, or null with a count of 0 when the range
// is empty or zlib fails.
uint8_t* IBuffer::Compress(int32_t offset, int32_t size, int32_t* outCount)
{
    *outCount = 0;
    uint8_t* source;
    int32_t n;
    CopyOut(&source, &n, offset, size);
    if (n <= 0) {
        MM_FREE(source);
        return nullptr;
    }
    // Data that does not compress grows a little, hence 1% and 12 bytes more than the input: 1000
    // bytes get 1022. compress reads room as the space available and replaces it with the length
    // produced.
    uLongf room = static_cast<uLongf>(n) + static_cast<uLongf>(n) / 100 + 12;
    auto* block = static_cast<uint8_t*>(MM_ALLOC(room, false));
    int result = compress(block, &room, source, static_cast<uLong>(n));
    MM_FREE(source);
    if (result != Z_OK || room > INT32_MAX) {
        MM_FREE(block);
        return nullptr;
    }
    block = static_cast<uint8_t*>(MM_REALLOC(block, room));
    *outCount = static_cast<int32_t>(room);
    return block;
}

// Inflates the bytes from the start up to m_UsedSize, wherever the cursor stands; the caller owns
// the returned block.
uint8_t* IBuffer::Decompress(int32_t* outCount)
{
    *outCount = 0;
    if (m_pData == nullptr || m_UsedSize <= 0)
        return nullptr;
    z_stream stream{};
    int result = inflateInit(&stream);
    if (result != Z_OK) {
        g_pDebugConsole->Printf("inflateInit failed with error:%d\n", result);
        return nullptr;
    }
    // The output grows by its starting room; it stays within what a buffer can hold (sizes are
    // signed 32-bit), so a stream that inflates further fails rather than wrapping a size.
    const int64_t kLimit = INT32_MAX - 512;
    // 1000 used bytes start with 8192 bytes of room and 10000 with 20000; each time the room
    // fills, the same step is added.
    int64_t step = int64_t{m_UsedSize} * 2 > 8192 ? int64_t{m_UsedSize} * 2 : 8192;
    if (step > kLimit)
        step = kLimit;
    int64_t capacity = step;
    auto* block = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(capacity), false));
    stream.next_in = m_pData;
    stream.avail_in = static_cast<uInt>(m_UsedSize);
    stream.next_out = block;
    stream.avail_out = static_cast<uInt>(capacity);
    for (;;) {
        result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            break;
        if (result == Z_OK && stream.avail_out == 0) {
            if (capacity >= kLimit) {
                result = Z_MEM_ERROR;
                stream.msg = nullptr;
                g_pDebugConsole->Printf("inflate failed with error:%d %s\n", result, zError(result));
                inflateEnd(&stream);
                MM_FREE(block);
                return nullptr;
            }
            int64_t grown = capacity + step > kLimit ? kLimit : capacity + step;
            block = static_cast<uint8_t*>(MM_REALLOC(block, static_cast<size_t>(grown)));
            // The block may have moved, so next_out is set afresh, past the capacity bytes already
            // filled.
            stream.next_out = block + capacity;
            stream.avail_out = static_cast<uInt>(grown - capacity);
            capacity = grown;
            continue;
        }
        // Input cut short ends here too: once it is used up with room left, inflate can make no
        // progress and returns Z_BUF_ERROR.
        if (result != Z_OK) {
            g_pDebugConsole->Printf("inflate failed with error:%d %s\n", result, stream.msg != nullptr ? stream.msg : "");
            inflateEnd(&stream);
            MM_FREE(block);
            return nullptr;
        }
    }
    // The block keeps its full capacity; only its first total_out bytes are output.
    inflateEnd(&stream);
    *outCount = static_cast<int32_t>(stream.total_out);
    return block;
}
