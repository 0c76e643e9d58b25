#include "vm/GC_Main.h"

#include "core/Frame_Timer.h"
#include "core/Memory_Mapped.h"
#include "core/CommandLine_Switches.h"
#include "core/Console.h"
#include "core/Timing.h"
#include "core/Runner_State.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/Script_Main.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Roots.h"
#include "vm/Remote_Debugger.h"
#include "vm/GC_MarkPipeline.h"
#include "vm/GC_Thread.h"
#include "vm/Method_Call.h"
#include "vm/Object_Property.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

void (*g_pForgetInstancePrototype)() = nullptr;

bool g_GCCollectRequested = false;
int32_t g_GCNextGeneration = 0;
int32_t g_GCLastCollectedGeneration = 0;
int32_t g_GCFrame = 0;
uint64_t g_GCTargetFrameTime = 100;
int32_t g_GCStepCap = 0;
bool g_GCCollectionFinished = false;
bool g_GCThreadedFreeing = true;
bool g_GCThreadedFreeingSetting = true;
bool g_GCLoadingGameData = false;

GCRootHooks g_GCRootHooks = {nullptr, nullptr, nullptr, GC_DebuggerScratchInstance};

namespace {
// Tuning.
constexpr int32_t QUEUE_TIME_CHECK_INTERVAL = 32;
// The mark queue's first size, in entries. It lives in reserved address space and only doubles
// from there (see core/Memory_Mapped.h): a collection that walks a large remembered set queues
// hundreds of thousands of entries, and copying them all into a larger block cost steps of the
// walk several milliseconds each time.
constexpr int32_t QUEUE_MIN_CAPACITY = 4096;
constexpr float WORK_ESTIMATE_FACTOR = 3.0f;
constexpr float WORK_ESTIMATE_SMOOTHING = 0.02f;
constexpr int32_t TOUCHED_THRESHOLD = 200;
constexpr uint64_t TIME_THRESHOLD = 500;
constexpr float GROWTH_THRESHOLD = 2.0f;
constexpr float EFFICIENCY_BOUND = 4.0f;
constexpr float RELATIVE_EFFICIENCY_THRESHOLD = 0.5f;
constexpr float EFFICIENCY_DECAY = 1.1f;
constexpr float TIME_RATIO_THRESHOLD = 2.0f;
constexpr double REMEMBERED_SHRINK_FACTOR = 1.6666666;
constexpr int32_t REMEMBERED_MIN_CAPACITY = 16;
constexpr int32_t NO_GENERATION = GC_GENERATION_COUNT;
// Collections of generations below this one neither pack nor promote: their sweep finds again the
// slots their generations' objects hold (see KeptRange).
constexpr int32_t PACKED_GENERATION = 2;
// How far ahead the queue, the remembered sets and the slot scans ask for object headers.
constexpr int32_t PREFETCH_DISTANCE = 8;
// Entries below the queue's top whose header, and whose map, are asked for as the top is taken:
// what the remembered walk queued waits there long after its header was read.
constexpr int32_t QUEUE_HEADER_AHEAD = 8;
constexpr int32_t QUEUE_MAP_AHEAD = 4;
// Entries of a remembered set's array looked at, at most, between two readings of the clock when
// they are empty: a sparse set is walked in bounded pieces too.
constexpr int32_t REMEMBERED_EMPTY_RUN = 256;
// Members of a remembered set gathered from its array at a time, and how many members ahead of
// the one being marked each link of their chains (header, map, the map's entries, the value
// cells those point to) is asked for.
constexpr int32_t REMEMBERED_BATCH = 4096;
constexpr int32_t REMEMBERED_HEADER_AHEAD = 8;
constexpr int32_t REMEMBERED_MAP_AHEAD = 4;
constexpr int32_t REMEMBERED_ENTRIES_AHEAD = 2;
constexpr int32_t REMEMBERED_CELLS_AHEAD = 1;
// A step rebuilding remembered sets at another capacity (sparse ones shrunk, large ones grown)
// copies at least what the step owes (see OwedPerStep) and no fewer than this many entries of
// their arrays, then goes on for the marking budget, or REBUILD_STEP_TIME microseconds where that
// is longer, reading the clock every REBUILD_TIME_CHECK_INTERVAL.
constexpr int64_t REBUILD_MINIMUM = 1024;
constexpr int32_t REBUILD_TIME_CHECK_INTERVAL = 256;
constexpr int64_t REBUILD_STEP_TIME = 200;
// Entries of a rebuilt table cleared at a time (48 KB), counted as REBUILD_TIME_CHECK_INTERVAL
// copied entries.
constexpr int32_t REBUILD_CLEAR_CHUNK = 2048;
// A step in the remembered set queued at a collection's start goes on past what it owes no longer
// than this many microseconds (see DrainQueue).
constexpr int64_t REMEMBERED_STEP_TIME = 1000;
constexpr int32_t REMEMBERED_CAPPED_GENERATION = 1;
// Microseconds, counted from the start of the frame's collector step, after which marking and
// sweeping yield whatever their minimum (see DrainQueue and SweepSome); a larger target frame
// time takes its place.
constexpr int64_t STEP_CEILING = 1850;
// Microseconds a step may spend sweeping (counted from the start of the frame's collector
// step), when the marking budget is smaller: a young collection's sweep ends in the step that
// ends its marking, and a large sweep goes on over steps of about this length.
constexpr int64_t SWEEP_STEP_TIME = 1000;
// Slots a sweep step looks at between readings of the clock.
constexpr int32_t SWEEP_TIME_CHECK_INTERVAL = 256;
// Objects the sweep frees itself between readings of the clock, and the first size of their list.
constexpr int32_t FREE_TIME_CHECK_INTERVAL = 64;
constexpr size_t IMMEDIATE_MIN_CAPACITY = 1024;
// Slots a packing step looks at between readings of the clock, and the microseconds it may take
// (from the start of the frame's collector step) when the marking budget is smaller. Packing
// moves every object above the first free slot: its steps are given most of the pause a frame
// can take, so that it holds up the young collections for few frames.
constexpr int32_t PACK_TIME_CHECK_INTERVAL = 512;
constexpr int64_t PACK_STEP_TIME = 1700;
// How far ahead packing asks for the headers of the objects it moves.
constexpr int32_t PACK_PREFETCH_DISTANCE = 16;
// A step that only sweeps looks at no fewer objects than are made per step (a third of the
// estimated work), so that a sweep keeps pace with the garbage made while it runs even when its
// time budget is short; the budget decides above that, and STEP_CEILING over it.
constexpr float SWEEP_MINIMUM_FACTOR = 1.0f / WORK_ESTIMATE_FACTOR;
// The collector keeps up by what the game makes, not by the time it is given: whatever the time,
// each part of a collection gets through, in every step, work in proportion to the objects the
// frames made lately (and, for marking, the remembered-set entries they added); the time budgets
// only add to that. A busy machine then makes frames longer, not collections longer in frames,
// nor memory larger, and a collection ends before the game has made a fraction of what its range
// and remembered sets held when it began. A burst (a room that makes a million objects as it
// starts) is paid over the frames after it, as the rate it is measured by is smoothed
// (PACE_SMOOTHING) and a step owes at most a few frames' worth of it. A step's pause is then at
// most its budget plus what it owes, at a cost per entry that bench/gc.cpp gives (a hundred
// nanoseconds or so, the cache misses of a large heap).
//
// Marking (and copying into remembered sets being rebuilt) owes MARK_PACE entries a step for each
// object made and remembered-set entry added by a frame lately, MARK_FLOOR of them at least, so
// that a game that makes nothing still sees its collections end.
//
// Once a collection's sweep has begun, its steps get through (sweeping, freeing what the sweep
// found dead without the freeing thread, packing: those parts together) SWEEP_PACE_PER_PART
// objects for each of those parts it has and each object made since the collection began (since
// the frame step before, for a collection whose marking began in the step), and in each step no
// fewer than that for a frame's objects (smoothed) and no more than for SWEEP_PACE_FRAMES frames'
// objects: a burst is paid over the steps that follow, while a frame that made somewhat more than
// the others still has its objects swept in one. Each part's work is about the range once over,
// and an older generation's range holds the heap, far more than what was made since it began:
// paced less, the young garbage of the frames a large collection takes would outgrow the heap,
// and the collections after it would take longer still.
//
// The dispose pass before the sweep owes DISPOSE_PACE for each object made since the collection
// before began, and no more in a step than DISPOSE_PACE_FRAMES frames' objects (smoothed), or what
// the game made since the frame step before if that is more, so that what the last frame dropped
// is owed in full (the objects dispose methods made meanwhile are left out of that). Its methods
// are script code, which may take any time: a pass that only heeded the clock would fall ever
// further behind a game whose dying objects' methods take longer than the step's time, while no
// other collection could start. PACE_FLOOR keeps a game that makes few objects from owing none.
constexpr int64_t MARK_PACE = 8;
constexpr int64_t MARK_FLOOR = 64;
constexpr int64_t SWEEP_PACE_PER_PART = 8;
constexpr float SWEEP_PACE_FRAMES = 2.0f;
constexpr int64_t DISPOSE_PACE = 2;
constexpr float DISPOSE_PACE_FRAMES = 1.0f;
constexpr float PACE_SMOOTHING = 1.0f / 16.0f;
constexpr int64_t PACE_FLOOR = 1024;
// A collection ready to sweep while the freeing thread still finishes the last one's dead objects
// tries again in the next steps, at most this many of them, then waits for the thread.
constexpr int32_t THREAD_WAIT_STEPS = 2;

struct QueueEntry {
    ZqObjectBase* obj;
    uint8_t keepsDisposeRan;  // queued while g_GCMarkKeepsDisposeRan was set: marked the same way
    uint8_t forced;
};

// An object the collector holds on to over steps, with the slot it had: an object freed outside
// the collector meanwhile (a run's locals) no longer holds its slot, and no new object takes a
// slot inside the range being collected.
struct SlotObject {
    ZqObjectBase* obj;
    int32_t slot;
};

bool StillInSlot(const SlotObject& o) { return ObjectSlotTable_Get(o.slot) == o.obj; }

// The lowest and highest slot of the objects a sweep kept, of one generation.
struct KeptRange {
    int32_t low = 0x7FFFFFFF;
    int32_t high = -1;

