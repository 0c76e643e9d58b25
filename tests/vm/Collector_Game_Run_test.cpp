// The real runner, with automatic collection on, collects a game's garbage at the end of its
// frames: a dropped struct's dispose method runs once, and the frames' dropped structs are freed.
// Games that make an object with a dispose method every frame beside 200 dropped structs (a
// script effect, whose host's dispose member calls the host's "cleanup", or a struct given an
// "@@Dispose@@" method), kept in an instance variable or in a global and replaced the next frame:
// the frames' garbage is freed although dispose methods run in nearly every collection, the young
// generations stay small, and no object's dispose method runs twice.
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include "GameDataJson.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Each frame drops 300 structs; the first frame also drops one with a dispose method that counts
// its calls in global.disposed. Every frame adds the objects that gc_get_stats says the last
// collection freed to global.collected; frame 90 prints disposed, collected and the objects then
// alive in generations 0 and 1, and ends the game.
const char* kCollectorGame = R"({
    "header": {"room_order": [0], "game_speed": 1000},
    "code": [
        ".code dispose",
        "    push.v global.disposed", "    pushi.e 1", "    add.i.v", "    pop.v.v global.disposed",
        "    exit.i",
        ".script on_dispose dispose",
        ".code init",
        "    pushi.e 0", "    pop.v.i global.disposed", "    pushi.e 0", "    pop.v.i global.frames",
        "    pushi.e 0", "    pop.v.i global.collected",
        ".globalinit init",
        ".code step",
        "    push.v global.frames", "    pushi.e 1", "    add.i.v", "    pop.v.v global.frames",
        "    pushi.e 0", "    pop.v.i global.i",
        "more:",
        "    push.v global.frames", "    push.s \"x\"", "    conv.s.v", "    call.i @@NewObject@@, 2", "    popz.v",
        "    push.v global.i", "    pushi.e 1", "    add.i.v", "    pop.v.v global.i",
        "    push.v global.i", "    push.i 300", "    set.i.v <", "    bt more",
        "    push.v global.frames", "    pushi.e 1", "    set.i.v ==", "    bf counted",
        "    push.i 100000", "    conv.i.v", "    call.i @@NullObject@@, 0", "    call.i method, 2",
        "    push.s \"@@Dispose@@\"", "    conv.s.v", "    call.i @@NewObject@@, 2", "    popz.v",
        "counted:",
        "    call.i gc_get_stats, 0", "    pop.v.v global.stats",
        "    push.v global.stats", "    pushi.e -9", "    push.v popped.objects_collected",
        "    push.v global.collected", "    add.v.v", "    pop.v.v global.collected",
        "    push.v global.frames", "    pushi.e 90", "    set.i.v ==", "    bf done",
        "    push.v global.disposed", "    call.i show_debug_message, 1", "    popz.v",
        "    push.v global.collected", "    call.i show_debug_message, 1", "    popz.v",
        "    push.v global.stats", "    pushi.e -9", "    push.v popped.num_objects_in_generation",
        "    pop.v.v global.gens",
        "    pushi.e 0", "    push.v global.gens[]", "    pushi.e 1", "    push.v global.gens[]", "    add.v.v", "    call.i show_debug_message, 1", "    popz.v",
        "    pushi.e 0", "    conv.i.v", "    call.i game_end, 1", "    popz.v",
        "done:"],
    "objects": [{"name": "maker", "events": [{"type": 3, "subtype": 0, "code": "step"}]}],
    "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
})";

constexpr int kDisposeGameFrames = 600;
constexpr int kDisposeGameGarbage = 200;

