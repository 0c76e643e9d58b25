/*
 * Checks typed writes and reads on the buffer classes against exact byte layouts, cursor positions
 * and result codes. The cases mostly share one cycle: write values, Seek back to the start, then
 * read with the same types in the same order. Fixed, growing, wrapping and fast buffers each get
 * their own limits tested. Later cases cover raw byte blocks, files in the save area, and the
 * live-buffer count printed to the console. Strings and blocks handed out by a buffer are released
 * by the test.
 */
#include "core/Memory_Manager.h"
#include "data/Buffer_Class.h"
#include "data/Buffer_Table.h"
#include "shell/Function_Misc_Routines.h"
#include "support/Recording_Console.h"
#include "support/TempDir.h"
#include "data/Save_Area.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

RValue Num(double d)
{
    RValue v;
    RValue_SetReal(&v, d);
    return v;
}

// Reads one value and gives it as a double (strings as -1000), with the result code.
double ReadAs(IBuffer& buffer, int type, int* result = nullptr)
{
    RValue out = Num(0);
    int code = buffer.Read(type, &out);
    if (result != nullptr)
        *result = code;
    double d;
    switch (RValue_Kind(&out)) {
    case VALUE_INT32: d = out.v32; break;
    case VALUE_INT64: d = static_cast<double>(out.v64); break;
    case VALUE_REAL: d = out.val; break;
    default: d = -1000; break;
    }
    // The number is already copied into d, so a string result can be released here without
    // affecting what is returned.
    RValue_Free(&out);
    return d;
}

} // namespace

TEST(Buffer, AlignmentPlacesValuesAndRequestsAreRounded)
{
    // With alignment 4 the U8 takes byte 0 and the S32 skips to byte 4, so 5 bytes of data use 8
    // and the gap reads as zeros.
    Buffer_Standard buffer(16, eBuffer_Fixed, 4);
    RValue one = Num(1), big = Num(0x01020304);
    EXPECT_EQ(buffer.Write(eBuffer_U8, &one), 0);
    EXPECT_EQ(buffer.Write(eBuffer_S32, &big), 0);
    EXPECT_EQ(buffer.m_UsedSize, 8);
    const uint8_t expected[8] = {1, 0, 0, 0, 4, 3, 2, 1};
    EXPECT_EQ(memcmp(buffer.m_pData, expected, 8), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.m_pData) % 4, 0u);

    // 3 rounds up to 4 and 300 to 512, while requests of 0, 512 and 1024 all end as alignment 1.
    for (auto [requested, alignment] : {std::pair{300, 512}, {512, 1}, {1024, 1}, {0, 1}, {3, 4}})
        EXPECT_EQ(Buffer_Standard(1, eBuffer_Fixed, requested).m_Alignment, alignment) << requested;
}

TEST(Buffer, GrowBuffersDoubleAndValuesRoundTrip)
{
    // Growth overshoots the need: two bytes into an empty buffer give size 4, and ten characters
    // give 16.
    Buffer_Standard grow(0, eBuffer_Grow, 1);
    RValue v = Num(7);
    grow.Write(eBuffer_U16, &v);
    EXPECT_EQ(grow.m_Size, 4);
    Buffer_Standard text(0, eBuffer_Grow, 1);
    RValue ten;
    RValue_SetUndefined(&ten);
    RValue_SetString(&ten, "0123456789");
    text.Write(eBuffer_Text, &ten);
    EXPECT_EQ(text.m_Size, 16);
    RValue_Free(&ten);

    Buffer_Standard buffer(64, eBuffer_Fixed, 1);
    // Out differs from in where the type cannot hold the value: Bool turns 5 into 1, and U8 keeps
    // the low byte of 257, which is 1.
    struct Case { int type; double in; double out; } cases[] = {
        {eBuffer_U32, 4294967295.0, 4294967295.0}, {eBuffer_S16, -2, -2}, {eBuffer_Bool, 5, 1},
        {eBuffer_S8, -1, -1}, {eBuffer_U8, 257, 1}, {eBuffer_F64, 0.1, 0.1}, {eBuffer_F32, 0.5, 0.5},
        {eBuffer_U64, 1e15, 1e15}, {eBuffer_F16, 1.5, 1.5},
    };
    for (const Case& c : cases) {
        RValue in = Num(c.in);
        ASSERT_EQ(buffer.Write(c.type, &in), 0);
    }
    buffer.Seek(0, 0);
    for (const Case& c : cases)
        EXPECT_EQ(ReadAs(buffer, c.type), c.out) << c.type;
}

