/*
 * Keeps bytes in one growable block with a single cursor that reads and writes share, and inflates
 * zlib data from one such stream into another. Writes go through Reserve, which grows the block
 * and raises m_size to its new capacity. While writing, the cursor therefore marks the end of the
 * content and m_size only the room. Reads stop at m_size, so a written stream needs its size cut
 * to the cursor and the cursor set back to 0 before it is read, as ZDecompressStream does with its
 * output.
 */
#include "data/Support_Stream.h"

#include "core/Memory_Manager.h"
#include "core/Console.h"
#include "core/Hex_Digit.h"

#include <zlib.h>

#include <cstring>

namespace {

// Construction, growth and single writes stay below this, so the sizes they give fit the int32_t
// that GetSize returns.
constexpr int64_t STREAM_LIMIT = int64_t{1} << 31;
constexpr unsigned INFLATE_CHUNK = 16384;

voidpf ZAlloc(voidpf, uInt count, uInt size)
{
    // Widened before multiplying, so that the product is not formed in zlib's 32-bit uInt.
    return MM_ALLOC(size_t{count} * size, true);
}

void ZFree(voidpf, voidpf p)
{
    MM_FREE(p);
}

// Inflates input from its position into output; 0, or the zlib error.
int InflateInto(CStream* input, CStream* output)
{
    z_stream z{};
    z.zalloc = ZAlloc;
    z.zfree = ZFree;
    int result = inflateInit(&z);
    if (result != Z_OK)
        return result;
    uint8_t window[INFLATE_CHUNK];
    result = Z_OK;
    while (result == Z_OK) {
        int64_t left = static_cast<int64_t>(input->m_size) - input->m_position;
        // Input that runs out before zlib reports the end of its stream is an error, so a cut
        // block fails instead of giving partial output.
        if (left <= 0) {
            result = Z_DATA_ERROR;
            break;
        }
        unsigned take = left < INFLATE_CHUNK ? static_cast<unsigned>(left) : INFLATE_CHUNK;
        z.next_in = input->m_data + input->m_position;
        z.avail_in = take;
        // Moves by the whole piece, even when the zlib stream ends inside it.
        input->m_position += take;
        // A window that comes back full may mean more output is pending for the same input, so
        // inflate runs again until it leaves room.
        do {
            z.next_out = window;
            z.avail_out = INFLATE_CHUNK;
            result = inflate(&z, Z_NO_FLUSH);
            // No preset dictionary is ever supplied, so a stream asking for one cannot be
            // continued.
            if (result == Z_NEED_DICT)
                result = Z_DATA_ERROR;
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                break;
            int64_t produced = INFLATE_CHUNK - z.avail_out;
            if (produced > 0 && output->WriteBytes(window, produced) != produced) {
                result = Z_ERRNO;
                break;
            }
            if (result == Z_BUF_ERROR)
                result = Z_OK; // no progress possible with this input: fetch more
        } while (z.avail_out == 0 && result == Z_OK);
    }
    inflateEnd(&z);
    return result == Z_STREAM_END ? 0 : result;
}

} // namespace

CStream::CStream(int64_t n)
{
    if (n > 0 && n < STREAM_LIMIT) {
        m_data = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(n), false));
        // A failed allocation leaves size 0, the same state as an empty stream.
        m_size = m_data != nullptr ? static_cast<uint64_t>(n) : 0;
    }
}

CStream::~CStream()
{
    // A borrowed stream only views memory that belongs to another owner.
    if (!m_borrowed) {
        MM_FREE(m_data);
        m_data = nullptr;
        m_size = 0;
    }
}