    // base: the slot of bit 0 of slots.
    void Add(int32_t base, uint32_t slots)
    {
        if (slots == 0)
            return;
        low = std::min(low, base + __builtin_ctz(slots));
        high = std::max(high, base + 31 - __builtin_clz(slots));
    }
};

// A member of the remembered set being walked, and its entry in the set's array.
struct RememberedMember {
    ZqObjectBase* obj;
    int32_t entry;
};

// A remembered set holds targets, objects of the collected generations that an older object
// referred to when the entry was made, and owners, older objects that referred to younger ones
// (generation 0's set holds targets only; the oldest generation's, the global object, a root).
// An owner is taken as live, as every older object is by a younger collection, and what it refers
// to now is reached. A target's entry may have outlived its reference: marked through it, the
// target and what it refers to are kept, but not as reached (g_GCMarkKeepsDisposeRan), or the
// dispose method of an object whose method ran, kept only by a target that nothing refers to
// any longer, would run again once it was found unreachable. So the owners are marked first, as
// the walk meets them, with what they reach, then the targets, so that what a live object
// reaches is marked as reached whichever entry the walk met first:
// - Owners: the walk marks the owners and gathers the targets into a list;
// - TargetsWaiting: the targets wait for the queue, and all that marking finds, to be done;
// - Targets: the walk marks the targets (from the list, or from the array of a set of targets).
enum class RememberedWalk : uint8_t { Owners, TargetsWaiting, Targets };

// Whether a remembered member of set g is a target's entry (the packing keeps targets in the sets
// of their generations: see PromoteRememberedEntry).
bool RememberedAsTarget(const ZqObjectBase* obj, int32_t g)
{
    return g == 0 || (g < GC_GENERATION_COUNT - 1 && obj->m_generation <= g);
}

struct CollectorState {
    QueueEntry* queue = nullptr;
    int32_t queueCount = 0;
    int32_t queueCapacity = 0;
    int32_t queueRead = 0;
    // The collected generation's remembered set is queued where it stands: marking walks its
    // entry array (held still meanwhile) from rememberedCursor before anything else. Its objects
    // are marked forced without passing through the queue (nor setting their in-queue flag).
    // Its targets are marked after everything else that marking reaches (see RememberedWalk).
    int32_t rememberedGeneration = -1;  // the set being walked; -1 when none
    RememberedWalk rememberedWalk = RememberedWalk::Owners;
    // The targets the owners' walk met, marked from this list once everything else is; the walk
    // then takes its members from here instead of from the array.
    std::vector<RememberedMember> rememberedTargets;
    bool rememberedFromList = false;
    int32_t rememberedCursor = 0;
    // The members from the cursor on, gathered into a batch in one tight pass over the array and
    // then marked from it: the next members' objects are asked for while one is marked, however
    // sparse the array. The batch outlives a step; a member whose entry has since been emptied
    // (its object freed) is passed over.
    std::vector<RememberedMember> rememberedBatch;
    int32_t rememberedNext = 0;  // the batch's next member to mark
    int32_t rememberedScan = 0;  // where gathering stopped; the cursor moves there with the batch done
    // The queue's entries below this were queued while the remembered set was walked, their
    // headers read long before they are marked (see PrefetchStacked).
    int32_t walkedQueueTop = 0;
    std::vector<uint32_t> bitset;
    bool inProgress = false;
    int32_t generation = NO_GENERATION;  // of the collection under way
    int32_t largestAge = 0;
    float workEstimate = 0.0f;
    int32_t previousLiveCount = -1;
    // Objects entered into the slot table when the collection's dispose pass, or its sweep, began,
    // the objects that pass, or its sweep, freeing and packing, have got through since, what they
    // owe for each object made meanwhile, and what the step under way has still to get through
    // whatever the time (see MARK_PACE).
    int64_t paceStart = 0;
    int64_t paceDone = 0;
    // Objects entered when this frame step began, and when the previous one did; when this
    // collection began, and when the one before it did.
    int64_t stepEntered = 0;
    int64_t previousStepEntered = 0;
    int64_t collectionEntered = 0;
    int64_t previousCollectionEntered = 0;
    // The objects entered between two frame steps, smoothed over many, and those the game made
    // between the last two, without what dispose methods made (see DISPOSE_PACE_FRAMES); the
    // objects dispose methods have made, and how many of them when this frame step began.
    float madePerStep = 0.0f;
    int64_t madeLastStep = 0;
    // What the game made between two frame steps, without what dispose methods made, smoothed
    // (see DisposeMethodCeiling).
    float gameMadePerStep = 0.0f;
    int64_t madeByMethods = 0;
    int64_t stepMadeByMethods = 0;
    int64_t paceFactor = 0;
    int64_t pace = 0;
    // Whether a step's pace is capped (see DISPOSE_PACE_FRAMES).
    bool paceCapped = false;
    // What the frames made lately (see MARK_PACE): objects made and remembered-set entries
    // added between two frame steps, smoothed, and the count of those entries when this frame
    // step began. What marking owes in the step under way, whatever the time.
    float lately = 0.0f;
    int64_t rememberedAtStep = 0;
    int64_t markPace = 0;
    // Steps this collection, ready to sweep, has let pass while the freeing thread's pass ran.
    int32_t threadWaits = 0;
    // When the frame's collector step began (0 outside GC_Step): remembered-set rebuilding counts
    // against the remembered walk's ceiling too.
    int64_t frameStepStart = 0;
    // The pass that calls the dispose methods of the objects marking found unreachable, spread
    // over steps and paced like the sweep that follows it: slots below disposeCursor are done (-1
    // before the pass), and disposeRan says a method ran. Marking stays on between its steps, and
    // each step first marks what was stored meanwhile. The objects whose method ran are kept in
    // disposed: once the pass is done they are marked (disposedQueued), with what they reach,
    // and only what is still unmarked then is swept.
    int32_t disposeCursor = -1;
    bool disposeRan = false;
    std::vector<SlotObject> disposed;
    bool disposedQueued = false;
    // Remembered objects whose dispose method ran in an earlier collection. A remembered entry
    // may outlive the reference it recorded, so such an object is marked only once everything
    // else is, and without counting as reached (see MarkedLast).
    std::vector<SlotObject> markedLast;
    // The slots inside the range that new objects took while marking was on: what holds them is
    // marked after everything else, from madeMarked on (GC_KeepNewObject), as marking ends and
    // again after the dispose methods ran. A slot is listed once until it is marked (madeListed
    // has its bit), however many objects take it in turn meanwhile: a script's locals made and
    // let go call after call take the same slot each time.
    std::vector<int32_t> madeInRange;
    size_t madeMarked = 0;
    std::vector<uint32_t> madeListed;
    // A sweep spread over steps: marking has ended, the unmarked objects in the scan range are
    // unreachable, and slots below the cursor are done. New objects never take a slot in the
    // range, so nothing made meanwhile is looked at.
    bool sweeping = false;
    bool sweepThreaded = false;
    bool sweepDisposePossible = false;
    int32_t sweepCursor = 0;
    int32_t sweepSeen = 0;
    int32_t sweepLiveAtStart = 0;
    // A collection that does not pack starts its generations' slot ranges afresh (new objects
    // widen them as ever), and its sweep widens them again by the slots of what it keeps: the
    // range of generation k by those whose generation byte is at most k.
    KeptRange kept[PACKED_GENERATION];
    // The lowest slot those collections scanned since the last packing: the next packing starts
    // there, so that the slots they freed below what their generations now hold are packed over.
    int32_t packFloor = 0x7FFFFFFF;
    // Freed here once the whole range is swept (a dead object's values may hold a dead array
    // swept later), over steps like the sweep. Without the freeing thread every dead object waits
    // here, so the list lives in reserved address space: it grows without being copied. The
    // freeing makes three passes: the dead arrays are emptied and gathered at the front
    // (immediateArrays of them), then the other objects are freed, then the arrays.
    // immediateCursor is where the current pass stopped.
    ZqObjectBase** immediate = nullptr;
    size_t immediateCount = 0;
    size_t immediateCapacity = 0;
    size_t immediateArrays = 0;
    int32_t immediatePass = 0;
    size_t immediateCursor = 0;
    // After the sweep of a collection of generation 2 or older, the slots of the generations it
    // collected are packed down over steps and their younger objects promoted: the slots from
    // g_GCPromotion.cursor to its end are still to be looked at; the next object kept goes to
    // packFill. The slots from packMadeFrom on hold objects made while the packing went on.
    bool packing = false;
    int32_t packFill = 0;
    int32_t packMadeFrom = 0;
    // While the queue drains, what marking finds waits in the pipeline before it is queued; all
    // of it was found while marking kept dispose-ran flags, or all while it did not.
    bool pipelining = false;
    bool pipelineKeeps = false;
    GCMarkPipeline pipeline;
};

CollectorState& State()
{
    static CollectorState state;
    return state;
}

// What a part of a step got through counts for the collection, and is taken off the step's pace:
// a step that ends a sweep and goes on to free or pack owes those parts only what the sweep left.
void SpendPace(CollectorState& s, int64_t done)
{
    s.paceDone += done;
    s.pace = std::max<int64_t>(0, s.pace - done);
}

// SpendPace for a part with several ways out, as it leaves.
class PaceSpent {
public:
    PaceSpent(CollectorState& s, const int64_t& done) : m_state(s), m_done(done) {}
    ~PaceSpent() { SpendPace(m_state, m_done); }
    PaceSpent(const PaceSpent&) = delete;
    PaceSpent& operator=(const PaceSpent&) = delete;

private:
    CollectorState& m_state;
    const int64_t& m_done;
};

// What a paced part owes in the step under way, whatever the time; entered: objects entered now.
int64_t StepPace(const CollectorState& s, int64_t entered)
{
    int64_t pace = std::max<int64_t>(0, (entered - s.paceStart) * s.paceFactor - s.paceDone);
    if (s.paceCapped) {
        const int64_t made = std::max(static_cast<int64_t>(s.madePerStep * DISPOSE_PACE_FRAMES), s.madeLastStep);
        return std::min(pace, std::max(made * s.paceFactor, PACE_FLOOR));
    }
    // A sweep owes at least a frame's objects lately a part, whatever was made since it began: its
    // range holds what was made before, which a burst that came just before it may fill.
    const int64_t frame = std::max(static_cast<int64_t>(s.madePerStep) * s.paceFactor, PACE_FLOOR);
    return std::min(std::max(pace, frame), static_cast<int64_t>(SWEEP_PACE_FRAMES * static_cast<float>(frame)));
}

// What marking, or copying into remembered sets being rebuilt, owes in a step whatever the time
// (see MARK_PACE).
int64_t OwedPerStep(const CollectorState& s)
{
    return MARK_PACE * std::max(static_cast<int64_t>(s.lately), MARK_FLOOR);
}

// The dispose methods a step of the dispose pass runs whatever the time. What the objects it
// looks at number is capped by what the frames make, methods' objects included, so that garbage
// that methods make is looked at as fast as it comes; but a method may make many disposables,
// whose methods make more in turn: counted in that cap, what a step's methods made would let the
// next steps run more methods, which make more still, and a backlog of such objects (what waited
// while an older collection marked) would be paid ever faster, in steps running tens of
// thousands of methods. So the methods themselves are capped by what the game made, as the pass's
// ceiling counts it (DISPOSE_PACE_FRAMES), without what the methods made.
int64_t DisposeMethodCeiling(const CollectorState& s)
{
    const int64_t made = std::max(static_cast<int64_t>(s.gameMadePerStep * DISPOSE_PACE_FRAMES), s.madeLastStep);
    return std::max(made * DISPOSE_PACE, PACE_FLOOR);
}

// A paced part of a collection (its dispose pass; its sweep with the freeing and packing after it)
// owes factor objects for each object made since the table had entered `from`, no more in a step
// than StepPace allows (capped: the dispose pass's ceiling).
void BeginPace(CollectorState& s, int64_t from, int64_t factor, bool capped = false)
{
    s.paceStart = from;
    s.paceDone = 0;
    s.paceFactor = factor;
    s.paceCapped = capped;
    s.pace = StepPace(s, ObjectSlotTable_Entered());
}

// keepsDisposeRan: found while marking kept dispose-ran flags, and marked the same way.
void QueueAppend(CollectorState& s, ZqObjectBase* obj, bool forced, bool keepsDisposeRan)
{
    if (s.queueCount >= s.queueCapacity)
        MappedArray_Double(s.queue, s.queueCapacity, QUEUE_MIN_CAPACITY);
    s.queue[s.queueCount++] =
        QueueEntry{obj, static_cast<uint8_t>(keepsDisposeRan ? 1 : 0), static_cast<uint8_t>(forced ? 1 : 0)};
}

// Whether a remembered object waits to be marked last: one whose dispose method ran, owner or
// target. Its entry may have outlived the reference it recorded: marked through it, it would lose
// that flag, and its method would run again once it was found unreachable. Held back until
// everything else is marked, the targets included, it counts as reached only when something else
// marking walks reaches it; otherwise it and what it reaches are kept, their flags as they are.
bool MarkedLast(const ZqObjectBase* obj) { return (obj->m_flags & OBJ_DISPOSE_RAN) != 0; }

void StopRememberedWalk(CollectorState& s)
{
    if (s.rememberedGeneration < 0)
        return;
    g_GCGenerations[s.rememberedGeneration].Release();
    s.rememberedGeneration = -1;
    s.rememberedCursor = 0;
    s.rememberedScan = 0;
    s.rememberedBatch.clear();
    s.rememberedNext = 0;
    s.rememberedTargets.clear();
    s.rememberedFromList = false;
}

// (Inlined by force: marking calls it for every object it finds, and as a call it cost a full
// collection some 4%.)
[[gnu::always_inline]] inline void QueueObjectNow(CollectorState& s, ZqObjectBase* obj, bool forced,
                                                  bool keepsDisposeRan)
{
    if (!obj || (obj->m_flags & OBJ_IN_MARK_QUEUE) || obj->m_markEpoch == g_GCEpoch)
        return;
    if (!forced && obj->m_generation > g_GCCollectedGeneration)
        return;
    obj->m_flags |= OBJ_IN_MARK_QUEUE;
    // Marking it reads its map next; the header that holds the map's address is at hand now.
    if (obj->m_properties)
        __builtin_prefetch(obj->m_properties);
    QueueAppend(s, obj, forced, keepsDisposeRan);
}

bool BitIsSet(const std::vector<uint32_t>& bits, int32_t index)
{
    return (bits[static_cast<size_t>(index >> 5)] >> (index & 31)) & 1u;
}

void SetBit(std::vector<uint32_t>& bits, int32_t index)
{
    bits[static_cast<size_t>(index >> 5)] |= 1u << (index & 31);
}

void ClearBit(std::vector<uint32_t>& bits, int32_t index)
{
    bits[static_cast<size_t>(index >> 5)] &= ~(1u << (index & 31));
}

// Lists slot, which a new object took inside the range while marking is on, unless it waits
// there already.
void ListMadeInRange(CollectorState& s, int32_t slot)
{
    const size_t word = static_cast<size_t>(slot >> 5);
    if (word >= s.madeListed.size())
        s.madeListed.resize(std::max(word + 1, s.bitset.size()), 0u);
    if (BitIsSet(s.madeListed, slot))
        return;
    SetBit(s.madeListed, slot);
    s.madeInRange.push_back(slot);
}

// The next listed slot to mark, out of the list: a new object that takes it again is listed again.
int32_t TakeMadeInRange(CollectorState& s)
{
    const int32_t slot = s.madeInRange[s.madeMarked++];
    ClearBit(s.madeListed, slot);
    if (s.madeMarked == s.madeInRange.size()) {
        s.madeInRange.clear();
        s.madeMarked = 0;
    }
    return slot;
}

// Drops what marking has not yet taken of the list, and what it took.
void ForgetMadeInRange(CollectorState& s)
{
    for (size_t i = s.madeMarked; i < s.madeInRange.size(); ++i)
        ClearBit(s.madeListed, s.madeInRange[i]);
    s.madeInRange.clear();
    s.madeMarked = 0;
}

// Forgets the part of the list marking has taken, so that the list holds no more entries than the
// slots it names.
void TrimMadeInRange(CollectorState& s)
{
    if (s.madeMarked == 0)
        return;
    s.madeInRange.erase(s.madeInRange.begin(), s.madeInRange.begin() + static_cast<std::ptrdiff_t>(s.madeMarked));
    s.madeMarked = 0;
}

void EmptyQueue(CollectorState& s)
{
    StopRememberedWalk(s);
    for (int32_t i = s.queueRead; i < s.queueCount; ++i) {
        if (s.queue[i].obj)
            s.queue[i].obj->m_flags &= ~OBJ_IN_MARK_QUEUE;
    }
    s.queueCount = 0;
    s.walkedQueueTop = 0;
    s.queueRead = 0;
    s.markedLast.clear();
    ForgetMadeInRange(s);
}

void SetScanRange(int32_t from, int32_t to)
{
    g_GCRangeStart = from;
    g_GCRangeEnd = to;
}

void EndCollection(CollectorState& s)
{
    s.inProgress = false;
    s.disposeCursor = -1;
    s.disposeRan = false;
    s.disposed.clear();
    s.disposedQueued = false;
    s.sweeping = false;
    s.packing = false;
    g_GCIncrementalMarking = false;
    SetScanRange(0, 0);
}

void SizeBitset(CollectorState& s)
{
    size_t words = static_cast<size_t>((ObjectSlotTable_Capacity() + 31) / 32);
    if (!s.inProgress) {
        s.bitset.assign(words, 0u);
    } else if (words > s.bitset.size()) {
        s.bitset.resize(words, 0u);
    }
}

int32_t BitCount(const CollectorState& s) { return static_cast<int32_t>(s.bitset.size() * 32); }

// Starts rebuilding a sparse remembered set at the smallest power of two its entries need; the
// steps copy its entries a piece at a time (ContinueRebuilds) while the set is held.
void ShrinkRememberedSet(GCGeneration& gen)
{
    const ObjectSet& set = gen.m_remembered;
    if (gen.m_rebuilt || set.m_capacity <= REMEMBERED_MIN_CAPACITY || set.m_capacity <= REMEMBERED_MIN_CAPACITY * set.m_count)
        return;
    int32_t needed = static_cast<int32_t>(static_cast<double>(set.m_count) * REMEMBERED_SHRINK_FACTOR);
    if (needed < REMEMBERED_MIN_CAPACITY)
        needed = REMEMBERED_MIN_CAPACITY;
    int32_t capacity = REMEMBERED_MIN_CAPACITY;
    while (capacity < needed)
        capacity *= 2;
    gen.StartRebuild(capacity);
}

// Whether a part of a step has done as much as a test lets it (see g_GCStepCap).
bool StepCapReached(int64_t done)
{
    return g_GCStepCap > 0 && done >= g_GCStepCap;
}

// Whether a part of a step that has done this much must stop: its time is up, or a test's cap.
bool StepSpent(int64_t done, int64_t deadline)
{
    return StepCapReached(done) || Timing_Time() > deadline;
}

// Copies remembered-set entries into the tables being rebuilt: at least `owed` array entries,
// then until the deadline; everything when forced. A finished copy is swapped in once no
// collection walks the set.
void ContinueRebuilds(int64_t owed, int64_t deadline, bool force)
{
    int64_t copied = 0;
    for (GCGeneration& gen : g_GCGenerations) {
        if (!gen.m_rebuilt || gen.m_rebuildCopied)
            continue;
        ObjectSet& rebuilt = *gen.m_rebuilt;
        // The new table is cleared first, a piece at a time: the first touch of fresh memory
        // costs a page fault, which random placement would take on nearly every entry.
        while (gen.m_rebuildCleared < rebuilt.m_capacity) {
            if (!force && copied >= owed && StepSpent(copied, deadline))
                return;
            int32_t n = std::min(REBUILD_CLEAR_CHUNK, rebuilt.m_capacity - gen.m_rebuildCleared);
            std::memset(static_cast<void*>(rebuilt.m_elements + gen.m_rebuildCleared), 0, sizeof(ObjectSet::Element) * static_cast<size_t>(n));
            gen.m_rebuildCleared += n;
            copied += REBUILD_TIME_CHECK_INTERVAL;
        }
        const ObjectSet::Element* elements = gen.m_remembered.m_elements;
        int32_t capacity = gen.m_remembered.m_capacity;
        int32_t i = gen.m_rebuildCursor;
        while (i < capacity) {
            if (!force && copied >= owed && copied % REBUILD_TIME_CHECK_INTERVAL == 0 && StepSpent(copied, deadline))
                break;
            const ObjectSet::Element& e = elements[i++];
            ++copied;
            if (e.hash != 0 && e.value)
                rebuilt.Insert(e.key, e.value);
        }
        gen.m_rebuildCursor = i;
        if (i < capacity)
            return;
        gen.EndRebuildCopy();
    }
}

void StartCollection(CollectorState& s, int32_t g)
{
    GCGeneration& r = g_GCGenerations[g];
    ++g_GCEpoch;
    s.generation = g;
    s.previousCollectionEntered = std::exchange(s.collectionEntered, ObjectSlotTable_Entered());
    r.m_time = 0;
    int32_t from = 0x7FFFFFFF;
    int32_t to = -1;
    for (int32_t k = 0; k <= g; ++k) {
        if (g_GCGenerations[k].m_minIndex < from)
            from = g_GCGenerations[k].m_minIndex;
        if (g_GCGenerations[k].m_maxIndex > to)
            to = g_GCGenerations[k].m_maxIndex;
    }
    if (to < 0)
        from = to = 0;
    else
        to += 1;
    SetScanRange(from, to);
    if (g < PACKED_GENERATION) {
        if (to > from)
            s.packFloor = std::min(s.packFloor, from);
        for (int32_t k = 0; k <= g; ++k) {
            g_GCGenerations[k].m_minIndex = 0x7FFFFFFF;
            g_GCGenerations[k].m_maxIndex = -1;
            s.kept[k] = KeptRange{};
        }
    }
    EmptyQueue(s);
    s.inProgress = true;
    s.threadWaits = 0;
    g_GCIncrementalMarking = true;
    g_GCMarkedCount = 0;
    g_GCCollectedGeneration = g;
    s.largestAge = 0;
    s.rememberedGeneration = g;
    // Generation 0's set holds targets only: its walk begins once the roots are marked.
    s.rememberedWalk = g == 0 ? RememberedWalk::TargetsWaiting : RememberedWalk::Owners;
    s.rememberedCursor = 0;
    s.rememberedScan = 0;
    s.rememberedBatch.clear();
    s.rememberedNext = 0;
    r.Hold();
    // Members taken aside while a rebuild holds the set are not in the array: they are few (what
    // the game remembered since the rebuild began) and are queued here.
    if (r.m_added) {
        int32_t pos = 0;
        while (const ObjectSet::Element* e = r.m_added->Next(&pos)) {
            ZqObjectBase* obj = e->value;
            if (obj->m_generation == g)
                s.largestAge = std::max(s.largestAge, g_GCEpoch - obj->m_birthEpoch);
            if (MarkedLast(obj))
                s.markedLast.push_back(SlotObject{obj, obj->m_slotIndex});
            else
                QueueObjectNow(s, obj, true, RememberedAsTarget(obj, g));
        }
    }
}

std::vector<ZqObjectBase*>& Pinned()
{
    static std::vector<ZqObjectBase*> pinned;
    return pinned;
}

void QueueStepRoots(GCGeneration& r)
{
    r.m_roots.m_count = 0;
    for (ZqObjectBase* obj : Pinned())
        AppendIfGeneration(&r.m_roots, obj, true);
    const GCRootHooks& hooks = g_GCRootHooks;
    if (hooks.roomIsCurrent != nullptr && hooks.roomIsCurrent()) {
        for (ZqObjectBase* (*rootOf)() : {hooks.layerScriptInstance, hooks.scriptMethodSelf, hooks.debuggerScratchInstance}) {
            if (ZqObjectBase* root = rootOf != nullptr ? rootOf() : nullptr)
                AppendIfGeneration(&r.m_roots, root, true);
        }
    }
    for (int32_t i = 0; i < r.m_roots.m_count; ++i)
        GC_QueueObject(r.m_roots.m_items[i], true);
}

// Gathers the members from the cursor on into the batch: at most REMEMBERED_BATCH of them, and
// no further than REMEMBERED_EMPTY_RUN entries past the last one found. The cursor moves past
// what was looked at.
void GatherRemembered(CollectorState& s, const ObjectSet& set)
{
    s.rememberedBatch.clear();
    s.rememberedNext = 0;
    const ObjectSet::Element* elements = set.m_elements;
    int32_t capacity = set.m_capacity;
    int32_t i = s.rememberedCursor;
    int32_t end = std::min(capacity, i + REMEMBERED_EMPTY_RUN);
    for (; i < end && static_cast<int32_t>(s.rememberedBatch.size()) < REMEMBERED_BATCH; ++i) {
        if (ZqObjectBase* obj = elements[i].value; obj && elements[i].hash != 0) {
            s.rememberedBatch.push_back(RememberedMember{obj, i});
            end = std::min(capacity, i + 1 + REMEMBERED_EMPTY_RUN);
        }
    }
    s.rememberedScan = i;
    for (int32_t k = 0; k < REMEMBERED_HEADER_AHEAD && k < static_cast<int32_t>(s.rememberedBatch.size()); ++k)
        GC_PrefetchObject(s.rememberedBatch[static_cast<size_t>(k)].obj);
}

// The walk has met the last member of the array, or of the list of targets: the targets the
// owners' walk gathered wait their turn, or the walk ends and releases the set.
void EndRememberedPass(CollectorState& s)
{
    s.walkedQueueTop = s.queueCount;
    if (s.rememberedWalk == RememberedWalk::Owners && !s.rememberedTargets.empty()) {
        s.rememberedBatch = std::move(s.rememberedTargets);
        s.rememberedTargets.clear();
        s.rememberedNext = 0;
        s.rememberedFromList = true;
        s.rememberedWalk = RememberedWalk::TargetsWaiting;
        return;
    }
    StopRememberedWalk(s);
}

// The next member of the remembered set being walked, or null after REMEMBERED_EMPTY_RUN empty
// entries, or at the end of the array or of the list of targets (see EndRememberedPass).
// Emptied entries are objects freed meanwhile; members added meanwhile are not walked (the write
// barrier queues what this collection must still mark).
const RememberedMember* NextRemembered(CollectorState& s)
{
    const ObjectSet& set = g_GCGenerations[s.rememberedGeneration].m_remembered;
    for (;;) {
        if (s.rememberedNext >= static_cast<int32_t>(s.rememberedBatch.size())) {
            s.rememberedCursor = s.rememberedScan;
            if (s.rememberedFromList || s.rememberedCursor >= set.m_capacity) {
                EndRememberedPass(s);
                return nullptr;
            }
            GatherRemembered(s, set);
            if (s.rememberedBatch.empty())
                return nullptr;
        }
        int32_t index = s.rememberedNext++;
        const RememberedMember& m = s.rememberedBatch[static_cast<size_t>(index)];
        if (set.m_elements[m.entry].value != m.obj)
            continue;
        // Marking an object reads its header, then its property map, then the map's entries: each
        // link is asked for some members before the next one needs it, so that the misses of
        // successive members overlap.
        int32_t count = static_cast<int32_t>(s.rememberedBatch.size());
        auto member = [&s, &set](int32_t k) -> ZqObjectBase* {
            const RememberedMember& ahead = s.rememberedBatch[static_cast<size_t>(k)];
            return set.m_elements[ahead.entry].value == ahead.obj ? ahead.obj : nullptr;
        };
        if (index + REMEMBERED_HEADER_AHEAD < count) {
            if (ZqObjectBase* obj = member(index + REMEMBERED_HEADER_AHEAD))
                GC_PrefetchObject(obj);
        }
        if (index + REMEMBERED_MAP_AHEAD < count) {
            if (ZqObjectBase* obj = member(index + REMEMBERED_MAP_AHEAD); obj && obj->m_properties)
                __builtin_prefetch(obj->m_properties);
        }
        if (index + REMEMBERED_ENTRIES_AHEAD < count) {
            if (ZqObjectBase* obj = member(index + REMEMBERED_ENTRIES_AHEAD); obj && obj->m_properties)
                GC_PrefetchMapEntries(obj->m_properties);
        }
        if (index + REMEMBERED_CELLS_AHEAD < count) {
            if (ZqObjectBase* obj = member(index + REMEMBERED_CELLS_AHEAD); obj && obj->m_properties)
                GC_PrefetchMapCells(obj->m_properties);
        }
        return &m;
    }
}

// Marks a member of the remembered set met by the walk (see RememberedWalk and MarkedLast).
void MarkRemembered(CollectorState& s, const RememberedMember& m, uint32_t* bits, int32_t bitCount)
{
    ZqObjectBase* obj = m.obj;
    if (!s.rememberedFromList && obj->m_generation == s.generation)
        s.largestAge = std::max(s.largestAge, g_GCEpoch - obj->m_birthEpoch);
    if (MarkedLast(obj)) {
        s.markedLast.push_back(SlotObject{obj, obj->m_slotIndex});
        return;
    }
    const bool target = s.rememberedWalk == RememberedWalk::Targets;
    if (!target && RememberedAsTarget(obj, s.generation)) {
        s.rememberedTargets.push_back(m);
        return;
    }
    g_GCForceMark = true;
    g_GCMarkKeepsDisposeRan = target;
    obj->Mark(bits, bitCount);
    g_GCForceMark = false;
    g_GCMarkKeepsDisposeRan = false;
}

// The rest of the queue is taken from its top: once the remembered part is done, an object is
// marked soon after its parent queued it, while the header that queueing read is still in the
// cache (queueing also asked for its map). The entry below the top is mostly its sibling, next
// after its own children: that one's map entries are asked for now. What the remembered walk
// queued lies below, its headers read long ago; while the queue unwinds through it, entries
// further down have their header and then their map asked for, as the walk does for its members.
// (Above it, the entries' headers were read as they were queued: asking again only costs.)
// (Inlined by force: a prefetch is no side effect to the compiler, which would otherwise find the
// function pure and drop its calls.)
[[gnu::always_inline]] inline void PrefetchStacked(const CollectorState& s, int32_t base)
{
    if (int32_t ahead = s.queueCount - 1 - QUEUE_HEADER_AHEAD; ahead >= base && ahead < s.walkedQueueTop) {
        if (ZqObjectBase* obj = s.queue[ahead].obj)
            GC_PrefetchObject(obj);
    }
    if (int32_t ahead = s.queueCount - 1 - QUEUE_MAP_AHEAD; ahead >= base && ahead < s.walkedQueueTop) {
        if (ZqObjectBase* obj = s.queue[ahead].obj; obj && obj->m_properties)
            __builtin_prefetch(obj->m_properties);
    }
    int32_t next = s.queueCount - 2;
    if (next >= base) {
        if (ZqObjectBase* obj = s.queue[next].obj; obj && obj->m_properties)
            GC_PrefetchMapEntries(obj->m_properties);
    }
}

// Queues what marking found, when the pipeline lets it go or (all) at once.
void QueuePipeline(CollectorState& s, bool all)
{
    auto queue = [&s](ZqObjectBase* obj) { QueueObjectNow(s, obj, false, s.pipelineKeeps); };
    if (all)
        s.pipeline.Flush(queue);
    else
        s.pipeline.Advance(queue);
}

// When a step stops going on past what it owes (see STEP_CEILING).
int64_t StepCeiling(const CollectorState& s, int64_t start, int64_t deadline)
{
    return (s.frameStepStart > 0 ? s.frameStepStart : start) + std::max(STEP_CEILING, deadline - start);
}

// Marks from the queue; false when the step stopped first (the collection goes on next step).
// Whatever the time, a step marks what it owes (s.markPace, see MARK_PACE), so that marking keeps
// up with what the frames make; past it, the deadline and STEP_CEILING decide. In a young
// collection the remembered set queued at the start is work allocation did not make, and an old
// remembered object costs far more than a young one (its children's headers are read to learn
// their generations): while a step is in it, past what it owes, it stops at REMEMBERED_STEP_TIME
// too. The remembered set's owners are marked first, in order; the entries queued above them are
// then marked last in, first out; then the set's targets, in order, and what they queued; the
// remembered objects held back by MarkedLast come after all of it (see RememberedWalk).
bool DrainQueue(CollectorState& s, int64_t start, int64_t deadline, bool force)
{
    const int64_t owed = s.markPace;
    int64_t rememberedDeadline = start + REMEMBERED_STEP_TIME;
    int64_t ceiling = StepCeiling(s, start, deadline);
    bool rememberedCapped = s.generation <= REMEMBERED_CAPPED_GENERATION;
    int64_t processed = 0;
    uint32_t* bits = s.bitset.data();
    int32_t bitCount = BitCount(s);
    // What marking finds goes through the pipeline (see GCMarkPipeline); nothing is left in it
    // when a step ends.
    s.pipelining = true;
    auto stop = [&](bool done) {
        s.pipelining = false;
        QueuePipeline(s, true);
        s.markPace = std::max<int64_t>(0, owed - processed);
        TrimMadeInRange(s);
        return done;
    };
    for (;;) {
        if (s.rememberedGeneration >= 0 && s.rememberedWalk != RememberedWalk::TargetsWaiting) {
            if (const RememberedMember* m = NextRemembered(s))
                MarkRemembered(s, *m, bits, bitCount);
        } else if (s.queueCount > s.queueRead) {
            PrefetchStacked(s, s.queueRead);
            QueueEntry entry = s.queue[--s.queueCount];
            if (entry.obj) {
                if (entry.forced)
                    g_GCForceMark = true;
                g_GCMarkKeepsDisposeRan = entry.keepsDisposeRan != 0;
                entry.obj->Mark(bits, bitCount);
                g_GCForceMark = false;
                g_GCMarkKeepsDisposeRan = false;
                entry.obj->m_flags &= ~OBJ_IN_MARK_QUEUE;
            }
        } else if (!s.pipeline.Empty()) {
            s.pipeline.QueueFurthest(
                [&s](ZqObjectBase* obj) { QueueObjectNow(s, obj, false, s.pipelineKeeps); });
            continue;
        } else if (s.rememberedGeneration >= 0) {
            s.rememberedWalk = RememberedWalk::Targets;
            continue;
        } else if (!s.markedLast.empty()) {
            const SlotObject last = s.markedLast.back();
            s.markedLast.pop_back();
            if (StillInSlot(last)) {
                g_GCMarkKeepsDisposeRan = true;
                g_GCForceMark = true;
                last.obj->Mark(bits, bitCount);
                g_GCForceMark = false;
                g_GCMarkKeepsDisposeRan = false;
            }
        } else if (s.madeMarked < s.madeInRange.size()) {
            // What the frames made meanwhile: marking gets through it whatever the time, as the
            // sweep gets past it, or a game that makes more a frame than a step marks would keep
            // its collection from ever ending. The object that holds the slot now is the last
            // new one that took it.
            if (ZqObjectBase* made = ObjectSlotTable_Get(TakeMadeInRange(s)))
                made->Mark(bits, bitCount);
            QueuePipeline(s, false);
            continue;
        } else {
            break;
        }
        QueuePipeline(s, false);
        ++processed;
        if (force || processed % QUEUE_TIME_CHECK_INTERVAL != 0 || processed < owed)
            continue;
        if (StepCapReached(processed))
            return stop(false);
        int64_t now = Timing_Time();
        if (now > deadline || now > ceiling)
            return stop(false);
        if (rememberedCapped && s.rememberedGeneration >= 0 && now > rememberedDeadline)
            return stop(false);
    }
    s.pipelining = false;
    s.markPace = std::max<int64_t>(0, owed - processed);
    // Nothing is left: the queue starts again at its beginning.
    s.queueCount = s.queueRead = 0;
    s.walkedQueueTop = 0;
    return true;
}

// Dispose methods run only while the main loop runs, and only objects given an "@@Dispose@@"
// property have one: without either, no object needs asking.
bool DisposeMethodsPossible()
{
    return g_MainLoopRunning && Variable_Lookup("@@Dispose@@") >= 0;
}

// Whether the eight slots from entries on are all empty.
bool EmptyRun(ZqObjectBase* const* entries)
{
    uintptr_t any = 0;
    for (int32_t k = 0; k < 8; ++k)
        any |= reinterpret_cast<uintptr_t>(entries[k]);
    return any == 0;
}

// The slots of the 32 from entries on that hold an object, as bits.
uint32_t OccupiedMask(ZqObjectBase* const* entries)
{
    uint32_t mask = 0;
    for (int32_t k = 0; k < 32; ++k)
        mask |= static_cast<uint32_t>(entries[k] != nullptr) << k;
    return mask;
}

// A dispose pass owes for the objects made since the collection before began, which are most of
// what its range holds, and the unreachable ones all of what the pass reads: in the usual case
// the pass then ends in the step its marking ended in, and the collection mostly with it. (Owing
// for fewer, it would leave part of its range for the next frame; what that frame made would go
// above the range, the next collection's range would then hold two frames' objects, and so on: a
// young collection over two frames every time, its range wider each time.) Each later step owes
// for what was made meanwhile, what the pass's own methods made among it (a step's pace is set as
// it begins: a step never owes for what its own methods make). And no step owes, whatever the
// time, for more than what a frame makes (DISPOSE_PACE_FRAMES): after a collection that went
// on over many frames (an older generation's, marking a large heap at its budget), what they made
// is paid over the steps that follow, at the rate the frames make objects, and the step ceiling
// adds what time allows. Owed at once, it would hold up one frame for all of it, and what its
// methods made would then be owed at once in the next step, and so on, ever more each time.
void BeginDisposePass(CollectorState& s)
{
    s.disposeCursor = g_GCRangeStart;
    BeginPace(s, s.previousCollectionEntered, DISPOSE_PACE, true);
}

// Calls the dispose method of every unreachable object that has one and has not run it, from
// the cursor on; false when the step's budget ran out first (the pass goes on next step). The
// pass covers the whole scan range, which grows with the heap, so it reads the clock as the sweep
// does, and at once after a method ran: script code may take any time. Whatever the time, it gets
// past pace unreachable objects (those it reads), or runs DisposeMethodCeiling methods if that
// comes first, so that the methods of what dies each frame run within a bounded number of frames
// however long they take; their time then shows in the frame,
// as any work the game asks for does. (Reachable objects cost the pass a bit each: counted too, a
// young range that holds more of them than a frame makes would keep its collection going over
// frames, and every object made meanwhile would widen the next range.) An object a method brought
// back is marked by the next step's marking, so the pass passes over it. The objects whose method
// ran are kept in s.disposed; scriptTime gets the microseconds the methods took.
bool DisposeSome(CollectorState& s, int32_t g, int64_t deadline, int64_t ceiling, bool force, int64_t* scriptTime)
{
    // Only an object with an "@@Dispose@@" member has a method: most unreachable objects are
    // passed over by a look for the member's id, without the look-up of its name.
    const int32_t disposeId = Variable_Lookup("@@Dispose@@");
    const int64_t methodCeiling = DisposeMethodCeiling(s);
    int32_t sinceClock = 0;
    int64_t looked = 0;
    int64_t methods = 0;
    const PaceSpent spent(s, looked);
    int32_t& i = s.disposeCursor;
    while (i < g_GCRangeEnd) {
        if (!force && sinceClock >= SWEEP_TIME_CHECK_INTERVAL) {
            sinceClock = 0;
            int64_t now = Timing_Time();
            if ((looked >= s.pace || methods >= methodCeiling) && (now > ceiling || now > deadline || StepCapReached(looked)))
                return false;
        }
        // The table may grow under a dispose method: its arrays are read afresh for each slot.
        ZqObjectBase* const* entries = ObjectSlotTable_Entries();
        // A range of young objects kept by older ones is mostly marked or empty: a word of the
        // bitset without an unmarked object is passed over whole, as the sweep passes it.
        if ((i & 31) == 0 && i + 32 <= g_GCRangeEnd) {
            uint32_t marked = s.bitset[static_cast<size_t>(i >> 5)];
            if (marked == 0xFFFFFFFFu || (OccupiedMask(entries + i) & ~marked) == 0) {
                i += 32;
                sinceClock += 32;
                continue;
            }
        }
        int32_t index = i++;
        ++sinceClock;
        if (BitIsSet(s.bitset, index) || ObjectSlotTable_Generations()[index] > g)
            continue;
        ZqObjectBase* obj = entries[index];
        if (!obj)
            continue;
        ++looked;
        if (obj->m_generation > g || (obj->m_flags & OBJ_DISPOSE_RAN) || !obj->m_properties ||
            !obj->m_properties->Find(disposeId))
            continue;
        RValue method;
        obj->GetDisposeMethod(&method);
        if (RValue_Kind(&method) == VALUE_UNSET)
            continue;
        obj->m_flags |= OBJ_DISPOSE_RAN;
        s.disposeRan = true;
        s.disposed.push_back(SlotObject{obj, index});
        ++methods;
        RValue result;
        RValue_SetUndefined(&result);
        const int64_t called = Timing_Time();
        const int64_t entered = ObjectSlotTable_Entered();
        CallMethodObject(obj, obj, &result, &method, 0, nullptr);
        s.madeByMethods += ObjectSlotTable_Entered() - entered;
        *scriptTime += Timing_Time() - called;
        RValue_Empty(&result);
        RValue_Empty(&method);
        sinceClock = SWEEP_TIME_CHECK_INTERVAL;
    }
    return true;
}

// After a dispose pass in which methods ran: the objects whose method ran are marked, with what
// they reach, and so is what the methods stored meanwhile (the write barrier queued it, as
// marking stays on), over as many steps as marking takes. What is still unmarked then was
// reached neither from the roots nor from those objects, and the sweep frees it. Those objects
// themselves live until a following collection, which frees them if nothing reaches them: their
// marking leaves their flag (and that of what they reach) as it is, and each gets it back here
// should a method have stored it somewhere meanwhile. What the methods stored is marked first, as
// reached. False while marking goes on.
bool MarkFromDisposed(CollectorState& s, int64_t start, int64_t deadline, bool force)
{
    if (!s.disposedQueued) {
        if (!DrainQueue(s, start, deadline, force))
            return false;
        s.disposedQueued = true;
        for (const SlotObject& o : s.disposed) {
            if (StillInSlot(o))
                QueueObjectNow(s, o.obj, false, true);
        }
    }
    if (!DrainQueue(s, start, deadline, force))
        return false;
    for (const SlotObject& o : s.disposed) {
        if (StillInSlot(o))
            o.obj->m_flags |= OBJ_DISPOSE_RAN;
    }
    return true;
}

// Frees what the sweep released at once, from where the last step stopped, at least pace objects
// whatever the time; false when the time ran out first. Dead arrays are emptied first and deleted
// last: a dead object's values may hold a dead array, whose reference count they drop when
// released.
bool FreeImmediatelySome(CollectorState& s, int64_t deadline, int64_t ceiling, bool force)
{
    ZqObjectBase** items = s.immediate;
    int32_t sinceClock = 0;
    int64_t freed = 0;
    const PaceSpent spent(s, freed);
    while (s.immediatePass < 3) {
        size_t end = s.immediatePass == 2 ? s.immediateArrays : s.immediateCount;
        for (; s.immediateCursor < end; ++s.immediateCursor) {
            if (!force && ++sinceClock >= FREE_TIME_CHECK_INTERVAL) {
                sinceClock = 0;
                int64_t now = Timing_Time();
                if (freed >= s.pace && (now > ceiling || now > deadline || StepCapReached(freed)))
                    return false;
            }
            freed += s.immediatePass > 0 ? 1 : 0;
            ZqObjectBase* obj = items[s.immediateCursor];
            if (s.immediatePass > 0) {
                GC_FreeObject(obj, false);
            } else if (obj->m_kind == OBJECT_KIND_ARRAY) {
                auto* array = static_cast<RefDynamicArrayOfRValue*>(obj);
                for (int32_t i = 0; i < array->m_length; ++i)
                    RValue_Empty(&array->m_elements[i]);
                std::swap(items[s.immediateCursor], items[s.immediateArrays++]);
            }
        }
        ++s.immediatePass;
        s.immediateCursor = s.immediatePass == 1 ? s.immediateArrays : 0;
    }
    s.immediateCount = 0;
    s.immediateArrays = 0;
    s.immediatePass = 0;
    s.immediateCursor = 0;
    return true;
}

void KeepForImmediateFree(CollectorState& s, ZqObjectBase* obj)
{
    if (s.immediateCount == s.immediateCapacity)
        MappedArray_Double(s.immediate, s.immediateCapacity, IMMEDIATE_MIN_CAPACITY);
    s.immediate[s.immediateCount++] = obj;
}

// A collection whose marking began in this step has the last frame's objects to sweep, and owes
// for them from the start: its sweep then mostly ends in this step. One whose marking and dispose
// pass took several steps owes for what was made since it began, at no more a step than
// StepPace allows: the frames a collection's parts take one after the other are paid for, and the
// next collection's range holds fewer frames' objects than this one's, not one frame more. (Owed
// from the sweep's start, a young collection whose dispose pass took as many frames as its sweep
// would leave the next a range one frame longer, and so on, on a machine that gives the
// collector no more time than it owes.)
void BeginSweep(CollectorState& s, int32_t g, int32_t liveAtStart, bool threaded, bool startedHere)
{
    BeginPace(s, startedHere ? s.previousStepEntered : s.collectionEntered,
              SWEEP_PACE_PER_PART * (1 + (threaded ? 0 : 1) + (g >= 2 ? 1 : 0)));
    g_GCGenerations[g].m_lastFreed = 0;
    s.sweeping = true;
    s.sweepThreaded = threaded;
    s.sweepDisposePossible = DisposeMethodsPossible();
    s.sweepCursor = g_GCRangeStart;
    s.sweepSeen = 0;
    s.sweepLiveAtStart = liveAtStart;
    ForgetMadeInRange(s);
    s.immediateCount = 0;
    s.immediateArrays = 0;
    s.immediatePass = 0;
    s.immediateCursor = 0;
}

// The sweep of a collection that does not pack keeps these slots of the 32 from base on: each
// widens the kept ranges of the generations from its generation byte up to g.
void NoteKept(CollectorState& s, int32_t g, int32_t base, uint32_t slots, const uint8_t* generations)
{
    if (g >= PACKED_GENERATION || slots == 0)
        return;
    for (int32_t k = 0; k <= g; ++k) {
        uint32_t atMost = 0;
        for (uint32_t m = slots; m != 0; m &= m - 1) {
            const int32_t bit = __builtin_ctz(m);
            if (generations[base + bit] <= k)
                atMost |= 1u << bit;
        }
        s.kept[k].Add(base, atMost);
    }
}

// The generations of a collection that does not pack span what its sweep kept, beside the
// objects made since it began; a collection given up before its sweep ended gives them back its
// whole scan range.
void WidenToKept(CollectorState& s, int32_t g)
{
    if (g >= PACKED_GENERATION)
        return;
    for (int32_t k = 0; k <= g; ++k) {
        if (s.kept[k].high < 0)
            continue;
        g_GCGenerations[k].ExtendRange(s.kept[k].low);
        g_GCGenerations[k].ExtendRange(s.kept[k].high);
    }
}

void GiveUpCollection(CollectorState& s)
{
    if (s.generation < PACKED_GENERATION && g_GCRangeEnd > g_GCRangeStart) {
        for (int32_t k = 0; k <= s.generation; ++k) {
            g_GCGenerations[k].ExtendRange(g_GCRangeStart);
            g_GCGenerations[k].ExtendRange(g_GCRangeEnd - 1);
        }
    }
    EndCollection(s);
}

// Frees or hands on obj, found unreachable in slot index. A dispose method may run instead; it
// may make objects and grow the table, whose arrays are then read again; true when it did, and the
// object stays.
bool SweepDead(CollectorState& s, int32_t g, ZqObjectBase* obj, int32_t index, ZqObjectBase* const*& entries,
               const uint8_t*& generations)
{
    if (obj->m_slotIndex != index)
        g_pDebugConsole->Printf("Entry in wrong slot - entry = %d, actual = %d\n", index, obj->m_slotIndex);
    for (int32_t k = 0; k <= g; ++k)
        g_GCGenerations[k].Remove(obj);
    if (obj->m_flags & OBJ_IN_MARK_QUEUE)
        GC_ForgetQueued(obj);
    if (obj->m_kind == OBJECT_KIND_METHOD || !s.sweepThreaded) {
        KeepForImmediateFree(s, obj);
    } else {
        RValue method;
        method.v64 = 0;
        method.flags = 0;
        method.kind = VALUE_UNSET;
        if (s.sweepDisposePossible && !(obj->m_flags & OBJ_DISPOSE_RAN))
            obj->GetDisposeMethod(&method);
        if (RValue_Kind(&method) != VALUE_UNSET) {
            obj->m_flags |= OBJ_DISPOSE_RAN;
            RValue result;
            RValue_SetUndefined(&result);
            CallMethodObject(obj, obj, &result, &method, 0, nullptr);
            RValue_Empty(&result);
            RValue_Empty(&method);
            entries = ObjectSlotTable_Entries();
            generations = ObjectSlotTable_Generations();
            ++g_GCGenerations[g].m_lastFreed;
            return true;
        }
        obj->ReleaseWeakRefs();
        ObjectSlotTable_Release(index);
        obj->m_slotIndex = -1;
        GC_AddDeadObject(obj);
    }
    ++g_GCGenerations[g].m_lastFreed;
    return false;
}

// Sweeps from the cursor; false when the step's budget ran out first (minimum slots holding an
// object are looked at unless the ceiling passes first, then the deadline decides, and the
// sweep passes pace objects, marked or not, whatever the time; force sweeps to the end). The dead
// objects are handed to the freeing thread, or freed here, only when the whole range is done.
// The range is taken a word of the mark bitset at a time: the marked slots of a word are passed
// over by their bits, and only its unmarked objects are read, their headers asked for together.
// Where a dispose method may run (it may free or make objects as the sweep goes) and in the word
// where the count of objects seen could reach the live count, the slots are taken one by one.
bool SweepSome(CollectorState& s, int32_t g, int64_t deadline, int64_t ceiling, int32_t minimum, bool force)
{
    const uint32_t* bits = s.bitset.data();
    int32_t i = s.sweepCursor;
    int32_t seen = s.sweepSeen;
    const int32_t seenBefore = seen;
    int32_t looked = 0;
    int32_t sinceClock = 0;
    // Read again after a dispose method ran: it may make objects and grow the table.
    ZqObjectBase* const* entries = ObjectSlotTable_Entries();
    const uint8_t* generations = ObjectSlotTable_Generations();
    while (i < g_GCRangeEnd && seen < s.sweepLiveAtStart) {
        if (!force && sinceClock >= SWEEP_TIME_CHECK_INTERVAL) {
            sinceClock = 0;
            int64_t now = Timing_Time();
            if (seen - seenBefore >= s.pace && (now > ceiling || StepCapReached(seen - seenBefore) || (looked >= minimum && now > deadline)))
                break;
        }
        if ((i & 31) == 0 && i + 32 <= g_GCRangeEnd) {
            uint32_t marked = bits[i >> 5];
            if (marked == 0xFFFFFFFFu) {
                NoteKept(s, g, i, OccupiedMask(entries + i), generations);
                seen += 32;
                i += 32;
                sinceClock += 32;
                continue;
            }
            uint32_t occupied = OccupiedMask(entries + i);
            int32_t count = __builtin_popcount(occupied);
            if (!s.sweepDisposePossible && seen + count <= s.sweepLiveAtStart) {
                seen += count;
                looked += count;
                sinceClock += 32;
                NoteKept(s, g, i, occupied & marked, generations);
                uint32_t unmarked = occupied & ~marked;
                uint32_t dead = 0;
                for (uint32_t m = unmarked; m != 0; m &= m - 1) {
                    int32_t index = i + __builtin_ctz(m);
                    if (generations[index] <= g) {
                        GC_PrefetchObject(entries[index]);
                        dead |= 1u << (index - i);
                    }
                }
                for (; dead != 0; dead &= dead - 1) {
                    int32_t index = i + __builtin_ctz(dead);
                    ZqObjectBase* obj = entries[index];
                    if (obj->m_generation <= g)
                        SweepDead(s, g, obj, index, entries, generations);
                }
                i += 32;
                continue;
            }
        }
        // A range can hold long runs of empty slots.
        if ((i & 7) == 0 && i + 8 <= g_GCRangeEnd && EmptyRun(entries + i)) {
            i += 8;
            sinceClock += 8;
            continue;
        }
        int32_t index = i++;
        ++sinceClock;
        int32_t ahead = index + PREFETCH_DISTANCE;
        if (ahead < g_GCRangeEnd && entries[ahead] && generations[ahead] <= g && !BitIsSet(s.bitset, ahead))
            GC_PrefetchObject(entries[ahead]);
        ZqObjectBase* obj = entries[index];
        if (!obj)
            continue;
        ++seen;
        ++looked;
        if (BitIsSet(s.bitset, index)) {
            NoteKept(s, g, index, 1u, generations);
            continue;
        }
        if (generations[index] > g || obj->m_generation > g)
            continue;
        if (SweepDead(s, g, obj, index, entries, generations))
            NoteKept(s, g, index, 1u, generations);
    }
    s.sweepCursor = i;
    s.sweepSeen = seen;
    SpendPace(s, seen - seenBefore);
    if (i < g_GCRangeEnd && seen < s.sweepLiveAtStart)
        return false;
    if (!FreeImmediatelySome(s, deadline, ceiling, force))
        return false;
    if (s.sweepThreaded)
        GC_HandOverDeadObjects();
    s.sweeping = false;
    return true;
}

// For a step of a sweep that does not pack: the slots it frees are handed out lowest first (a
// packing forgets them).
class FreedLowestFirst {
public:
    explicit FreedLowestFirst(int32_t g) : m_from(g < PACKED_GENERATION ? ObjectSlotTable_FreeStackSize() : -1) {}
    ~FreedLowestFirst() { ObjectSlotTable_HandOutLowestFirst(m_from); }
    FreedLowestFirst(const FreedLowestFirst&) = delete;
    FreedLowestFirst& operator=(const FreedLowestFirst&) = delete;

private:
    int32_t m_from;
};

// The remembered sets follow the generations they name. A set of generation k < g - 2 moves up
// with its objects: an older object that refers to one of them must still be found when k + 1 is
// collected. Generation g - 2's set is no longer needed: its targets join generation g - 1, whose
// set already names their older owners (the write barrier remembers an owner in every generation
// between its own and its target's), and its owners now refer to generations whose sets moved
// up with them. Generation 0 starts empty.
void ShiftRememberedSets(int32_t g)
{
    if (g < 2)
        return;
    g_GCGenerations[g - 2].ClearRemembered();
    for (int32_t k = g - 3; k >= 0; --k)
        g_GCGenerations[k + 1].SwapRemembered(g_GCGenerations[k]);
}

// Generations below g - 1 move up one and the slots of generations 0 to g are packed down, from
// the lowest slot they hold to the highest, over the steps that follow (PackSome). New objects
// take no slot in that range meanwhile.
void BeginPacking(CollectorState& s, int32_t g)
{
    ShiftRememberedSets(g);
    int32_t lowest = 0x7FFFFFFF;
    int32_t highest = -1;
    for (int32_t k = 0; k <= g; ++k) {
        GCGeneration& gen = g_GCGenerations[k];
        if (gen.m_minIndex < lowest)
            lowest = gen.m_minIndex;
        if (gen.m_maxIndex > highest)
            highest = gen.m_maxIndex;
        gen.m_minIndex = 0x7FFFFFFF;
        gen.m_maxIndex = -1;
    }
    if (highest < 0)
        return;
    lowest = std::min(lowest, std::exchange(s.packFloor, 0x7FFFFFFF));
    int32_t capacity = ObjectSlotTable_Capacity();
    if (highest >= capacity)
        highest = capacity - 1;
    s.packing = true;
    s.packFill = lowest;
    s.packMadeFrom = highest + 1;
    g_GCPromotion = GCPromotion{true, lowest, highest + 1, g - 1};
    // Nothing new goes below the range either: every object made meanwhile is then found above it.
    ObjectSlotTable_BeginPacking(0, highest + 1);
}

// Objects made while the range was packed lie above it (new objects take no slot below its end),
// all in generation 0: they are packed down after it and move up with it, and so on until none is
// left above. Generation 0 is then empty, as the collection leaves it; the packing extends its
// range again as it moves them.
bool ExtendPackingToNewObjects()
{
    GCGeneration& young = g_GCGenerations[0];
    int32_t top = young.m_maxIndex + 1;
    if (top <= g_GCPromotion.end)
        return false;
    g_GCPromotion.end = top;
    ObjectSlotTable_ExtendPacking(top);
    young.m_minIndex = 0x7FFFFFFF;
    young.m_maxIndex = -1;
    return true;
}

// An object made while the slots were packed was remembered, if at all, by the set of generation
// `from` (the remembered sets moved up when the packing began): moved up with the packed objects,
// its entry moves up with it, so that no set names a target older than its generation.
void PromoteRememberedEntry(ZqObjectBase* obj, int32_t from)
{
    if (!(obj->m_flags & OBJ_REMEMBERED) || !g_GCGenerations[from].IsRemembered(obj))
        return;
    g_GCGenerations[from].Remove(obj);
    g_GCGenerations[from + 1].Remember(obj);
}

// Packs from the cursor until the deadline, and at least pace objects (to the end when forced);
// true when the range is done.
// An object whose slot byte says it stays where it is, in its generation, is passed over without
// its header being read: before the first free slot that is most of the old objects. (Where the
// byte is below the header's generation, the younger generation's range takes the slot: a range
// only widens what is scanned, and the header decides.)
bool PackSome(CollectorState& s, int64_t deadline, bool force)
{
    ZqObjectBase* const* entries = ObjectSlotTable_Entries();
    const uint8_t* generations = ObjectSlotTable_Generations();
    int32_t fill = s.packFill;
    int32_t i = g_GCPromotion.cursor;
    int32_t sinceClock = 0;
    int64_t looked = 0;
    const PaceSpent spent(s, looked);
    do {
        const int32_t end = g_GCPromotion.end;
        const int32_t promoteBelow = g_GCPromotion.below;
        for (; i < end; ++i) {
            if (!force && ++sinceClock >= PACK_TIME_CHECK_INTERVAL) {
                sinceClock = 0;
                if (looked >= s.pace && StepSpent(looked, deadline))
                    break;
            }
            int32_t ahead = i + PACK_PREFETCH_DISTANCE;
            if (ahead < end && entries[ahead] && (fill != i || generations[ahead] < promoteBelow))
                GC_PrefetchObject(entries[ahead]);
            ZqObjectBase* obj = entries[i];
            if (!obj)
                continue;
            ++looked;
            int32_t generation = generations[i];
            if (fill != i || generation < promoteBelow) {
                generation = obj->m_generation;
                if (generation < promoteBelow) {
                    if (i >= s.packMadeFrom)
                        PromoteRememberedEntry(obj, generation);
                    obj->m_generation = ++generation;
                }
                if (fill != i)
                    ObjectSlotTable_Move(i, fill);
                ObjectSlotTable_SetGeneration(fill, generation);
            }
            g_GCGenerations[generation].ExtendRange(fill);
            ++fill;
        }
        s.packFill = fill;
        g_GCPromotion.cursor = i;
        if (i < end)
            return false;
    } while (ExtendPackingToNewObjects());
    g_GCPromotion.active = false;
    s.packing = false;
    ObjectSlotTable_EndPacking(fill);
    return true;
}

void RecordStatistics(CollectorState& s, int32_t g, int32_t frame)
{
    GCGeneration& r = g_GCGenerations[g];
    int32_t marked = g_GCMarkedCount;
    if (r.m_lastFrame < 0) {
        r.m_refTouched = marked;
        r.m_refFreed = r.m_lastFreed;
        r.m_refGeneration = g;
    } else if (frame > r.m_lastFrame + 1) {
        r.m_refGeneration = g;
        for (int32_t k = g + 1; k < GC_GENERATION_COUNT; ++k) {
            if (g_GCGenerations[k].m_lastFrame <= r.m_lastFrame)
                continue;
            r.m_refTouched = marked;
            r.m_refEfficiency = marked > 0 ? static_cast<float>(r.m_lastFreed) / static_cast<float>(marked) : 4096.0f;
            r.m_previousAge = r.m_age;
            r.m_refGeneration = k;
        }
    }
    r.m_age = s.largestAge;
    r.m_lastFrame = frame;
    r.m_lastTouched = marked;
}

int32_t ChooseNextGeneration(int32_t g)
{
    GCGeneration& r = g_GCGenerations[g];
    if (r.m_refTouched == 0 || (r.m_lastTouched <= TOUCHED_THRESHOLD && r.m_time <= TIME_THRESHOLD))
        return 0;
    bool escalate = false;
    int32_t divisor = r.m_refTouched - r.m_refFreed;
    float growth = divisor > 0 ? static_cast<float>(r.m_lastTouched - r.m_lastFreed) / static_cast<float>(divisor) : 0.0f;
    if (growth > GROWTH_THRESHOLD) {
        escalate = true;
    } else {
        if (g < 3 && r.m_lastTouched > 0) {
            if (r.m_refEfficiency == 0.0f) {
                escalate = true;
            } else if (r.m_refEfficiency > 0.0f) {
                float e = static_cast<float>(r.m_lastFreed) / static_cast<float>(r.m_lastTouched);
                escalate = e < EFFICIENCY_BOUND && e / r.m_refEfficiency < RELATIVE_EFFICIENCY_THRESHOLD;
                r.m_refEfficiency *= EFFICIENCY_DECAY;
            }
        }
        if (!escalate && (g == 1 || g == 2)) {
            uint64_t youngerTime = g_GCGenerations[g - 1].m_time;
            if (youngerTime > 0 && static_cast<float>(r.m_time) / static_cast<float>(youngerTime) > TIME_RATIO_THRESHOLD)
                escalate = true;
        }
    }
    if (!escalate)
        return 0;
    if (g + 1 >= 4) {
        g_GCGenerations[3].m_refTouched = g_GCGenerations[3].m_lastTouched;
        return 3;
    }
    return g + 1;
}

void FinishCollection(CollectorState& s, int32_t g, int32_t frame)
{
    RecordStatistics(s, g, frame);
    EndCollection(s);
    g_GCCollectionFinished = true;
}

// A collection of generation 2 or older goes on packing after its sweep, in what is left of the
// step; the others end with it.
void EndSweep(CollectorState& s, int32_t g, int32_t frame, int64_t deadline, bool force)
{
    WidenToKept(s, g);
    if (g >= PACKED_GENERATION) {
        SetScanRange(0, 0);
        BeginPacking(s, g);
        if (s.packing && !PackSome(s, deadline, force))
            return;
    }
    FinishCollection(s, g, frame);
}

// After a step that ended a collection: what it collected, and the next generation to collect.
void NoteFinishedCollection(CollectorState& s)
{
    int32_t collected = s.generation < GC_GENERATION_COUNT ? s.generation : 0;
    if (g_GCCollectionFinished)
        g_GCLastCollectedGeneration = collected;
    g_GCNextGeneration = ChooseNextGeneration(collected);
    ++g_GCFrame;
}

// A sweep under way is finished before anything else: its dead objects are unreachable, and the
// freeing thread's lists hold those it has released so far.
void CompleteSweep(CollectorState& s)
{
    if (!s.sweeping && !s.packing)
        return;
    GC_CollectStep(s.generation, g_GCFrame, true);
    NoteFinishedCollection(s);
}

void WaitAndProcessFreeLists()
{
    GC_WaitForFreeingThread();
    GC_ProcessFreeLists();
}
}  // namespace

