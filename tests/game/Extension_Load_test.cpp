// The EXTN chunk read in-process: the records it gives, the function ids and argument counts the
// interpreter asks for, the option values, and damaged offsets refused with a clear error.
#include "support/Game_Data_Load.h"
#include "game/Game_Data_Test_Util.h"

#include "ExtensionsChunk.h"
#include "GameDataBuilder.h"
#include "game/Extensions.h"
#include "vm/Code_Function.h"
#include "vm/Extension_Calls.h"
#include "vm/RValue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// With file and option lists, or in the compiler's layout (the file list inline, no options).
std::vector<tools::ExtensionPackageDef> Packages(bool inlineFiles = false)
{
    // The functions overlap on purpose: "twin" stands under ids 3 and 4, and "again" reuses id 3
    // with three arguments, so a lookup by name or by id has to choose. "far" has an id close to
    // the largest int32, which no table indexed by id could hold.
    tools::ExtensionFileDef file;
    file.fileName = "lib.dll";
    file.initialise = "start";
    file.functions = {
        {"first", 0, 12, 2, "first", {2, 1}},
        {"twin", 3, 12, 2, "twin_a", {2}},
        {"twin", 4, 12, 2, "twin_b", {}},
        {"again", 3, 12, 2, "again", {2, 2, 2}},
        {"wide", 5, 12, 2, "wide", std::vector<int32_t>(20, 2)},
        {"far", 0x7ffffff0, 12, 2, "far", {}},
    };
    tools::ExtensionPackageDef package;
    package.group = "Extensions";
    package.name = "Pack";
    package.third = "kept";
    package.files = {file};
    package.inlineFiles = inlineFiles;
    // "flag" comes twice with different values, "true" first and "True" last, so the result shows
    // which entry answered. Type 9 on "odd" is matched by no value kind.
    if (!inlineFiles)
        package.options = {{"flag", "true", 0}, {"on", "True", 0}, {"n", "2.5", 1}, {"s", "text", 2}, {"odd", "x", 9},
                           {"flag", "True", 0}};
    // An absent package still takes a slot, which puts a null entry at index 1.
    tools::ExtensionPackageDef empty;
    empty.present = false;
    return {package, empty};
}

// Builds a complete game around the packages: one code entry that pushes a number and drops it,
// run as global init, plus the EXTN chunk.
std::vector<uint8_t> Image(std::vector<tools::ExtensionPackageDef> packages)
{
    tools::GameDataBuilder game;
    game.AddAssembly(".code main\n    pushi.e 1\n    popz.i\n.globalinit main\n");
    game.AddChunk(std::make_unique<tools::ExtensionsChunk>(std::move(packages)));
    return game.Build();
}

// Owns one RValue for a scope. It starts as undefined so that the free in the destructor always
// meets an initialised value, even when nothing was written to it; a string result is released
// there too.
struct Value
{
    RValue v;
    Value() { RValue_SetUndefined(&v); }
    ~Value() { RValue_Free(&v); }
};

// The packages are process tables: later tests start games without them.
class ExtensionLoad : public ::testing::Test {
protected:
    void TearDown() override { Extension_Reset(); }
};

TEST_F(ExtensionLoad, RecordsIdsAndArgumentCountsComeFromTheChunk)
{
    // Both layouts must load into the same records; only the option count differs, as the inline
    // layout carries no options.
    for (const bool inlineFiles : {false, true}) {
        SCOPED_TRACE(inlineFiles ? "inline file list" : "file and option lists");
        std::vector<uint8_t> image = Image(Packages(inlineFiles));
        LoadOutcome outcome = LoadImage(image);
        ASSERT_TRUE(outcome.loaded) << outcome.error;
        EXPECT_EQ(Extension_GetOptionCount(0), inlineFiles ? 0 : 6);
        ASSERT_EQ(g_ExtensionPackages.Length(), 2);
        EXPECT_EQ(g_ExtensionPackages[1], nullptr);
        const CExtensionPackage& package = *g_ExtensionPackages[0];
        EXPECT_STREQ(package.m_third, "kept");
        const CExtensionFile& file = *package.m_files[0];
        EXPECT_STREQ(file.m_initialise, "start");
        // The definition sets no finalise name, and that arrives as null, not as an empty string.
        EXPECT_EQ(file.m_finalise, nullptr);
        const CExtensionFunction& first = *file.m_functions[0];
        EXPECT_STREQ(first.m_externalName, "first");
        // "first" declares the types {2, 1}, so index 1 is the string. Index 2 lies past its two
        // arguments and still reads as a number.
        EXPECT_EQ(first.m_argumentTypes[1], EXTENSION_TYPE_STRING);
        EXPECT_EQ(first.m_argumentTypes[2], EXTENSION_TYPE_NUMBER);
        // Twenty declared arguments keep their count and sixteen types.
        const CExtensionFunction& wide = *file.m_functions[4];
        EXPECT_EQ(wide.m_argumentCount, 20);
        EXPECT_EQ(wide.m_argumentTypes[15], EXTENSION_TYPE_NUMBER);

        // The first function of a name and the first of an id answer.
        EXPECT_EQ(Extension_FindFunctionId("first"), 0);
        // "twin" is listed with id 3 and then id 4, so 3 is the answer.
        EXPECT_EQ(Extension_FindFunctionId("twin"), 3);
        EXPECT_EQ(Extension_FindFunctionId("none"), -1);
        // Id 3 belongs to the first "twin" with one argument and to "again" with three; the
        // earlier entry gives 1. No function has id 1, which gives -100.
        EXPECT_EQ(Extension_GetFunctionArgCount(3), 1);
        EXPECT_EQ(Extension_GetFunctionArgCount(1), -100);
        int32_t id = -1;
        EXPECT_TRUE(Function_Find("first", &id));
        // The interpreter's id is the base plus the function's own id: "first" has 0 and lands on
        // the base itself, and "wide" has 5, so base + 5 reports its 20 arguments.
        EXPECT_EQ(id, FUNCTION_ID_EXTENSION_BASE);
        EXPECT_EQ(Function_GetArgCount(FUNCTION_ID_EXTENSION_BASE + 5), 20);
        EXPECT_EQ(Extension_Find("Pack"), 0);
        EXPECT_EQ(Extension_Find("Nope"), -1);

        // Binding takes room by function, not by id; a library that does not load leaves each
        // function callable, giving 0.
        EXPECT_TRUE(Extension_Prepare());
        RValue result;
        // Starting from undefined makes the real 0 below proof that the call wrote its result. Id
        // 0x7ffffff0 is "far"; the next id up and id 1 belong to no function, so those calls
        // return false.
        RValue_SetUndefined(&result);
        EXPECT_TRUE(Extension_CallFunction(nullptr, nullptr, 0x7ffffff0, 0, nullptr, &result));
        EXPECT_EQ(RValue_Kind(&result), VALUE_REAL);
        EXPECT_EQ(result.val, 0.0);
        EXPECT_FALSE(Extension_CallFunction(nullptr, nullptr, 0x7ffffff1, 0, nullptr, &result));
        EXPECT_FALSE(Extension_CallFunction(nullptr, nullptr, 1, 0, nullptr, &result));
    }
}

