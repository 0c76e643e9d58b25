// The options chunk sets the game's switches and constants; the languages chunk gives its tables.
// Damaged counts and offsets fail the load with a message naming the chunk.
#include "support/Game_Data_Load.h"
#include "Game_Data_Test_Util.h"

#include "GameDataBuilder.h"
#include "OptionsChunk.h"
#include "core/Game_Data.h"
#include "sprite/Sprite_Class.h"
#include "game/Language_Manager.h"
#include "game/Option_Main.h"
#include "game/Run_Loop.h"
#include "gfx/Graphics_Primitive.h"
#include "shell/CommandLine.h"
#include "shell/Graphics_Window.h"
#include "data/Save_Area.h"
#include "core/Timing.h"
#include "shell/Window_Main.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tools::OptionsDef;

// Builds a whole game image around a main that exits at once, so loading it exercises the data
// chunks and hardly any code. A null chunk is allowed and means the game is built without one,
// which is how the tests below reach the defaults.
std::vector<uint8_t> GameWith(std::unique_ptr<tools::ChunkWriter> chunk)
{
    tools::GameDataBuilder game;
    game.AddAssembly(".code main\n    exit.i\n");
    if (chunk)
        game.AddChunk(std::move(chunk));
    return game.Build();
}

std::vector<uint8_t> GameWithOptions(OptionsDef options)
{
    return GameWith(std::make_unique<tools::OptionsChunk>(std::move(options)));
}

// Writes the words as little-endian bytes straight into an OPTN chunk, so the test decides each
// word of the layout itself. Three words make a payload of 12 bytes, with word 2 at byte 8.
std::vector<uint8_t> GameWithRawOptions(std::vector<uint32_t> words)
{
    std::vector<uint8_t> payload(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        WriteU32LE(&payload[4 * i], words[i]);
    return GameWith(std::make_unique<tools::RawChunk>("OPTN", std::move(payload)));
}

// Options, sleep margin and draw colour are globals that outlive a test. The fixture fixes the
// margin before each test and puts all three back afterwards, so the order of the tests does not
// matter.
class OptionsChunkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_SleepMargin = 10;
        // With this flag left true a load would keep the current margin and ignore the game's
        // constant.
        g_SleepMarginFromCommandLine = false;
    }
    void TearDown() override
    {
        Option_SetDefaults();
        // Loading a game without options keeps whatever margin is set, so the margin gets its own
        // reset here.
        g_SleepMargin = 10;
        g_SleepMarginFromCommandLine = false;
        SetDrawColour(0);
    }
};

// Pairs one option bit with a way to read the switch it controls. A plain function pointer is
// enough because the switches are globals or sit behind a global function, and it lets a bool, an
// integer and a getter share one table.
struct FlagCase
{
    uint32_t bit;
    bool (*read)();
};

const FlagCase kFlags[] = {
    {tools::OPTION_AUDIO, [] { return Option_AudioOn(); }},
    {tools::OPTION_SHOW_CURSOR, [] { return g_OptionShowCursor; }},
    {tools::OPTION_FULLSCREEN_SWITCH, [] { return g_OptionAllowFullscreenSwitch; }},
    {tools::OPTION_FREEZE_WHILE_INACTIVE, [] { return g_FreezeWhileInactive; }},
    {tools::OPTION_ERRORS_ABORT, [] { return g_ErrorsAbort; }},
    {tools::OPTION_INTEGER_COLLISIONS, [] { return g_PixelAlignedCollisions; }},
    {tools::OPTION_FREE_FILE_ACCESS, [] { return g_SandboxOff != 0; }},
    {tools::OPTION_ARRAY_COPY_ON_WRITE, [] { return g_ArrayCopyOnWrite; }},
};

} // namespace

TEST_F(OptionsChunkTest, EachFlagBitReachesItsSwitch)
{
    // Each bit is tried first alone and then as the only one missing. The first load fails for a
    // switch that listens to a different bit, the second for one that some other bit also turns
    // on. For a bit 0x10 the second load would carry 0xFFFFFFEF.
    for (const FlagCase& c : kFlags) {
        OptionsDef on;
        on.flags = c.bit;
        std::vector<uint8_t> image = GameWithOptions(on);
        ASSERT_TRUE(LoadImage(image).loaded);
        EXPECT_TRUE(c.read()) << std::hex << c.bit;
        OptionsDef off;
        off.flags = ~c.bit;
        image = GameWithOptions(off);
        ASSERT_TRUE(LoadImage(image).loaded);
        EXPECT_FALSE(c.read()) << std::hex << c.bit;
    }
}

