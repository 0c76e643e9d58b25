// Time sources in process: the distribution and the expiry pass, configuration checks, deferred
// destruction, the state operations, and the built-ins' answers. Time is fed by hand: real time
// through the real-time root, game time through delta_time.
#include "support/Game_Data_Load.h"
#include "support/Sample_Programs.h"

#include "GameDataBuilder.h"
#include "game/Run_Loop.h"
#include "game/Time_Source.h"
#include "vm/Function_Table.h"
#include "vm/Method_Call.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Drives the time-source tree without a game loop: a case makes sources, feeds them time with
// Frame, and checks their fields and what the callback recorded. Sources made by Make fire
// Callback, which counts in g_calls, notes its first argument and then runs g_onCall, so a case
// can act from inside a firing. The trees under root 0 (real time) and root 1 (game time) and
// these globals outlive a case, which is why the fixture clears them before and after each one.
int g_calls = 0;
std::vector<double> g_firstArguments;
// Hooks capture the case's locals by reference, so one must not run after its case has returned.
std::function<void()> g_onCall;

void Callback(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ++g_calls;
    // The argument is noted before the hook runs, because a hook may replace the arguments of the
    // source that is firing.
    if (argc > 0)
        g_firstArguments.push_back(args[0].val);
    if (g_onCall)
        g_onCall();
}

RValue Method()
{
    RValue method;
    CreateNativeFunction(&method, Callback, "callback", 0);
    return method;
}

// Builds a real array value by hand. The caller owns the reference and releases it with
// RValue_Free once it has been handed over.
RValue Array(std::vector<double> values)
{
    RValue v;
    v.pArray = CreateArrayRef();
    v.flags = 0;
    v.kind = VALUE_ARRAY;
    v.pArray->Resize(int64_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        RValue_SetReal(&v.pArray->m_elements[i], values[i]);
    return v;
}

// Gives null for an unknown id and for a source that is not of the user kind, so the downcast is
// made just where it holds.
CConfigurableTimeSource* User(int32_t id)
{
    CTimeSource* source = FindTimeSource(id);
    return source && source->m_kind == TIME_SOURCE_USER ? static_cast<CConfigurableTimeSource*>(source) : nullptr;
}

// Runs a built-in by name with numbers (and any values) as its arguments.
RValue CallBuiltin(const char* name, std::vector<RValue> args)
{
    TRoutine routine = Function_Implemented(name);
    EXPECT_NE(routine, nullptr) << name;
    RValue result;
    RValue_SetUndefined(&result);
    // The count passed is the number of values given, with no padding, so a call with too few
    // reaches the built-in's own count check.
    routine(result, nullptr, nullptr, int(args.size()), args.data());
    return result;
}

// Taking the value by copy lets a call's temporary result be passed, which RValue_Kind's pointer
// would not allow.
uint32_t KindOf(RValue v)
{
    return RValue_Kind(&v);
}

RValue RealValue(double d)
{
    RValue v;
    RValue_SetReal(&v, d);
    return v;
}

// Returns the message of a script error, or an empty string when none was raised; other exception
// types pass through and fail the case.
std::string RaisedBy(const std::function<void()>& run)
{
    try {
        run();
    } catch (const ZqTQLException& e) {
        return e.what();
    }
    return "";
}

class TimeSources : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Loading a game registers every built-in family.
        tools::GameDataBuilder game;
        game.AddAssembly(kSampleProgram);
        // Static, so the image's bytes stay alive after this function returns and for as long as
        // the cases run.
        static std::vector<uint8_t> image = game.Build();
        ASSERT_TRUE(LoadImage(image).loaded);
    }
    void SetUp() override
    {
        // Destroying a root's tree leaves the root itself with its state, so pending time and a
        // pause from an earlier case have to be cleared by hand below. A game-time root left
        // paused would keep the next case's sources from firing.
        DestroyTimeSourceTree(0);
        DestroyTimeSourceTree(1);
        TimeSource_RealTimeRoot().m_pendingTime = 0;
        TimeSource_GameTimeRoot().m_pendingTime = 0;
        TimeSource_GameTimeRoot().m_state = TIME_SOURCE_ACTIVE;
        g_calls = 0;
        g_firstArguments.clear();
        g_onCall = nullptr;
    }
    void TearDown() override
    {
        // The case's locals are gone by now, so the hook that refers to them is dropped before the
        // trees are touched.
        g_onCall = nullptr;
        DestroyTimeSourceTree(0);
        DestroyTimeSourceTree(1);
    }

    // One frame's time-source stage.
    static void Frame(int64_t realMicros, int64_t gameMicros = 16000)
    {
        // Both clocks are set before the update that spends them. The times are microseconds: the
        // default of 16000 is a 16 ms frame.
        TimeSource_RealTimeRoot().AddTime(realMicros);
        g_DeltaTime = gameMicros;
        Run_UpdateTimeSources();
    }

    static CConfigurableTimeSource* Make(int32_t parent, double period, int32_t units, int64_t reps = 1,
                                         const RValue* arguments = nullptr)
    {
        RValue callback = Method();
        const int32_t id = CreateTimeSource(parent, period, units, &callback, arguments, reps, 1);
        return User(id);
    }
};

