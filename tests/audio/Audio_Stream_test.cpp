// Streams: found in the save area before the game's folder, hidden at once when destroyed and
// freed by the audio tick, after which their id is free again; and the checks before a sound
// joins a sync group.
#include "Ogg_Fixture.h"
#include "Runtime_Sounds_Fixture.h"
#include "support/Recording_Console.h"

#include "audio/Audio_Buffer_Sound.h"
#include "audio/Audio_Sound.h"
#include "audio/Audio_Stream.h"
#include "audio/Audio_Sync_Group_Script.h"
#include "audio/Ogg_Audio.h"

#include <filesystem>
#include <fstream>

namespace {

// Creates streams from files written into the save area or the game folder and follows their ids
// through destruction, the audio tick and reuse, then tries to add sounds to a sync group. Ids
// count up from kSoundIdStreams, and a destroyed stream keeps its slot until Audio_Tick runs, so
// the order of destroy, tick and create decides which id comes next. Console text is compared
// whole, which is why set-up calls go through Create and its own recorder.
class Streams : public RuntimeSounds
{
protected:
    static void Write(const std::string& path, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    int32_t Create(const char* name)
    {
        // Takes the "create stream" line that a successful call prints, so it stays out of the
        // test's output.
        RecordingConsole quiet;
        return Audio_CreateStream(name);
    }
};

TEST_F(Streams, AStreamIsFoundInTheSaveAreaFirstThenBesideTheGame)
{
    // The same name lies in both folders, so the resolved path shows which one won. The files hold
    // plain words, not Ogg data: creating a stream succeeds without decoding it.
    Write(m_game + "/both.ogg", "game");
    Write(Save("both.ogg"), "saved");
    Write(m_game + "/game.ogg", "game");
    RecordingConsole console;
    EXPECT_EQ(Audio_CreateStream("both.ogg"), kSoundIdStreams);
    EXPECT_EQ(Audio_CreateStream("game.ogg"), kSoundIdStreams + 1);
    EXPECT_EQ(Audio_CreateStream("none.ogg"), -1);
    EXPECT_EQ(console.text, "create stream 300000\ncreate stream 300001\n"
                            "audio_create_stream : could not file file 'none.ogg'\n");
    const cAudio_Sound* pSaved = Audio_GetSound(kSoundIdStreams);
    EXPECT_EQ(std::filesystem::path(pSaved->m_resolvedPath), std::filesystem::path(Save("both.ogg")));
    EXPECT_EQ(pSaved->m_fileName, pSaved->m_resolvedPath);
    EXPECT_TRUE(pSaved->m_streamed && pSaved->m_compressed);
    EXPECT_EQ(std::filesystem::path(Audio_GetSound(kSoundIdStreams + 1)->m_resolvedPath),
              std::filesystem::path(m_game + "/game.ogg"));
}

TEST_F(Streams, ADestroyedStreamIsHiddenUntilTheTickFreesItsSlot)
{
    Write(m_game + "/a.ogg", "a");
    const int32_t id = Create("a.ogg");
    // The same file opened twice gives two streams with neighbouring ids.
    EXPECT_EQ(Create("a.ogg"), id + 1);
    EXPECT_EQ(Audio_DestroyStream(id), 1);
    // Until the tick, a repeated destroy still answers 1 although Audio_GetSound already hides the
    // stream; after the tick the same call answers -1.
    EXPECT_EQ(Audio_DestroyStream(id), 1);
    EXPECT_EQ(Audio_GetSound(id), nullptr);
    // Still held: a new stream takes the slot after it.
    EXPECT_EQ(Create("a.ogg"), id + 2);
    Audio_Tick();
    EXPECT_EQ(Audio_DestroyStream(id), -1);
    // The lowest slot is free again, so the new stream gets the first id rather than id + 3.
    EXPECT_EQ(Create("a.ogg"), id);

    RecordingConsole console;
    // An unused id inside the stream range answers -1 silently. The next two ids, 200000 and
    // 400000, lie outside that range and also print a message.
    EXPECT_EQ(Audio_DestroyStream(kSoundIdStreams + 50), -1);
    EXPECT_EQ(Audio_DestroyStream(kSoundIdQueues), -1);
    EXPECT_EQ(Audio_DestroyStream(kSoundIdVoices), -1);
    EXPECT_EQ(console.text, "audio_destroy_stream : Invalid stream id: 200000\n"
                            "audio_destroy_stream : Invalid stream id: 400000\n");
}

TEST_F(Streams, OnlyLoadedOggSoundsJoinASyncGroup)
{
    const OggFile& ogg = MakeOgg("sync", 1, 22050, 4000);
    Write(m_game + "/s.ogg", ogg.bytes);
    const int32_t stream = Create("s.ogg");
    // A sound made from raw 16-bit samples is not compressed, so it exists but is refused by the
    // group with a message of its own.
    const int32_t bufferSound =
        Audio_CreateBufferSound(NewScriptBuffer(Ramp16(100)), kBufferSoundS16, 22050, 0, 0, kBufferSoundMono);
    const int32_t group = Audio_CreateSyncGroup(false);
    EXPECT_EQ(group, 0);
    ASSERT_NE(g_OggAudio.SyncGroup(group), nullptr);

    RecordingConsole console;
    EXPECT_EQ(Audio_PlayInSyncGroup(group, 77), -1);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, bufferSound), -1);
    EXPECT_EQ(console.text, "Error: no sound exists for soundid 77\n"
                            "Error: cannot play uncompressed sounds in a sync group\n");
    // Accepted sounds are answered with 0, then 1, so the same stream may join twice.
    EXPECT_EQ(Audio_PlayInSyncGroup(group, stream), 0);
    EXPECT_EQ(Audio_PlayInSyncGroup(group, stream), 1);
    // A slot without a group takes nothing.
    EXPECT_EQ(Audio_PlayInSyncGroup(group + 1, stream), 0);
    EXPECT_EQ(Audio_PlayInSyncGroup(-1, stream), 0);
    // The option is a process-wide global: with audio off even a valid group and stream answer -1.
    // It is set back so that later code does not run with audio off.
    g_GameOptions.audioOn = false;
    EXPECT_EQ(Audio_PlayInSyncGroup(group, stream), -1);
    g_GameOptions.audioOn = true;
    g_OggAudio.DestroySyncGroup(group);
}

} // namespace
