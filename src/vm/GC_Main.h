#pragma once
// The generational, incremental collector: one step per frame under a time budget, marking from
// the remembered sets and the per-step roots into a bitset over the object slot table, dispose
// methods before anything is freed, then the sweep, and for the larger collections compaction
// of the slot table and promotion. Main thread only; dead objects are finished on "GC Thread"
// (vm/GC_Thread.h).

#include "vm/GC_Object.h"

#include <cstdint>

// Filled by the instances' owner: forgets the prototype every instance shares (GC_ForgetSharedPrototypes).
// Null while no instance code is linked in.
extern void (*g_pForgetInstancePrototype)();

// Control state. The automatic-collection flag is the command line's g_GarbageCollection
// ("-headless" clears it; gc_enable sets it).
extern bool g_GCCollectRequested;        // gc_collect: the next step collects generation 3, forced
extern int32_t g_GCNextGeneration;       // 0 to 3
extern int32_t g_GCLastCollectedGeneration;
extern int32_t g_GCFrame;                // steps that completed or skipped a collection
extern uint64_t g_GCTargetFrameTime;     // microseconds of marking per step
// Tests only: when above 0, each part of a step that the clock ends (copying into remembered sets
// being rebuilt, marking, the dispose pass, sweeping, freeing what the sweep found dead without
// the freeing thread, packing) ends once it has done this many entries, as it would if the step's
// time had run out (past the least it does whatever the time), however much time the budget
// leaves: a test then sees it go on over steps on a machine of any speed. 0: the clock alone.
extern int32_t g_GCStepCap;
// Tests only: forgets what the frames made lately, as after a long run of frames that made
// nothing, so that the steps after it owe only their least and a test can take a collection in
// small pieces whatever it made to set it up.
void GC_ForgetPace();
extern bool g_GCCollectionFinished;      // the last step ended a collection
extern bool g_GCThreadedFreeing;         // dead objects are finished on "GC Thread"
extern bool g_GCThreadedFreeingSetting;  // copied into g_GCThreadedFreeing when marking ends
extern bool g_GCLoadingGameData;         // new objects join generation 4 while set

// One collector step: -1 automatic (the frame's end), 0 to 4 a forced collection of that
// generation (4 at game end).
void GC_Step(int32_t generation);
// The incremental collection of one generation; returns when it finished or the budget ran out.
void GC_CollectStep(int32_t generation, int32_t frame, bool force);
// A full forced collection with every pending free; nothing when disabled or in a "-headless" run.
void GC_Collect();
// Shutdown: waits for the thread, takes the global object out of the roots and forgets the
// global object, the global container and the base prototypes, so a full collection frees all.
void GC_Finish();
// The shared prototypes (of structs, exceptions, instances and functions) keep their members under
// variable ids, which mean something only to the name tables they were made with. Forgets them,
// out of the global container, so each is made again when next wanted (the functions' one by
// script preparation) and an old one lives only as long as an object that still points at it.
void GC_ForgetSharedPrototypes();
// Shutdown: waits for the thread and resets the generation records and the step state.
void GC_Reset();
// The last shutdown step: GC_Reset, the freeing thread stopped, the collector's storage freed.
void GC_Teardown();

void GC_RemoveFromRememberedSets(ZqObjectBase* obj);
// Native code that holds an object for a while (a runtime error's value while it is thrown) pins
// it: pinned objects are roots of every step, with no write barrier, so that an object let go
// stays in no remembered set and is freed by the next collection of its generation. Each pin is
// undone by one unpin.
void GC_Pin(ZqObjectBase* obj);
void GC_Unpin(ZqObjectBase* obj);
// Takes a freed object's unprocessed entry out of the mark queue.
void GC_ForgetQueued(ZqObjectBase* obj);
// Whether the mark queue may hold obj: its in-queue flag, or a remembered object while the
// remembered set queued at a collection's start (without those flags) is still being marked.
bool GC_MayBeQueued(const ZqObjectBase* obj);

// The game data reader's hooks: new objects are generation 4 between Begin and End; the global
// object gets the global container under "ObjectContainer", becomes a root of every collection
// through generation 4's remembered set, and the freeing thread starts.
void GC_BeginGameDataLoad();
void GC_EndGameDataLoad();
void GlobalObject_AddContainer(ZqObjectBase* global);

// A method object, or a number naming a built-in function (0 up to the built-in count) or a
// script (100000 + an existing script's index).
bool RValue_IsFunction(const RValue* v);

// Whether a collection is under way, and its scan range (for tests and the debugger).
bool GC_CollectionInProgress();
// Whether marking has ended and the sweep goes on over the next steps.
bool GC_Sweeping();
// Whether the sweep has ended and the slot table is being packed down over the next steps (after a
// collection of generation 2 or older).
bool GC_Packing();
// The generation of the collection under way; GC_GENERATION_COUNT when none is.
int32_t GC_CollectionGeneration();

// The entries the collector's lists hold now (for tests): none holds more than one per object or
// slot, whatever the collector meets and however long a collection waits.
struct GCListLengths {
    int64_t queue = 0;             // the mark queue, unprocessed
    int64_t madeInRange = 0;       // slots new objects took inside a collection's range
    int64_t markedLast = 0;
    int64_t disposed = 0;
    int64_t rememberedTargets = 0;
    int64_t rememberedBatch = 0;
    int64_t immediate = 0;         // dead objects freed on this thread once the sweep ends
    int64_t dead = 0;              // dead objects for the freeing thread
    int64_t rememberedAside = 0;   // remembered-set entries added and emptied while the set is held
};
GCListLengths GC_ListLengths();
