// Audio groups in a running game: start-up loads the game data file's own sounds (a WAV, an Ogg
// decoded on load, one kept compressed and one streamed from its own file); group 1 lives in
// "audiogroup1.dat", loads on its own thread and the game hears of it through an Other event;
// group files that cannot be used, damaged blob offsets inside them, a second game that keeps
// nothing of the first, and the end of a game stopping every audio thread.
#include "../data/File_Fixture.h"
#include "support/Deadline.h"
#include "../net/Async_Fixture.h"
#include "Ogg_Fixture.h"
#include "Wav_Fixture.h"
#include "game/Game_Data_Test_Util.h"
#include "support/Game_Data_Load.h"
#include "support/Recording_Console.h"
#include "support/Sample_Programs.h"

#include "AudioChunks.h"
#include "OptionsChunk.h"
#include "audio/AL_Api.h"
#include "audio/AL_Context.h"
#include "audio/AL_Device.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Sound.h"
#include "audio/Audio_Voices.h"
#include "audio/Ogg_Audio.h"
#include "audio/Ogg_Channel.h"
#include "core/CommandLine_Switches.h"
#include "core/Runner_State.h"
#include "game/Frame_Hooks.h"
#include "game/Function_Resource.h"
#include "game/Game_Load.h"
#include "game/Option_Main.h"
#include "gfx/State_Block.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using Blob = std::optional<std::vector<uint8_t>>;

// The Ogg sounds of the game: one decoded at start-up, one played compressed, one streamed.
const OggFile& DecodedOgg() { return MakeOgg("decoded", 2, 22050, 20000); }
const OggFile& CompressedOgg() { return MakeOgg("compressed", 1, 11025, 8000, 330.0); }
const OggFile& StreamedOgg() { return MakeOgg("streamed", 1, 22050, 6000, 550.0); }

std::vector<uint8_t> OggBytes(const OggFile& file)
{
    return std::vector<uint8_t>(file.bytes.begin(), file.bytes.end());
}

// Sounds 0, 3, 4 and 5 play from the game data file and the game's folder; sounds 1 and 2 from
// group 1's file.
std::vector<std::optional<tools::SoundSpec>> Sounds()
{
    return {tools::SoundSpec{"snd_main", tools::SOUND_MODE_UNCOMPRESSED, "main.wav", 1.0f, 0, 0},
            tools::SoundSpec{"snd_music", tools::SOUND_MODE_UNCOMPRESSED, "music.wav", 1.0f, 1, 0},
            tools::SoundSpec{"snd_voice", tools::SOUND_MODE_UNCOMPRESSED, "voice.wav", 1.0f, 1, 1},
            tools::SoundSpec{"snd_theme", tools::SOUND_MODE_DECOMPRESS_ON_LOAD, "theme.ogg", 1.0f, 0, 1},
            tools::SoundSpec{"snd_jingle", tools::SOUND_MODE_COMPRESSED, "jingle.ogg", 1.0f, 0, 2},
            tools::SoundSpec{"snd_river", tools::SOUND_MODE_STREAMED, "river.ogg", 1.0f, 0, 3}};
}

// The game data chunks of the sounds, and their groups when `groups` is set; the streamed sound's
// file is written into `folder`.
void AddSoundChunks(tools::GameDataBuilder& game, bool groups, const std::string& folder)
{
    std::ofstream(folder + "/river.ogg", std::ios::binary) << StreamedOgg().bytes;
    tools::OptionsDef options;
    options.flags |= tools::OPTION_AUDIO;
    game.AddChunk(std::make_unique<tools::OptionsChunk>(options));
    game.AddChunk(std::make_unique<tools::SoundChunk>(Sounds()));
    if (groups)
        game.AddChunk(std::make_unique<tools::AudioGroupChunk>(std::vector<std::string>{"audiogroup_default", "music"}));
    game.AddChunk(std::make_unique<tools::AudioDataChunk>(
        std::vector<Blob>{wav::Mono8(22050, 40), OggBytes(DecodedOgg()), OggBytes(CompressedOgg()), std::nullopt}));
    game.AddAudioGroupFile(1, std::make_unique<tools::AudioDataChunk>(
                                  std::vector<Blob>{wav::Mono8(11025, 30), wav::Mono8(8000, 20)}));
}

