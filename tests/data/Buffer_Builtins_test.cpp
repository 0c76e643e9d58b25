// The buffer built-ins as scripts call them: the handle table, copies, fills, checksums, Base64
// and compression. Reference digests and streams were computed once with an independent
// implementation and are kept here as data.
#include "vm/Builtin_Call.h"
#include "vm/Console_Capture.h"

#include "core/Memory_Manager.h"
#include "data/Buffer_Table.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "data/Function_Buffers.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

// Gives each test an empty handle table and a console that records its output. The first buffer a
// test creates is therefore handle 0, and some checks rely on that by calling Buffer_Get(0)
// directly.
class BufferBuiltins : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Function_Buffers_Init();
        // Buffers left by earlier code in the same process would shift the handle numbers the
        // tests compare against.
        Buffer_DeleteAll();
        m_saved = g_pDebugConsole;
        g_pDebugConsole = &m_console;
    }
    void TearDown() override
    {
        Buffer_DeleteAll();
        // The global must stop pointing at m_console before the fixture, which owns it, is
        // destroyed. Deleting the buffers first keeps anything printed on the way inside the
        // capture.
        g_pDebugConsole = m_saved;
        BuiltinTest::TearDown();
        g_CurrentBuiltinName = nullptr; // it named an entry of the table just cleared
    }

    // Goes through the script built-in rather than Buffer_Create, so the argument checks run too.
    // A refused block comes back as -1.
    static double Create(int size, int type, int alignment)
    {
        return Num("buffer_create", {Number(size), Number(type), Number(alignment)});
    }
    // A buffer holding the bytes, used size set.
    static IBuffer* Holding(std::initializer_list<uint8_t> bytes, int type, double* handle = nullptr)
    {
        // The bytes are copied straight into the block, past the write path, so the used size has
        // to be set by hand. Without it the built-ins that work on the used part, such as Base64
        // and compression, would not see the bytes.
        double h = Create(static_cast<int>(bytes.size()), type, 1);
        IBuffer* buffer = Buffer_Get(static_cast<int32_t>(h));
        std::memcpy(buffer->m_pData, bytes.begin(), bytes.size());
        buffer->m_UsedSize = static_cast<int32_t>(bytes.size());
        if (handle != nullptr)
            *handle = h;
        return buffer;
    }
    // Copies the whole block by m_Size, not the used part, so comparisons also catch bytes that
    // should have been left alone.
    static std::vector<uint8_t> Bytes(const IBuffer* buffer)
    {
        return std::vector<uint8_t>(buffer->m_pData, buffer->m_pData + buffer->m_Size);
    }

    CaptureConsole m_console;
    tagIConsole* m_saved = nullptr;
};

} // namespace