void GC_QueueObject(ZqObjectBase* obj, bool forced)
{
    CollectorState& s = State();
    if (s.pipelining && !forced) {
        if (!obj)
            return;
        if (g_GCMarkKeepsDisposeRan != s.pipelineKeeps) {
            // Found the other way: what waits is queued as it was found first.
            QueuePipeline(s, true);
            s.pipelineKeeps = g_GCMarkKeepsDisposeRan;
        }
        s.pipeline.Add(obj);
        return;
    }
    QueueObjectNow(s, obj, forced, g_GCMarkKeepsDisposeRan);
}

void GC_QueueValue(const RValue* v) { GC_QueueObject(GC_ValueObject(v), false); }

bool GC_MayBeQueued(const ZqObjectBase* obj) { return (obj->m_flags & OBJ_IN_MARK_QUEUE) != 0; }

void GC_ForgetQueued(ZqObjectBase* obj)
{
    CollectorState& s = State();
    for (int32_t i = s.queueRead; i < s.queueCount; ++i) {
        if (s.queue[i].obj == obj)
            s.queue[i].obj = nullptr;
    }
    obj->m_flags &= ~OBJ_IN_MARK_QUEUE;
}

int32_t GC_NewObjectGeneration() { return g_GCLoadingGameData ? 4 : 0; }

