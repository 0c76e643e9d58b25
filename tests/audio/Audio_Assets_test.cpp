// Sound assets from the game data: the SOND entries and their mode words, the audio groups, the
// AUDO blobs bound to the assets of group 0, the sound id ranges, and damaged tables.
#include "support/Game_Data_Load.h"
#include "support/Recording_Console.h"
#include "support/Sample_Programs.h"
#include "game/Game_Data_Test_Util.h"

#include "AudioChunks.h"
#include "GameDataBuilder.h"
#include "GameDataJson.h"
#include "OptionsChunk.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Sound.h"
#include "game/Function_Resource.h"
#include "vm/Script_Main.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using Blob = std::optional<std::vector<uint8_t>>;

tools::SoundSpec Sound(std::string name, int32_t mode, int32_t group, int32_t audoIndex, float volume = 1.0f)
{
    // Built before name is moved into the result; afterwards name could be empty.
    std::string fileName = name + ".wav";
    return {std::move(name), mode, std::move(fileName), volume, group, audoIndex};
}

// Builds a complete game image in memory. An empty groups list leaves the group chunk out
// altogether, which is the case where sounds fall back to group 0. A blob of nullopt becomes a
// list entry with offset 0.
std::vector<uint8_t> BuildGame(std::vector<std::optional<tools::SoundSpec>> sounds, std::vector<std::string> groups,
                               std::vector<Blob> blobs)
{
    tools::GameDataBuilder game;
    game.AddAssembly(kSampleProgram);
    tools::OptionsDef options;
    options.flags |= tools::OPTION_AUDIO;
    game.AddChunk(std::make_unique<tools::OptionsChunk>(options));
    game.AddChunk(std::make_unique<tools::SoundChunk>(std::move(sounds)));
    if (!groups.empty())
        game.AddChunk(std::make_unique<tools::AudioGroupChunk>(std::move(groups)));
    game.AddChunk(std::make_unique<tools::AudioDataChunk>(std::move(blobs)));
    return game.Build();
}

// The blob a sound is bound to, as bytes.
std::vector<uint8_t> BoundBytes(const cAudio_Sound* pSound)
{
    // m_pData points at the blob's length word, not at its first data byte: the blob 1, 2, 3 is
    // stored as 3, 0, 0, 0, 1, 2, 3. The pointer must not be null, so tests assert that before
    // calling.
    const uint32_t length = ReadU32LE(pSound->m_pData);
    return {pSound->m_pData + 4, pSound->m_pData + 4 + length};
}

// Loading fills global tables that outlast a test, so the fixture clears old scripts before each
// test and the sound and group tables after it.
class AudioAssets : public ::testing::Test
{
protected:
    // A game an earlier test loaded leaves its scripts, and the next load would complain of them
    // on the error console the tests read.
    void SetUp() override { Script_Free(); }

    void TearDown() override
    {
        g_AudioAssets.SetLength(0);
        g_AudioGroupMan.Create(0);
    }
    // A member rather than a local, so the image's bytes stay in place until TearDown has emptied
    // the sound table.
    std::vector<uint8_t> image;
};