std::vector<uint8_t> GroupFile(const tools::GameDataBuilder& game)
{
    auto files = game.BuildAudioGroupFiles();
    EXPECT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].first, "audiogroup1.dat");
    return files[0].second;
}

const ZqOpenAL::ALbuffer* MixerBuffer(const cAudio_Sound* pSound)
{
    return pSound->m_mixerBuffer > 0 ? ZqOpenAL::AL_FindBuffer(ZqOpenAL::AL_CurrentContext(), pSound->m_mixerBuffer)
                                     : nullptr;
}

// The sources the mixer context holds.
int32_t MixerSourceCount()
{
    ZqOpenAL::ContextLock lock;
    int32_t count = 0;
    for (const ZqOpenAL::ALsource* p = lock.Context() != nullptr ? lock.Context()->pSourceHead : nullptr; p != nullptr;
         p = p->pNext)
        ++count;
    return count;
}

int32_t SourceState(int32_t source)
{
    int32_t state = 0;
    ZqOpenAL::alGetSourcei(source, ZqOpenAL::AL_SOURCE_STATE, &state);
    return state;
}

int32_t BufferFrequency(const cAudio_Sound* pSound)
{
    int32_t frequency = 0;
    ZqOpenAL::alGetBufferi(pSound->m_mixerBuffer, ZqOpenAL::AL_FREQUENCY, &frequency);
    return frequency;
}

// The games' mixer, opened once for the process, runs without a device thread: a thread left
// mixing would move the mix clock under the later tests that drive a mixer by hand.
struct HandDrivenGameMixer
{
    HandDrivenGameMixer() { ZqOpenAL::g_AudioMixerDrivenByHand = true; }
    ~HandDrivenGameMixer() { ZqOpenAL::g_AudioMixerDrivenByHand = false; }
};

class AudioGroups : public AsyncTest, protected GameFolders
{
protected:
    HandDrivenGameMixer m_mixer;

    void SetUp() override
    {
        GameFolders::SetUp();
        AsyncTest::SetUp();
        m_wasRunning = g_MainLoopRunning;
        m_wasPaused = g_DebuggerPaused;
        m_wasPacing = g_FramePacingOn;
        // The main loop's pass then runs its audio tick and holds the frame itself.
        g_MainLoopRunning = 1;
        g_DebuggerPaused = 1;
        g_FramePacingOn = 0;
    }

    void TearDown() override
    {
        g_MainLoopRunning = m_wasRunning;
        g_DebuggerPaused = m_wasPaused;
        g_FramePacingOn = m_wasPacing;
        AsyncTest::TearDown();
        Audio_FreeSources();
        Audio_ResetTables();
        GameFolders::TearDown();
    }

    void AddToGame(tools::GameDataBuilder& game) override
    {
        AddSoundChunks(game, true, m_game);
        m_groupFile = GroupFile(game);
    }