TEST_F(BufferBuiltins, HandlesReuseTheLowestSlotAndTheTableDoubles)
{
    EXPECT_EQ(Create(4, eBuffer_Fixed, 1), 0);
    EXPECT_EQ(Create(4, eBuffer_Fixed, 1), 1);
    EXPECT_EQ(Create(4, eBuffer_Fixed, 1), 2);
    // Slots 1 and 2 stay taken, so the next creation must return 0 and not 3.
    Act("buffer_delete", {Number(0)});
    EXPECT_EQ(Create(4, eBuffer_Fixed, 1), 0);

    // The failed creation reserves a slot and gives it back.
    EXPECT_EQ(Error("buffer_create", {Number(4), Number(7), Number(1)}),
              "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
    // Handle 3, and not 4, shows that the failed creation left no slot occupied.
    EXPECT_EQ(Create(4, eBuffer_Fixed, 1), 3);

    int32_t capacity = 0;
    // Four buffers exist here, so the loop adds 28 to fill all 32 slots. The next creation finds
    // no free slot, doubles the table to 64 and takes handle 32, the first of the new half.
    while (Buffer_CountInUse(&capacity) < 32)
        Create(1, eBuffer_Grow, 1);
    EXPECT_EQ(capacity, 32);
    EXPECT_EQ(Create(1, eBuffer_Grow, 1), 32);
    Buffer_CountInUse(&capacity);
    EXPECT_EQ(capacity, 64);
}

TEST_F(BufferBuiltins, CreationChecksItsArguments)
{
    // 0 and 1025 lie just outside the accepted alignments at either end. The message carries the
    // rejected number, so a mix-up of the size and alignment arguments would show in the text.
    EXPECT_EQ(Error("buffer_create", {Number(4), Number(0), Number(0)}), "buffer_create: Illegal alignment size 0");
    EXPECT_EQ(Error("buffer_create", {Number(4), Number(0), Number(1025)}), "buffer_create: Illegal alignment size 1025");
    EXPECT_EQ(Error("buffer_create", {Number(-1), Number(0), Number(1)}), "buffer_create: Illegal size -1");
    // Size 0 is legal, unlike -1: it gives a real handle to a buffer with an empty block.
    double empty = Create(0, eBuffer_Grow, 1);
    ASSERT_NE(Buffer_Get(static_cast<int32_t>(empty)), nullptr);
    EXPECT_EQ(Buffer_Get(static_cast<int32_t>(empty))->m_Size, 0);

    // A block whose size and alignment pass 2^31 - 1 is refused before anything is allocated,
    // and the slot it reserved is free again.
    EXPECT_EQ(Create(INT32_MAX - 8, eBuffer_Fixed, 16), -1);
    // With alignment 1 the sum is 2^31, one past the largest signed 32-bit value, so even the
    // smallest alignment tips this size over the limit.
    EXPECT_EQ(Create(INT32_MAX, eBuffer_Grow, 1), -1);
    EXPECT_EQ(Create(1, eBuffer_Fixed, 1), empty + 1);
}

TEST_F(BufferBuiltins, QuietQueriesAndTheirErrors)
{
    double h = Create(16, eBuffer_Wrap, 8);
    RValue arrayValue;
    arrayValue.pArray = CreateArrayRef();
    arrayValue.flags = 0;
    arrayValue.kind = VALUE_ARRAY;
    Held array(arrayValue);
    // An array or undefined is not a handle at all, yet buffer_exists must answer false without
    // raising an error, so scripts can probe any value.
    for (const RValue& arg : {array.v, Undefined()}) {
        Call call;
        Invoke(call, "buffer_exists", {arg});
        EXPECT_EQ(call.error, "");
        EXPECT_EQ(RValue_Kind(&call.result), VALUE_BOOL);
        EXPECT_EQ(call.result.val, 0);
    }
    Call exists;
    Invoke(exists, "buffer_exists", {Number(h)});
    EXPECT_EQ(exists.result.val, 1);
    // Unknown handles, negative ones included, give -1 for type and alignment, and deleting one
    // does nothing. Asking for the size is the exception and raises an error.
    EXPECT_EQ(Num("buffer_get_type", {Number(99)}), -1);
    EXPECT_EQ(Num("buffer_get_type", {Number(h)}), eBuffer_Wrap);
    EXPECT_EQ(Num("buffer_get_alignment", {Number(h)}), 8);
    EXPECT_EQ(Num("buffer_get_alignment", {Number(-4)}), -1);
    Act("buffer_delete", {Number(99)});
    EXPECT_EQ(Error("buffer_get_size", {Number(99)}), "Illegal Buffer Index 99");
    EXPECT_EQ(Num("buffer_sizeof", {Number(eBuffer_F16)}), 2);
    // A string has no fixed length, so its size is reported as 0.
    EXPECT_EQ(Num("buffer_sizeof", {Number(eBuffer_String)}), 0);

    // A non-zero count means something else still uses the buffer. Both deleting and resizing must
    // refuse then, and leave the buffer and its size as they were.
    Buffer_Get(static_cast<int32_t>(h))->m_RefCount = 1;
    EXPECT_EQ(Error("buffer_delete", {Number(h)}), "Cannot delete buffer, it's in use by 1 others");
    EXPECT_NE(Buffer_Get(static_cast<int32_t>(h)), nullptr);
    const int32_t size = Buffer_Get(static_cast<int32_t>(h))->m_Size;
    EXPECT_EQ(Error("buffer_resize", {Number(h), Number(size * 4)}), "Cannot resize buffer, it's in use by 1 others");
    EXPECT_EQ(Buffer_Get(static_cast<int32_t>(h))->m_Size, size);
    // The count was raised by hand, so nothing else will lower it before TearDown deletes the
    // buffers.
    Buffer_Get(static_cast<int32_t>(h))->m_RefCount = 0;
}

TEST_F(BufferBuiltins, TypedValuesUsedSizeAndReadsPastTheEnd)
{
    double h = Create(4, eBuffer_Fixed, 1);
    // A write returns 0 on success and -2 when the value does not fit. After two of the four bytes
    // are filled, a 32-bit value has no room, and the failed write must leave the cursor at 2.
    EXPECT_EQ(Num("buffer_write", {Number(h), Number(eBuffer_U16), Number(513)}), 0);
    EXPECT_EQ(Num("buffer_write", {Number(h), Number(eBuffer_U32), Number(1)}), -2);
    EXPECT_EQ(Num("buffer_tell", {Number(h)}), 2);
    // The used size is held within limits: asking for 0 leaves 2, where the written data ends, and
    // asking for 10 is cut to the block's 4 bytes. Only a negative size is an error.
    Act("buffer_set_used_size", {Number(h), Number(0)});
    EXPECT_EQ(Buffer_Get(0)->m_UsedSize, 2);
    Act("buffer_set_used_size", {Number(h), Number(10)});
    EXPECT_EQ(Buffer_Get(0)->m_UsedSize, 4);
    EXPECT_EQ(Error("buffer_set_used_size", {Number(h), Number(-1)}), "Illegal size passed to buffer_set_used_size -1");

    EXPECT_EQ(Num("buffer_seek", {Number(h), Number(0), Number(0)}), 0);
    {
        Call call;
        Invoke(call, "buffer_read", {Number(h), Number(eBuffer_U16)});
        // A 16-bit value comes back as an integer kind and not as a real, so the test looks at the
        // kind and v32 directly.
        EXPECT_EQ(RValue_Kind(&call.result), VALUE_INT32);
        EXPECT_EQ(call.result.v32, 513);
    }
    // From position 3 only one byte is left, too few for a 32-bit value, so the read raises an
    // error.
    EXPECT_EQ(Num("buffer_seek", {Number(h), Number(2), Number(1)}), 3);
    EXPECT_EQ(Error("buffer_read", {Number(h), Number(eBuffer_S32)}), "Attempting to read from outside the buffer, returning 0");
    EXPECT_EQ(Num("buffer_read", {Number(h), Number(99)}), 0); // an unknown type is quiet

    Call peek;
    // Two bytes from offset 3 would run past the end of the 4-byte block. A peek answers undefined
    // here, while the one-byte poke below still fits.
    Invoke(peek, "buffer_peek", {Number(h), Number(3), Number(eBuffer_U16)});
    EXPECT_EQ(RValue_Kind(&peek.result), VALUE_UNDEFINED);
    Act("buffer_poke", {Number(h), Number(3), Number(eBuffer_U8), Number(77)});
    EXPECT_EQ(Buffer_Get(0)->m_pData[3], 77);

    // A write that would need a block past 2^31 - 1 bytes fails without allocating.
    double grow = Create(8, eBuffer_Grow, 16);
    // Placing the cursor directly reaches the overflow check without a huge block: 2147483645 plus
    // 4 bytes passes 2147483647.
    Buffer_Get(static_cast<int32_t>(grow))->m_Cursor = INT32_MAX - 2;
    EXPECT_EQ(Num("buffer_write", {Number(grow), Number(eBuffer_S32), Number(1)}), -2);
    EXPECT_EQ(Buffer_Get(static_cast<int32_t>(grow))->m_Size, 8);
    Act("buffer_resize", {Number(grow), Number(INT32_MAX - 8)}); // with its alignment, past 2^31 - 1
    EXPECT_EQ(Buffer_Get(static_cast<int32_t>(grow))->m_Size, 8);
    // Shrinking works, and the size stays 3 although the alignment is 16, so sizes are not rounded
    // up to the alignment.
    Act("buffer_resize", {Number(grow), Number(3)});
    EXPECT_EQ(Num("buffer_get_size", {Number(grow)}), 3);
}

TEST_F(BufferBuiltins, CopiesClampWrapAndGrow)
{
    double wrapSource, destination;
    Holding({0, 1, 2, 3}, eBuffer_Wrap, &wrapSource);
    IBuffer* fixed = Holding({9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, eBuffer_Fixed, &destination);
    // Six bytes from offset 2 of a 4-byte wrap source are 2, 3 and then 0, 1, 2, 3 from its start.
    // The last four bytes of the destination keep their 9s.
    Act("buffer_copy", {Number(wrapSource), Number(2), Number(6), Number(destination), Number(0)});
    EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{2, 3, 0, 1, 2, 3, 9, 9, 9, 9}));

    uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Buffer_Standard small(4, eBuffer_Fixed, 1);
    // The result is the position after the last byte written, not the number copied: from offset 1
    // only three bytes fit, and the copy ends at 4.
    EXPECT_EQ(Buffer_CopyInto(&small, eight, 8, 0, 8, 1, false, false, false), 4);
    EXPECT_EQ(Bytes(&small), (std::vector<uint8_t>{0, 1, 2, 3}));
    // An offset at the very end of a block that cannot grow leaves no room, and an empty source
    // has nothing to give; both return -1.
    EXPECT_EQ(Buffer_CopyInto(&small, eight, 8, 0, 8, 4, false, false, false), -1);
    EXPECT_EQ(Buffer_CopyInto(&small, eight, 0, 0, 8, 0, false, false, false), -1);

    Buffer_Standard grow(0, eBuffer_Grow, 1);
    // Growth is allowed here, so offset 2 plus 8 bytes enlarges the empty block to 10, and the
    // used size follows.
    EXPECT_EQ(Buffer_CopyInto(&grow, eight, 8, 0, 8, 2, true, false, false), 10);
    EXPECT_EQ(grow.m_Size, 10);
    EXPECT_EQ(grow.m_UsedSize, 10);
    // Offset + count past 2^31 - 1 is refused before allocating.
    EXPECT_EQ(Buffer_CopyInto(&grow, eight, 8, 0, 8, INT32_MAX - 4, true, false, false), -1);
    EXPECT_EQ(grow.m_Size, 10);

    // A wrapping destination takes the bytes round its end.
    Buffer_Standard ring(4, eBuffer_Wrap, 1);
    // Offset 6 in a 4-byte ring is position 2, so 1 and 2 go to positions 2 and 3, and 3 wraps to
    // position 0. The returned end position is then 1.
    EXPECT_EQ(Buffer_CopyInto(&ring, eight, 8, 0, 3, 6, false, true, false), 1);
    EXPECT_EQ(Bytes(&ring), (std::vector<uint8_t>{3, 0, 1, 2}));
    uint8_t plain[4] = {};
    // Size -1 takes the source from offset 6 to its end, the bytes 7 and 8. Starting at 3, the
    // second one wraps to position 0.
    EXPECT_EQ(Buffer_CopyMemory(plain, 4, eight, 8, 6, -1, 3, true, false), 1);
    EXPECT_EQ(plain[3], 7);
    EXPECT_EQ(plain[0], 8);

    EXPECT_EQ(Error("buffer_copy", {Number(wrapSource), Number(0), Number(1), Number(wrapSource), Number(0)}),
              "Source and Destination buffers can't be the same");
    EXPECT_EQ(Error("buffer_copy", {Number(50), Number(0), Number(1), Number(wrapSource), Number(0)}),
              "Illegal Source Buffer Index 50");
    EXPECT_EQ(Error("buffer_copy", {Number(wrapSource), Number(0), Number(1), Number(51), Number(0)}),
              "Illegal Destination Buffer Index 51");
}