TEST_F(OptionsChunkTest, WithoutTheChunkEveryOptionHasItsDefault)
{
    // Loading a game with all 32 bits set first means that switches whose default is false must be
    // cleared by the second load; otherwise they would keep the values of the previous game.
    OptionsDef all;
    all.flags = ~0u;
    std::vector<uint8_t> image = GameWithOptions(all);
    ASSERT_TRUE(LoadImage(image).loaded);
    image = GameWith(nullptr);
    ASSERT_TRUE(LoadImage(image).loaded);
    EXPECT_FALSE(Option_AudioOn());
    EXPECT_TRUE(g_OptionShowCursor);
    EXPECT_TRUE(g_OptionAllowFullscreenSwitch);
    EXPECT_FALSE(g_FreezeWhileInactive);
    EXPECT_FALSE(g_ErrorsAbort);
    EXPECT_FALSE(g_PixelAlignedCollisions);
    EXPECT_EQ(g_SandboxOff, 0);
    EXPECT_TRUE(g_ArrayCopyOnWrite);
    EXPECT_EQ(WindowGetColour(), 0xFFFFFFu);
    EXPECT_TRUE(g_ShowErrorDialogs);
}

TEST_F(OptionsChunkTest, ConstantsSetSleepMarginDrawColourAndVersion)
{
    OptionsDef o;
    o.windowColour = 0x123456;
    // Constants are pairs of text. The loader picks out the names it knows and converts their
    // values; SomethingElse is there to show that an unknown name does not fail the load.
    o.constants = {{"@@SleepMargin", "3"},   {"@@DrawColour", "0x00FF00"}, {"VersionMajor", "4"},
                   {"VersionMinor", "7"},     {"SomethingElse", "9"}};
    std::vector<uint8_t> image = GameWithOptions(o);
    ASSERT_TRUE(LoadImage(image).loaded);
    EXPECT_EQ(g_SleepMargin, 3);
    EXPECT_EQ(g_GameOptions.initialDrawColour, 0x00FF00u);
    // The mask drops the top byte, which holds the alpha, because the constant gives only the
    // colour.
    EXPECT_EQ(GetDrawColour() & 0xFFFFFFu, 0x00FF00u);
    EXPECT_TRUE(g_GameOptions.hasVersion);
    EXPECT_EQ(g_GameOptions.versionMajor, 4);
    EXPECT_EQ(g_GameOptions.versionMinor, 7);
    EXPECT_EQ(WindowGetColour(), 0x123456u);

    // Octal and decimal by prefix; the player's "-sleepmargin" wins over the game's constant.
    o.constants = {{"@@SleepMargin", "5"}, {"@@DrawColour", "010"}};
    g_SleepMargin = 2;
    g_SleepMarginFromCommandLine = true;
    image = GameWithOptions(o);
    ASSERT_TRUE(LoadImage(image).loaded);
    EXPECT_EQ(g_SleepMargin, 2);
    // The leading 0 makes "010" octal, so it is 1 * 8 + 0 = 8 and not 10.
    EXPECT_EQ(g_GameOptions.initialDrawColour, 8u);
}

TEST_F(OptionsChunkTest, TheDefaultsLeaveTheSleepMarginThatWasGiven)
{
    // The command-line flag stays false here, so the 1 survives because the game has no constant
    // for it, not because the player's value wins.
    g_SleepMargin = 1; // from "options.ini", read before the game data
    std::vector<uint8_t> image = GameWith(nullptr);
    ASSERT_TRUE(LoadImage(image).loaded);
    EXPECT_EQ(g_SleepMargin, 1);
}

TEST_F(OptionsChunkTest, AnotherLayoutVersionKeepsTheDefaults)
{
    OptionsDef o;
    // A layout version the loader does not read is not an error: the load succeeds and the flags
    // are skipped. Both flags used here default to off, so reading them anyway would show.
    o.version = 3;
    o.flags = tools::OPTION_AUDIO | tools::OPTION_ERRORS_ABORT;
    std::vector<uint8_t> image = GameWithOptions(o);
    LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    EXPECT_FALSE(Option_AudioOn());
    EXPECT_FALSE(g_ErrorsAbort);
}

