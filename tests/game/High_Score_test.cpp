// The highscore table: where adds land, what is written to "hiscore.dat" and when, and how a
// damaged file is read. The expected file comes from hiscore_reference.py, written from the file
// layout alone.
#include "game/High_Score.h"

#include "data/File_Fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Takes two digits per byte, so "0a" becomes the byte 10. The loop condition leaves out an odd
// last digit, and std::stoi throws on a pair that does not start with a hex digit.
std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

const std::string kExpectedFile = FromHex(
    "48495343a400000005000000616c696365f0f0f02c01000008000000626f626361747373c800000002000000c3a9f0f096000000080000003c6e6f626f64793e00000000080000003c6e6f626f64793e00000000080000003c6e6f626f64793e00000000080000003c6e6f626f64793e00000000080000003c6e6f626f64793e00000000080000003c6e6f626f64793e00000000080000003c6e6f626f64793e00000000");

using Table = std::vector<std::pair<std::string, int32_t>>; // name ("-" for none) and score

// Reads the table through its public getters, whose positions count from 1. A null name becomes
// "-", so that an entry without a name can be compared and printed like the others.
Table Current()
{
    Table table;
    for (int32_t position = 1; position <= kHighScoreCount; ++position) {
        const char* name = HighScore_GetName(position);
        table.emplace_back(name != nullptr ? name : "-", HighScore_GetValue(position));
    }
    return table;
}

// The rows of a cleared table, used to fill up an expected table to its ten entries.
Table Nobody(size_t count)
{
    return Table(count, {"<nobody>", 0});
}

// Joins two tables. The head is taken by value, so the caller's table stays as it was; the two
// lengths must add up to ten to match what Current returns.
Table Then(Table head, const Table& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The table and its changed flag are global state that outlives a test, so both are reset on the
// way in and on the way out.
class HighScoreTest : public FileLayerTest {
protected:
    void SetUp() override
    {
        FileLayerTest::SetUp();
        HighScore_Clear();
        g_HighScoresChanged = false;
    }

    void TearDown() override
    {
        HighScore_Clear();
        g_HighScoresChanged = false;
        FileLayerTest::TearDown();
    }

    // Writes the bytes as the saved file, replacing the one from the case before. The save folder
    // is created first, since fopen does not create folders.
    void WriteSaved(const std::string& bytes) const
    {
        std::filesystem::create_directories(Save(""));
        std::FILE* file = std::fopen(Save("hiscore.dat").c_str(), "wb");
        // This leaves only the helper: the calling test is marked as failed but carries on.
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
};

} // namespace

TEST_F(HighScoreTest, AddsLandBeforeTheFirstLowerScore)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, int32_t>> adds;
        Table expected;
        // The flag is expected only when an add found a place: a score of 0 or below is not higher
        // than the 0 of an empty row, so nothing changes.
        bool changed;
    };
    // In the last case "k" with 6 goes behind "e", which also has 6, and before "f" with 5;
    // everything from "f" on moves down one and "j" falls off the end.
    const Case cases[] = {
        {"fresh", {}, Nobody(10), false},
        {"equal scores keep their order", {{"a", 100}, {"b", 100}}, Then({{"a", 100}, {"b", 100}}, Nobody(8)), true},
        {"0 beats nothing", {{"zero", 0}}, Nobody(10), false},
        {"a negative score beats nothing", {{"minus", -1}}, Nobody(10), false},
        {"1 goes first", {{"one", 1}}, Then({{"one", 1}}, Nobody(9)), true},
        {"the tenth drops out",
         {{"a", 10}, {"b", 9}, {"c", 8}, {"d", 7}, {"e", 6}, {"f", 5}, {"g", 4}, {"h", 3}, {"i", 2}, {"j", 1},
          {"k", 6}},
         {{"a", 10}, {"b", 9}, {"c", 8}, {"d", 7}, {"e", 6}, {"k", 6}, {"f", 5}, {"g", 4}, {"h", 3}, {"i", 2}},
         true},
    };
    for (const Case& c : cases) {
        HighScore_Clear();
        g_HighScoresChanged = false;
        for (const auto& [name, score] : c.adds)
            HighScore_Add(name, score);
        EXPECT_EQ(Current(), c.expected) << c.what;
        EXPECT_EQ(g_HighScoresChanged, c.changed) << c.what;
    }
    // Positions outside 1 to 10 answer a null name and a score of 0.
    EXPECT_EQ(HighScore_GetName(0), nullptr);
    EXPECT_EQ(HighScore_GetName(11), nullptr);
    EXPECT_EQ(HighScore_GetValue(11), 0);
}