TEST_F(BufferBuiltins, FillsPlaceWholeAlignedCopies)
{
    struct Case {
        int alignment, type, offset, size;
        double value;
        std::vector<uint8_t> expected;
    } cases[] = {
        // Two whole 32-bit values fit in ten bytes; the last two bytes are left as they were.
        {1, eBuffer_S32, 0, 10, 0x01020304, {4, 3, 2, 1, 4, 3, 2, 1, 0xEE, 0xEE, 0xEE, 0xEE}},
        // An unaligned offset pads with zero bytes up to the grid.
        // The last gap is not zeroed when no whole copy follows it.
        {4, eBuffer_U16, 1, -1, 0x0A0B, {0xEE, 0, 0, 0, 0x0B, 0x0A, 0, 0, 0x0B, 0x0A, 0xEE, 0xEE}},
        {1, eBuffer_U8, 10, 5, 7, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 7, 7}},
        {1, eBuffer_U8, 12, 5, 7, std::vector<uint8_t>(12, 0xEE)},
    };
    for (const Case& c : cases) {
        Buffer_Standard buffer(12, eBuffer_Fixed, c.alignment);
        // The 0xEE background makes padding zeros distinguishable from bytes the fill never
        // touched.
        std::memset(buffer.m_pData, 0xEE, 12);
        RValue value = Number(c.value);
        buffer.Fill(c.offset, c.size, c.type, &value);
        EXPECT_EQ(Bytes(&buffer), c.expected) << c.alignment << " " << c.type << " " << c.offset;
        // A fill works at its own offset and must not move the script's read and write position.
        EXPECT_EQ(buffer.m_Cursor, 0);
    }
    // A wrap buffer's range runs round the end.
    Buffer_Standard ring(4, eBuffer_Wrap, 1);
    RValue five = Number(5);
    // Offset 6 falls on position 2 of the ring. The first 16-bit 5 fills positions 2 and 3, the
    // second wraps to 0 and 1.
    ring.Fill(6, 4, eBuffer_U16, &five);
    EXPECT_EQ(Bytes(&ring), (std::vector<uint8_t>{5, 0, 5, 0}));
    EXPECT_EQ(ring.m_UsedSize, 4);
}

