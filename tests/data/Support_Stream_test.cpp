#include "core/Memory_Manager.h"
#include "data/Support_Stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace {

std::string HexOf(const CStream& stream)
{
    char* text = nullptr;
    stream.ToHex(&text);
    std::string result = text != nullptr ? text : "(null)";
    MM_FREE(text);
    return result;
}

// "The runner inflates this block. " 40 times, compressed by Python's zlib at level 9.
const char kZlibHex[] = "78da0bc94855282acdcb4b2d52c8cc4bcb492c492d5628c9c82c5648cac94fced6530819951f951f951f951fa6f200522bd160";

std::string Expected()
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "The runner inflates this block. ";
    return text;
}

} // namespace

TEST(CStream, EachTypeWritesItsExactBytes)
{
    CStream stream(0);
    stream.WriteInt32(603);
    stream.WriteInt32(2);
    stream.WriteInt32(3);
    EXPECT_EQ(HexOf(stream), "5B0200000200000003000000");
    EXPECT_EQ(stream.GetSize(), 16);
    EXPECT_EQ(stream.m_position, 12);

    CStream all(0);
    all.WriteInt64(0x0102030405060708);
    all.WriteDouble(1.5);
    all.WriteString("hi");
    all.WriteString(nullptr);
    all.WriteBytes("\xAB", 1);
    EXPECT_EQ(HexOf(all), "0807060504030201"
                          "000000000000F83F"
                          "020000006869"
                          "00000000"
                          "AB");

    all.Seek(0, 0);
    EXPECT_EQ(all.ReadInt64(), 0x0102030405060708);
    EXPECT_EQ(all.ReadDouble(), 1.5);
    char* text = all.ReadString();
    EXPECT_STREQ(text, "hi");
    MM_FREE(text);
    EXPECT_EQ(all.ReadString(), nullptr); // an empty string reads back as no text
    uint8_t byte = 0;
    EXPECT_EQ(all.ReadBytes(&byte, 1), 1);
    EXPECT_EQ(byte, 0xAB);
}

TEST(CStream, ReadsAtTheEndGiveZeroAndStay)
{
    CStream stream(0);
    stream.FromHex("0AZZ01");
    EXPECT_EQ(stream.GetSize(), 1);
    EXPECT_EQ(stream.ReadInt32(), 10);
    EXPECT_EQ(stream.ReadInt32(), 0);
    EXPECT_EQ(stream.ReadDouble(), 0.0);
    EXPECT_EQ(stream.ReadString(), nullptr);

    // A value cut short by the end reads its missing bytes as zero.
    CStream cut(0);
    cut.FromHex("010203");
    EXPECT_EQ(cut.ReadInt64(), 0x030201);

    // A string that claims more than the stream holds gives what is there.
    CStream claim(0);
    claim.FromHex("FFFFFF7F4142");
    char* text = claim.ReadString();
    EXPECT_STREQ(text, "AB");
    MM_FREE(text);
}

TEST(CStream, HexTextRoundTrips)
{
    CStream stream(0);
    EXPECT_EQ(HexOf(stream), "(null)");
    stream.FromHex("5b02000002000000030000000");
    EXPECT_EQ(stream.GetSize(), 12);
    EXPECT_EQ(stream.ReadInt32(), 603);

    CStream written(0);
    for (int i = 0; i < 256; ++i)
        written.WriteBytes(&i, 1);
    std::string hex = HexOf(written);
    CStream back(0);
    back.FromHex(hex.c_str());
    back.m_position = back.GetSize();
    EXPECT_EQ(HexOf(back), hex);
}

TEST(CStream, FramedZlibBlockInflates)
{
    CStream compressed(0);
    compressed.FromHex(kZlibHex);
    CStream source(0);
    source.WriteInt32(compressed.GetSize());
    source.WriteBytes(compressed.m_data, compressed.GetSize());
    source.WriteInt32(77); // what follows the block stays for the caller
    source.m_size = static_cast<uint64_t>(source.m_position);
    source.m_position = 0;

    std::unique_ptr<CStream> out(ZDecompressStream(&source));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->m_position, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out->m_data), out->GetSize()), Expected());
    EXPECT_EQ(source.ReadInt32(), 77);
}

TEST(CStream, SourceWithALengthOfZeroIsTakenWhole)
{
    CStream whole(0);
    whole.FromHex((std::string("00000000") + kZlibHex).c_str());
    EXPECT_EQ(ZDecompressStream(&whole), nullptr); // four zero bytes are no zlib header
    EXPECT_EQ(whole.m_position, whole.GetSize());

    // Garbage and a length beyond the data fail without reading past it.
    CStream bad(0);
    bad.FromHex("FFFFFF7F78DA0BC9");
    EXPECT_EQ(ZDecompressStream(&bad), nullptr);
}