// Makes sure n bytes fit at the cursor, by doubling or by the exact need if that is larger. With
// size 100 and position 90, n 20 needs 110 and grows to 200; an empty stream asked for 4 gets 4. A
// borrowed block is never reallocated.
bool CStream::Reserve(int64_t n)
{
    if (m_position < 0 || n < 0)
        return false;
    int64_t size = static_cast<int64_t>(m_size);
    if (size - m_position >= n)
        return true;
    if (m_borrowed || m_position + n >= STREAM_LIMIT)
        return false;
    int64_t capacity = size * 2 > m_position + n ? size * 2 : m_position + n;
    // Near the limit doubling would overshoot, so only the exact need is requested.
    if (capacity >= STREAM_LIMIT)
        capacity = m_position + n;
    if (MM_REALLOC_INTO(&m_data, static_cast<size_t>(capacity)) == nullptr)
        return false;
    m_size = static_cast<uint64_t>(capacity);
    return true;
}

void CStream::WriteFixed(const void* bytes, int n)
{
    // When there is no room the value is dropped whole and the cursor stays.
    if (!Reserve(n))
        return;
    memcpy(m_data + m_position, bytes, static_cast<size_t>(n));
    m_position += n;
}

// Shifts fix the byte order whatever the host's: 0x01020304 is stored as 04 03 02 01.
void CStream::WriteInt32(int32_t v)
{
    uint8_t b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    WriteFixed(b, 4);
}

void CStream::WriteInt64(int64_t v)
{
    uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
    WriteFixed(b, 8);
}

void CStream::WriteDouble(double d)
{
    int64_t bits;
    memcpy(&bits, &d, sizeof bits);
    WriteInt64(bits);
}

void CStream::WriteString(const char* s)
{
    size_t length = s != nullptr ? strlen(s) : 0;
    // Checked before the length goes out, so an oversized text leaves no prefix without its bytes.
    if (static_cast<int64_t>(length) >= STREAM_LIMIT)
        return;
    WriteInt32(static_cast<int32_t>(length));
    if (length > 0)
        WriteBytes(s, static_cast<int64_t>(length));
}

int64_t CStream::WriteBytes(const void* p, int64_t n)
{
    if (n <= 0 || n >= STREAM_LIMIT || p == nullptr || !Reserve(n))
        return 0;
    memcpy(m_data + m_position, p, static_cast<size_t>(n));
    m_position += n;
    return n;
}

int64_t CStream::Remaining() const
{
    int64_t size = static_cast<int64_t>(m_size);
    return m_position >= 0 && m_position < size ? size - m_position : 0;
}

void CStream::ReadFixed(void* bytes, int n)
{
    // Zeroed first, so that a value cut by the end keeps zeros in its missing bytes: with only 34
    // 12 left, ReadInt32 gives 0x1234.
    memset(bytes, 0, static_cast<size_t>(n));
    int64_t left = Remaining();
    int64_t take = left < n ? left : n;
    if (take <= 0)
        return;
    memcpy(bytes, m_data + m_position, static_cast<size_t>(take));
    m_position += take;
}

