// The audio built-ins as a game calls them, played by the real runner on the null device: sounds
// played, queried, paused, resumed and stopped, a sound on an emitter, a group loaded, a play
// queue, and the rules for a run with audio disabled.
#include "Wav_Fixture.h"
#include "GameDataBuilder.h"
#include "GameDataJson.h"
#include "AudioChunks.h"
#include "OptionsChunk.h"
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Blob = std::optional<std::vector<uint8_t>>;

std::string Show(const std::string& global) { return PushArg("g:" + global) + "    call.i show_debug_message, 1\n    popz.v\n"; }

// Sound 0 (one second) plays from the game data file, sound 1 from group 1's file.
void AddSounds(tools::GameDataBuilder& game)
{
    tools::OptionsDef options;
    options.flags |= tools::OPTION_AUDIO;
    game.AddChunk(std::make_unique<tools::OptionsChunk>(options));
    game.AddChunk(std::make_unique<tools::SoundChunk>(std::vector<std::optional<tools::SoundSpec>>{
        tools::SoundSpec{"snd_main", tools::SOUND_MODE_UNCOMPRESSED, "main.wav", 1.0f, 0, 0},
        tools::SoundSpec{"snd_music", tools::SOUND_MODE_UNCOMPRESSED, "music.wav", 1.0f, 1, 0}}));
    game.AddChunk(std::make_unique<tools::AudioGroupChunk>(std::vector<std::string>{"audiogroup_default", "music"}));
    game.AddChunk(std::make_unique<tools::AudioDataChunk>(std::vector<Blob>{wav::Mono8(22050, 22050)}));
    game.AddAudioGroupFile(1, std::make_unique<tools::AudioDataChunk>(std::vector<Blob>{wav::Mono8(11025, 300)}));
}

const char* const kGameJson = R"({
    "header": {"room_order": [0]},
    "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": "create"},
                                         {"type": 7, "subtype": 72, "code": "loaded"},
                                         {"type": 7, "subtype": 74, "code": "queued"},
                                         {"type": 3, "subtype": 0, "code": "step"}]}],
    "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
})";

// Ends the game, with a line, when the events under test have not ended it in time.
std::string Timeout()
{
    return StepAtFrames({{300, "    push.s \"timeout\"\n    conv.s.v\n    call.i show_debug_message, 1\n    popz.v\n" +
                                   CallDrop("game_end", {"0"})}});
}

ProcessResult RunSoundGame(const std::string& code, const std::vector<std::string>& extraArgs = {})
{
    tools::GameDataBuilder game;
    game.AddAssembly(".code init\n    pushi.e 0\n    pop.v.i global.frames\n.globalinit init\n" + code + Timeout());
    tools::LoadGameDescription(game, kGameJson, {});
    AddSounds(game);
    TempDir dir;
    return RunBuiltGame(game, dir.Path().string(), extraArgs);
}

} // namespace

TEST(SoundBuiltinsRun, AGamePlaysQueriesAndStopsSoundsOnVoicesAndEmitters)
{
    const std::string code =
        ".code create\n" + CallKeep("audio_play_sound", {"0", "10", "0"}, "h") + Show("h") +
        CallShow("audio_is_playing", {"g:h"}) + CallDrop("audio_pause_sound", {"g:h"}) +
        CallShow("audio_is_paused", {"g:h"}) + CallDrop("audio_resume_sound", {"g:h"}) +
        CallShow("audio_is_paused", {"g:h"}) + CallShow("audio_sound_length", {"0"}) +
        CallShow("audio_get_name", {"0"}) + CallShow("audio_exists", {"g:h"}) + CallShow("audio_get_type", {"0"}) +
        CallDrop("audio_sound_gain", {"g:h", "0.5", "0"}) + CallShow("audio_sound_get_gain", {"g:h"}) +
        CallDrop("audio_stop_sound", {"g:h"}) + CallShow("audio_is_playing", {"g:h"}) +
        CallKeep("audio_emitter_create", {}, "e") + Show("e") +
        CallKeep("audio_play_sound_on", {"g:e", "0", "1", "5"}, "h2") + Show("h2") +
        CallDrop("audio_emitter_position", {"g:e", "10", "20", "0"}) + CallShow("audio_emitter_get_y", {"g:e"}) +
        CallShow("audio_is_playing", {"0"}) + CallShow("audio_system", {}) +
        CallShow("audio_get_listener_count", {}) + CallDrop("audio_play_music", {"0", "0"}) +
        CallShow("audio_group_load", {"1"}) +
        ".code loaded\n" + CallShow("audio_group_is_loaded", {"1"}) + CallShow("audio_play_sound", {"1", "1", "0"}) +
        // A thousand 16-bit samples played through a queue, which reports the buffer once done.
        CallKeep("buffer_create", {"2000", "0", "1"}, "buf") + CallDrop("buffer_fill", {"g:buf", "0", "4", "1000", "2000"}) +
        CallKeep("audio_create_play_queue", {"4", "11025", "0"}, "q") + Show("q") +
        CallShow("audio_queue_sound", {"g:q", "g:buf", "0", "2000"}) + CallShow("audio_play_sound", {"g:q", "1", "0"}) +
        ".code queued\n" + ShowAsyncEntry("queue_id") + ShowAsyncEntry("buffer_id") +
        ShowAsyncEntry("queue_shutdown") + CallDrop("game_end", {"0"});
    const ProcessResult result = RunSoundGame(code);
    const std::string all = result.out + result.err;
    EXPECT_EQ(result.exitCode, 0) << all;
    // The first voice handle of the run is 400001; a fading stop ends "playing" at once; the
    // emitter's voice takes the next handle; the group's sound plays once its file has loaded, then a
    // queue, whose voice takes a handle when the buffer is queued and another when it is played,
    // reports the one buffer once played.
    ExpectLinesInOrder(result.err, {"400001", "1", "1", "0", "1", "snd_main", "1", "0", "0.50", "0", "0", "400002",
                                    "20", "1", "1", "1", "1", "1", "400003", "200000", "400004", "400005",
                                    "200000", "0", "0"});
    EXPECT_NE(all.find("audio_play_music :: deprecated function"), std::string::npos) << all;
    EXPECT_EQ(all.find("timeout"), std::string::npos) << all;
    EXPECT_EQ(all.find("not available"), std::string::npos) << all;
}

TEST(SoundBuiltinsRun, WithAudioDisabledOnlyAvailabilityAndPlayabilityAnswer)
{
    const std::string code =
        ".code create\n" + CallKeep("audio_play_sound", {"0", "10", "0"}, "h") +
        CallShow("is_undefined", {"g:h"}) + CallShow("audio_system_is_available", {}) +
        CallShow("audio_sound_is_playable", {"0"}) + CallKeep("audio_emitter_create", {}, "e") +
        CallShow("is_undefined", {"g:e"}) + CallShow("audio_stop_recording", {"0"}) +
        CallDrop("game_end", {"0"}) + ".code loaded\n.code queued\n";
    const ProcessResult result = RunSoundGame(code, {"-noaudio"});
    const std::string all = result.out + result.err;
    EXPECT_EQ(result.exitCode, 0) << all;
    ExpectLinesInOrder(result.err, {"1", "1", "0", "1", "-1"});
    EXPECT_NE(all.find("audio_stop_recording : recorder 0 is not currently recording"), std::string::npos) << all;
}