TEST_F(TimeSources, FiringCountingAndFinishing)
{
    // 2.5 s into a one-second source fires once and carries 0.5 s.
    CConfigurableTimeSource* second = Make(0, 1.0, TIME_SOURCE_SECONDS, 3);
    second->Start();
    Frame(2500000);
    EXPECT_EQ(g_calls, 1);
    // The carry is the remainder of 2,500,000 by the period of 1,000,000, not the 1,500,000 left
    // after one period. Two whole periods went by, yet one repetition was used.
    EXPECT_EQ(second->m_elapsed, 500000);
    EXPECT_EQ(second->m_repetitionsRemaining, 2);
    EXPECT_EQ(second->m_repetitionsCompleted, 1);

    // A frame source of period 3 fires on every third distribution, whatever the frame time.
    g_calls = 0;
    CConfigurableTimeSource* frames = Make(1, 3, TIME_SOURCE_FRAMES, 2);
    frames->Start();
    // The frame times range from 0 to 5 s to show that they don't matter, and a frame of zero
    // length counts too. Calls come on the third and sixth entries; the seventh adds none because
    // both repetitions are spent.
    const int64_t times[] = {1, 5000000, 0, 7, 7, 7, 7};
    std::vector<int> calls;
    for (int64_t t : times) {
        // Real time stays at 0, so the one-second source, which is still active, adds nothing to
        // the count.
        Frame(0, t);
        calls.push_back(g_calls);
    }
    EXPECT_EQ(calls, (std::vector<int>{0, 0, 1, 1, 1, 2, 2}));
    // Its last repetition stops it with no time remaining; the callback ran.
    EXPECT_EQ(frames->m_state, TIME_SOURCE_STOPPED);
    EXPECT_EQ(CallBuiltin("time_source_get_time_remaining", {RealValue(frames->m_id)}).val, 0.0);
    EXPECT_EQ(CallBuiltin("time_source_get_state", {RealValue(frames->m_id)}).val, 3.0);
    // Start restores the repetitions of a finished source.
    frames->Start();
    EXPECT_EQ(frames->m_repetitionsRemaining, 2);
    EXPECT_EQ(frames->m_elapsed, 0);
    // The completed count runs on across a restart; Reset is what returns it to 0.
    EXPECT_EQ(frames->m_repetitionsCompleted, 2);

    // An endless source keeps -1, which the getter reads as undefined.
    CConfigurableTimeSource* endless = Make(1, 1, TIME_SOURCE_FRAMES, -1);
    endless->Start();
    Frame(0);
    Frame(0);
    EXPECT_EQ(endless->m_repetitionsRemaining, -1);
    EXPECT_EQ(endless->m_repetitionsCompleted, 2);
    EXPECT_EQ(KindOf(CallBuiltin("time_source_get_reps_remaining", {RealValue(endless->m_id)})), VALUE_UNDEFINED);
}

