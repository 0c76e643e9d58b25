#include "core/Runner_State.h"
#include "core/Timing.h"
#include "GcFixture.h"

#include "vm/Code_Function.h"
#include "vm/RuntimeError.h"
#include "shell/Function_Misc.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {
int g_disposeCalls = 0;
ZqObjectBase* g_lastDisposed = nullptr;

void CountDispose(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    ++g_disposeCalls;
    g_lastDisposed = AsObject(self);
    RValue_SetUndefined(&result);
}

// Brings its object back to life by storing it in a global.
void ResurrectingDispose(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    ++g_disposeCalls;
    RValue v;
    v.pObj = AsObject(self);
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    SetVarRValue(g_pGlobalObject, "revived", &v, RVF_DEFAULT_MEMBER);
    RValue_SetUndefined(&result);
}

// Counts, then takes longer than a collector step may.
void SlowDispose(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    int64_t until = Timing_Time() + 1200;
    while (Timing_Time() < until) {
    }
    CountDispose(result, self, other, argc, args);
}

void GiveDispose(ZqObjectBase* obj, TRoutine routine)
{
    RValue method;
    CreateNativeFunction(&method, routine, "dispose", 0);
    SetVarRValue(obj, "@@Dispose@@", &method, RVF_DEFAULT_MEMBER);
}

// A method object around a native routine, bound to self.
ZqObjectBase* BoundMethod(ZqObjectBase* self)
{
    RValue method;
    CreateNativeFunction(&method, CountDispose, "bound", 0);
    auto* ref = static_cast<CScriptRef*>(method.pObj);
    ContextStackScope owner(ref);
    RValue selfValue = GcTest::Object(self);
    RValue_Assign(&ref->m_boundSelf, &selfValue);
    return ref;
}
}  // namespace

TEST_F(GcTest, DroppedStructsAreFreedAfterTheirDisposeRanOnce)
{
    g_MainLoopRunning = 1;
    g_disposeCalls = 0;
    std::vector<ZqObjectBase*> made;
    for (int i = 0; i < 10000; ++i)
        made.push_back(NewStruct());
    ZqObjectBase* kept = made[17];
    SetGlobal("kept", kept);
    ZqObjectBase* disposable = made[42];
    GiveDispose(disposable, CountDispose);
    CWeakRef* weak = new CWeakRef();
    weak->SetTarget(made[99]);
    made[99]->AddWeakRef(weak);
    SetGlobal("weak", weak);
    int32_t before = ObjectSlotTable_Count();

    int32_t requested = GC_PassesRequested();
    GC_Step(0);
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_EQ(g_lastDisposed, disposable);
    // The collection that ran the method frees what neither the roots nor the disposed struct
    // reach: 9,998 structs. The disposed struct and its method object live until the next one.
    EXPECT_EQ(ObjectSlotTable_Count(), before - 9998);
    EXPECT_TRUE(Alive(disposable));
    EXPECT_EQ(weak->m_target, nullptr) << "weak references are cleared by the sweep";
    EXPECT_EQ(GC_PassesRequested(), requested + 1);

    GC_Step(0);
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_EQ(GC_PassesRequested(), requested + 2);
    SettleFreeing();
    EXPECT_EQ(GC_PassesDone(), GC_PassesRequested());
    // Dropped: 9,999 structs and the dispose method object.
    EXPECT_EQ(ObjectSlotTable_Count(), before - 10000);
    EXPECT_GE(ObjectPool_Count(OBJECT_KIND_STRUCT), 9999);
    EXPECT_TRUE(Alive(kept));
    EXPECT_TRUE(Alive(weak));
    RValue read = *weak->GetOrCreateVar(Variable_FindId("ref"));
    EXPECT_EQ(RValue_Kind(&read), VALUE_UNDEFINED);
}