    void WriteGroupFile(const std::vector<uint8_t>& bytes) const
    {
        std::ofstream(m_game + "/audiogroup1.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    static void Prepare()
    {
        ASSERT_TRUE(PrepareGame());
        PopGPUState();
    }

    // One pass of the main loop and the frame's asynchronous stage.
    static void RunFrame()
    {
        Run_MainLoop();
        g_pProcessAsyncEvents();
    }

    // Frames until the group has loaded (the load thread has no deadline of its own).
    static void RunFramesUntilLoaded(int32_t group)
    {
        ASSERT_TRUE(WaitUntil([group] { return g_AudioGroupMan.IsLoaded(group); }, [] { RunFrame(); }));
    }

    std::vector<uint8_t> m_groupFile;
    uint8_t m_wasRunning = 0, m_wasPaused = 0, m_wasPacing = 0;
};

TEST_F(AudioGroups, StartUpLoadsTheMainGroupAndAGroupLoadIsHeardOnce)
{
    WriteGroupFile(m_groupFile);
    Prepare();
    EXPECT_EQ(BufferFrequency(Audio_GetSound(0)), 22050);
    EXPECT_LE(Audio_GetSound(1)->m_mixerBuffer, 0);
    EXPECT_FALSE(g_AudioGroupMan.Load(0));
    EXPECT_TRUE(g_AudioGroupMan.IsLoaded(0));
    EXPECT_EQ(g_AudioGroupMan.GetProgress(0), 100);
    EXPECT_FALSE(g_AudioGroupMan.IsLoaded(1));
    EXPECT_EQ(g_AudioGroupMan.GetProgress(1), 0);

    RecordingConsole console;
    EXPECT_TRUE(g_AudioGroupMan.Load(1));
    EXPECT_FALSE(g_AudioGroupMan.Load(1));
    EXPECT_FALSE(g_AudioGroupMan.Unload(1)); // still loading
    RunFramesUntilLoaded(1);
    for (int i = 0; i < 3; ++i)
        RunFrame();
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Seen()[0].subtype, 72);
    EXPECT_EQ(Seen()[0].values["type"], "audiogroup_load");
    EXPECT_EQ(Seen()[0].values["group_id"], "1");
    EXPECT_EQ(g_AudioGroupMan.GetProgress(1), 100);
    EXPECT_EQ(BufferFrequency(Audio_GetSound(1)), 11025);
    EXPECT_EQ(BufferFrequency(Audio_GetSound(2)), 8000);
    EXPECT_EQ(console.text, "Audio group 1 -> Loading...\nAudio group 1 -> Loaded\n");

    // Unloading frees the group's sounds at the next tick and posts nothing; the group loads again.
    EXPECT_TRUE(g_AudioGroupMan.Unload(1));
    RunFrame();
    EXPECT_FALSE(g_AudioGroupMan.IsLoaded(1));
    EXPECT_EQ(Audio_GetSound(1)->m_mixerBuffer, -1);
    EXPECT_EQ(Audio_GetSound(1)->m_pData, nullptr);
    EXPECT_EQ(Seen().size(), 1u);
    EXPECT_TRUE(g_AudioGroupMan.Load(1));
    RunFramesUntilLoaded(1);
    RunFrame();
    EXPECT_EQ(Seen().size(), 2u);
    EXPECT_EQ(BufferFrequency(Audio_GetSound(2)), 8000);
}

TEST_F(AudioGroups, StartUpDecodesOnlyTheOggThatAsksForIt)
{
    WriteGroupFile(m_groupFile);
    Prepare();
    const ZqOpenAL::ALbuffer* pBuffer = MixerBuffer(Audio_GetSound(3));
    ASSERT_NE(pBuffer, nullptr);
    EXPECT_EQ(pBuffer->format, ZqOpenAL::AL_FORMAT_STEREO16);
    EXPECT_EQ(pBuffer->frequency, 22050);
    const std::vector<int16_t>& want = DecodedOgg().pcm;
    ASSERT_EQ(size_t(pBuffer->size), want.size() * 2);
    EXPECT_EQ(FirstMismatch(reinterpret_cast<const int16_t*>(pBuffer->pData), want.data(), want.size(), 2), -1);

    // The compressed sound keeps its bytes in the game data for the streamer; the streamed one
    // reads its own file when it plays.
    const cAudio_Sound* pJingle = Audio_GetSound(4);
    EXPECT_LE(pJingle->m_mixerBuffer, 0);
    ASSERT_EQ(pJingle->m_oggSize, int32_t(CompressedOgg().bytes.size()));
    EXPECT_EQ(std::memcmp(pJingle->m_pOggData, CompressedOgg().bytes.data(), CompressedOgg().bytes.size()), 0);
    const cAudio_Sound* pRiver = Audio_GetSound(5);
    EXPECT_TRUE(pRiver->m_streamed);
    EXPECT_LE(pRiver->m_mixerBuffer, 0);
    EXPECT_EQ(pRiver->m_pOggData, nullptr);
}

TEST_F(AudioGroups, TheStreamerPlaysOnThePoolAndTheGameEndStopsEveryAudioThread)
{
    WriteGroupFile(m_groupFile);
    Prepare();
    g_FrameAudioHooks.init(); // a second start-up keeps one pool
    EXPECT_EQ(MixerSourceCount(), 128);
    EXPECT_EQ(g_OggAudio.m_channelTotal, 128);

    // Voices are not built: one is made by hand on source 6, which thread 2 serves.
    CNoise voice;
    voice.m_sourceIndex = 6;
    voice.m_active = true;
    voice.m_loop = true;
    ASSERT_EQ(g_OggAudio.PlaySound(Audio_GetSound(4), &voice, -1), 1);
    const SOggChannel* pChannel = g_OggAudio.FindChannel(6, -1);
    ASSERT_NE(pChannel, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return SourceState(pChannel->sourceId) == ZqOpenAL::AL_PLAYING; }, [] { RunFrame(); }));
    EXPECT_EQ(g_OggAudio.m_threads[2].created, 1);

    // The game ends while the stream decodes the game data's bytes and group 1 may still load.
    ASSERT_TRUE(g_AudioGroupMan.Load(1));
    Audio_Shutdown();
    EXPECT_EQ(g_OggAudio.m_threads[2].created, 0);
    EXPECT_EQ(g_OggAudio.m_channelTotal, 0);
    EXPECT_EQ(MixerSourceCount(), 0);
    EXPECT_EQ(g_AudioGroupMan.Count(), 0);
    EXPECT_EQ(g_AudioAssets.Length(), 0);
}