TEST_F(TimeSources, ConfigurationChecksAndClipping)
{
    struct Case
    {
        double period;
        int32_t units;
        int64_t reps;
        int32_t expiry;
        const char* error;   // empty: accepted
        int64_t period64;    // as stored
    };
    // Units 0 are seconds, stored as microseconds (1.5 becomes 1500000), and units 1 are frames,
    // cut to a whole number (2.7 becomes 2). Zero and NaN are raised to 1, so a period is never
    // below one unit. The huge period is clipped to 2^63 - 1024, the largest double that still
    // fits a signed 64-bit integer.
    const Case cases[] = {
        {0.0, 0, 1, 1, "", 1},
        {0.0, 1, 1, 1, "", 1},
        {2.7, 1, 1, 1, "", 2},
        {NAN, 0, 1, 1, "", 1},
        {1e300, 0, 1, 1, "", int64_t(0x7FFFFFFFFFFFFC00)},
        {1.5, 0, -1, 0, "", 1500000},
        {1, 2, 1, 1, "Illegal time source unit type: 2", 0},
        {1, 0, 0, 1, "Illegal time source repetition value: 0", 0},
        {1, 0, -2, 1, "Illegal time source repetition value: -2", 0},
        {1, 0, 1, 2, "Illegal time source expiry type: 2", 0},
    };
    RValue callback = Method();
    for (const Case& c : cases) {
        const int32_t before = CountTimeSources();
        int32_t id = -1;
        const std::string error =
            RaisedBy([&] { id = CreateTimeSource(1, c.period, c.units, &callback, nullptr, c.reps, c.expiry); });
        // An empty text is found in every string, so for accepted rows the check on User(id) below
        // decides: a raise would have left id at -1.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        if (*c.error) {
            EXPECT_EQ(CountTimeSources(), before) << c.error << ": a refused creation leaves nothing";
            continue;
        }
        ASSERT_NE(User(id), nullptr);
        EXPECT_EQ(User(id)->m_period, c.period64) << c.period;
    }
    RValue notCallable = RealValue(-5);
    EXPECT_NE(RaisedBy([&] { CreateTimeSource(1, 1, 0, &notCallable, nullptr, 1, 1); })
                  .find("Time source callback must be a method or function"),
              std::string::npos);
    RValue notArray = RealValue(1);
    EXPECT_NE(RaisedBy([&] { CreateTimeSource(1, 1, 0, &callback, &notArray, 1, 1); })
                  .find("Time source callback arguments must be an array"),
              std::string::npos);
    EXPECT_NE(RaisedBy([&] { CallBuiltin("time_source_create", {RealValue(1), RealValue(1), RealValue(0)}); })
                  .find("time_source_create: 4-7 arguments are required"),
              std::string::npos);

    // A refused reconfiguration leaves the source as it was.
    CConfigurableTimeSource* kept = Make(1, 2, TIME_SOURCE_FRAMES, 4);
    // Units 5 are illegal. The period of 9 and the single repetition passed with them must not be
    // stored either, so the checks have to come before the first write.
    EXPECT_FALSE(RaisedBy([&] { kept->Configure(9, 5, &callback, nullptr, 1, 1); }).empty());
    EXPECT_EQ(kept->m_period, 2);
    EXPECT_EQ(kept->m_repetitions, 4);
}

TEST_F(TimeSources, DestructionFromCallbacksIsDeferredAndIdsAreNotReused)
{
    CConfigurableTimeSource* self = Make(1, 1, TIME_SOURCE_FRAMES, -1);
    CConfigurableTimeSource* sibling = Make(1, 1, TIME_SOURCE_FRAMES, -1);
    const int32_t selfId = self->m_id;
    const int32_t siblingId = sibling->m_id;
    EXPECT_EQ(siblingId, selfId + 1);
    // Starting the root also activates the two sources under it.
    TimeSource_GameTimeRoot().Start();
    // Starts as true, so the check below also fails if the hook never ran.
    bool foundInside = true;
    // The first source to fire destroys itself and its sibling while the expiry pass is still
    // running over them. They vanish from lookup at once, but the pass must not be left holding
    // freed sources.
    g_onCall = [&] {
        DestroyTimeSource(selfId);
        DestroyTimeSource(siblingId);
        foundInside = FindTimeSource(selfId) != nullptr;
    };
    Frame(0);
    g_onCall = nullptr;
    EXPECT_FALSE(foundInside) << "a source destroyed in its own callback is not found at once";
    EXPECT_EQ(g_calls, 1) << "the destroyed sibling does not fire";
    EXPECT_EQ(FindTimeSource(selfId), nullptr);
    EXPECT_EQ(CountTimeSources(), 0);
    CConfigurableTimeSource* next = Make(1, 1, TIME_SOURCE_FRAMES);
    EXPECT_EQ(next->m_id, siblingId + 1) << "ids are never reused";

    // The game-time root's tree destroyed from outside: the root stays, with its state.
    Make(next->m_id, 1, TIME_SOURCE_FRAMES);
    TimeSource_GameTimeRoot().Pause();
    DestroyTimeSource(1);
    DestroyTimeSource(next->m_id); // has a child: refused
    // The source and its child are still there: destroying the root by itself did nothing, and the
    // roots are not part of this count.
    EXPECT_EQ(CountTimeSources(), 2);
    DestroyTimeSourceTree(1);
    EXPECT_EQ(CountTimeSources(), 0);
    EXPECT_EQ(TimeSource_GameTimeRoot().m_state, TIME_SOURCE_PAUSED);
    // The answer is an empty array, not undefined, and the caller has to free it.
    RValue children = CallBuiltin("time_source_get_children", {RealValue(1)});
    ASSERT_EQ(RValue_Kind(&children), VALUE_ARRAY);
    EXPECT_EQ(children.pArray->m_length, 0);
    RValue_Free(&children);
}