TEST_F(GcTest, ReachabilityDecidesAcrossCyclesArraysMethodsAndContainerMembers)
{
    // Kept: a struct reached through an array in a global; a struct whose bound method is in a
    // global; a struct held only by the engine's container; a cycle hanging off a global.
    ZqObjectBase* inArray = NewStruct();
    ZqObjectBase* arrayObject = StoreInNewArray(g_pGlobalObject, "array", inArray, 3);

    ZqObjectBase* boundSelf = NewStruct();
    SetGlobal("method", BoundMethod(boundSelf));

    ZqObjectBase* engineHeld = NewStruct();
    GCContainerAdd(engineHeld);

    ZqObjectBase* keptA = NewStruct();
    ZqObjectBase* keptB = NewStruct();
    Store(keptA, "next", keptB);
    Store(keptB, "next", keptA);
    SetGlobal("cycle", keptA);

    // Dropped: a struct cycle, a struct and its bound method pointing at each other, an array
    // holding the struct that holds it.
    ZqObjectBase* deadA = NewStruct();
    ZqObjectBase* deadB = NewStruct();
    Store(deadA, "next", deadB);
    Store(deadB, "next", deadA);
    ZqObjectBase* deadSelf = NewStruct();
    ZqObjectBase* deadMethod = BoundMethod(deadSelf);
    Store(deadSelf, "method", deadMethod);
    ZqObjectBase* deadHolder = NewStruct();
    ZqObjectBase* deadArrayObject = StoreInNewArray(deadHolder, "array", deadHolder, 0);

    std::vector<ZqObjectBase*> kept = {inArray, arrayObject, boundSelf, engineHeld, keptA, keptB};
    std::vector<ZqObjectBase*> dead = {deadA, deadB, deadSelf, deadMethod, deadHolder, deadArrayObject};
    std::vector<CWeakRef*> keptWatch, deadWatch;
    for (ZqObjectBase* obj : kept)
        keptWatch.push_back(Watch(obj));
    for (ZqObjectBase* obj : dead)
        deadWatch.push_back(Watch(obj));

    // Array element stores pass the barrier from the global object, so a struct stored into an
    // array stays in generation 0's remembered set until a collection of generation 1 or more.
    for (int round : {1, 0, 2, 3}) {
        GC_Step(round);
        SettleFreeing();
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_FALSE(Freed(keptWatch[i])) << "kept object " << i << " in round " << round;
        for (size_t i = 0; i < dead.size(); ++i)
            EXPECT_TRUE(Freed(deadWatch[i])) << "dropped object " << i << " in round " << round;
    }
    GCContainerRemove(engineHeld);
    GC_Step(3);
    EXPECT_TRUE(Freed(keptWatch[3])) << "an object the engine lets go of is collected";
}

TEST_F(GcTest, LargerCollectionsPromoteAndCompactSmallerOnesDoNot)
{
    std::vector<ZqObjectBase*> garbage;
    for (int i = 0; i < 100; ++i)
        garbage.push_back(NewStruct());
    ZqObjectBase* survivor = NewStruct();
    SetGlobal("survivor", survivor);
    int32_t slotBefore = survivor->m_slotIndex;

    for (int g : {0, 1}) {
        GC_Step(g);
        SettleFreeing();
        EXPECT_EQ(survivor->m_generation, 0) << "generation " << g << " never promotes";
        EXPECT_EQ(survivor->m_slotIndex, slotBefore) << "generation " << g << " never compacts";
    }
    GC_Step(2);
    EXPECT_EQ(g_GCLastCollectedGeneration, 2);
    EXPECT_EQ(survivor->m_generation, 1);
    EXPECT_LT(survivor->m_slotIndex, slotBefore) << "the survivor moves down over the freed slots";
    EXPECT_EQ(ObjectSlotTable_Get(survivor->m_slotIndex), survivor);
    GC_Step(3);
    EXPECT_EQ(survivor->m_generation, 2);
    GC_Step(4);
    EXPECT_EQ(survivor->m_generation, 3);
    GC_Step(4);
    EXPECT_EQ(survivor->m_generation, 3) << "only the game data's objects live in generation 4";
    EXPECT_EQ(g_pGlobalObject->m_generation, 4);
}