TEST(Buffer, HalfFloatsRoundAndSaturate)
{
    // The largest finite half is 65504, so 70000 becomes infinity with its sign kept.
    EXPECT_EQ(Half_FromFloat(70000.0f), 0x7C00);
    EXPECT_EQ(Half_FromFloat(-70000.0f), 0xFC00);
    EXPECT_EQ(Half_FromFloat(1e-14f), 0x0000);
    // This input is 1 + 2^-11, exactly halfway between 0x3C00 and 0x3C01. The tie goes up, where
    // rounding to even would give 0x3C00.
    EXPECT_EQ(Half_FromFloat(1.00048828125f), 0x3C01);
    // The mask drops the sign bit, so a NaN of either sign passes.
    EXPECT_EQ(Half_FromFloat(NAN) & 0x7FFF, 0x7E00);
    EXPECT_EQ(Half_FromFloat(std::ldexp(1.0f, -24)), 0x0001);
    EXPECT_EQ(Half_ToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_TRUE(std::isinf(Half_ToFloat(0x7C00)));
}

TEST(Buffer, WrapBuffersKeepTheirAlignmentGrid)
{
    Buffer_Standard wrap(10, eBuffer_Wrap, 4);
    RValue v = Num(0x11223344);
    // Three 4-byte writes need 12 bytes in a buffer of 10. The third starts at 8, puts 0x44 and
    // 0x33 in bytes 8 and 9, and continues with 0x22 and 0x11 in bytes 0 and 1.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(wrap.Write(eBuffer_S32, &v), 0);
    EXPECT_EQ(wrap.m_Cursor, 2);
    EXPECT_EQ(wrap.m_WrapOffset, 2);
    EXPECT_EQ(wrap.m_pData[9], 0x33);
    EXPECT_EQ(wrap.m_pData[0], 0x22);
    RValue w = Num(0x55);
    // The cursor is 2 and the wrap offset 2, and their sum 4 is a multiple of the alignment, so
    // the write lands at byte 2 without padding. Aligning the bare cursor would move it to byte 4.
    wrap.Write(eBuffer_S32, &w);
    EXPECT_EQ(wrap.m_pData[2], 0x55);

    Buffer_Standard empty(0, eBuffer_Wrap, 4); // must answer, not loop
    EXPECT_EQ(empty.Write(eBuffer_U8, &w), -2);
    int result = 0;
    ReadAs(empty, eBuffer_U8, &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(empty.Seek(1, 1000000), 0);
    // EXPECT_EQ takes its arguments by reference, so m_Cursor is compared with its value after the
    // Seek.
    EXPECT_EQ(wrap.Seek(1, -1000000001), wrap.m_Cursor);
    EXPECT_GE(wrap.m_Cursor, 0);
    EXPECT_LT(wrap.m_Cursor, 10);
}

TEST(Buffer, ReadsPastTheEndFailWithMinusThree)
{
    Buffer_Standard fixed(4, eBuffer_Fixed, 1);
    // No terminator fits in the four bytes, so the string read stops at the end of the buffer. The
    // cursor still counts one, which leaves it at 5.
    memcpy(fixed.m_pData, "abcd", 4);
    RValue out = Num(0);
    ASSERT_EQ(fixed.Read(eBuffer_String, &out), 0);
    EXPECT_STREQ(RValue_GetString(&out), "abcd");
    EXPECT_EQ(fixed.m_Cursor, 5);
    EXPECT_EQ(fixed.Read(eBuffer_U8, &out), -1);
    EXPECT_EQ(out.val, -3.0);
    EXPECT_EQ(fixed.Seek(0, 100), 100);
    EXPECT_EQ(fixed.Read(eBuffer_U8, &out), -1);
    EXPECT_EQ(fixed.Write(eBuffer_U8, &out), -2);
    // The position is checked before the type: an unknown type gives -2 while the cursor is past
    // the end, and -1 once it is back at 0.
    EXPECT_EQ(fixed.Write(99, &out), -2);
    fixed.Seek(0, 0);
    EXPECT_EQ(fixed.Write(99, &out), -1);
    RValue_Free(&out);

    Buffer_Fast fast(2, eBuffer_Fast, 1);
    RValue b = Num(300);
    // The fast buffer refuses U16 with -4 but takes U8, storing 300 as 300 - 256 = 44.
    EXPECT_EQ(fast.Write(eBuffer_U16, &b), -4);
    EXPECT_EQ(fast.Write(eBuffer_U8, &b), 0);
    EXPECT_EQ(fast.m_pData[0], 44);
    fast.Seek(0, 5);
    EXPECT_EQ(fast.Write(eBuffer_U8, &b), -2);
}

TEST(Buffer, StringHelpersAndByteBlocks)
{
    Buffer_Standard buffer(0, eBuffer_Grow, 1);
    EXPECT_EQ(buffer.WriteString("hey"), 0);
    // A null string is stored as the byte 4 and a terminator, which the second ReadString below
    // returns as text.
    EXPECT_EQ(buffer.WriteString(nullptr), 0);
    EXPECT_EQ(buffer.WriteBytes("xyz", 3, 1), 3);
    buffer.Seek(0, 0);
    char* text = buffer.ReadString();
    EXPECT_STREQ(text, "hey");
    MM_FREE(text);
    text = buffer.ReadString();
    EXPECT_STREQ(text, "\x04");
    MM_FREE(text);
    char bytes[8] = {};
    EXPECT_EQ(buffer.ReadBytes(bytes, 8, 1), 3);
    EXPECT_STREQ(bytes, "xyz");

    uint8_t* block;
    int32_t count;
    // The buffer holds 4 + 2 + 3 = 9 used bytes, so a request for 100 from offset 4 is cut to 5.
    buffer.CopyOut(&block, &count, 4, 100);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(memcmp(block, "\x04\0xyz", 5), 0);
    MM_FREE(block);
    buffer.CopyOut(&block, &count, -5, 2);
    EXPECT_EQ(count, 2);
    MM_FREE(block);
}

TEST(Buffer, SaveAndLoadThroughTheSaveArea)
{
    TempDir dir;
    std::filesystem::path oldCwd = std::filesystem::current_path();
    // The working directory and the environment variable belong to the whole process, so both are
    // put back at the end. The checks in between are EXPECTs, which let a failing test still reach
    // that part.
    std::filesystem::current_path(dir.Path());
    setenv("XDG_DATA_HOME", (dir.Path() / "data").c_str(), 1);
    SaveArea_SetProjectName("B");

    Buffer_Standard empty(8, eBuffer_Fixed, 1);
    // Nothing was written, so the file is empty although the buffer has 8 bytes: Save goes by the
    // used size.
    EXPECT_EQ(empty.Save("empty.bin", 0, -1), 1);
    EXPECT_EQ(std::filesystem::file_size(dir.Path() / "data/B/empty.bin"), 0u);
    EXPECT_EQ(empty.Save("/proc/refused.bin", 0, -1), 0);

    // Each byte equals its own offset, so a loaded byte tells where in the file it came from.
    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += static_cast<char>(i);
    dir.WriteFile("data/B/h.bin", hundred);
    Buffer_Standard fixed(40, eBuffer_Fixed, 1);
    // Loading at offset 30 leaves room for 10 bytes in the fixed buffer, so byte 39 gets file byte
    // 9 and the rest is dropped.
    EXPECT_EQ(fixed.Load("h.bin", 0, -1, 30), 1);
    EXPECT_EQ(fixed.m_pData[30], 0);
    EXPECT_EQ(fixed.m_pData[39], 9);
    // A start of 500 lies past the 100-byte file and is pulled back to the last byte, 99.
    EXPECT_EQ(fixed.Load("h.bin", 500, 1, 0), 1);
    EXPECT_EQ(fixed.m_pData[0], 99);
    Buffer_Standard grow(0, eBuffer_Grow, 1);
    // The growing buffer is sized to fit: 5 bytes of offset plus 20 loaded make 25.
    EXPECT_EQ(grow.Load("h.bin", 10, 20, 5), 1);
    EXPECT_EQ(grow.m_Size, 25);
    EXPECT_EQ(grow.m_pData[5], 10);
    EXPECT_EQ(grow.Load("missing.bin", 0, -1, 0), 0);
    EXPECT_EQ(grow.Load("http://example.com/h.bin", 0, -1, 0), 0);

    SaveArea_SetProjectName("");
    unsetenv("XDG_DATA_HOME");
    std::filesystem::current_path(oldCwd);
}

TEST(BufferCounts, ResourceCountsReportLiveBuffersOnly)
{
    RecordingConsole console;
    const int32_t first = Buffer_Create(8, eBuffer_Grow, 1);
    const int32_t second = Buffer_Create(8, eBuffer_Fixed, 1);
    const int32_t third = Buffer_Create(8, eBuffer_Fast, 1);
    Buffer_Delete(second);
    Debug_ResourceCounts(nullptr);
    // The newline after the 2 keeps a count such as 20 from matching.
    EXPECT_NE(console.text.find("\nBuffers: 2\n"), std::string::npos) << console.text;
    Buffer_Delete(first);
    Buffer_Delete(third);
}
