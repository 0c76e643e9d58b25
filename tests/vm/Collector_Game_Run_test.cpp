// The real runner, with automatic collection on, collects a game's garbage at the end of its
// frames: a dropped struct's dispose method runs once, and the frames' dropped structs are freed.
// Each game is played as players have it and under the collector's step cap (Collector_Games.h),
// with the same bounds: what the collector gets through follows what the game makes, not the time
// the machine gives it.
// Games that make objects with a dispose method every frame beside 200 dropped structs, and count
// per object how often its method ran: a script effect (whose host's dispose member calls the
// host's "cleanup") or a struct given an "@@Dispose@@" method, kept in an instance variable or in
// a global and replaced the next frame; ten structs dropped a frame whose methods take 200
// microseconds each, more than a young collection's step may take; and two chains through which a
// stale remembered entry reaches a disposable object (a plain struct that a global once held,
// holding a disposable struct, kept by a disposable struct that a global holds until the next
// frame; the same with script effects). Each method runs once, those of all but the last frames'
// objects have run, the frames' garbage is freed in every run of 60 frames, and the young
// generations stay small.
#include "Collector_Games.h"

#include <iostream>
#include <string>
#include <tuple>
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

// Script 0 is every counted object's dispose method: a struct's "@@Dispose@@", or the "cleanup"
// of a script effect's host, which its dispose member calls. It counts its runs per object in
// global.runs[self.id], after BODY (which may wait out a time, or make more), and counts the
// methods run since the frame began in global.now. Script 1 is the effect's constructor: the host
// gets an id and "cleanup", and keeps in "inner" whatever global.pending holds. global.madeAt
// keeps the frame each counted object was made in. Each frame keeps
// in global.busiest the most methods any frame ran, drops GARBAGE structs and runs FRAME; from
// frame WATCHED_FROM on global.most holds the most objects seen alive in generations 0 and 1, and
// global.stalls counts the runs of 60 frames in which no collection freed anything. Frame FRAMES
// prints the objects made with an id, those whose method ran at least once and at least twice,
// the objects collected, most, stalls, busiest, global.early (which BODY may count) and the
// objects made more than 120 frames before the last whose method has not run, and ends the game.
// Before the first frame, global.kept is given KEEP structs to hold.
const char* kCountedGame = R"({
    "header": {"room_order": [0], "game_speed": 1000},
    "code": [
        ".code counted",
        BODY
        "    push.v global.now", "    pushi.e 1", "    add.i.v", "    pop.v.v global.now",
        "    push.v self.id", "    conv.v.i", "    push.v global.runs[]", "    pushi.e 1", "    add.i.v",
        "    push.v self.id", "    conv.v.i", "    pop.v.v global.runs[]",
        "    exit.i",
        ".script on_counted counted",
        ".code effect_ctor",
        METHOD, "    pop.v.v self.cleanup",
        "    push.v global.made", "    pop.v.v self.id",
        NOTE_MADE,
        "    push.v global.pending", "    pop.v.v self.inner",
        "    exit.i",
        ".script _effect_gc effect_ctor constructor",
        ".code init",
        "    call.i @@NewTQLArray@@, 0", "    pop.v.v global.runs",
        "    call.i @@NewTQLArray@@, 0", "    pop.v.v global.madeAt",
        "    pushi.e 0", "    pop.v.i global.frames", "    pushi.e 0", "    pop.v.i global.made",
        "    pushi.e 0", "    pop.v.i global.collected", "    pushi.e 0", "    pop.v.i global.most",
        "    pushi.e 0", "    pop.v.i global.pending", "    pushi.e 0", "    pop.v.i global.window",
        "    pushi.e 0", "    pop.v.i global.windowStart", "    pushi.e 0", "    pop.v.i global.stalls",
        "    pushi.e 0", "    pop.v.i global.now", "    pushi.e 0", "    pop.v.i global.busiest",
        "    pushi.e 0", "    pop.v.i global.early", "    pushi.e 0", "    pop.v.i global.tick",
        "    call.i @@NewTQLArray@@, 0", "    pop.v.v global.kept", "    pushi.e 0", "    pop.v.i global.i",
        "keep:",
        "    push.v global.i", "    push.i KEEP", "    set.i.v <", "    bf kept",
        "    push.v global.i", "    push.s \"x\"", "    conv.s.v", "    call.i @@NewObject@@, 2",
        "    push.v global.i", "    conv.v.i", "    pop.v.v global.kept[]",
        "    push.v global.i", "    pushi.e 1", "    add.i.v", "    pop.v.v global.i",
        "    b keep",
        "kept:",
        ".globalinit init",
        ".code step",
        "    push.v global.frames", "    pushi.e 1", "    add.i.v", "    pop.v.v global.frames",
        "    push.v global.now", "    push.v global.busiest", "    set.v.v >", "    bf calm",
        "    push.v global.now", "    pop.v.v global.busiest",
        "calm:",
        "    pushi.e 0", "    pop.v.i global.now",
        "    pushi.e 0", "    pop.v.i global.i",
        "garbage:",
        "    push.v global.i", "    push.i GARBAGE", "    set.i.v <", "    bf made",
        "    push.v global.frames", "    push.s \"x\"", "    conv.s.v", "    call.i @@NewObject@@, 2", "    popz.v",
        "    push.v global.i", "    pushi.e 1", "    add.i.v", "    pop.v.v global.i",
        "    b garbage",
        "made:",
        FRAME
        "    call.i gc_get_stats, 0", "    pop.v.v global.stats",
        "    push.v global.stats", "    pushi.e -9", "    push.v popped.objects_collected",
        "    push.v global.collected", "    add.v.v", "    pop.v.v global.collected",
        "    push.v global.stats", "    pushi.e -9", "    push.v popped.num_objects_in_generation",
        "    pop.v.v global.gens",
        "    pushi.e 0", "    push.v global.gens[]", "    pushi.e 1", "    push.v global.gens[]", "    add.v.v",
        "    pop.v.v global.young",
        "    push.v global.frames", "    push.i WATCHED_FROM", "    set.i.v <", "    bf late",
        "    push.v global.collected", "    pop.v.v global.windowStart",
        "    b counted",
        "late:",
        "    push.v global.young", "    push.v global.most", "    set.v.v >", "    bf highest",
        "    push.v global.young", "    pop.v.v global.most",
        "highest:",
        "    push.v global.window", "    pushi.e 1", "    add.i.v", "    pop.v.v global.window",
        "    push.v global.window", "    pushi.e 60", "    set.i.v <", "    bt counted",
        "    pushi.e 0", "    pop.v.i global.window",
        "    push.v global.collected", "    push.v global.windowStart", "    set.v.v >", "    bt rose",
        "    push.v global.stalls", "    pushi.e 1", "    add.i.v", "    pop.v.v global.stalls",
        "rose:",
        "    push.v global.collected", "    pop.v.v global.windowStart",
        "counted:",
        "    push.v global.frames", "    push.i FRAMES", "    set.i.v ==", "    bf done",
        "    pushi.e 0", "    pop.v.i global.k", "    pushi.e 0", "    pop.v.i global.ran",
        "    pushi.e 0", "    pop.v.i global.twice", "    pushi.e 0", "    pop.v.i global.late",
        "tally:",
        "    push.v global.k", "    push.v global.made", "    set.v.v <", "    bf tallied",
        "    push.v global.k", "    conv.v.i", "    push.v global.runs[]", "    pushi.e 1", "    set.i.v >=",
        "    bt ran",
        "    push.v global.k", "    conv.v.i", "    push.v global.madeAt[]", "    push.i FRAMES", "    pushi.e 120", "    sub.i.i",
        "    set.i.v <", "    bf next",
        "    push.v global.late", "    pushi.e 1", "    add.i.v", "    pop.v.v global.late",
        "    b next",
        "ran:",
        "    push.v global.ran", "    pushi.e 1", "    add.i.v", "    pop.v.v global.ran",
        "    push.v global.k", "    conv.v.i", "    push.v global.runs[]", "    pushi.e 2", "    set.i.v >=",
        "    bf next",
        "    push.v global.twice", "    pushi.e 1", "    add.i.v", "    pop.v.v global.twice",
        "next:",
        "    push.v global.k", "    pushi.e 1", "    add.i.v", "    pop.v.v global.k",
        "    b tally",
        "tallied:",
        "    push.v global.made", "    call.i show_debug_message, 1", "    popz.v",
        "    push.v global.ran", "    call.i show_debug_message, 1", "    popz.v",
        "    push.v global.twice", "    call.i show_debug_message, 1", "    popz.v",
        "    push.v global.collected", "    call.i show_debug_message, 1", "    popz.v",
        "    push.v global.most", "    call.i show_debug_message, 1", "    popz.v",
        "    push.v global.stalls", "    call.i show_debug_message, 1", "    popz.v",
        "    push.v global.busiest", "    call.i show_debug_message, 1", "    popz.v",
        "    push.v global.early", "    call.i show_debug_message, 1", "    popz.v",
        "    push.v global.late", "    call.i show_debug_message, 1", "    popz.v",
        "    pushi.e 0", "    conv.i.v", "    call.i game_end, 1", "    popz.v",
        "done:"],
    "objects": [{"name": "maker", "events": [{"type": 3, "subtype": 0, "code": "step"}]}],
    "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
})";

