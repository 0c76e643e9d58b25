// Expected values come from Python's hashlib and base64 modules and the RFC test vectors.
#include "core/Base64.h"
#include "core/Digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Hashes bytes in one Add when piece is 0, otherwise in runs of piece bytes with a shorter last
// one: 1000 bytes in sevens make 142 full runs and one of 6. Empty input with a nonzero piece
// never reaches Add, so the digest of an untouched context is checked too.
std::string DigestOf(DigestKind kind, const std::string& bytes, size_t piece)
{
    Digest digest(kind);
    if (piece == 0)
        digest.Add(bytes.data(), bytes.size());
    else
        for (size_t i = 0; i < bytes.size(); i += piece)
            digest.Add(bytes.data() + i, std::min(piece, bytes.size() - i));
    const std::string text = digest.HexText();
    // Two hexadecimal digits for each digest byte: 32 characters for MD5, 40 for SHA-1.
    EXPECT_EQ(text.size(), digest.Size() * 2);
    return text;
}

std::string MD5Of(const std::string& bytes, size_t piece = 0)
{
    return DigestOf(DigestKind::MD5, bytes, piece);
}

std::string SHA1Of(const std::string& bytes, size_t piece = 0)
{
    return DigestOf(DigestKind::SHA1, bytes, piece);
}

TEST(Digest, PublishedVectors)
{
    struct Case {
        std::string input;
        const char* md5;
        const char* sha1;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6",
         "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
        {std::string(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8", "291e9a6c66994949b57ba5e650361e98fc36b1ba"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MD5Of(c.input), c.md5) << c.input.size();
        EXPECT_EQ(SHA1Of(c.input), c.sha1) << c.input.size();
        // Both digests work on 64-byte blocks, which 7 does not divide. In the 1000-byte case the
        // tenth piece covers bytes 63 to 69 and so straddles the first block's end, which tests
        // the carry-over between calls.
        EXPECT_EQ(MD5Of(c.input, 7), c.md5) << "in pieces";
        EXPECT_EQ(SHA1Of(c.input, 7), c.sha1) << "in pieces";
    }
}

TEST(Digest, InputAfterTheResultCorruptsTheContext)
{
    Digest digest(DigestKind::SHA1);
    digest.Add("abc", 3);
    uint8_t out[kDigestSHA1Size];
    ASSERT_TRUE(digest.Finish(out));
    // Finish closes the context. A later Add spoils it for good: the next Finish reports false and
    // the text form is empty.
    digest.Add("d", 1);
    EXPECT_FALSE(digest.Finish(out));
    EXPECT_EQ(digest.HexText(), "");
}

TEST(Base64, EncodesAndDecodesAsRfc4648)
{
    // The lengths 0 to 6 go through each padding case twice. The last pair holds bytes above 0x7F,
    // which are negative where char is signed and must still be coded as unsigned.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xc3\xa9\xe2\x82\xac", "w6nigqw="},
    };
    for (const auto& [plain, coded] : cases) {
        EXPECT_EQ(Base64_EncodeText(plain.data(), plain.size()), coded);
        EXPECT_EQ(Base64_DecodeText(coded.c_str()), plain);
    }
    EXPECT_EQ(Base64_DecodeText("Zm8"), "fo");       // three characters without "=" give two bytes
    EXPECT_EQ(Base64_DecodeText("Zm*v"), "f");       // the group ends at a character outside the alphabet
    EXPECT_EQ(Base64_DecodeText(nullptr), "");
}

} // namespace

namespace {

TEST(Base64, DecodedLengthAndBoundedOutput)
{
    EXPECT_EQ(Base64_DecodedLength("Zg=="), 1);
    EXPECT_EQ(Base64_DecodedLength("Zm8="), 2);
    EXPECT_EQ(Base64_DecodedLength("Zm9vYmFy"), 6);
    EXPECT_EQ(Base64_DecodedLength(""), -3);
    // Filled with 0xff so that the zero expected in out[2] must have been written by the call.
    uint8_t out[3] = {0xff, 0xff, 0xff};
    // With the last argument true, one byte of the capacity goes to a closing zero, so only two of
    // the three decoded bytes fit. With false all three are stored.
    EXPECT_EQ(Base64_Decode("Zm9v", out, 3, true), 2);
    EXPECT_EQ(out[0], 'f');
    EXPECT_EQ(out[1], 'o');
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(Base64_Decode("Zm9v", out, 3, false), 3);
    EXPECT_EQ(out[2], 'o');
    EXPECT_EQ(Base64_DecodeText("Zg==Zm9v"), "f"); // decoding stops at the first "="
    // Four bytes take two groups of four characters, plus one for the closing zero: 9.
    char encoded[9];
    Base64_Encode("foob", 4, encoded);
    EXPECT_STREQ(encoded, "Zm9vYg==");
}

} // namespace