TEST_F(BufferBuiltins, DigestsAndChecksumOverRanges)
{
    double abc;
    Holding({'a', 'b', 'c'}, eBuffer_Fixed, &abc);
    // The usual CRC-32 of these three bytes is 891568578. The expected value is its bitwise
    // complement, 4294967295 - 891568578, so the built-in returns the sum without the final
    // inversion.
    EXPECT_EQ(Num("buffer_crc32", {Number(abc), Number(0), Number(-1)}), 3403398717.0);

    // A wrap range from offset 2 of the bytes 1, 2, 3, 4 digests the bytes 3, 4, 1, 2.
    double ring;
    Holding({1, 2, 3, 4}, eBuffer_Wrap, &ring);
    EXPECT_EQ(Str("buffer_md5", {Number(ring), Number(2), Number(4)}), "e94e7ee783c0aee87d19d87f071fa2fd");
    EXPECT_EQ(Str("buffer_sha1", {Number(ring), Number(2), Number(4)}), "774f62c3cbea16ae55afda97ae9f85f65d9c594a");
    // Offset 6 wraps to 2 in four bytes, so this covers the same 3, 4, 1, 2 as the digests above.
    EXPECT_EQ(Num("buffer_crc32", {Number(ring), Number(6), Number(4)}), 1007843260.0);
    // A fixed buffer cuts the range at its end instead: offset 2 size 4 is the bytes 3, 4.
    double fixed;
    Holding({1, 2, 3, 4}, eBuffer_Fixed, &fixed);
    EXPECT_EQ(Str("buffer_md5", {Number(fixed), Number(2), Number(4)}),
              Str("buffer_md5", {Number(fixed), Number(2), Number(-1)}));

    double empty = Create(0, eBuffer_Grow, 1);
    Call md5;
    // The two digests differ on an empty range: MD5 gives undefined, while SHA-1 gives the
    // standard digest of no bytes.
    Invoke(md5, "buffer_md5", {Number(empty), Number(0), Number(-1)});
    EXPECT_EQ(RValue_Kind(&md5.result), VALUE_UNDEFINED);
    EXPECT_EQ(Str("buffer_sha1", {Number(empty), Number(0), Number(-1)}), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST_F(BufferBuiltins, Base64TakesTheUsedPartAndRefusesEmptyText)
{
    double h;
    IBuffer* buffer = Holding({0, 37, 74, 111, 148, 185, 222}, eBuffer_Fixed, &h);
    EXPECT_EQ(Str("buffer_base64_encode", {Number(h), Number(0), Number(-1)}), "ACVKb5S53g==");
    // The range selects 37 and 74; two bytes make three characters and one padding sign.
    EXPECT_EQ(Str("buffer_base64_encode", {Number(h), Number(1), Number(2)}), "JUo=");
    // The block still holds seven bytes, so the empty result shows that -1 runs to the used size
    // and not to the block size.
    buffer->m_UsedSize = 0;
    EXPECT_EQ(Str("buffer_base64_encode", {Number(h), Number(0), Number(-1)}), "");

    // Text that decodes to no bytes must give -1 and leave no new buffer behind, which the count
    // before and after checks.
    int32_t before = Buffer_CountInUse(nullptr);
    for (const char* text : {"", "===="}) {
        Held t(Text(text));
        EXPECT_EQ(Num("buffer_base64_decode", {t}), -1) << text;
    }
    EXPECT_EQ(Buffer_CountInUse(nullptr), before);

    Held good(Text("ACVKb5S53g=="));
    double decoded = Num("buffer_base64_decode", {good});
    IBuffer* made = Buffer_Get(static_cast<int32_t>(decoded));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_Type, eBuffer_Grow);
    EXPECT_EQ(Bytes(made), (std::vector<uint8_t>{0, 37, 74, 111, 148, 185, 222}));

    Held tail(Text("JUo="));
    // This form writes into an existing buffer. Its used size is still 0, yet the bytes land at 5
    // and 6, the last two of the block.
    Act("buffer_base64_decode_ext", {Number(h), tail, Number(5)});
    EXPECT_EQ(buffer->m_pData[5], 37);
    EXPECT_EQ(buffer->m_pData[6], 74);
}

TEST_F(BufferBuiltins, CompressionRoundTripsAndTruncatedStreamsFail)
{
    // zlib's one-call compression of three copies of the sentence below, from the reference.
    static const uint8_t kStream[] = {
        120, 156, 11, 201, 72, 85, 40, 44, 205, 76, 206, 86, 72, 42, 202, 47, 207, 83, 72, 203, 175, 80, 200, 42, 205,
        45, 40, 86, 200, 47, 75, 45, 82, 40, 1, 74, 231, 36, 86, 85, 42, 164, 228, 167, 235, 41, 132, 208, 76, 49, 0,
        249, 60, 48, 118};
    std::string text;
    for (int i = 0; i < 3; ++i)
        text += "The quick brown fox jumps over the lazy dog. ";

    // Alignment 8 is chosen so that the checks below can tell an alignment inherited from the
    // source from a default of 1.
    double stream = Create(sizeof kStream, eBuffer_Fixed, 8);
    IBuffer* packed = Buffer_Get(static_cast<int32_t>(stream));
    std::memcpy(packed->m_pData, kStream, sizeof kStream);
    packed->m_UsedSize = sizeof kStream;
    double inflated = Num("buffer_decompress", {Number(stream)});
    IBuffer* plain = Buffer_Get(static_cast<int32_t>(inflated));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain->m_pData), plain->m_Size), text);
    EXPECT_EQ(plain->m_Type, eBuffer_Fixed);
    EXPECT_EQ(plain->m_Alignment, 8);
    EXPECT_EQ(plain->m_UsedSize, plain->m_Size);

    double again = Num("buffer_compress", {Number(inflated), Number(0), Number(-1)});
    IBuffer* repacked = Buffer_Get(static_cast<int32_t>(again));
    ASSERT_NE(repacked, nullptr);
    EXPECT_EQ(repacked->m_Alignment, 8);
    // Comparing the packed bytes, and not only the round trip, also pins the compression settings:
    // another level could give a different stream for the same text.
    EXPECT_EQ(std::vector<uint8_t>(repacked->m_pData, repacked->m_pData + repacked->m_Size),
              std::vector<uint8_t>(std::begin(kStream), std::end(kStream)));

    // A fast buffer's result is a fast buffer holding a copy.
    double fast = Create(4, eBuffer_Fast, 1);
    // Compression takes the used part, and a fresh buffer has none, so without this line there
    // would be nothing to compress.
    Buffer_Get(static_cast<int32_t>(fast))->m_UsedSize = 4;
    double fastPacked = Num("buffer_compress", {Number(fast), Number(0), Number(-1)});
    EXPECT_EQ(Buffer_Get(static_cast<int32_t>(fastPacked))->m_Type, eBuffer_Fast);

    // Losing six bytes removes the 4-byte checksum at the end and part of the data before it. The
    // input then runs out before the stream ends, which zlib reports as -5, its buffer error.
    packed->m_UsedSize = sizeof kStream - 6;
    // Cleared so that the comparison sees only what the failing call prints.
    m_console.text.clear();
    EXPECT_EQ(Num("buffer_decompress", {Number(stream)}), -1);
    EXPECT_EQ(m_console.text, "inflate failed with error:-5 \n");
    packed->m_UsedSize = 0;
    // An empty used part fails quietly with -1, while an unknown handle raises an error.
    EXPECT_EQ(Num("buffer_compress", {Number(stream), Number(0), Number(-1)}), -1);
    EXPECT_EQ(Error("buffer_decompress", {Number(77)}), "Error in buffer_decompress(): Illegal Buffer Index");
    EXPECT_EQ(Error("buffer_compress", {Number(77), Number(0), Number(-1)}), "Error in buffer_compress(): Illegal Buffer Index");
}