// A method value of script 0, unbound.
const char* kMethod =
    R"("    push.i 100000", "    conv.i.v", "    call.i @@NullObject@@, 0", "    call.i method, 2")";
// global.runs[global.made] = 0, global.madeAt[global.made] = global.frames, and global.made counts
// one more.
const char* kNoteMade = R"("    pushi.e 0", "    push.v global.made", "    conv.v.i", "    pop.v.i global.runs[]",)"
                        R"( "    push.v global.frames", "    push.v global.made", "    conv.v.i", "    pop.v.v global.madeAt[]",)"
                        R"( "    push.v global.made", "    pushi.e 1", "    add.i.v", "    pop.v.v global.made")";
// Each dispose method waits until get_timer shows 200 microseconds gone.
const char* kSpin = R"("    call.i get_timer, 0", "    push.i 200", "    add.i.v", "    pop.v.v local.until",)"
                    R"( "spin:", "    call.i get_timer, 0", "    pushl.v local.until", "    set.v.v <", "    bt spin",)";

// Pushes a new script effect (its host counted).
const char* kEffect = R"("    push.s \"_effect_gc\"", "    conv.s.v", "    call.i fx_create, 1",)";

// Pushes a new counted struct, with the pairs (value, then name) pushed before it as further
// members.
std::string CountedStruct(int memberPairs)
{
    return std::string(kMethod) + R"(, "    push.s \"@@Dispose@@\"", "    conv.s.v", "    push.v global.made",)" +
           R"( "    push.s \"id\"", "    conv.s.v", "    call.i @@NewObject@@, )" + std::to_string(4 + 2 * memberPairs) +
           "\", " + kNoteMade + ",";
}