TEST_F(OptionsChunkTest, TheOlderLayoutHasOneWordPerOption)
{
    // This layout has no 0xFFFFFFFF marker in its first word. Its fixed block is 144 bytes, or 36
    // words, and ends with the constant count in word 35, so 37 words are enough to hold it.
    std::vector<uint32_t> words(37, 0);
    words[2] = 1;         // audio
    words[4] = 0;         // no cursor
    words[8] = 0x0000FF;  // window colour
    words[15] = 0;        // no Alt+Enter
    // A word need not be exactly 1 to switch its option on; 7 works too.
    words[22] = 7;        // freeze
    words[32] = 1;        // errors abort
    words[35] = 0;        // no constants
    std::vector<uint8_t> image = GameWithRawOptions(words);
    ASSERT_TRUE(LoadImage(image).loaded);
    EXPECT_TRUE(Option_AudioOn());
    // The cursor and the fullscreen switch default to on, so these two checks fail unless the zero
    // words are really read.
    EXPECT_FALSE(g_OptionShowCursor);
    EXPECT_EQ(WindowGetColour(), 0x0000FFu);
    EXPECT_FALSE(g_OptionAllowFullscreenSwitch);
    EXPECT_TRUE(g_FreezeWhileInactive);
    EXPECT_TRUE(g_ErrorsAbort);
    EXPECT_TRUE(g_ArrayCopyOnWrite); // not in this layout: its default
}

namespace {

// One spoiled payload with a piece of the message its load must give. The piece is searched for,
// so the message may say more around it.
struct LanguageDamage
{
    const char* what;
    std::vector<uint32_t> words; // OPTN payload; offsets past the file are written as 0xFFFFFF00
    const char* expected;
};

// The cases stop the reader at different steps: the layout word, the fixed block, the constant
// count and a name offset. The newer block is 64 bytes, or 16 words, with the constant count last,
// so the first constant starts at word 16 with its name offset. A count of 0x10000000 is 268435456
// pairs of 8 bytes each, 2 GiB in all, far beyond the file.
const LanguageDamage kLanguageDamage[] = {
    {"newer layout cut short", {0xFFFFFFFFu, 2, 0, 0}, "options block (64 bytes) runs past"},
    {"older layout cut short", {0, 0, 1, 0, 1}, "options block (144 bytes) runs past"},
    {"only the layout word", {0xFFFFFFFFu}, "options layout version"},
    {"constant count",
     {0xFFFFFFFFu, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10000000u},
     "option constant count 268435456 runs past"},
    {"constant name offset",
     {0xFFFFFFFFu, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xFFFFFF00u, 0},
     "option constant name"},
};

class OptionsChunkDamage : public testing::TestWithParam<LanguageDamage>
{
};

} // namespace

TEST_P(OptionsChunkDamage, FailsTheLoadWithAClearMessage)
{
    std::vector<uint8_t> image = GameWithRawOptions(GetParam().words);
    LoadOutcome outcome = LoadImage(image);
    EXPECT_FALSE(outcome.loaded);
    EXPECT_NE(outcome.error.find("chunk OPTN"), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find(GetParam().expected), std::string::npos) << outcome.error;
    // This suite does not use the OptionsChunkTest fixture, and a load may have changed some
    // options before it failed, so the defaults are put back here.
    Option_SetDefaults();
}

// GoogleTest allows only letters, digits and underscores in these names and wants them distinct,
// so "only the layout word" becomes "only_the_layout_word". The cast matters because isalnum is
// undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Cases, OptionsChunkDamage, testing::ValuesIn(kLanguageDamage), [](const auto& info) {
    std::string name = info.param.what;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