void GC_RemoveFromRememberedSets(ZqObjectBase* obj)
{
    if (!obj)
        return;
    int32_t generation = GC_Generation(obj);
    int32_t top = generation < GC_GENERATION_COUNT ? generation : GC_GENERATION_COUNT - 1;
    for (int32_t k = 0; k <= top; ++k)
        g_GCGenerations[k].Remove(obj);
}

bool GC_CollectionInProgress() { return State().inProgress; }

bool GC_Sweeping() { return State().sweeping; }

bool GC_Packing() { return State().packing; }

int32_t GC_CollectionGeneration()
{
    CollectorState& s = State();
    return s.inProgress ? s.generation : NO_GENERATION;
}

GCListLengths GC_ListLengths()
{
    const CollectorState& s = State();
    GCListLengths lengths;
    lengths.queue = s.queueCount - s.queueRead;
    lengths.madeInRange = static_cast<int64_t>(s.madeInRange.size());
    lengths.markedLast = static_cast<int64_t>(s.markedLast.size());
    lengths.disposed = static_cast<int64_t>(s.disposed.size());
    lengths.rememberedTargets = static_cast<int64_t>(s.rememberedTargets.size());
    lengths.rememberedBatch = static_cast<int64_t>(s.rememberedBatch.size());
    lengths.immediate = static_cast<int64_t>(s.immediateCount);
    lengths.dead = GC_DeadObjectCount();
    for (const GCGeneration& gen : g_GCGenerations)
        lengths.rememberedAside += gen.m_dropped.m_count + (gen.m_added ? gen.m_added->m_count : 0);
    return lengths;
}