void ReplaceEvery(std::string& text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

struct CountedGame {
    std::string frame;  // what each frame makes and keeps, after its garbage
    int garbage = 200;
    int frames = 600;
    std::string body;  // what each dispose method does first
    int kept = 0;      // structs a global array holds from the start
    int watchedFrom = 300;  // the frame from which the young generations' size is watched
};

std::string CountedGameJson(const CountedGame& g)
{
    std::string game = kCountedGame;
    ReplaceEvery(game, "BODY", g.body);
    ReplaceEvery(game, "METHOD", kMethod);
    ReplaceEvery(game, "NOTE_MADE", kNoteMade);
    ReplaceEvery(game, "FRAMES", std::to_string(g.frames));
    ReplaceEvery(game, "FRAME", g.frame);
    ReplaceEvery(game, "GARBAGE", std::to_string(g.garbage));
    ReplaceEvery(game, "KEEP", std::to_string(g.kept));
    ReplaceEvery(game, "WATCHED_FROM", std::to_string(g.watchedFrom));
    return game;
}

struct CountedReport {
    double made = 0, ran = 0, twice = 0, collected = 0, most = 0, stalls = 0, busiest = 0, early = 0, late = 0;

    std::string Text() const
    {
        return "made " + std::to_string(made) + ", ran " + std::to_string(ran) + ", twice " + std::to_string(twice) +
               ", collected " + std::to_string(collected) + ", most " + std::to_string(most) + ", stalls " +
               std::to_string(stalls) + ", busiest " + std::to_string(busiest) + ", early " + std::to_string(early) +
               ", late " + std::to_string(late);
    }
};

// Plays the game to its end under the setting; false (with a failure) when it did not report.
bool PlayCountedGame(const CountedGame& g, CollectorSetting setting, CountedReport* report)
{
    const ProcessResult result = PlayCollectorGame(CountedGameJson(g), setting);
    if (!CollectorGameEnded(result))
        return false;
    const std::vector<double> n = CollectorGameNumbers(result.err, 9);
    if (n.size() != 9) {
        ADD_FAILURE() << result.err;
        return false;
    }
    *report = CountedReport{n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8]};
    return true;
}

// Stores the pushed value as what the frame keeps until the next replaces it.
std::string Kept(const std::string& make, const char* where)
{
    return make + " \"    pop.v.v " + where + "\",";
}

// Ten counted structs, dropped.
const std::string kTenDropped = std::string(R"("    pushi.e 0", "    pop.v.i global.j", "dropped:",)") + CountedStruct(0) +
                                R"( "    popz.v", "    push.v global.j", "    pushi.e 1", "    add.i.v", "    pop.v.v global.j",)"
                                R"( "    push.v global.j", "    pushi.e 10", "    set.i.v <", "    bt dropped",)";