TEST_F(HighScoreTest, TheSavedFileFollowsTheLayoutAndLoadsBack)
{
    HighScore_Add("alice", 300);
    HighScore_Add("\xc3\xa9", 150);
    HighScore_Add("bobcatss", 200);
    HighScore_Save();
    EXPECT_FALSE(g_HighScoresChanged);
    EXPECT_EQ(ReadWholeFile(Save("hiscore.dat")), kExpectedFile);

    HighScore_Clear();
    // Raised by hand to show that loading lowers it: what was just read matches the file and needs
    // no saving.
    g_HighScoresChanged = true;
    HighScore_Load();
    EXPECT_FALSE(g_HighScoresChanged);
    EXPECT_EQ(Current(), Then({{"alice", 300}, {"bobcatss", 200}, {"\xc3\xa9", 150}}, Nobody(7)));

    // A clear alone is not written: the next run finds the old file.
    HighScore_Clear();
    // Loading lowered the flag and clearing does not raise it, so this save leaves the file alone.
    HighScore_Save();
    EXPECT_EQ(ReadWholeFile(Save("hiscore.dat")), kExpectedFile);
}

TEST_F(HighScoreTest, DamagedFilesAreReadOnlyAsFarAsTheyAreSound)
{
    // The head is 8 bytes. An entry is a 4-byte length, the name padded to a multiple of 4 and a
    // 4-byte score, so both "alice" (4 + 5 + 3 + 4) and "bobcatss" (4 + 8 + 4) take 16.
    const std::string head = kExpectedFile.substr(0, 8);
    const std::string alice = kExpectedFile.substr(8, 16), bob = kExpectedFile.substr(24, 16);
    // Overwrites the total length, low byte first, at offset 4 of a copy. The cases below that
    // pass 8 still have entries read after the head, so the total is held against the file's size
    // but does not limit the reading.
    auto withLength = [](std::string file, uint32_t total) {
        for (int i = 0; i < 4; ++i)
            file[4 + i] = char(total >> (8 * i));
        return file;
    };
    // The length is written as given and not taken from the rest, so it can disagree with it. The
    // caller supplies the padding and the score in the rest.
    auto entry = [](uint32_t length, const std::string& rest) {
        std::string bytes;
        for (int i = 0; i < 4; ++i)
            bytes += char(length >> (8 * i));
        return bytes + rest;
    };
    struct Case
    {
        const char* what;
        std::string file;
        Table expected;
    };
    const Case cases[] = {
        {"foreign", "HISX" + kExpectedFile.substr(4), Nobody(10)},
        {"total length past the end", withLength(kExpectedFile, uint32_t(kExpectedFile.size() + 1)), Nobody(10)},
        {"shorter than its head", "HISC", Nobody(10)},
        // The entry that stops the reading loses its name; the ones after it keep theirs.
        {"a name longer than 256", withLength(head + alice + entry(257, std::string(260, 'x')), 8),
         Then({{"alice", 300}, {"-", 0}}, Nobody(8))},
        {"a name of 256", withLength(head + entry(256, std::string(256, 'y') + std::string("\x07\0\0\0", 4)), 8),
         Then({{std::string(256, 'y'), 7}, {"-", 0}}, Nobody(8))},
        {"an entry cut in its name", withLength(head + alice + bob.substr(0, 10), 8),
         Then({{"alice", 300}, {"-", 0}}, Nobody(8))},
        {"an entry cut before its score", withLength(head + alice + bob.substr(0, 12), 8),
         Then({{"alice", 300}, {"-", 0}}, Nobody(8))},
        {"an empty name keeps its score, negative too",
         withLength(head + entry(0, std::string("\xfb\xff\xff\xff", 4)), 8),
         Then({{"-", -5}, {"-", 0}}, Nobody(8))},
    };
    // The last case must stay last: the table it loads, with its nameless -5 entry, is what the
    // add and save after the loop work on.
    for (const Case& c : cases) {
        HighScore_Clear();
        WriteSaved(c.file);
        HighScore_Load();
        EXPECT_EQ(Current(), c.expected) << c.what;
    }
    // An entry loaded without a name is written empty, with its score; the file ending where an
    // entry should start gave the one after it no name either.
    HighScore_Add("z", 1);
    // The 1 of "z" beats -5 and takes first place, which also raises the changed flag this save
    // depends on.
    HighScore_Save();
    const std::string saved = ReadWholeFile(Save("hiscore.dat"));
    EXPECT_EQ(saved.substr(8, 12), entry(1, std::string("z\xf0\xf0\xf0\x01\0\0\0", 8)));
    EXPECT_EQ(saved.substr(20, 16), entry(0, std::string("\xfb\xff\xff\xff", 4)) + entry(0, std::string(4, '\0')));
}