void GC_KeepNewObject(ZqObjectBase* obj)
{
    CollectorState& s = State();
    const int32_t slot = obj->m_slotIndex;
    if (!s.inProgress || slot < g_GCRangeStart || slot >= g_GCRangeEnd)
        return;
    SetBit(s.bitset, slot);
    if (s.sweeping)
        ++s.sweepLiveAtStart;  // the sweep counts it as it passes, and must still reach the end
    else if (g_GCIncrementalMarking)
        ListMadeInRange(s, slot);
}

bool GC_IsCondemned(const ZqObjectBase* obj)
{
    CollectorState& s = State();
    if (!s.sweeping || !obj || obj->m_slotIndex < g_GCRangeStart || obj->m_slotIndex >= g_GCRangeEnd)
        return false;
    return obj->m_generation <= s.generation && !BitIsSet(s.bitset, obj->m_slotIndex);
}

void GC_CollectStep(int32_t g, int32_t frame, bool force)
{
    CollectorState& s = State();
    if (!g_GCEnabled && !s.sweeping && !s.packing) {
        g_GCCollectionFinished = true;
        return;
    }
    SizeBitset(s);
    int64_t start = Timing_Time();
    const bool startedHere = !s.inProgress;
    if (!s.inProgress) {
        if (g < 0 || g > 4)
            return;
        StartCollection(s, g);
    }
    g = s.generation;
    GCGeneration& r = g_GCGenerations[g];
    int64_t deadline = start + static_cast<int64_t>(g_GCTargetFrameTime);
    // A larger collection's sweep and packing are given more of the frame (see PACK_STEP_TIME),
    // counted from the start of the frame's step: rebuilding remembered sets came first in it.
    int64_t frameStart = s.frameStepStart > 0 ? s.frameStepStart : start;
    int64_t sweepDeadline = std::max(start + static_cast<int64_t>(g_GCTargetFrameTime),
                                     frameStart + (g >= 2 ? PACK_STEP_TIME : SWEEP_STEP_TIME));
    int32_t live = ObjectSlotTable_Count();
    if (s.previousLiveCount >= 0) {
        int32_t growth = live - s.previousLiveCount;
        s.workEstimate = static_cast<float>(growth > 0 ? growth : 0) * WORK_ESTIMATE_FACTOR * WORK_ESTIMATE_SMOOTHING +
                         (1.0f - WORK_ESTIMATE_SMOOTHING) * s.workEstimate;
    }
    s.previousLiveCount = live;
    s.markPace = std::max(static_cast<int64_t>(s.workEstimate), OwedPerStep(s));
    if (s.packing) {
        if (PackSome(s, sweepDeadline, force))
            FinishCollection(s, g, frame);
        r.m_time += static_cast<uint64_t>(Timing_Time() - start);
        return;
    }
    if (s.sweeping) {
        int32_t minimum = static_cast<int32_t>(s.workEstimate * SWEEP_MINIMUM_FACTOR);
        const FreedLowestFirst lowestFirst(g);
        if (SweepSome(s, g, sweepDeadline, StepCeiling(s, start, deadline), minimum, force))
            EndSweep(s, g, frame, sweepDeadline, force);
        r.m_time += static_cast<uint64_t>(Timing_Time() - start);
        return;
    }
    QueueStepRoots(r);

    if (!DrainQueue(s, start, deadline, force)) {
        r.m_time += static_cast<uint64_t>(Timing_Time() - start);
        return;
    }
    // The budgets of the parts after the dispose pass count from here.
    int64_t budgetStart = start;
    // Marking and the write barrier stay on while the dispose pass goes on over steps. A method
    // may make objects reachable again: what the objects whose method ran reach, and what the
    // methods stored, are marked before anything is swept.
    if (DisposeMethodsPossible()) {
        if (s.disposeCursor < 0)
            BeginDisposePass(s);
        int64_t scriptTime = 0;
        if (!DisposeSome(s, g, sweepDeadline, StepCeiling(s, start, deadline), force, &scriptTime)) {
            r.m_time += static_cast<uint64_t>(Timing_Time() - start);
            return;
        }
        // What the methods took is the game's time, not the collector's: the parts after the pass
        // keep the budgets they had before the methods ran, and a young collection whose methods
        // took the step's time still ends in it.
        budgetStart += scriptTime;
        deadline += scriptTime;
        sweepDeadline += scriptTime;
        if (s.frameStepStart > 0)
            s.frameStepStart += scriptTime;
    }
    if (s.disposeRan && !MarkFromDisposed(s, budgetStart, deadline, force)) {
        r.m_time += static_cast<uint64_t>(Timing_Time() - start);
        return;
    }

    // The freeing thread's pass may still run: a few steps are let pass for it, then the step waits
    // (at once under a test's step cap, so that no test's run follows the thread's timing).
    bool threadInUse = g_GCThreadedFreeing && GC_ThreadExists();
    if (threadInUse && GC_FreeingPassPending() && !force && g_GCStepCap == 0 && s.threadWaits < THREAD_WAIT_STEPS) {
        ++s.threadWaits;
        r.m_time += static_cast<uint64_t>(Timing_Time() - start);
        return;
    }
    s.threadWaits = 0;
    WaitAndProcessFreeLists();
    g_GCThreadedFreeing = g_GCThreadedFreeingSetting;
    g_GCCollectedGeneration = NO_GENERATION;
    g_GCIncrementalMarking = false;
    // Counted now: the dispose methods of this step may have made objects inside the range, which
    // the sweep meets as it goes, and it stops early only once it has met every object there is.
    BeginSweep(s, g, ObjectSlotTable_Count(), g_GCThreadedFreeing, startedHere);
    // What is left of this step's budget after marking; the sweep goes on next step.
    const FreedLowestFirst lowestFirst(g);
    if (SweepSome(s, g, sweepDeadline, StepCeiling(s, budgetStart, deadline), 0, force))
        EndSweep(s, g, frame, sweepDeadline, force);
    r.m_time += static_cast<uint64_t>(Timing_Time() - start);
}