TEST_F(BufferBuiltins, SurfacesAndVertexBuffersNeedTheirObjects)
{
    // The buffer itself is valid, so the errors below can only come from the missing surface or
    // vertex buffer.
    double h = Create(30, eBuffer_Fixed, 1);
    EXPECT_EQ(Error("buffer_get_surface", {Number(h), Number(3), Number(0)}), "surface does not exist 3");
    EXPECT_EQ(Error("buffer_set_surface", {Number(h), Number(3), Number(0)}), "surface does not exist 3");
    EXPECT_EQ(Error("buffer_create_from_vertex_buffer", {Number(0), Number(0), Number(1)}),
              "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.");
    EXPECT_EQ(Error("buffer_copy_from_vertex_buffer", {Number(0), Number(0), Number(1), Number(h), Number(0)}),
              "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index");
    Call address;
    Invoke(address, "buffer_get_address", {Number(h)});
    EXPECT_EQ(RValue_Kind(&address.result), VALUE_PTR);
    // The ptr names the buffer, not its block: a library gets the block the buffer has when called.
    const uintptr_t bits = reinterpret_cast<uintptr_t>(address.result.ptr);
    EXPECT_NE(address.result.ptr, Buffer_Get(static_cast<int32_t>(h))->m_pData);
    EXPECT_EQ(Buffer_AddressOfHandle(bits), Buffer_Get(static_cast<int32_t>(h))->m_pData);
    // Growing from 30 to 4096 bytes may move the block, so the same ptr has to be resolved again
    // to reach the current one.
    Buffer_Get(static_cast<int32_t>(h))->Resize(4096);
    EXPECT_EQ(Buffer_AddressOfHandle(bits), Buffer_Get(static_cast<int32_t>(h))->m_pData);
    EXPECT_EQ(Buffer_AddressOfHandle(0x1000), nullptr);
    // A ptr kept after its buffer is deleted resolves to null, as does a value that never named a
    // buffer, instead of to freed memory.
    Buffer_Delete(static_cast<int32_t>(h));
    EXPECT_EQ(Buffer_AddressOfHandle(bits), nullptr);
}