TEST_F(TimeSources, PauseResumeStartReachTheSubtree)
{
    CConfigurableTimeSource* parent = Make(1, 1, TIME_SOURCE_FRAMES, 5);
    CConfigurableTimeSource* active = Make(parent->m_id, 1, TIME_SOURCE_FRAMES, 5);
    CConfigurableTimeSource* initial = Make(parent->m_id, 1, TIME_SOURCE_FRAMES, 5);
    // States are set by hand because Start would reach the whole subtree and leave no source in
    // the initial state.
    parent->m_state = TIME_SOURCE_ACTIVE;
    active->m_state = TIME_SOURCE_ACTIVE;
    parent->Pause();
    EXPECT_EQ(parent->m_state, TIME_SOURCE_PAUSED);
    EXPECT_EQ(active->m_state, TIME_SOURCE_PAUSED);
    EXPECT_EQ(initial->m_state, TIME_SOURCE_INITIAL) << "only active sources pause";
    // The children of a paused source still count when they are active themselves.
    active->m_state = TIME_SOURCE_ACTIVE;
    // Both have period 1: the active child fires, while its paused parent does not.
    Frame(0);
    EXPECT_EQ(active->m_repetitionsCompleted, 1);
    EXPECT_EQ(parent->m_repetitionsCompleted, 0);
    parent->Resume();
    EXPECT_EQ(parent->m_state, TIME_SOURCE_ACTIVE);
    EXPECT_EQ(initial->m_state, TIME_SOURCE_INITIAL);
    parent->Stop();
    EXPECT_EQ(parent->m_state, TIME_SOURCE_STOPPED);
    EXPECT_EQ(initial->m_state, TIME_SOURCE_INITIAL) << "stop leaves initial sources alone";
    // Unlike Resume and Stop, Start also takes sources that are still in the initial state.
    parent->Start();
    EXPECT_EQ(initial->m_state, TIME_SOURCE_ACTIVE);
    EXPECT_EQ(active->m_state, TIME_SOURCE_ACTIVE);
    parent->Reset();
    EXPECT_EQ(active->m_state, TIME_SOURCE_INITIAL);
    EXPECT_EQ(parent->m_repetitionsCompleted, 0);

    // The built-ins' refusals and answers on the roots.
    EXPECT_EQ(CallBuiltin("time_source_get_state", {RealValue(1)}).val, 1.0);
    CallBuiltin("time_source_pause", {RealValue(1)});
    EXPECT_EQ(CallBuiltin("time_source_get_state", {RealValue(1)}).val, 2.0);
    // The real-time root answers undefined where the game-time root reports its state.
    EXPECT_EQ(KindOf(CallBuiltin("time_source_get_state", {RealValue(0)})), VALUE_UNDEFINED);
    CallBuiltin("time_source_resume", {RealValue(1)});
    EXPECT_EQ(CallBuiltin("time_source_get_parent", {RealValue(active->m_id)}).val, double(parent->m_id));
    EXPECT_TRUE(CallBuiltin("time_source_exists", {RealValue(0)}).val);
    EXPECT_FALSE(CallBuiltin("time_source_exists", {RealValue(99999)}).val);
    // 60 / 120 is 0.5 s a beat; the other way round, 0 s gives infinity and raises no error.
    EXPECT_EQ(CallBuiltin("time_bpm_to_seconds", {RealValue(120)}).val, 0.5);
    EXPECT_TRUE(std::isinf(CallBuiltin("time_seconds_to_bpm", {RealValue(0)}).val));
}

TEST_F(TimeSources, ACallbackThatReconfiguresItsOwnSourceKeepsItsArguments)
{
    RValue arguments = Array({7, 8});
    CConfigurableTimeSource* source = Make(1, 1, TIME_SOURCE_FRAMES, -1, &arguments);
    // The case lets go of its reference before the first firing, so the 7 recorded later must come
    // from what the source kept.
    RValue_Free(&arguments);
    source->Start();
    RValue callback = Method();
    g_onCall = [&] {
        RValue fresh = Array({9});
        // This replaces the arguments while the callback they were passed to is still running.
        source->Configure(1, TIME_SOURCE_FRAMES, &callback, &fresh, -1, 1);
        RValue_Free(&fresh);
        source->Start();
    };
    Frame(0);
    // Without the hook, the second frame just fires with what the first one configured: 7 is
    // recorded first, then 9 from the new one-element array.
    g_onCall = nullptr;
    Frame(0);
    EXPECT_EQ(g_firstArguments, (std::vector<double>{7, 9}));
    EXPECT_EQ(source->m_argumentCount, 1);
}

} // namespace