void GC_Step(int32_t generation)
{
    CollectorState& s = State();
    g_GCCollectionFinished = false;
    const int64_t entered = ObjectSlotTable_Entered();
    s.previousStepEntered = std::exchange(s.stepEntered, entered);
    const int64_t remembered = g_GCRememberedAdded;
    const int64_t rememberedAdded = remembered - std::exchange(s.rememberedAtStep, remembered);
    if (!g_GCEnabled || (!g_GarbageCollection && !g_GCCollectRequested))
        return;
    // What a dispose pass, or a sweep, freeing or packing, under way owes the objects made since it
    // began.
    const int64_t made = entered - s.previousStepEntered;
    s.madePerStep += (static_cast<float>(made) - s.madePerStep) * PACE_SMOOTHING;
    // A forced step (a requested collection, one the engine asks for at game end) collects in
    // full what was made before it: only the frames' own steps tell what a frame makes.
    if (!g_GCCollectRequested && generation < 0)
        s.lately += (static_cast<float>(made + rememberedAdded) - s.lately) * PACE_SMOOTHING;
    s.madeLastStep = made - (s.madeByMethods - std::exchange(s.stepMadeByMethods, s.madeByMethods));
    s.gameMadePerStep += (static_cast<float>(s.madeLastStep) - s.gameMadePerStep) * PACE_SMOOTHING;
    s.pace = StepPace(s, entered);
    GC_PublishFrameRate(g_FrameTimer.GetFPS());
    struct StepClock {
        CollectorState& s;
        explicit StepClock(CollectorState& state) : s(state) { s.frameStepStart = Timing_Time(); }
        ~StepClock() { s.frameStepStart = 0; }
        StepClock(const StepClock&) = delete;
        StepClock& operator=(const StepClock&) = delete;
    } clock(s);
    bool force = g_GCCollectRequested || generation >= 0;
    if (force)
        CompleteSweep(s);
    if (force && s.inProgress) {
        // Abandoned: the next collection starts afresh with a new epoch.
        GiveUpCollection(s);
        EmptyQueue(s);
        g_GCCollectedGeneration = NO_GENERATION;
    }
    int32_t g = g_GCCollectRequested ? 3 : g_GCNextGeneration;
    g_GCCollectRequested = false;
    if (!s.inProgress) {
        if (generation >= 0)
            g = generation;
        for (int32_t k = 0; k < g && k < GC_GENERATION_COUNT; ++k)
            ShrinkRememberedSet(g_GCGenerations[k]);
    }
    ContinueRebuilds(std::max(REBUILD_MINIMUM, OwedPerStep(s)),
                     Timing_Time() + std::max(static_cast<int64_t>(g_GCTargetFrameTime), REBUILD_STEP_TIME), force);
    GC_CollectStep(g, g_GCFrame, force);
    if (s.inProgress)
        return;
    NoteFinishedCollection(s);
}