TEST_F(AudioGroups, GroupFilesThatCannotBeUsedLeaveTheGroupUnloaded)
{
    struct Damage
    {
        const char* name;
        size_t word;    // byte offset of a word to change
        uint32_t value; // ... to this value
        size_t cut;     // or the file's length when not 0
    };
    const size_t count = 16; // the AUDO payload's blob count
    const Damage cases[] = {{"another chunk first", 8, 0x444E4F53u /* "SOND" */, 0},
                            {"chunk size 0", 12, 0, 0},
                            {"chunk past the end", 12, 0x7FFFFFF0u, 0},
                            {"blob list past the chunk", count, 0x10000000u, 0},
                            {"shorter than a chunk header", 0, 0, 12}};
    Prepare();
    for (const Damage& d : cases) {
        std::vector<uint8_t> file = m_groupFile;
        if (d.cut != 0)
            file.resize(d.cut);
        else
            SetWord(file, d.word, d.value);
        WriteGroupFile(file);
        RecordingConsole console;
        EXPECT_FALSE(g_AudioGroupMan.Load(1)) << d.name;
        EXPECT_EQ(console.text, "Format error loading audiogroup1.dat\n") << d.name;
        EXPECT_EQ(g_AudioGroupMan.Get(1)->m_state, eAudioGroup_Unloaded) << d.name;
    }
    std::filesystem::remove(m_game + "/audiogroup1.dat");
    RecordingConsole console;
    EXPECT_FALSE(g_AudioGroupMan.Load(1));
    EXPECT_EQ(console.text, "Failed to load audiogroup1.dat\n");
    EXPECT_EQ(g_AudioGroupMan.GetProgress(1), 0);
}

TEST_F(AudioGroups, DamagedBlobsInAGroupFileBindNothingAndSayWhere)
{
    struct Damage
    {
        const char* name;
        bool lengthWord; // else the first blob's offset in the list
        uint32_t value;
        bool fromEnd;    // the value counts back from the file's end
        bool reported;   // "does not fit" is written
    };
    const Damage cases[] = {{"offset past the end", false, 0xFFFFFFF0u, false, true},
                            {"length word cut by the end", false, 2, true, true},
                            {"length past the end", true, 0x7FFFFFF0u, false, true},
                            {"negative length", true, 0x80000000u, false, true},
                            {"offset to bytes that are no WAV", false, 16, false, false}};
    const size_t firstOffset = 16 + 4; // after the AUDO payload's count
    Prepare();
    for (const Damage& d : cases) {
        std::vector<uint8_t> file = m_groupFile;
        const uint32_t value = d.fromEnd ? uint32_t(file.size()) - d.value : d.value;
        SetWord(file, d.lengthWord ? WordAt(file, firstOffset) : firstOffset, value);
        WriteGroupFile(file);
        RecordingConsole errors(g_pErrorConsole);
        ASSERT_TRUE(g_AudioGroupMan.Load(1)) << d.name;
        RunFramesUntilLoaded(1);
        EXPECT_LE(Audio_GetSound(1)->m_mixerBuffer, 0) << d.name;
        EXPECT_EQ(BufferFrequency(Audio_GetSound(2)), 8000) << d.name;
        EXPECT_EQ(errors.text.find("does not fit in audiogroup1.dat") != std::string::npos, d.reported)
            << d.name << ": " << errors.text;
        ASSERT_TRUE(g_AudioGroupMan.Unload(1));
        RunFrame();
    }
}

