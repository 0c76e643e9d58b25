// Replays the loader's seed corpus through the fuzz entry, so that every build (g++, with the
// sanitizers) runs it; the seeds are builder-made files, remade by the disabled test below.
#include "GameDataBuilder.h"
#include "support/Older_Game_Data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

// Passes the raw bytes of each file in the corpus directory to the fuzz target and expects it to
// return 0, so a plain test run covers the same entry point as the fuzzer. The disabled test is
// the other half: it builds small games in memory and writes them into that same directory, with
// kCorpus tying writer and reader together. The target is only declared here, so the link has to
// supply its definition.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

const std::filesystem::path kCorpus = std::filesystem::path(RUNNER_TESTS_SOURCE_DIR) / "fuzz" / "corpus";

TEST(GameDataFuzzCorpus, EverySeedLoadsOrFailsCleanly)
{
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
        std::ifstream file(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from parsing as a function
        // declaration. An empty file gives a size of 0.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
        ++seeds;
    }
    // An empty directory would otherwise pass without running the target once. Five is the number
    // of files the writer below makes.
    EXPECT_GE(seeds, 5u);
}

void WriteSeed(const tools::GameDataBuilder& game, const char* name)
{
    game.WriteFile(kCorpus / name);
}

// Run by hand to remake the seeds:
//   build/asan/tests/test_fuzz --gtest_also_run_disabled_tests --gtest_filter='*WriteSeedCorpus*'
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
        game.AddAssembly(R"(
.code main
    push.s "hello"
    call.i show_debug_message, 1
    popz.v
    pushi.e 3
    conv.i.v
    pop.v.v self.hits
    push.v self.x
    pop.v.v global.total
    call.i helper, 0
    popz.v
    exit.i
.code helper args=2
    pushi.e 1
    conv.i.v
    ret.v
.script helper helper
.globalinit main
)");
        game.AddTags({1, 3, {"enemy", "boss"}});
        WriteSeed(game, "scripts_and_tags.win");
    }
    {
        tools::GameDataBuilder game;
        game.AddAssembly(R"(
.code loops
top:
    pushi.e 1
    bf end
    pushi.e -4
    pushenv body
body:
    popenv exit
    b top
end:
.entry inner
    push.d 2.5
    push.l 7
    push.b true
    popz.b
    popz.l
    popz.d
    exit.i
.script inner inner
.emptyscript
.gameend loops
)");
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
        const OlderGameData older = MakeOlderGameData();
        // These bytes are already a whole image, so they bypass the builder. The temporary stream
        // closes at the end of the statement, which flushes the file.
        std::ofstream(kCorpus / "older_format.win", std::ios::binary)
            .write(reinterpret_cast<const char*>(older.image.data()), std::streamsize(older.image.size()));
    }
}

} // namespace