// P = {d3: D3} is stored in a global, which is then emptied; global.cur = D1 = {p: P}. D1 and D3
// are counted.
const std::string kPlainStructChain =
    CountedStruct(0) +
    R"( "    push.s \"d3\"", "    conv.s.v", "    call.i @@NewObject@@, 2", "    dup.v 0", "    pop.v.v global.tmp",)"
    R"( "    pushi.e 0", "    pop.v.i global.tmp", "    push.s \"p\"", "    conv.s.v",)" +
    Kept(CountedStruct(1), "global.cur");
// The inner effect is kept in global.pending while the outer one is made, whose constructor stores
// it in the host's "inner"; global.pending is then emptied, and global.cur = the outer effect.
const std::string kEffectChain = std::string(kEffect) + R"( "    pop.v.v global.pending",)" + kEffect +
                                 R"( "    pushi.e 0", "    pop.v.i global.pending", "    pop.v.v global.cur",)";

// Pushes a new counted struct of the chain: made (this frame) and level (the pushed value) beside
// its id, dropped.
std::string ChainLink(const std::string& pushLevel)
{
    return R"( "    push.v global.frames", "    push.s \"made\"", "    conv.s.v",)" + pushLevel +
           R"( "    push.s \"level\"", "    conv.s.v",)" + CountedStruct(2) + R"( "    popz.v",)";
}
// Every fifth frame drops a chain's first link (level 0).
const std::string kChainSeed = R"("    push.v global.tick", "    pushi.e 1", "    add.i.v", "    pop.v.v global.tick",)"
                               R"( "    push.v global.tick", "    pushi.e 5", "    set.i.v <", "    bt unseeded",)"
                               R"( "    pushi.e 0", "    pop.v.i global.tick",)" +
                               ChainLink(R"( "    pushi.e 0", "    conv.i.v",)") + R"( "unseeded:",)";
// A link's method counts in global.early a run in the frame that made it (a method made it, in the
// collector's step of that frame), and below level 3 makes ten links of the next level and drops
// them: 1, 10, 100 and 1,000 links a seed.
const std::string kChainMethod =
    R"("    push.v self.level", "    pushi.e 0", "    set.i.v >", "    bf fresh",)"
    R"( "    push.v self.made", "    push.v global.frames", "    set.v.v ==", "    bf fresh",)"
    R"( "    push.v global.early", "    pushi.e 1", "    add.i.v", "    pop.v.v global.early",)"
    R"( "fresh:", "    push.v self.level", "    pushi.e 3", "    set.i.v <", "    bf leaf",)"
    R"( "    pushi.e 0", "    pop.v.i local.k", "link:",)" +
    ChainLink(R"( "    push.v self.level", "    pushi.e 1", "    add.i.v",)") +
    R"( "    pushl.v local.k", "    pushi.e 1", "    add.i.v", "    pop.v.v local.k",)"
    R"( "    pushl.v local.k", "    pushi.e 10", "    set.i.v <", "    bt link", "leaf:",)";

struct CountedGameCase {
    const char* name;
    CountedGame game;
    int countedPerFrame;  // objects with a dispose method that each frame makes
};

class CollectorCountedGame : public ::testing::TestWithParam<std::tuple<CountedGameCase, CollectorSetting>> {};
class CollectorGameRun : public ::testing::TestWithParam<CollectorSetting> {};

} // namespace

TEST_P(CollectorGameRun, FrameStepsCollectDroppedStructsAndRunADisposeOnce)
{
    const ProcessResult result = PlayCollectorGame(kCollectorGame, GetParam());
    ASSERT_TRUE(CollectorGameEnded(result));
    const std::vector<double> numbers = CollectorGameNumbers(result.err, 3);
    ASSERT_EQ(numbers.size(), 3u) << result.err;
    EXPECT_EQ(numbers[0], 1.0) << "the dropped struct's dispose method ran exactly once";
    // 89 frames of 300 dropped structs lie behind the last step; a step that only marked, or
    // waited for the freeing thread, reports nothing, and the next one reports what it freed.
    EXPECT_GT(numbers[1], 300.0 * 50) << result.err;
    EXPECT_LT(numbers[2], 300.0 * 30) << "the young generations stay small: " << result.err;
}