// The byte beside each slot is what sweeps and compaction pass old objects by: it must follow
// promotion, compaction and the reuse of a freed slot, and never exceed the header's generation.
TEST_F(GcTest, SlotGenerationBytesFollowPromotionCompactionAndReuse)
{
    auto expectBytesMatchHeaders = [](const char* when) {
        const uint8_t* bytes = ObjectSlotTable_Generations();
        for (int32_t i = 0; i < ObjectSlotTable_Capacity(); ++i) {
            if (ZqObjectBase* obj = ObjectSlotTable_Get(i)) {
                EXPECT_EQ(bytes[i], obj->m_generation) << when << ": slot " << i;
            }
        }
    };
    std::vector<ZqObjectBase*> kept;
    for (int i = 0; i < 300; ++i) {
        ZqObjectBase* obj = NewStruct();
        if (i % 3 == 0) {
            kept.push_back(obj);
            Store(g_pGlobalObject, ("kept" + std::to_string(i)).c_str(), obj);
        }
    }
    expectBytesMatchHeaders("made");
    for (int g : {2, 3, 4}) {
        GC_Step(g);
        SettleFreeing();
        expectBytesMatchHeaders(("after generation " + std::to_string(g)).c_str());
    }
    EXPECT_EQ(kept[0]->m_generation, 3);
    for (int i = 0; i < 100; ++i)
        NewStruct();  // into slots the compaction freed: new objects start young there
    expectBytesMatchHeaders("slots reused");

    // A generation raised by other means leaves the byte below the header: the sweep reads the
    // header and leaves the unreachable older object to an older collection.
    ZqObjectBase* raised = NewStruct();
    raised->m_generation = 2;
    ZqObjectBase* dropped = NewStruct();
    CWeakRef* droppedWatch = Watch(dropped);
    GC_Step(1);
    SettleFreeing();
    EXPECT_TRUE(Alive(raised));
    EXPECT_TRUE(Freed(droppedWatch));
}

// A young collection queues its remembered set without touching the objects; one freed before
// marking reaches its entry must be forgotten there, not marked.
TEST_F(GcTest, RememberedObjectFreedBeforeMarkingReachesItIsNotMarked)
{
    std::vector<ZqObjectBase*> owners;
    for (int i = 0; i < 4000; ++i) {
        ZqObjectBase* owner = NewStruct();
        owner->m_generation = 3;
        for (const char* name : {"a", "b", "c", "d"})
            Store(owner, name, NewStruct());
        owners.push_back(owner);
        SetGlobal(("owner" + std::to_string(i)).c_str(), owner);
    }
    ASSERT_GE(g_GCGenerations[1].m_remembered.m_count, 4000);
    g_GCTargetFrameTime = 0;
    g_GCStepCap = 1000;  // whatever the time a step takes
    GC_CollectStep(1, g_GCFrame, false);
    ASSERT_TRUE(GC_CollectionInProgress()) << "marking goes on over steps";
    size_t victim = 0;
    while (victim < owners.size() && owners[victim]->m_markEpoch == g_GCEpoch)
        ++victim;
    ASSERT_LT(victim, owners.size()) << "some remembered owner is still queued";
    ZqObjectBase* freed = owners[victim];
    Drop(g_pGlobalObject, ("owner" + std::to_string(victim)).c_str());
    GC_FreeObject(freed, false);
    g_GCTargetFrameTime = 1000000000;
    while (GC_CollectionInProgress())
        GC_CollectStep(1, g_GCFrame, true);
    EXPECT_NE(freed->m_markEpoch, g_GCEpoch);
    for (size_t i = 0; i < owners.size(); ++i) {
        if (i != victim) {
            EXPECT_EQ(owners[i]->m_markEpoch, g_GCEpoch) << "owner " << i;
        }
    }
}

namespace {
// gc_get_stats called as the interpreter calls it; the struct it makes is left to the collector.
ZqObjectBase* CollectorStats()
{
    Function_Clear();
    Function_Misc_Init();
    int32_t id = -1;
    EXPECT_TRUE(Function_Find("gc_get_stats", &id));
    const char* name = nullptr;
    TRoutine routine = nullptr;
    int32_t argumentCount = 0;
    Function_GetByIndex(id, &name, &routine, &argumentCount);
    RValue result;
    RValue_SetUndefined(&result);
    routine(result, nullptr, nullptr, 0, nullptr);
    Function_Clear();
    return RValue_Kind(&result) == VALUE_OBJECT ? result.pObj : nullptr;
}

double StatsNumber(ZqObjectBase* stats, const char* name)
{
    const RValue* v = stats->FindVarByName(name);
    return v && RValue_Kind(v) == VALUE_REAL ? v->val : -1.0;
}
}  // namespace