TEST_F(AudioGroups, WithAudioSwitchedOffNothingLoads)
{
    WriteGroupFile(m_groupFile);
    const bool wasOff = g_AudioOff;
    g_AudioOff = true;
    Prepare();
    g_AudioOff = wasOff;
    EXPECT_FALSE(Option_AudioOn());
    EXPECT_EQ(Audio_GetSound(0)->m_mixerBuffer, 0);
    EXPECT_STREQ(Audio_GetName(0), "<undefined>");
    EXPECT_FALSE(g_AudioGroupMan.Load(1)); // no group holds a sound
}

TEST_F(AudioGroups, MixerErrorsAreReportedWithTheirLabel)
{
    Prepare();
    RecordingConsole console;
    EXPECT_EQ(Audio_CheckError("quiet"), 0);
    ZqOpenAL::alGenBuffers(1, nullptr);
    EXPECT_EQ(Audio_CheckError("here"), ZqOpenAL::AL_INVALID_VALUE);
    ZqOpenAL::alGenBuffers(1, nullptr);
    Audio_CheckError();
    EXPECT_EQ(console.text, "OpenAL error: 40963 (here)\nOpenAL error: 40963\n");
}

class AudioGamesInTurn : public ::testing::Test, protected GameFolders
{
protected:
    HandDrivenGameMixer m_mixer;

    void SetUp() override { GameFolders::SetUp(); }
    void TearDown() override
    {
        // As a game's end does: the sources made by the start-up go with the game, and a later
        // test's mixer would otherwise find a pool it did not make.
        Audio_FreeSources();
        Audio_ResetTables();
        GameFolders::TearDown();
    }
};

TEST_F(AudioGamesInTurn, ASecondGameKeepsNothingOfTheFirst)
{
    tools::GameDataBuilder first;
    first.AddAssembly(kSampleProgram);
    AddSoundChunks(first, true, m_game);
    first.WriteFile(m_game + "/first.win"); // and audiogroup1.dat beside it
    std::vector<uint8_t> firstImage = first.Build();
    ASSERT_TRUE(LoadImage(firstImage).loaded);
    g_FrameAudioHooks.init();
    g_FrameAudioHooks.prepare();
    int32_t type = -1;
    EXPECT_EQ(Asset_FindByName("snd_voice", &type), 2);
    EXPECT_EQ(type, ASSET_SOUND);
    EXPECT_STREQ(Asset_GetName(1, ASSET_SOUND), "snd_music");
    EXPECT_STREQ(Audio_GetName(2), "snd_voice");
    // The second game starts while the first one's group may still be loading.
    ASSERT_TRUE(g_AudioGroupMan.Load(1));

    tools::GameDataBuilder second;
    second.AddAssembly(kSampleProgram);
    std::vector<uint8_t> secondImage = second.Build();
    ASSERT_TRUE(LoadImage(secondImage).loaded);
    EXPECT_EQ(g_AudioGroupMan.Count(), 0);
    EXPECT_EQ(g_AudioAssets.Length(), 0);
    EXPECT_EQ(Asset_FindByName("snd_voice", &type), -1);
    EXPECT_EQ(Asset_GetName(1, ASSET_SOUND), nullptr);
    EXPECT_FALSE(g_AudioGroupMan.Load(1));
}

} // namespace