// Script 0 counts its calls in global.disposed: it is the effect's "cleanup" and the struct's
// dispose method. Script 1 is the effect's constructor. Each frame makes MAKE and stores it into
// KEEP; from frame 300 on global.most holds the most objects seen alive in generations 0 and 1.
// Frame 600 prints disposed, made, collected and most, and ends the game.
const char* kDisposeGame = R"({
    "header": {"room_order": [0], "game_speed": 1000},
    "code": [
        ".code cleanup",
        "    push.v global.disposed", "    pushi.e 1", "    add.i.v", "    pop.v.v global.disposed",
        "    exit.i",
        ".script on_cleanup cleanup",
        ".code effect_ctor",
        "    push.i 100000", "    conv.i.v", "    call.i @@NullObject@@, 0", "    call.i method, 2",
        "    pop.v.v self.cleanup",
        "    exit.i",
        ".script _effect_gc effect_ctor constructor",
        ".code init",
        "    pushi.e 0", "    pop.v.i global.disposed", "    pushi.e 0", "    pop.v.i global.frames",
        "    pushi.e 0", "    pop.v.i global.collected", "    pushi.e 0", "    pop.v.i global.made",
        "    pushi.e 0", "    pop.v.i global.most",
        ".globalinit init",
        ".code step",
        "    push.v global.frames", "    pushi.e 1", "    add.i.v", "    pop.v.v global.frames",
        "    pushi.e 0", "    pop.v.i global.i",
        "more:",
        "    push.v global.frames", "    push.s \"x\"", "    conv.s.v", "    call.i @@NewObject@@, 2", "    popz.v",
        "    push.v global.i", "    pushi.e 1", "    add.i.v", "    pop.v.v global.i",
        "    push.v global.i", "    push.i GARBAGE", "    set.i.v <", "    bt more",
        MAKE,
        "    pop.v.v KEEP",
        "    push.v global.made", "    pushi.e 1", "    add.i.v", "    pop.v.v global.made",
        "    call.i gc_get_stats, 0", "    pop.v.v global.stats",
        "    push.v global.stats", "    pushi.e -9", "    push.v popped.objects_collected",
        "    push.v global.collected", "    add.v.v", "    pop.v.v global.collected",
        "    push.v global.stats", "    pushi.e -9", "    push.v popped.num_objects_in_generation",
        "    pop.v.v global.gens",
        "    pushi.e 0", "    push.v global.gens[]", "    pushi.e 1", "    push.v global.gens[]", "    add.v.v",
        "    pop.v.v global.young",
        "    push.v global.frames", "    push.i 300", "    set.i.v <", "    bt counted",
        "    push.v global.young", "    push.v global.most", "    set.v.v >", "    bf counted",
        "    push.v global.young", "    pop.v.v global.most",
        "counted:",
        "    push.v global.frames", "    push.i FRAMES", "    set.i.v ==", "    bf done",
        "    push.v global.disposed", "    call.i show_debug_message, 1", "    popz.v",
        "    push.v global.made", "    call.i show_debug_message, 1", "    popz.v",
        "    push.v global.collected", "    call.i show_debug_message, 1", "    popz.v",
        "    push.v global.most", "    call.i show_debug_message, 1", "    popz.v",
        "    pushi.e 0", "    conv.i.v", "    call.i game_end, 1", "    popz.v",
        "done:"],
    "objects": [{"name": "maker", "events": [{"type": 3, "subtype": 0, "code": "step"}]}],
    "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
})";

// The value each frame makes.
const char* kMakeEffect = R"("    push.s \"_effect_gc\"", "    conv.s.v", "    call.i fx_create, 1")";
const char* kMakeDisposableStruct =
    R"("    push.i 100000", "    conv.i.v", "    call.i @@NullObject@@, 0", "    call.i method, 2",)"
    R"( "    push.s \"@@Dispose@@\"", "    conv.s.v", "    call.i @@NewObject@@, 2")";