TEST_F(GcTest, StatsReportTheLastFinishedCollectionFromItsGenerationRecord)
{
    for (int i = 0; i < 50; ++i)
        NewStruct();
    SetGlobal("kept", NewStruct());
    GC_Step(2);
    SettleFreeing();
    const GCGeneration& record = g_GCGenerations[2];
    ZqObjectBase* stats = CollectorStats();
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(StatsNumber(stats, "generation_collected"), 2.0);
    EXPECT_EQ(StatsNumber(stats, "objects_collected"), 50.0);
    EXPECT_EQ(StatsNumber(stats, "objects_collected"), record.m_lastFreed);
    EXPECT_GT(record.m_lastTouched, 0);
    EXPECT_EQ(StatsNumber(stats, "objects_touched"), record.m_lastTouched);
    EXPECT_EQ(StatsNumber(stats, "traversal_time"), static_cast<double>(record.m_time));
    // The freeing thread rewrites its last work time every round; only its form is fixed here.
    EXPECT_GE(StatsNumber(stats, "collection_time"), 0.0);
    EXPECT_EQ(StatsNumber(stats, "gc_frame"), static_cast<double>(g_GCFrame));

    // A step that finishes no collection records nothing.
    g_GarbageCollection = false;
    GC_Step(-1);
    stats = CollectorStats();
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(StatsNumber(stats, "generation_collected"), 2.0);
    for (const char* name : {"objects_touched", "objects_collected", "traversal_time"})
        EXPECT_EQ(StatsNumber(stats, name), 0.0) << name;
}

TEST_F(GcTest, WriteBarrierKeepsAnOldToYoungReferenceAcrossYoungCollections)
{
    ZqObjectBase* old = NewStruct();
    SetGlobal("old", old);
    GC_Step(3);
    GC_Step(3);
    ASSERT_EQ(old->m_generation, 2);
    Drop(g_pGlobalObject, "old");
    GCContainerAdd(old);  // older than every young collection, and still reachable

    ZqObjectBase* young = NewStruct();
    ZqObjectBase* child = NewStruct();
    Store(young, "child", child);
    Store(old, "young", young);
    EXPECT_NE(g_GCGenerations[0].m_remembered.Find(young), nullptr);
    EXPECT_NE(g_GCGenerations[1].m_remembered.Find(old), nullptr);
    CWeakRef* youngWatch = Watch(young);
    CWeakRef* childWatch = Watch(child);

    for (int g : {0, 1, 0}) {
        GC_Step(g);
        SettleFreeing();
        EXPECT_FALSE(Freed(youngWatch)) << "generation " << g;
        EXPECT_FALSE(Freed(childWatch)) << "generation " << g;
    }
    Drop(old, "young");
    GC_Step(1);
    EXPECT_TRUE(Freed(youngWatch));
    EXPECT_TRUE(Freed(childWatch));
}