TEST_P(CollectorCountedGame, EachDisposeRunsOnceAndTheFramesGarbageIsFreed)
{
    const CountedGameCase& c = std::get<0>(GetParam());
    CountedReport r;
    ASSERT_TRUE(PlayCountedGame(c.game, std::get<1>(GetParam()), &r));
    const std::string report = r.Text();
    ASSERT_EQ(r.made, double(c.countedPerFrame) * c.game.frames) << report;
    EXPECT_EQ(r.twice, 0.0) << "no object's method ran twice: " << report;
    // The dispose pass keeps pace with what the frames make, in objects rather than time, so
    // these hold on a machine of any speed: only the last frames' objects may wait.
    EXPECT_LE(r.made - r.ran, double(c.countedPerFrame) * 60) << "the methods of all but the last 60 frames ran: " << report;
    EXPECT_EQ(r.stalls, 0.0) << "a collection freed something in every run of 60 frames: " << report;
    EXPECT_GT(r.collected, double(c.game.garbage) * c.game.frames / 2) << report;
    // Unbounded, they would hold all the garbage; 150 frames' worth is far above what they hold.
    EXPECT_LT(r.most, double(c.game.garbage) * 150) << "the young generations stay small: " << report;
}

// Dispose methods that each make ten disposables, three levels deep, a seed every fifth frame
// beside 200 dropped structs, in a game that holds `kept` structs in a global array: a link made
// by a method has its own method run by a later collection, what waited is paid over the frames
// that follow rather than in one, and the young generations hold some chains, not all that were
// made. Every method runs once, none in the frame that made its object, and that of every link
// made more than 120 frames before the end has run.
void PlayChainGame(int frames, int kept, int watchedFrom, double mostYoung, CollectorSetting setting)
{
    CountedGame game{kChainSeed, 200, frames, kChainMethod};
    game.kept = kept;
    game.watchedFrom = watchedFrom;
    CountedReport r;
    ASSERT_TRUE(PlayCountedGame(game, setting, &r));
    std::cout << r.Text() << std::endl;
    EXPECT_EQ(r.twice, 0.0) << "no method ran twice: " << r.Text();
    EXPECT_EQ(r.early, 0.0) << "no method ran in the frame that made its object: " << r.Text();
    EXPECT_EQ(r.late, 0.0) << "the method of every link made 120 frames before the end ran: " << r.Text();
    // A chain's last level is 1,000 methods, which one frame may run.
    EXPECT_LE(r.busiest, 5000.0) << "no frame runs the methods of many chains: " << r.Text();
    EXPECT_LT(r.most, mostYoung) << "the young generations hold some chains, not all there were: " << r.Text();
}

TEST_P(CollectorGameRun, DisposeMethodsThatMakeDisposablesRunTheirsInLaterFrames)
{
    PlayChainGame(9000, 0, 1200, 200000.0, GetParam());
}

// The same with 100,000 structs kept: the older generations' collections mark them over many
// frames, and what those frames made waits for the young collections after them, which pay it
// over the frames that follow rather than all in the first.
TEST_P(CollectorGameRun, DisposeMethodsThatMakeDisposablesAfterLongCollectionsOfALargeHeap)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "100,000 kept structs and 3,000 frames: played by the release build";
#endif
    PlayChainGame(3000, 100000, 1000, 150000.0, GetParam());  // the array is old by then
}

INSTANTIATE_TEST_SUITE_P(Settings, CollectorGameRun,
                         ::testing::Values(CollectorSetting::AsPlayed, CollectorSetting::StepCap),
                         [](const ::testing::TestParamInfo<CollectorSetting>& info) {
                             return std::string(CollectorSettingName(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(
    KeptAndReplaced, CollectorCountedGame,
    ::testing::Combine(
        ::testing::Values(CountedGameCase{"EffectInAnInstanceVariable", {Kept(kEffect, "self.fx")}, 1},
                          CountedGameCase{"EffectInAGlobal", {Kept(kEffect, "global.fx")}, 1},
                          CountedGameCase{"DisposableStructInAGlobal", {Kept(CountedStruct(0), "global.fx")}, 1},
                          CountedGameCase{"SlowDisposeMethods", {kTenDropped, 200, 600, kSpin}, 10},
                          CountedGameCase{"ThroughAPlainStructAGlobalOnceHeld", {kPlainStructChain, 200, 1200}, 2},
                          CountedGameCase{"ThroughAnEffectAGlobalOnceHeld", {kEffectChain, 200, 1200}, 2}),
        ::testing::Values(CollectorSetting::AsPlayed, CollectorSetting::StepCap)),
    [](const ::testing::TestParamInfo<std::tuple<CountedGameCase, CollectorSetting>>& info) {
        return std::string(std::get<0>(info.param).name) + CollectorSettingName(std::get<1>(info.param));
    });
