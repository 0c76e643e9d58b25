// Replays the game data loader's seed corpus through the fuzz entry, so that every build (g++,
// with the sanitizers) runs it; the seeds are builder-made files, remade by the disabled test below.
#include "../../fuzz/game_data/Game_Data_Fuzz_Input.h"

#include "GameDataBuilder.h"
#include "support/Older_Game_Data.h"
#include "support/Sample_Programs.h"
#include "support/Test_Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

const std::filesystem::path kCorpus =
    TestsSourceDir().parent_path() / "fuzz" / "game_data" / "corpus";

TEST(GameDataFuzzCorpus, EverySeedLoadsOrFailsCleanly)
{
    DummyConsole quiet;
    tagIConsole* oldDebug = g_pDebugConsole;
    g_pDebugConsole = &quiet;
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
        const OlderGameData older = MakeOlderGameData();
        std::ofstream(kCorpus / "older_format.win", std::ios::binary)
            .write(reinterpret_cast<const char*>(older.image.data()), std::streamsize(older.image.size()));
    }
}

} // namespace
