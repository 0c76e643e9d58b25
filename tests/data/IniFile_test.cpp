/*
 * Checks the INI reader, its lookups and edits, and its writer, all on text in memory. Parse
 * builds an IniFile from a string, Value looks a key up in it, and Text turns it back into a
 * string. The round-trip test joins the two halves: whatever the writer puts out, the reader must
 * give back unchanged.
 */
#include "core/Memory_Manager.h"
#include "data/IniFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

std::unique_ptr<IniFile> Parse(const std::string& text)
{
    return std::unique_ptr<IniFile>(IniFile::FromText(text.data(), text.size()));
}

// The value of a key, or "(none)".
std::string Value(const IniFile& ini, const char* section, const char* key)
{
    IniKey* found = ini.FindKey(section, key);
    // "(none)" keeps a missing key apart from one whose value is empty.
    return found != nullptr ? found->value : "(none)";
}

std::string Text(IniFile& ini)
{
    char* text = ini.Serialise();
    // Serialise hands over a buffer that the caller frees with MM_FREE, so the text is copied out
    // first.
    std::string result = text;
    MM_FREE(text);
    return result;
}

} // namespace

TEST(IniFile, ReadsTheCasesOfTheFormat)
{
    // A later duplicate wins, and a bare empty value makes no key at all. Bare values are trimmed
    // and end at ; or #, while quotes keep both: "  a;b  " stays whole. Backquoted values also
    // decode escapes, so \n becomes a line break.
    struct Case {
        const char* text;
        const char* key;
        const char* value;
    } cases[] = {
        {"[s]\nk=1\nk=2\n", "k", "2"},
        {"[s]\nk=\nm=5\n", "k", "(none)"},
        {"[s]\nk=\nm=5\n", "m", "5"},
        {"[s]\nk   = hello world   ;comment\n", "k", "hello world"},
        {"[s]\nk=\"  a;b  \" trailing\n", "k", "  a;b  "},
        {"[s]\nk='say \"hi\"'\n", "k", "say \"hi\""},
        {"\xEF\xBB\xBF[s]\r\nk=v\r\n", "k", "v"},
        {"[s]\nk=v # note\n", "k", "v"},
        {"[s]\nk= ; only a comment\nj=1\n", "k", "(none)"},
        {"[s]\nk=\"unterminated\nj=1\n", "k", "unterminated"},
        {"[s]\nk=`a\\nb\\`c\\\\d` rest\n", "k", "a\nb`c\\d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Value(*Parse(c.text), "s", c.key), c.value) << c.text;
}

TEST(IniFile, SectionsKeepTheirNamesAndKeysBeforeThemAreIgnored)
{
    // x=1 stands before any header and is dropped; the second [s] still leaves z reachable under
    // "s".
    auto ini = Parse("x=1\n[ my section ]\ny=2\n[s]\n[s]\nz=3\n");
    EXPECT_EQ(ini->FindKey("my section", "y"), nullptr);
    EXPECT_EQ(Value(*ini, " my section ", "y"), "2");
    EXPECT_EQ(Value(*ini, "s", "z"), "3");
    EXPECT_EQ(Parse("no sections here")->Sections(), nullptr);
    EXPECT_EQ(Parse("[unclosed\nk=v")->Sections(), nullptr);
    EXPECT_EQ(Value(*Parse("[S]\nK=v\n"), "s", "k"), "(none)"); // case-sensitive
}

// Sections and keys come out newest first: a then b is written as b then a, and an added key leads
// its section.
TEST(IniFile, WritesBackInReverseOrderWithQuotedValues)
{
    auto ini = Parse("[a]\nx=1\ny=2\n[b]\nz=3\n");
    EXPECT_EQ(Text(*ini), "[b]\r\nz=\"3\"\r\n[a]\r\ny=\"2\"\r\nx=\"1\"\r\n");
    // A null value is stored as an empty one and written as "", whereas a null section name is
    // refused.
    ini->WriteString("a", "new", nullptr);
    EXPECT_EQ(Text(*ini), "[b]\r\nz=\"3\"\r\n[a]\r\nnew=\"\"\r\ny=\"2\"\r\nx=\"1\"\r\n");
    EXPECT_FALSE(ini->WriteString(nullptr, "k", "v"));
    EXPECT_TRUE(ini->DeleteKey("a", "y"));
    EXPECT_FALSE(ini->DeleteKey("a", "y"));
    EXPECT_TRUE(ini->DeleteSection("b"));
    EXPECT_EQ(Text(*ini), "[a]\r\nnew=\"\"\r\nx=\"1\"\r\n");
}

// Writes awkward values, reads the result back and compares each one.
TEST(IniFile, EveryValueReadsBackWholeAndMakesNoKeysOfItsOwn)
{
    const char* values[] = {
        "plain", "", "  spaced  ", "semi;colon#hash", "say \"hi\"", "it's", "both \" and '",
        "line\nbreak", "cr\rlf\r\n[evil]\r\nkey=1", "`tick", "back\\slash \" and ' ` \\n", "=[]",
    };
    auto ini = Parse("");
    for (size_t i = 0; i < std::size(values); ++i)
        ini->WriteString("s", ("k" + std::to_string(i)).c_str(), values[i]);
    std::string text = Text(*ini);
    auto back = Parse(text);
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(Value(*back, "s", ("k" + std::to_string(i)).c_str()), values[i]) << text;
    // The value holding "[evil]" and "key=1" on lines of its own must stay one value, not turn
    // into a section or a key.
    EXPECT_EQ(back->FindSection("evil"), nullptr);
    EXPECT_EQ(back->FindKey("s", "key"), nullptr);
    // The quote character depends on the content: double quotes inside lead to single quotes, and
    // a line break leads to backquotes with an escape.
    EXPECT_EQ(IniFile_QuoteValue("say \"hi\""), "'say \"hi\"'");
    EXPECT_EQ(IniFile_QuoteValue("a\nb"), "`a\\nb`");
}

// Writes to SYSTEM_COMMAND report success, yet the section is never created, even for a key other
// than the flush one.
TEST(IniFile, FlushCommandStoresNothing)
{
    auto ini = Parse("[s]\nk=v\n");
    EXPECT_TRUE(ini->WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
    EXPECT_TRUE(ini->WriteString("SYSTEM_COMMAND", "other", "x"));
    EXPECT_EQ(ini->FindSection("SYSTEM_COMMAND"), nullptr);
}