void GC_Pin(ZqObjectBase* obj)
{
    if (obj)
        Pinned().push_back(obj);
}

void GC_Unpin(ZqObjectBase* obj)
{
    std::vector<ZqObjectBase*>& pinned = Pinned();
    const auto found = std::find(pinned.rbegin(), pinned.rend(), obj);
    if (found != pinned.rend())
        pinned.erase(std::next(found).base());
}

void GC_Collect()
{
    if (!g_GCEnabled || g_Headless)
        return;
    bool automatic = g_GarbageCollection;
    g_GarbageCollection = true;
    GC_Step(4);
    if (g_GCThreadedFreeing && GC_ThreadExists())
        WaitAndProcessFreeLists();
    else
        GC_ProcessFreeLists();
    g_GarbageCollection = automatic;
}

void GC_Finish()
{
    CompleteSweep(State());
    WaitAndProcessFreeLists();
    GC_RemoveFromRememberedSets(g_pGlobalObject);
    g_pGlobalObject = nullptr;
    g_pGCObjectContainer = nullptr;
    GC_ForgetSharedPrototypes();
}

void GC_ForgetSharedPrototypes()
{
    Struct_ForgetObjectPrototype();
    Error_ForgetExceptionPrototype();
    if (g_pForgetInstancePrototype)
        g_pForgetInstancePrototype();
    FunctionPrototype_Forget();
}