TEST_F(AudioAssets, ReadsEntriesAndBindsGroupZeroBlobs)
{
    // One case per entry: 0 binds blob 0, 1 is an empty slot, 2 belongs to group 1, 3 asks for
    // blob 7 of a list of three, and 4 asks for the entry that has no blob. Entries 0 and 4 share
    // a name for the lookup checks below.
    image = BuildGame({Sound("snd_a", 101, 0, 0, 0.25f), std::nullopt, Sound("snd_music", 102, 1, 1),
                       Sound("snd_far", 101, 0, 7), Sound("snd_a", 103, 0, 2)},
                      {"audiogroup_default", "music"}, {std::vector<uint8_t>{1, 2, 3, 4, 5}, std::vector<uint8_t>{9}, std::nullopt});
    RecordingConsole errors(g_pErrorConsole);
    LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    // Sound 3's index past the list is not reported: it binds nothing and the load stays silent.
    EXPECT_EQ(errors.text, "");

    ASSERT_EQ(g_AudioAssets.Length(), 5);
    EXPECT_EQ(Audio_GetSound(1), nullptr);
    const cAudio_Sound* pA = Audio_GetSound(0);
    // ASSERT, not EXPECT, because the following lines dereference the pointer.
    ASSERT_NE(pA, nullptr);
    EXPECT_EQ(pA->m_fileName, "snd_a.wav");
    EXPECT_FLOAT_EQ(pA->m_gain, 0.25f);
    EXPECT_FLOAT_EQ(pA->m_pitch, 1.0f);
    EXPECT_EQ(pA->m_mixerBuffer, 0);
    EXPECT_FLOAT_EQ(pA->m_length, -1.0f);
    EXPECT_EQ(pA->m_channels, 1);
    ASSERT_NE(pA->m_pData, nullptr);
    EXPECT_EQ(BoundBytes(pA), (std::vector<uint8_t>{1, 2, 3, 4, 5}));

    // Another group's sound waits for its group file; an index past the list and offset 0 bind nothing.
    EXPECT_EQ(Audio_GetSound(2)->m_group, 1);
    EXPECT_EQ(Audio_GetSound(2)->m_pData, nullptr);
    EXPECT_EQ(Audio_GetSound(3)->m_pData, nullptr);
    EXPECT_EQ(Audio_GetSound(4)->m_pData, nullptr);

    // Of the two sounds named snd_a, at 0 and 4, the later one is found. Names are compared with
    // case, so SND_A finds nothing.
    EXPECT_EQ(Audio_FindSoundByName("snd_a"), 4);
    EXPECT_EQ(Audio_FindSoundByName("snd_music"), 2);
    EXPECT_EQ(Audio_FindSoundByName("SND_A"), -1);
    // Starts at a value other than the expected one, so the check below shows that the call wrote
    // it.
    int32_t type = -1;
    EXPECT_EQ(Asset_FindByName("snd_music", &type), 2);
    EXPECT_EQ(type, ASSET_SOUND);
    EXPECT_STREQ(Asset_GetName(4, ASSET_SOUND), "snd_a");
    // For the empty slot Asset_GetName gives null, while Audio_GetName gives a printable
    // placeholder, as it does for index 5, one past the end.
    EXPECT_EQ(Asset_GetName(1, ASSET_SOUND), nullptr);
    EXPECT_STREQ(Audio_GetName(2), "snd_music");
    EXPECT_STREQ(Audio_GetName(1), "<undefined>");
    EXPECT_STREQ(Audio_GetName(5), "<undefined>");
    EXPECT_STREQ(Audio_GetName(400001), "<undefined>"); // no voice plays

    EXPECT_EQ(g_AudioGroupMan.Count(), 2);
    EXPECT_STREQ(g_AudioGroupMan.GetName(1), "music");
    EXPECT_STREQ(g_AudioGroupMan.GetName(2), "<undefined>");
    // Group 0 comes with the game image itself; group 1 has no file loaded here.
    EXPECT_TRUE(g_AudioGroupMan.IsLoaded(0));
    EXPECT_FALSE(g_AudioGroupMan.IsLoaded(1));
}

TEST_F(AudioAssets, ModeWordSetsHowTheSoundPlays)
{
    struct ModeCase
    {
        int32_t mode;
        bool streamed, compressed, decompressOnLoad;
    };
    // The rows sit around the places where behaviour changes: -5 and 0 set nothing, 1, 99 and 100
    // stream compressed data, and 101 to 104 each stand for themselves. Columns follow the struct:
    // streamed, compressed, decompressOnLoad.
    const ModeCase cases[] = {{0, false, false, false},  {1, true, true, false},    {99, true, true, false},
                              {-5, false, false, false}, {100, true, true, false},  {101, false, false, false},
                              {102, false, true, false}, {103, false, false, true}, {104, false, false, false}};
    std::vector<std::optional<tools::SoundSpec>> sounds;
    for (const ModeCase& c : cases)
        sounds.push_back(Sound("snd_" + std::to_string(c.mode), c.mode, 0, 0));
    // The blob list is empty, so no sound has data; the flags come from the mode word alone.
    image = BuildGame(std::move(sounds), {}, {});
    LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const cAudio_Sound* pSound = Audio_GetSound(int32_t(i));
        ASSERT_NE(pSound, nullptr);
        EXPECT_EQ(pSound->m_streamed, cases[i].streamed) << cases[i].mode;
        EXPECT_EQ(pSound->m_compressed, cases[i].compressed) << cases[i].mode;
        EXPECT_EQ(pSound->m_decompressOnLoad, cases[i].decompressOnLoad) << cases[i].mode;
        // Mode 103 decompresses on load but is not expected to count as an Ogg sound, since it is
        // neither streamed nor compressed.
        EXPECT_EQ(Audio_IsOggSound(pSound), cases[i].streamed || cases[i].compressed) << cases[i].mode;
    }
}

