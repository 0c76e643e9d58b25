// The real runner, with automatic collection on, frees the values of the runtime errors a script
// catches: frame after frame of caught errors leaves the collector's object count where it was.
#include "support/Deadline.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include "GameDataJson.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Every frame catches 300 runtime errors raised five calls deep (array_get past the end of an
// array); frame 10 and frame 50 each print the objects alive in the five generations, and
// frame 50 ends the game. The catch block's offset is 0x50.
const char* kGame = R"({
    "header": {"room_order": [0], "game_speed": 1000},
    "code": [
        ".code deep args=1",
        "    push.v args.argument0", "    push.i 0", "    set.i.v ==", "    bf deeper",
        "    pushi.e 5", "    conv.i.v", "    push.v global.arr", "    call.i array_get, 2", "    ret.v",
        "deeper:",
        "    push.v args.argument0", "    pushi.e 1", "    sub.i.v", "    call.i deep, 1", "    ret.v",
        ".script deep deep",
        ".code init",
        "    pushi.e 0", "    pop.v.i global.frames",
        "    pushi.e 2", "    conv.i.v", "    call.i array_create, 1", "    pop.v.v global.arr",
        ".globalinit init",
        ".code counts",
        "    call.i gc_get_stats, 0", "    pushi.e -9", "    push.v popped.num_objects_in_generation",
        "    pop.v.v global.gens",
        "    pushi.e 0", "    pop.v.i global.g",
        "each:",
        "    push.v global.g", "    conv.v.i", "    push.v global.gens[]",
        "    call.i show_debug_message, 1", "    popz.v",
        "    push.v global.g", "    pushi.e 1", "    add.i.v", "    pop.v.v global.g",
        "    push.v global.g", "    push.i 5", "    set.i.v <", "    bt each",
        "    exit.i",
        ".script counts counts",
        ".code step",
        "    pushi.e 0", "    pop.v.i global.i",
        "more:",
        "    push.i 0x50", "    conv.i.v", "    pushi.e -1", "    conv.i.v", "    call.i @@try_hook@@, 2", "    popz.v",
        "    pushi.e 5", "    conv.i.v", "    call.i deep, 1", "    popz.v",
        "    call.i @@try_unhook@@, 0", "    popz.v", "    b done",
        "    popz.v", "    call.i @@finish_catch@@, 0", "    popz.v",
        "done:",
        "    push.v global.i", "    pushi.e 1", "    add.i.v", "    pop.v.v global.i",
        "    push.v global.i", "    push.i 300", "    set.i.v <", "    bt more",
        "    push.v global.frames", "    pushi.e 1", "    add.i.v", "    pop.v.v global.frames",
        "    push.v global.frames", "    push.i 10", "    set.i.v ==", "    bf late",
        "    call.i counts, 0", "    popz.v",
        "late:",
        "    push.v global.frames", "    push.i 50", "    set.i.v ==", "    bf running",
        "    call.i counts, 0", "    popz.v",
        "    pushi.e 0", "    conv.i.v", "    call.i game_end, 1", "    popz.v",
        "running:"],
    "objects": [{"name": "catcher", "events": [{"type": 3, "subtype": 0, "code": "step"}]}],
    "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
})";

// The numbers the game prints before "###game_end###".
std::vector<double> PrintedNumbers(const std::string& err)
{
    std::vector<double> numbers;
    std::istringstream in(err.substr(0, err.find("###game_end###")));
    for (std::string line; std::getline(in, line);) {
        std::istringstream number(line);
        double value;
        if (number >> value && number.eof())
            numbers.push_back(value);
    }
    return numbers;
}

} // namespace

// 12,000 caught errors over the 40 frames between the counts leave the live objects as they were
// (each error's value is a struct with its stack-trace array: kept, they would be 24,000 more).
TEST(CaughtErrorMemoryRun, TheValuesOfCaughtErrorsAreCollected)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = tools::BuildGameDataFromJson(kGame, {});
    const std::string path = dir.WriteFile("game.win", std::string(bytes.begin(), bytes.end())).string();
    const ScopedDeadline deadline(std::chrono::seconds(600));
    const ProcessResult result = RunRunner({"-game", path});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<double> numbers = PrintedNumbers(result.err);
    ASSERT_EQ(numbers.size(), 10u) << result.err;
    double early = 0, late = 0;
    for (size_t g = 0; g < 5; ++g) {
        early += numbers[g];
        late += numbers[5 + g];
    }
    EXPECT_LT(late, early + 2000) << result.err;
}