TEST(LanguagesChunk, KeepsTheTablesAndMakesTheFirstLanguageCurrent)
{
    tools::LanguagesDef def;
    def.entries = {"greeting", "farewell"};
    def.languages = {{"English", "GB", {"Hello", "Goodbye"}}, {"Deutsch", "DE", {"Hallo", "Tschuess"}}};
    std::vector<uint8_t> image = GameWith(std::make_unique<tools::LanguagesChunk>(def));
    ASSERT_TRUE(LoadImage(image).loaded);
    EXPECT_EQ(Language_Count(), 2);
    EXPECT_EQ(Language_EntryCount(), 2);
    EXPECT_EQ(Language_Current(), 0);
    EXPECT_STREQ(Language_EntryName(1), "farewell");
    EXPECT_STREQ(Language_Name(1), "Deutsch");
    EXPECT_STREQ(Language_Region(0), "GB");
    // The language comes first and the entry second. Index 2 is one past the end for both, and in
    // either place it gives null instead of a text.
    EXPECT_STREQ(Language_Text(1, 0), "Hallo");
    EXPECT_EQ(Language_Text(2, 0), nullptr);
    EXPECT_EQ(Language_Text(0, 2), nullptr);

    // A game without the chunk has no languages.
    image = GameWith(nullptr);
    // The two languages loaded above must be gone now: a load replaces the tables and does not add
    // to them.
    ASSERT_TRUE(LoadImage(image).loaded);
    EXPECT_EQ(Language_Count(), 0);
    EXPECT_EQ(Language_Current(), -1);
}

TEST(LanguagesChunk, NoEntriesOrNoLanguagesLeaveNoCurrentLanguage)
{
    // A language without entries, then an entry without languages. If either side is empty the
    // load keeps neither, so even the count that was 1 in the data reads 0.
    const tools::LanguagesDef cases[] = {
        {{}, {{"English", "GB", {}}}},
        {{"greeting"}, {}},
    };
    for (const tools::LanguagesDef& def : cases) {
        std::vector<uint8_t> image = GameWith(std::make_unique<tools::LanguagesChunk>(def));
        ASSERT_TRUE(LoadImage(image).loaded);
        EXPECT_EQ(Language_Count(), 0);
        EXPECT_EQ(Language_EntryCount(), 0);
        EXPECT_EQ(Language_Current(), -1);
    }
}

TEST(LanguagesChunk, DamagedCountsAndOffsetsFailTheLoad)
{
    // Word 1 is the language count and word 2 the entry count. One language with one entry needs 7
    // words: 3 of header, 1 for the entry's name and 3 for the language, its text last. Two
    // languages would need 10, so 7 is too short. The 0x40000000 entries take 4 bytes each, which
    // is 0 in 32-bit arithmetic, so a check done in 32 bits would let them pass.
    const struct
    {
        const char* what;
        std::vector<uint32_t> words;
        const char* expected;
    } cases[] = {
        {"counts only", {1}, "language count"},
        {"entry count", {1, 1, 0x40000000u, 0}, "1 languages of 1073741824 entries run past"},
        {"language count", {1, 0x7FFFFFFFu, 1, 0, 0, 0, 0}, "2147483647 languages of 1 entries run past"},
        {"block cut short", {1, 2, 1, 0, 0, 0, 0}, "2 languages of 1 entries run past"},
        {"text offset", {1, 1, 1, 0, 0, 0, 0xFFFFFF00u}, "language text"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> payload(c.words.size() * 4);
        for (size_t i = 0; i < c.words.size(); ++i)
            WriteU32LE(&payload[4 * i], c.words[i]);
        std::vector<uint8_t> image = GameWith(std::make_unique<tools::RawChunk>("LANG", std::move(payload)));
        LoadOutcome outcome = LoadImage(image);
        EXPECT_FALSE(outcome.loaded) << c.what;
        EXPECT_NE(outcome.error.find("chunk LANG"), std::string::npos) << c.what << ": " << outcome.error;
        EXPECT_NE(outcome.error.find(c.expected), std::string::npos) << c.what << ": " << outcome.error;
        // A refused chunk must not leave a language selected whose tables were never completed.
        EXPECT_EQ(Language_Current(), -1) << c.what;
    }
}

TEST_F(OptionsChunkTest, GameEndPutsTheDrawColourBackToTheOptionsColour)
{
    OptionsDef o;
    o.constants = {{"@@DrawColour", "0x0000FF"}};
    std::vector<uint8_t> image = GameWithOptions(o);
    ASSERT_TRUE(LoadImage(image).loaded);
    // Alpha and colour are both changed, so comparing the whole word afterwards proves that both
    // go back: the alpha to 0xFF and the colour to the constant's 0x0000FF.
    SetDrawAlpha(0.5f);
    SetDrawColour(0x00FF00);
    Run_EndGame();
    EXPECT_EQ(GetDrawColour(), 0xFF0000FFu);
}