TEST_F(AudioAssets, WithoutGroupsEveryAssetBindsFromTheMainFile)
{
    // The entry names group 3, but without a group chunk the load puts the sound in group 0, whose
    // blobs are bound straight away.
    image = BuildGame({Sound("snd_x", 101, 3, 0)}, {}, {std::vector<uint8_t>{7, 7}});
    LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    const cAudio_Sound* pSound = Audio_GetSound(0);
    EXPECT_EQ(pSound->m_group, 0);
    ASSERT_NE(pSound->m_pData, nullptr);
    EXPECT_EQ(BoundBytes(pSound), (std::vector<uint8_t>{7, 7}));
}

TEST_F(AudioAssets, IdRangesReachEachTable)
{
    image = BuildGame({Sound("snd_a", 101, 0, 0)}, {}, {});
    ASSERT_TRUE(LoadImage(image).loaded);
    // Loading fills the asset table alone, so the other three get one entry each by hand. Their
    // ids start at 100000, 200000 and 300000: id 100001 means index 1 of the buffer sounds, one
    // past their single entry.
    g_AudioBufferSounds.SetLength(1);
    g_AudioBufferSounds[0] = new cAudio_Sound();
    g_AudioQueues.SetLength(1);
    g_AudioQueues[0] = new cAudio_Sound();
    g_AudioStreams.SetLength(1);
    g_AudioStreams[0] = new cAudio_Sound();

    EXPECT_EQ(Audio_GetSound(0), g_AudioAssets[0]);
    EXPECT_EQ(Audio_GetSound(1), nullptr); // the asset count itself
    EXPECT_EQ(Audio_GetSound(-1), nullptr);
    EXPECT_EQ(Audio_GetSound(100000), g_AudioBufferSounds[0]);
    EXPECT_EQ(Audio_GetSound(100001), nullptr);
    EXPECT_EQ(Audio_GetSound(200000), g_AudioQueues[0]);
    EXPECT_EQ(Audio_GetSound(300000), g_AudioStreams[0]);
    // The stream is still in its table; the flag alone hides it from the lookup.
    g_AudioStreams[0]->m_beingDestroyed = true;
    EXPECT_EQ(Audio_GetSound(300000), nullptr);
    EXPECT_EQ(Audio_GetSound(400001), nullptr);

    // TearDown clears just the assets and groups, so these tables must be emptied here or later
    // tests would see their entries.
    g_AudioBufferSounds.SetLength(0);
    g_AudioQueues.SetLength(0);
    g_AudioStreams.SetLength(0);
}

// A bad blob is not fatal: the game still loads, the sound stays without data and the console
// names the problem.
TEST_F(AudioAssets, BlobThatDoesNotFitBindsNothingAndSaysWhere)
{
    struct Damage
    {
        const char* name;
        bool lengthWord; // else the blob's offset in the list
        uint32_t value;
    };
    // 0x80000000 is negative when read as a signed 32-bit number. 0xFFFFFFF0 is close enough to
    // the top that adding 16 in 32 bits wraps to 0, so a check that simply adds could be fooled.
    const Damage cases[] = {{"length past the end", true, 0x7FFFFFF0u},
                            {"negative length", true, 0x80000000u},
                            {"offset past the end", false, 0xFFFFFFF0u}};
    for (const Damage& d : cases) {
        image = BuildGame({Sound("snd_a", 101, 0, 0)}, {}, {std::vector<uint8_t>{1, 2, 3}});
        const size_t audo = ChunkPayload(image, "AUDO");
        // The payload starts with the blob count, and the first blob's offset follows at audo + 4.
        // That offset counts from the start of the image and leads to the length word, so the
        // length cases follow it while the offset case overwrites it.
        if (d.lengthWord)
            SetWord(image, WordAt(image, audo + 4), d.value);
        else
            SetWord(image, audo + 4, d.value);
        // Made anew for each case, so the text checked below cannot come from the case before.
        RecordingConsole errors(g_pErrorConsole);
        LoadOutcome outcome = LoadImage(image);
        ASSERT_TRUE(outcome.loaded) << d.name << ": " << outcome.error;
        EXPECT_EQ(Audio_GetSound(0)->m_pData, nullptr) << d.name;
        EXPECT_NE(errors.text.find("does not fit in"), std::string::npos) << d.name << ": " << errors.text;
    }
}