void ReplaceEvery(std::string& text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

std::string DisposeGame(const char* make, const char* keep)
{
    std::string game = kDisposeGame;
    ReplaceEvery(game, "MAKE", make);
    ReplaceEvery(game, "KEEP", keep);
    ReplaceEvery(game, "GARBAGE", std::to_string(kDisposeGameGarbage));
    ReplaceEvery(game, "FRAMES", std::to_string(kDisposeGameFrames));
    return game;
}

// The last count numbers the game prints before "###game_end###".
std::vector<double> ReportedNumbers(const std::string& err, size_t count)
{
    size_t end = err.find("###game_end###");
    std::vector<std::string> lines;
    std::istringstream in(err.substr(0, end));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::vector<double> numbers;
    for (size_t i = lines.size() >= count ? lines.size() - count : 0; i < lines.size(); ++i)
        numbers.push_back(std::stod(lines[i]));
    return numbers;
}

struct DisposeGameCase {
    const char* name;
    const char* make;
    const char* keep;
};

class CollectorDisposeGame : public ::testing::TestWithParam<DisposeGameCase> {};

} // namespace

TEST(CollectorGameRun, FrameStepsCollectDroppedStructsAndRunADisposeOnce)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = tools::BuildGameDataFromJson(kCollectorGame, {});
    const std::string path = dir.WriteFile("game.win", std::string(bytes.begin(), bytes.end())).string();
    const ProcessResult result = RunRunner({"-game", path});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_NE(result.err.find("###game_end###0"), std::string::npos) << result.err;
    const std::vector<double> numbers = ReportedNumbers(result.err, 3);
    ASSERT_EQ(numbers.size(), 3u) << result.err;
    EXPECT_EQ(numbers[0], 1.0) << "the dropped struct's dispose method ran exactly once";
    // 89 frames of 300 dropped structs lie behind the last step; a step that only marked, or
    // waited for the freeing thread, reports nothing, and the next one reports what it freed.
    // Each step works to a time budget, so on a busy machine the collection runs some frames
    // behind: the bounds ask that most of the garbage is gone and little of it waits, not a pace.
    EXPECT_GT(numbers[1], 300.0 * 50) << result.err;
    EXPECT_LT(numbers[2], 300.0 * 30) << "the young generations stay small: " << result.err;
}

TEST_P(CollectorDisposeGame, FramesGarbageIsFreedAndEachDisposeRunsOnce)
{
    const DisposeGameCase& c = GetParam();
    TempDir dir;
    const std::vector<uint8_t> bytes = tools::BuildGameDataFromJson(DisposeGame(c.make, c.keep), {});
    const std::string path = dir.WriteFile("game.win", std::string(bytes.begin(), bytes.end())).string();
    const ProcessResult result = RunRunner({"-game", path});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_NE(result.err.find("###game_end###0"), std::string::npos) << result.err;
    const std::vector<double> numbers = ReportedNumbers(result.err, 4);
    ASSERT_EQ(numbers.size(), 4u) << result.err;
    const double disposed = numbers[0], made = numbers[1], collected = numbers[2], most = numbers[3];
    ASSERT_EQ(made, double(kDisposeGameFrames)) << result.err;
    EXPECT_LE(disposed, made) << "no dispose method ran twice: " << result.err;
    // Each step works to a time budget, so a busy machine's collections run some frames behind:
    // the bounds ask that most of the garbage is gone and that the young generations never hold
    // more than 150 frames' garbage (unbounded, they hold it all), not a pace.
    EXPECT_GT(disposed, made / 2) << "the dropped objects' dispose methods ran: " << result.err;
    EXPECT_GT(collected, double(kDisposeGameGarbage) * kDisposeGameFrames / 2) << result.err;
    EXPECT_LT(most, double(kDisposeGameGarbage) * 150) << "the young generations stay small: " << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    KeptAndReplaced, CollectorDisposeGame,
    ::testing::Values(DisposeGameCase{"EffectInAnInstanceVariable", kMakeEffect, "self.fx"},
                      DisposeGameCase{"EffectInAGlobal", kMakeEffect, "global.fx"},
                      DisposeGameCase{"DisposableStructInAGlobal", kMakeDisposableStruct, "global.fx"}),
    [](const ::testing::TestParamInfo<DisposeGameCase>& info) { return std::string(info.param.name); });