void GC_ForgetPace()
{
    CollectorState& s = State();
    s.stepEntered = s.previousStepEntered = ObjectSlotTable_Entered();
    s.rememberedAtStep = g_GCRememberedAdded;
    s.madePerStep = s.gameMadePerStep = s.lately = 0.0f;
    s.madeLastStep = 0;
    s.workEstimate = 0.0f;
    s.previousLiveCount = -1;
}

void GC_Reset()
{
    CollectorState& s = State();
    CompleteSweep(s);
    WaitAndProcessFreeLists();
    EndCollection(s);
    EmptyQueue(s);
    g_GCCollectedGeneration = NO_GENERATION;
    g_GCNextGeneration = 0;
    g_GCFrame = 0;
    for (int32_t k = 0; k < GC_GENERATION_COUNT; ++k) {
        GCGeneration& gen = g_GCGenerations[k];
        gen.Reset();
        gen.m_index = k;
    }
    s.packFloor = 0x7FFFFFFF;
    GC_ForgetPace();
    s.collectionEntered = s.previousCollectionEntered = s.stepEntered;
    s.madeByMethods = s.stepMadeByMethods = 0;
}

void GC_Teardown()
{
    GC_Reset();
    GC_StopThread();
    GC_FreeThreadLists();
    FreeObjectPools();
    CollectorState& s = State();
    MappedArray_Free(s.queue);
    s.queue = nullptr;
    s.queueCapacity = 0;
    MappedArray_Free(s.immediate);
    s.immediate = nullptr;
    s.immediateCount = s.immediateCapacity = 0;
    s.bitset.clear();
    s.bitset.shrink_to_fit();
    s.rememberedBatch.clear();
    s.rememberedBatch.shrink_to_fit();
    s.rememberedTargets.clear();
    s.rememberedTargets.shrink_to_fit();
    s.madeInRange.shrink_to_fit();
    s.madeListed.clear();
    s.madeListed.shrink_to_fit();
    s.pipeline = GCMarkPipeline{};
}

bool RValue_IsFunction(const RValue* v)
{
    int64_t n = 0;
    switch (RValue_Kind(v)) {
    case VALUE_OBJECT:
        return v->pObj && v->pObj->m_kind == OBJECT_KIND_METHOD;
    case VALUE_REAL:
    case VALUE_BOOL:
        // NaN and numbers beyond any id name nothing.
        if (!(v->val >= 0.0 && v->val < 2147483648.0))
            return false;
        n = static_cast<int64_t>(v->val);
        break;
    case VALUE_INT32:
        n = v->v32;
        break;
    case VALUE_INT64:
        n = v->v64;
        break;
    default:
        return false;
    }
    if (n < 0 || n > INT32_MAX)
        return false;
    if (n < g_BuiltinCount)
        return true;
    return n >= 100000 && Script_Exists(static_cast<int>(n));
}

void GC_BeginGameDataLoad() { g_GCLoadingGameData = true; }
void GC_EndGameDataLoad() { g_GCLoadingGameData = false; }

void GlobalObject_AddContainer(ZqObjectBase* global)
{
    if (!global)
        return;
    g_pGCObjectContainer = new GCObjectContainer(0, static_cast<int32_t>(VALUE_UNSET));
    SetVarObject(global, "ObjectContainer", g_pGCObjectContainer, 0);
    if (!g_GCEnabled)
        return;
    g_GCGenerations[GC_GENERATION_COUNT - 1].Remember(global);
    GC_StartThread();
}
