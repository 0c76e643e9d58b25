// Expected digests come from Python's hashlib over the bytes the built-ins are to hash.
#include "vm/Builtin_Call.h"
#include "shell/Orvo_Functions.h"

namespace {

class EncodingBuiltins : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Orvo_Functions_Init();
    }

    std::string Of(const char* name, const char* text)
    {
        Held arg(Text(text));
        return Str(name, {arg.v});
    }
};

TEST_F(EncodingBuiltins, StringDigestsAndBase64)
{
    EXPECT_EQ(Of("md5_string_utf8", "abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Of("sha1_string_utf8", "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // 61 00 62 00 63 00
    EXPECT_EQ(Of("md5_string_unicode", "abc"), "ce1473cf80c6b3fda8e3dfc006adc315");
    EXPECT_EQ(Of("sha1_string_unicode", "abc"), "9f04f41a848514162050e3d68c1a7abb441dc2b5");
    // U+1F600 is hashed as 00 f6 01 00 (low 16 bits, then the code point shifted right by 16).
    EXPECT_EQ(Of("md5_string_unicode", "h\xe2\x82\xacll\xf0\x9f\x98\x80"), "3b00927a673b30dada2c5e0f5f7e10a5");
    EXPECT_EQ(Of("sha1_string_unicode", "h\xe2\x82\xacll\xf0\x9f\x98\x80"),
              "8ad397fe64a93f122961df039f18e2ef03e74bcb");
    EXPECT_EQ(Of("base64_encode", "fooba"), "Zm9vYmE=");
    EXPECT_EQ(Of("base64_decode", "Zm9vYmE="), "fooba");
    EXPECT_EQ(Of("base64_decode", "YQBi"), "a"); // "a", zero, "b": the text ends at the zero
}

TEST_F(EncodingBuiltins, MissingFileGivesAStringWithoutText)
{
    Held name(Text("no such file here.bin"));
    Call call;
    Invoke(call, "md5_file", {name.v});
    EXPECT_EQ(call.error, "");
    EXPECT_EQ(RValue_Kind(&call.result), VALUE_STRING);
    EXPECT_EQ(RValue_GetString(&call.result), nullptr);
}

} // namespace