TEST_F(GcTest, IncrementalMarkingKeepsAReferenceMovedIntoAnOlderUnscannedObject)
{
    // A long chain so that a step with no time budget stops early in it.
    ZqObjectBase* head = NewStruct();
    SetGlobal("chain", head);
    ZqObjectBase* node = head;
    ZqObjectBase* older = nullptr;
    ZqObjectBase* holder = nullptr;
    for (int i = 0; i < 2000; ++i) {
        ZqObjectBase* next = NewStruct();
        Store(node, "next", next);
        node = next;
        if (i == 1000) {
            // An older object inside the scanned slot range, reached only through the container:
            // a young collection never marks it.
            older = NewStruct();
            older->m_generation = 2;
            GCContainerAdd(older);
        }
        if (i == 1500)
            holder = node;
    }
    ASSERT_NE(older, nullptr);
    ZqObjectBase* moved = NewStruct();
    Store(holder, "moved", moved);
    CWeakRef* movedWatch = Watch(moved);
    CWeakRef* createdWatch = nullptr;

    g_GCTargetFrameTime = 0;
    g_GCStepCap = 256;  // whatever the time a step takes
    GC_Step(-1);
    ASSERT_TRUE(GC_CollectionInProgress());
    ASSERT_NE(holder->m_markEpoch, g_GCEpoch);
    // Script moves the reference out of the unscanned holder into the older object.
    Store(older, "moved", moved);
    Drop(holder, "moved");
    // An unreferenced object made during the collection lies outside its scan range.
    createdWatch = Watch(NewStruct());

    g_GCTargetFrameTime = 1000000000;
    g_GCStepCap = 0;
    GC_Step(-1);
    ASSERT_FALSE(GC_CollectionInProgress());
    SettleFreeing();
    EXPECT_FALSE(Freed(movedWatch));
    EXPECT_FALSE(Freed(createdWatch)) << "objects made during a collection are not swept by it";
    GC_Step(0);
    EXPECT_TRUE(Freed(createdWatch));
}

TEST_F(GcTest, DisposeThatRevivesItsObjectKeepsItAndDoesNotRunAgain)
{
    g_MainLoopRunning = 1;
    g_disposeCalls = 0;
    ZqObjectBase* obj = NewStruct();
    GiveDispose(obj, ResurrectingDispose);
    ZqObjectBase* child = NewStruct();
    Store(obj, "child", child);
    CWeakRef* garbage = Watch(NewStruct());
    GC_Step(0);
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_TRUE(Alive(child)) << "what the revived struct reaches lives with it";
    EXPECT_TRUE(Freed(garbage)) << "the collection that ran the method frees what nothing reaches";
    for (int i = 0; i < 3; ++i)
        GC_Step(0);
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_TRUE(Alive(obj));

    // A collection of generation 1 reaches it through the global, a live owner in that generation's
    // remembered set: reached again, it runs its method again once let go (and is revived again).
    GC_Step(1);
    Drop(g_pGlobalObject, "revived");
    GC_Step(1);
    EXPECT_EQ(g_disposeCalls, 2);

    // Without the main loop no dispose method runs and the object is simply freed.
    Drop(g_pGlobalObject, "revived");
    g_MainLoopRunning = 0;
    CWeakRef* watch = Watch(obj);
    GC_Step(1);  // stored into the global, it stays remembered by generation 0's collections
    EXPECT_TRUE(Freed(watch));
    EXPECT_EQ(g_disposeCalls, 2);
}

// A struct with a dispose method holding another, kept in a global and then replaced: its entry in
// generation 0's remembered set outlives the reference. The collections of generation 1 find both
// unreachable; those of generation 0 still mark them through that entry, which does not count as
// reaching them: each method runs once, and both are freed. The same when the outer one holds the
// inner one through a plain struct that a global once held, and whose entry is the stale one.
TEST_F(GcTest, DisposedStructsMarkedOnlyThroughAStaleRememberedEntryAreDisposedOnceAndFreed)
{
    g_MainLoopRunning = 1;
    for (bool throughPlainStruct : {false, true}) {
        SCOPED_TRACE(throughPlainStruct ? "through a plain struct" : "held directly");
        g_disposeCalls = 0;
        ZqObjectBase* outer = NewStruct();
        GiveDispose(outer, CountDispose);
        ZqObjectBase* inner = NewStruct();
        GiveDispose(inner, CountDispose);
        if (throughPlainStruct) {
            ZqObjectBase* plain = NewStruct();
            Store(plain, "inner", inner);
            SetGlobal("plain", plain);
            Drop(g_pGlobalObject, "plain");
            ASSERT_TRUE(g_GCGenerations[0].IsRemembered(plain));
            Store(outer, "plain", plain);
        } else {
            Store(outer, "inner", inner);
        }
        SetGlobal("kept", outer);
        SetGlobal("kept", NewStruct());
        ASSERT_TRUE(g_GCGenerations[0].IsRemembered(outer));
        CWeakRef* outerWatch = Watch(outer);
        CWeakRef* innerWatch = Watch(inner);
        for (int round = 0; round < 3; ++round) {
            GC_Step(0);
            GC_Step(1);
        }
        SettleFreeing();
        EXPECT_EQ(g_disposeCalls, 2) << "each method ran once";
        EXPECT_TRUE(Freed(outerWatch));
        EXPECT_TRUE(Freed(innerWatch));
    }
}