int32_t CStream::ReadInt32()
{
    uint8_t b[4];
    ReadFixed(b, 4);
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

int64_t CStream::ReadInt64()
{
    uint8_t b[8];
    ReadFixed(b, 8);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | b[i];
    return static_cast<int64_t>(v);
}

double CStream::ReadDouble()
{
    int64_t bits = ReadInt64();
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
}

char* CStream::ReadString()
{
    // Taken as unsigned, so a negative length becomes a huge one and is cut to the bytes left.
    uint32_t length = static_cast<uint32_t>(ReadInt32());
    if (length == 0)
        return nullptr;
    // The block is only as long as what the stream can give, whatever length it claims.
    int64_t take = Remaining() < int64_t{length} ? Remaining() : int64_t{length};
    // No terminator is written below; the extra byte relies on the block coming zero-filled.
    auto* text = static_cast<char*>(MM_ALLOC(static_cast<size_t>(take) + 1, true));
    if (text == nullptr)
        return nullptr;
    if (take > 0)
        memcpy(text, m_data + m_position, static_cast<size_t>(take));
    m_position += take;
    return text;
}

int64_t CStream::ReadBytes(void* p, int64_t n)
{
    if (p == nullptr || n <= 0)
        return 0;
    int64_t take = Remaining() < n ? Remaining() : n;
    if (take <= 0)
        return 0;
    memcpy(p, m_data + m_position, static_cast<size_t>(take));
    m_position += take;
    return take;
}

// The cursor is not clamped. Outside the data, reads give nothing, and Reserve refuses a negative
// position. Origin 2 counts from m_size, which after growth is the capacity.
int32_t CStream::Seek(int64_t offset, int origin)
{
    switch (origin) {
    case 0: m_position = offset; break;
    case 1: m_position += offset; break;
    case 2: m_position = static_cast<int64_t>(m_size) + offset; break;
    default: break;
    }
    return static_cast<int32_t>(m_position);
}

void CStream::ToHex(char** out) const
{
    *out = nullptr;
    // The cursor bounds the text because m_size may include unwritten room.
    int64_t count = m_position < static_cast<int64_t>(m_size) ? m_position : static_cast<int64_t>(m_size);
    if (count <= 0)
        return;
    static const char kDigits[] = "0123456789ABCDEF";
    auto* text = static_cast<char*>(MM_ALLOC(static_cast<size_t>(count) * 2 + 1, true));
    if (text == nullptr)
        return;
    for (int64_t i = 0; i < count; ++i) {
        text[2 * i] = kDigits[m_data[i] >> 4];
        text[2 * i + 1] = kDigits[m_data[i] & 15];
    }
    *out = text;
}

void CStream::FromHex(const char* text)
{
    if (text == nullptr || text[0] == '\0' || m_borrowed)
        return;
    size_t pairs = 0;
    // Counts pairs up to the first character that is not a hex digit or has no partner: "0AFFx"
    // gives 2. Testing for the terminator first keeps the scan inside the text.
    while (text[2 * pairs] != '\0' && text[2 * pairs + 1] != '\0' && HexDigitValue(text[2 * pairs]) >= 0 &&
           HexDigitValue(text[2 * pairs + 1]) >= 0)
        ++pairs;
    if (pairs == 0) {
        MM_FREE(m_data);
        m_data = nullptr;
    } else if (MM_REALLOC_INTO(&m_data, pairs) == nullptr) {
        return;
    }
    m_size = pairs;
    m_position = 0;
    for (size_t i = 0; i < pairs; ++i)
        m_data[i] = static_cast<uint8_t>(HexDigitValue(text[2 * i]) << 4 | HexDigitValue(text[2 * i + 1]));
}

CStream* ZDecompressStream(CStream* source)
{
    if (source == nullptr)
        return nullptr;
    int32_t length = source->ReadInt32();
    CStream* input;
    if (length != 0) {
        // The block is viewed in place, cut to what the source holds.
        int64_t left = static_cast<int64_t>(source->m_size) - source->m_position;
        uint32_t claimed = static_cast<uint32_t>(length);
        // With 60 bytes left and 200 claimed, the view covers 60.
        int64_t take = left < 0 ? 0 : (left < int64_t{claimed} ? left : int64_t{claimed});
        input = new CStream(0);
        input->m_borrowed = true;
        input->m_data = take > 0 ? source->m_data + source->m_position : nullptr;
        input->m_size = static_cast<uint64_t>(take);
        // The source moves past the block whether or not inflating succeeds.
        source->m_position += take;
    } else {
        input = new CStream(0);
        if (source->m_size > 0)
            input->WriteBytes(source->m_data, static_cast<int64_t>(source->m_size));
        // The cursor tells how much was really copied, which is nothing if the write failed.
        input->m_size = input->m_position > 0 ? static_cast<uint64_t>(input->m_position) : 0;
        input->m_position = 0;
        source->m_position = static_cast<int64_t>(source->m_size);
    }
    g_pDebugConsole->Printf("ZDecompressStream %d\n", length);
    auto* output = new CStream(0);
    int result = InflateInto(input, output);
    delete input;
    if (result != 0) {
        delete output;
        return nullptr;
    }
    g_pDebugConsole->Printf("Done ZDecompressStream\n");
    // Cuts the grown capacity down to the bytes inflated, so readers do not run into unused room.
    output->m_size = static_cast<uint64_t>(output->m_position);
    output->m_position = 0;
    return output;
}
