// Replays the game data loader's seed corpus through the fuzz entry, so that every build (g++,
// with the sanitizers) runs it; the seeds are builder-made files, remade by the disabled test below.
#include "../../fuzz/game_data/Game_Data_Fuzz_Input.h"

#include "AnimCurvesChunk.h"
#include "GameDataBuilder.h"
#include "SequencesChunk.h"
#include "SpritesChunk.h"
#include "support/Keyed_Sequence.h"
#include "support/Older_Game_Data.h"
#include "support/Sample_Programs.h"
#include "support/Test_Paths.h"
#include "vm/ZqObjectBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

const std::filesystem::path kCorpus =
    TestsSourceDir().parent_path() / "fuzz" / "game_data" / "corpus";

TEST(GameDataFuzzCorpus, EverySeedLoadsOrFailsCleanly)
{
    DummyConsole quiet;
    tagIConsole* oldDebug = g_pDebugConsole;
    g_pDebugConsole = &quiet;
    // An input first ends what earlier tests left, so the count is taken after one.
    const uint8_t none = 0;
    GameDataFuzz_OneInput(&none, 0);
    const int32_t objects = ObjectSlotTable_Count();
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(GameDataFuzz_OneInput(bytes.data(), bytes.size()), 0);
        ++seeds;
    }
    g_pDebugConsole = oldDebug;
    EXPECT_GE(seeds, 5u);
    // Nothing runs the collector between inputs but the harness's end of each game: every object
    // an input made, loaded or refused, is gone again, or a long fuzzing run runs out of memory.
    EXPECT_EQ(ObjectSlotTable_Count(), objects);
}

void WriteSeed(const tools::GameDataBuilder& game, const char* name)
{
    game.WriteFile(kCorpus / name);
}

// Run by hand to remake the seeds:
//   build/asan/tests/test_game --gtest_also_run_disabled_tests --gtest_filter='*WriteSeedCorpus*'
TEST(GameDataFuzzCorpus, DISABLED_WriteSeedCorpus)
{
    std::filesystem::create_directories(kCorpus);
    {
        tools::GameDataBuilder game;
        WriteSeed(game, "empty_program.win");
    }
    {
        tools::GameDataBuilder game;
        game.Header().roomOrder = {0, 1, 2};
        game.AddAssembly(kSampleProgram);
        game.AddTags({1, 3, {"enemy", "boss"}});
        WriteSeed(game, "scripts_and_tags.win");
    }
    {
        tools::GameDataBuilder game;
        game.AddAssembly(kLoopsProgram);
        game.AddAssembly(".code values\n    push.d 2.5\n    push.l 7\n    push.b true\n    popz.b\n    popz.l\n    popz.d\n"
                         "    exit.i\n.script inner inner\n.emptyscript\n.gameend loops\n");
        WriteSeed(game, "nested_entries.win");
    }
    {
        tools::GameDataBuilder game;
        game.AddAssembly(".code main\n    exit.i\n");
        game.AddChunk(std::make_unique<tools::RawChunk>("NINE", std::vector<uint8_t>{0, 0, 0, 0}));
        game.AddChunk(std::make_unique<tools::RawChunk>("ZZZZ", std::vector<uint8_t>{1, 2, 3, 4}));
        WriteSeed(game, "odd_chunks.win");
    }
    {
        // Far more globals claimed than used: the claim once sized the global object up front.
        tools::GameDataBuilder game;
        game.AddAssembly(kSampleProgram);
        game.ClaimGlobalVariables(100'000'000);
        WriteSeed(game, "claims_many_globals.win");
    }
    {
        // The sound chunk's tag with one bit flipped ("SOND" to "[OND"): the load failed, yet the
        // run ended as a success.
        tools::GameDataBuilder game;
        game.AddAssembly(kSampleProgram);
        game.AddChunk(std::make_unique<tools::RawChunk>("SOND", std::vector<uint8_t>{0, 0, 0, 0}));
        std::vector<uint8_t> image = game.Build();
        const auto tag = std::search(image.begin(), image.end(), std::begin("SOND"), std::end("SOND") - 1);
        ASSERT_NE(tag, image.end());
        *tag = '[';
        std::ofstream(kCorpus / "damaged_unknown_tag.win", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }
    {
        // A speed no whole number holds: the freeing thread, which paces itself by it, once made
        // one of it.
        tools::GameDataBuilder game;
        game.Header().gameSpeed = std::numeric_limits<float>::infinity();
        game.AddAssembly(kSampleProgram);
        WriteSeed(game, "damaged_huge_game_speed.win");
    }
    {
        // Objects the collector frees once their tables let go of them: a curve, a sequence whose
        // tracks and keys hold more, and a sprite with a sequence and a nine-slice of its own.
        tools::GameDataBuilder game;
        game.AddAssembly(kSampleProgram);
        game.AddChunk(std::make_unique<tools::AnimCurvesChunk>(
            std::vector<tools::AnimCurveDef>{{"ease", {{"x", 0, 16, {{0, 0}, {1, 1}}}}}}));
        const tools::SequenceDef sequence =
            KeyedSequence("seq", "RealTrack",
                          {0, {tools::SeqReal(1), tools::SeqInt(1), tools::SeqInt(-1)},
                           tools::AnimCurveDef{std::nullopt, {{"k", 1, 2, {{0, 1}}}}}});
        game.AddChunk(std::make_unique<tools::SequencesChunk>(std::vector<tools::SequenceDef>{sequence}));
        tools::SpriteSpec sprite;
        sprite.name = "spr";
        sprite.width = sprite.height = 4;
        sprite.frames = {-1};
        sprite.sequence = true;
        sprite.nineSlice = tools::NineSliceSpec{1, 1, 1, 1, true, {0, 1, 2, 3, 4}};
        game.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{sprite}));
        WriteSeed(game, "sequences_curves_sprites.win");
    }
    {
        // A second sprite chunk with no sprites after one with a sprite: the first one's sprite,
        // its frame list and its name were dropped from the table without being freed.
        tools::GameDataBuilder game;
        game.AddAssembly(kSampleProgram);
        tools::SpriteSpec sprite;
        sprite.name = "spr";
        sprite.frames = {-1};
        game.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{sprite}));
        game.AddChunk(std::make_unique<tools::RawChunk>("SPRT", std::vector<uint8_t>{0, 0, 0, 0}));
        WriteSeed(game, "damaged_repeated_sprite_chunk.win");
    }
    {
        const OlderGameData older = MakeOlderGameData();
        std::ofstream(kCorpus / "older_format.win", std::ios::binary)
            .write(reinterpret_cast<const char*>(older.image.data()), std::streamsize(older.image.size()));
    }
}

} // namespace