// The dispose methods of a collection run over as many steps as their time needs, each method
// once, past what the pass owes for the objects the frames made: the methods of what the frame
// before dropped all run in the collection's first step however long they take, while those of
// objects that a collection before kept run one a step. The collection then frees the other
// garbage, and the next one frees the disposed structs.
TEST_F(GcTest, DisposeMethodsTooSlowForOneStepRunOverSeveralPastWhatThePassOwes)
{
    g_MainLoopRunning = 1;
    g_GCTargetFrameTime = 0;
    for (bool keptBefore : {true, false}) {
        SCOPED_TRACE(keptBefore ? "kept through a collection" : "made in the frame before");
        g_disposeCalls = 0;
        ZqObjectBase* holder = NewStruct();
        std::vector<ZqObjectBase*> made;
        for (int i = 0; i < 3000; ++i) {
            made.push_back(NewStruct());
            Store(holder, Field(i), made.back());
        }
        for (int i : {100, 1500, 2900})
            GiveDispose(made[static_cast<size_t>(i)], SlowDispose);
        CWeakRef* watch = Watch(made[2000]);
        if (keptBefore) {
            GC_Pin(holder);
            GC_Step(0);
            GC_Unpin(holder);
        }
        int32_t before = ObjectSlotTable_Count();

        int steps = 0;
        int mostCallsInAStep = 0;
        do {
            int calls = g_disposeCalls;
            GC_Step(-1);
            mostCallsInAStep = std::max(mostCallsInAStep, g_disposeCalls - calls);
            ++steps;
        } while (GC_CollectionInProgress() && steps < 100);
        ASSERT_FALSE(GC_CollectionInProgress());
        EXPECT_EQ(g_disposeCalls, 3);
        EXPECT_EQ(mostCallsInAStep, keptBefore ? 1 : 3)
            << "a step yields after a method that used up its time, once it has got through what it owes";
        EXPECT_TRUE(Freed(watch)) << "what no disposed struct reaches is freed by the same collection";
        for (int i : {100, 1500, 2900})
            EXPECT_TRUE(Alive(made[static_cast<size_t>(i)]));

        GC_Step(0);
        SettleFreeing();
        EXPECT_EQ(g_disposeCalls, 3) << "each ran once";
        EXPECT_LE(ObjectSlotTable_Count(), before - 3001);
    }
}

TEST_F(GcTest, WithoutAutomaticCollectionOnlyARequestCollects)
{
    g_GarbageCollection = false;  // as after "-headless"
    CWeakRef* watch = Watch(NewStruct());
    for (int i = 0; i < 3; ++i)
        GC_Step(-1);
    EXPECT_FALSE(Freed(watch));
    int32_t frame = g_GCFrame;
    g_GCTargetFrameTime = 0;
    g_GCCollectRequested = true;
    GC_Step(-1);
    EXPECT_FALSE(g_GCCollectRequested);
    EXPECT_FALSE(GC_CollectionInProgress()) << "a requested collection finishes in one step";
    EXPECT_EQ(g_GCLastCollectedGeneration, 3);
    EXPECT_EQ(g_GCFrame, frame + 1);
    EXPECT_TRUE(Freed(watch));

    g_Headless = true;
    CWeakRef* second = Watch(NewStruct());
    GC_Collect();
    EXPECT_FALSE(Freed(second)) << "GC_Collect does nothing in a \"-headless\" run";
    g_Headless = false;
}