TEST_F(ExtensionLoad, OptionValuesFollowTheirTypes)
{
    std::vector<uint8_t> image = Image(Packages());
    ASSERT_TRUE(LoadImage(image).loaded);
    const struct {
        const char* name;
        uint32_t kind;
        double number;
        const char* text;
    } cases[] = {
        {"flag", VALUE_BOOL, 0, nullptr}, // only "True" is true; the first option of a name wins
        {"on", VALUE_BOOL, 1, nullptr},
        {"n", VALUE_REAL, 2.5, nullptr},
        {"s", VALUE_STRING, 0, "text"},
        {"odd", VALUE_UNDEFINED, 0, nullptr},
        {"missing", VALUE_UNDEFINED, 0, nullptr},
    };
    // Each case gets a fresh Value, so no result carries over from the case before. Strings are
    // compared by text, bools and reals through val, and for undefined the kind is the whole
    // check.
    for (const auto& c : cases) {
        Value value;
        Extension_GetOptionValue(0, c.name, &value.v);
        EXPECT_EQ(RValue_Kind(&value.v), c.kind) << c.name;
        if (c.text != nullptr) {
            EXPECT_STREQ(RValue_GetString(&value.v), c.text);
        } else if (c.kind != VALUE_UNDEFINED) {
            EXPECT_EQ(value.v.val, c.number) << c.name;
        }
    }
    EXPECT_EQ(Extension_GetOptionCount(0), 6);
    EXPECT_EQ(Extension_GetOptionCount(1), -1); // an empty slot is no package
    EXPECT_EQ(Extension_GetOptionCount(7), -1);
}

// A damaged offset or count is refused; where it breaks a package's lists, the package fits
// neither layout.
TEST_F(ExtensionLoad, DamagedOffsetsAreRefused)
{
    // The cases below hold references to these two images, so both must outlive the loop. Each
    // case damages its own copy.
    const std::vector<uint8_t> lists = Image(Packages()), inlined = Image(Packages(true));
    const size_t chunk = ChunkPayload(lists, "EXTN"), inlineChunk = ChunkPayload(inlined, "EXTN");
    ASSERT_NE(chunk, 0u);
    ASSERT_NE(inlineChunk, 0u);
    // The chunk opens with the package count, then the package offsets, so chunk + 4 leads to the
    // first package. Its word at + 12 is the offset of the file list in one layout and the file
    // count itself in the other, where the first file's offset follows at + 16.
    const uint32_t package = WordAt(lists, chunk + 4), inlinePackage = WordAt(inlined, inlineChunk + 4);
    const uint32_t fileList = WordAt(lists, package + 12);
    const uint32_t file = WordAt(lists, fileList + 4), inlineFile = WordAt(inlined, inlinePackage + 16);
    const char* const neither = "extension package fits neither layout";
    // Each row changes one word, at a file offset, and names the text the error must contain. For
    // example, lists.size() + 10 places the package's name ten bytes past the end of the file.
    const struct {
        const std::vector<uint8_t>& good;
        size_t at;
        uint32_t value;
        const char* message;
    } cases[] = {
        {lists, chunk, 1000, "extension package count 1000 runs past the end of the chunk"},
        {lists, chunk + 4, 0x7ffffff0, "extension package"},
        {lists, package + 4, uint32_t(lists.size() + 10), "extension package name at file offset"},
        {lists, package + 12, 8, neither},
        {lists, fileList, 0xffff, neither},
        {lists, file + 16, 0xffffff, "extension function count"},
        {inlined, inlinePackage + 12, 0xffff, neither},
        {inlined, inlinePackage + 16, 0x7ffffff0, neither},
        {inlined, inlineFile + 16, 0xffffff, "extension function count"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> image = c.good;
        SetWord(image, c.at, c.value);
        LoadOutcome outcome = LoadImage(image);
        EXPECT_FALSE(outcome.loaded) << c.message;
        // The message is searched for, not compared whole, because some rows give only its
        // beginning. Every error must also name the chunk.
        EXPECT_NE(outcome.error.find(c.message), std::string::npos) << outcome.error;
        EXPECT_NE(outcome.error.find("chunk EXTN"), std::string::npos) << outcome.error;
    }
}

} // namespace