// Unlike a blob that does not fit, a damaged count or entry offset stops the load, and the error
// must name the table concerned. Word 0 of each payload is the count and word 1 the first entry's
// offset.
TEST_F(AudioAssets, DamagedTablesFailTheLoad)
{
    struct Damage
    {
        const char* name;
        const char* tag;
        size_t word; // payload word index
        uint32_t value;
        const char* expected;
    };
    const Damage cases[] = {{"sound count", "SOND", 0, 0x40000000u, "sound list count"},
                            {"sound entry offset", "SOND", 1, 0xFFFFFF00u, "sound entry"},
                            {"group count", "AGRP", 0, 1000u, "audio group list count"},
                            {"group entry offset", "AGRP", 1, 3u, "audio group entry"},
                            {"audio count", "AUDO", 0, 0x10000000u, "audio list count"}};
    for (const Damage& d : cases) {
        image = BuildGame({Sound("snd_a", 101, 0, 0)}, {"audiogroup_default"}, {std::vector<uint8_t>{1}});
        SetWord(image, ChunkPayload(image, d.tag) + 4 * d.word, d.value);
        LoadOutcome outcome = LoadImage(image);
        EXPECT_FALSE(outcome.loaded) << d.name;
        EXPECT_NE(outcome.error.find(d.expected), std::string::npos) << d.name << ": " << outcome.error;
        // Called by hand between cases, so that whatever a failed load had already put in the
        // tables is gone before the next one. The fixture's own call after the last case then
        // finds them empty.
        TearDown();
    }
}

// Needs no fixture, as it compares built bytes and loads no game.
TEST(AudioChunksJson, DescriptionGivesTheSameGameAndGroupFileAsTheInterface)
{
    tools::GameDataBuilder fromJson;
    // Blobs are hex text, two digits a byte: "0102" is the bytes 1, 2 and "0a0b0c" is 10, 11, 12.
    // A null stands for an empty entry, nullopt in the builder calls below.
    tools::LoadGameDescription(fromJson, R"({
        "options": {"audio": true},
        "sounds": [{"name": "snd_a", "mode": 103, "file_name": "a.ogg", "volume": 0.5, "group": 1,
                    "audo_index": 1}, null],
        "audio_groups": ["audiogroup_default", "music"],
        "audio": ["0102", null],
        "audio_group_files": [{"group": 1, "audio": [null, "0a0b0c"]}]
    })");

    tools::GameDataBuilder builder;
    tools::OptionsDef options;
    options.flags |= tools::OPTION_AUDIO;
    builder.AddChunk(std::make_unique<tools::OptionsChunk>(options));
    builder.AddChunk(std::make_unique<tools::SoundChunk>(std::vector<std::optional<tools::SoundSpec>>{
        tools::SoundSpec{"snd_a", 103, "a.ogg", 0.5f, 1, 1}, std::nullopt}));
    builder.AddChunk(std::make_unique<tools::AudioGroupChunk>(std::vector<std::string>{"audiogroup_default", "music"}));
    builder.AddChunk(std::make_unique<tools::AudioDataChunk>(std::vector<Blob>{std::vector<uint8_t>{1, 2}, std::nullopt}));
    builder.AddAudioGroupFile(
        1, std::make_unique<tools::AudioDataChunk>(std::vector<Blob>{std::nullopt, std::vector<uint8_t>{10, 11, 12}}));

    EXPECT_EQ(fromJson.Build(), builder.Build());
    const auto files = fromJson.BuildAudioGroupFiles();
    EXPECT_EQ(files, builder.BuildAudioGroupFiles());
    // The group file: the container, AUDO with two entries, the second blob's offset counted from
    // the file's start.
    ASSERT_EQ(files.size(), 1u);
    const std::vector<uint8_t>& file = files[0].second;
    // The tag is at byte 8 and the payload starts at 16 with the count, followed by one offset per
    // entry at 20 and 24. The first entry has no blob, so its offset is 0.
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "AUDO");
    EXPECT_EQ(WordAt(file, 16), 2u);
    EXPECT_EQ(WordAt(file, 20), 0u);
    // The offset is used as a file position as it stands: it leads to the length word, 3, and the
    // first data byte, 10, comes four bytes later.
    EXPECT_EQ(WordAt(file, WordAt(file, 24)), 3u);
    EXPECT_EQ(file[WordAt(file, 24) + 4], 10);
}

} // namespace