TEST_F(GcTest, ImmediateFreeingReleasesDeadArraysHoldingDeadArrays)
{
    g_GCThreadedFreeingSetting = false;
    for (int i = 0; i < 3; ++i) {
        // Made in both orders so that the sweep meets the inner array before and after its holders.
        RValue inner;
        RValue_SetUndefined(&inner);
        RValue outer;
        RValue_SetUndefined(&outer);
        RValue number;
        RValue_SetReal(&number, 1.0);
        RValue text;
        text.flags = 0;
        RValue_InitString(&text, "kept in a dead array");
        RValue_SetIndexed(&inner, &text, nullptr, 0);
        RValue_Free(&text);
        RValue_SetIndexed(&outer, &number, nullptr, 0);
        RValue_SetIndexed(&outer, &inner, nullptr, 1);
        ZqObjectBase* holder = NewStruct();
        SetVarRValue(holder, "inner", &inner, RVF_DEFAULT_MEMBER);
        SetVarRValue(holder, "outer", &outer, RVF_DEFAULT_MEMBER);
        RValue_Free(&inner);
        RValue_Free(&outer);
        int32_t before = ObjectSlotTable_Count();
        GC_Step(i + 1);  // generation 0 keeps what array stores remembered
        EXPECT_FALSE(g_GCThreadedFreeing);
        EXPECT_EQ(ObjectSlotTable_Count(), before - 3);
    }
}

TEST_F(GcTest, FunctionValuesAreMethodsBuiltinIndexesAndScriptIds)
{
    int32_t savedCount = g_BuiltinCount;
    g_BuiltinCount = 10;
    RValue method;
    CreateNativeFunction(&method, CountDispose, "f", 0);
    RValue structValue = Object(NewStruct());
    struct Case {
        RValue value;
        bool function;
    };
    auto number = [](uint32_t kind, double d, int64_t i) {
        RValue v;
        v.flags = 0;
        v.kind = kind;
        if (kind == VALUE_INT64)
            v.v64 = i;
        else if (kind == VALUE_INT32)
            v.v64 = static_cast<int32_t>(i);
        else
            v.val = d;
        return v;
    };
    const Case cases[] = {
        {method, true},
        {structValue, false},
        {number(VALUE_REAL, 0.0, 0), true},
        {number(VALUE_REAL, 9.0, 0), true},
        {number(VALUE_REAL, 10.0, 0), false},
        {number(VALUE_REAL, -1.0, 0), false},
        {number(VALUE_REAL, std::numeric_limits<double>::quiet_NaN(), 0), false},
        {number(VALUE_BOOL, 1.0, 0), true},
        {number(VALUE_INT32, 0, 3), true},
        {number(VALUE_INT64, 0, int64_t(1) << 40), false},
        {number(VALUE_REAL, 100000.0, 0), false},  // no script is loaded
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(RValue_IsFunction(&cases[i].value), cases[i].function) << "case " << i;
    g_BuiltinCount = savedCount;
}

// The exception prototype goes with the game's other objects when the game ends; an error raised
// after a restart must not hand out the freed one.
TEST_F(GcTest, AnErrorAfterTheGameRestartsGetsALivePrototype)
{
    auto raise = [] {
        try {
            RuntimeError("boom");
        } catch (const ZqTQLException& e) {
            return e.m_value.pObj->m_prototype;
        }
        return static_cast<ZqObjectBase*>(nullptr);
    };
    ASSERT_NE(raise(), nullptr);
    ReleaseLeftovers();
    SetUp();
    ZqObjectBase* prototype = raise();
    ASSERT_NE(prototype, nullptr);
    EXPECT_TRUE(Alive(prototype));
    GC_Collect();
}

// Promotion moves a young object up into a generation whose remembered set must still name what
// older objects refer to it: a collection of that generation right after keeps it.
TEST_F(GcTest, PromotedObjectReferencedFromAnOlderOneSurvivesItsNewGenerationsCollection)
{
    ZqObjectBase* young = NewStruct();
    CWeakRef* youngWatch = Watch(young);
    SetGlobal("young", young);  // generation 4 refers to generation 0
    for (int g : {3, 1, 0}) {
        GC_Step(g);
        SettleFreeing();
        EXPECT_FALSE(Freed(youngWatch)) << "after a collection of generation " << g;
    }
    EXPECT_EQ(young->m_generation, 1);
    for (int g : {4, 2, 1}) {
        GC_Step(g);
        SettleFreeing();
        EXPECT_FALSE(Freed(youngWatch)) << "after a second collection of generation " << g;
    }
    EXPECT_EQ(young->m_generation, 2);
}
