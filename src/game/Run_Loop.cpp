// The main loop's pass, the frame body and the update stages.
#include "core/Runner_State.h"
#include "game/Run_Loop.h"
#include "game/Run_Frame_Hook.h"
#include "game/Saved_Game.h"
#include "game/Time_Source.h"

#include "core/CommandLine_Switches.h"
#include "core/Frame_Timer.h"
#include "core/Saturating_Convert.h"
#include "core/Mutex.h"
#include "game/Collision_Query.h"
#include "data/Buffer_Table.h"
#include "game/Debug_Timing.h"
#include "game/Event_Dispatch.h"
#include "game/Frame_Hooks.h"
#include "core/Message_Pump.h"
#include "core/Game_Data.h"
#include "game/Game_Header.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "game/Physics_World.h"
#include "game/Run_Pending.h"
#include "game/Run_State.h"
#include "gfx/Graphics_Present.h"
#include "core/Game_Data_Reader.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/State_Block.h"
#include "game/Room.h"
#include "game/Room_Hooks.h"
#include "core/Console.h"
#include "game/Collision_Query.h"
#include "vm/GC_Main.h"
#include "vm/Profiler.h"
#include "vm/Remote_Debugger.h"
#include "core/Timing.h"
#include "vm/Builtin_Args.h"
#include "vm/RuntimeError.h"
#include "vm/Script_Main.h"
#include "vm/ZqObjectBase.h"

#include <cmath>

// Any value other than ROOM_REQUEST_NONE stops Run_Update after the stage in progress and makes
// the draw and collection steps return at once; Run_MainLoop calls Run_HandleRoomRequest after
// EndFrame.
int32_t g_PendingRoom = ROOM_REQUEST_NONE;

namespace {
// An error that aborts the game ends it at the next room change.
void RequestQuitAfterError() { g_PendingRoom = ROOM_REQUEST_QUIT; }
bool GameEndRequested() { return g_PendingRoom == ROOM_REQUEST_END; }
// The comma expression makes both assignments while this unit's globals are initialised; the bool
// exists only to give them a place to run.
const bool s_QuitHookInstalled = (g_ErrorReportHooks.requestQuit = RequestQuitAfterError,
                                  g_pGameEndRequested = GameEndRequested, true);
} // namespace

// Clock values here are in microseconds. This one is taken at the top of a pass, before the wait,
// while g_FrameStartTime is taken after it.
int64_t g_LastLoopTime = 0;
int64_t g_FrameStartTime = 0;
int64_t g_FpsSecondStart = 0;
int32_t g_FramesThisSecond = 0;
int32_t g_Fps = 0;
int32_t g_TargetFps = 60;
int32_t g_SwapInterval = 0;
uint8_t g_FramePacingOn = 1;
// While set, a pass still keeps its pace, ticks the audio and serves the remote debugger, but runs
// no frame.
uint8_t g_DebuggerPaused = 0;

int64_t g_DeltaTime = 0;
int64_t g_LastFrameTime = 0;
int32_t g_FrameNumber = 0;
bool g_FreezeWhileInactive = false;

namespace {

// Written before the stages of Run_Update and read by one of them; the stages take no arguments,
// so it is kept at file scope.
bool s_timelineRunning = false;
bool s_pathFollowed = false; // some instance had a path when the update began

// Holds the frame lock until the pass ends, whichever way it ends.
struct FrameLockHold
{
    FrameLockHold() { Buffer_FrameLock().Enter(); }
    ~FrameLockHold() { Buffer_FrameLock().Leave(); }
    FrameLockHold(const FrameLockHold&) = delete;
    FrameLockHold& operator=(const FrameLockHold&) = delete;
};

void PrintMainLoopBanner()
{
    g_pErrorConsole->Printf("**********************************.\n");
    g_pErrorConsole->Printf("Entering main loop.\n");
    g_pErrorConsole->Printf("**********************************.\n");
}

// The rate of this pass; 0 for a frame that is not paced.
int32_t ChooseRate()
{
    if (g_IsVersion2Data) {
        g_FrameTimer.Advance();
        // A target of zero or less gives rate 0, which Run_MainLoop treats as unpaced: no wait,
        // and 60 reported as the target.
        if (g_FrameTimer.targetFPS > 0.0)
            return SaturatingTruncate<int32_t>(g_FrameTimer.GetFPS());
        return 0;
    }
    if (g_pCurrentRoom == nullptr)
        return 60;
    // The clamp is written back to the room, so its speed reads 1 from then on, and the caller
    // never divides by a zero or negative rate.
    if (g_pCurrentRoom->m_speed < 1)
        g_pCurrentRoom->m_speed = 1;
    return g_pCurrentRoom->m_speed;
}

// The first stage: previous positions and animation. Reports whether some instance runs a
// timeline.
bool Run_PreviousPositionsAndAnimation()
{
    bool timelineRunning = false;
    // Reset before the null check, so that an update without a room does not keep the answer of
    // the one before.
    s_pathFollowed = false;
    if (g_pCurrentRoom == nullptr)
        return false;
    for (CInstance* inst = g_pCurrentRoom->m_active.head; inst;) {
        // Read ahead because the animation below can perform an event, and that event may change
        // the list.
        CInstance* next = inst->m_pNextDepth;
        inst->i_xprevious = inst->i_x;
        inst->i_yprevious = inst->i_y;
        if (PathTimelineState* state = inst->m_pPathState) {
            state->pathPositionPrevious = state->pathPosition;
            s_pathFollowed = s_pathFollowed || state->pathIndex >= 0;
        }
        Instance_AdvanceAnimation(inst);
        timelineRunning = timelineRunning || (inst->m_instFlags & INST_TIMELINE_RUNNING) != 0;
        inst = next;
    }
    return timelineRunning;
}

void Run_Motion()
{
    const ProfilerScope sample(PROFILE_SECTION, PROFILE_HANDLE_INSTANCE_MOVEMENT);
    if (g_pCurrentRoom == nullptr)
        return;
    // The counter moves on after the stamp is taken, so instances stamped with a later value
    // during this pass fail the test below.
    const int64_t stamp = g_EventPassCounter++;
    for (CInstance* inst = g_pCurrentRoom->m_active.head; inst;) {
        CInstance* next = inst->m_pNextDepth;
        if (!(inst->m_instFlags & INST_NOT_LIVE)) {
            inst->ApplyFriction();
            // AdvancePath stands first in the condition, so an instance made during the pass still
            // moves along its path; only the event is withheld from it.
            if (inst->AdvancePath() && inst->m_creationStamp <= stamp)
                PerformEvent(inst, inst, EVENT_OTHER, 8);
            // The position is read again here, after the path and its event, so the speed is added
            // to wherever those left the instance.
            inst->SetPosition(inst->i_x + inst->i_hspeed, inst->i_y + inst->i_vspeed);
        }
        inst = next;
    }
}

// Opens a timing marker for the life of the object.
struct TimingSection
{
    TimingSection(uint32_t colour, const char* name) { DebugTiming_Begin(colour, name); }
    ~TimingSection() { DebugTiming_End(); }
    TimingSection(const TimingSection&) = delete;
    TimingSection& operator=(const TimingSection&) = delete;
};

// The display reset that a window size or mode change scheduled: the pending size is applied
// for a few frames while the user still drags, then the device is reset once.
void RunDisplayReset()
{
    // A countdown of 3 applies the pending size in two passes (3 to 2, 2 to 1), and the third pass
    // resets the device and ends at 0. Without a device the reset is dropped, not postponed.
    if (g_DisplayResetCountdown > 1) {
        ApplyPendingWindowSize();
        --g_DisplayResetCountdown;
    } else if (g_DisplayResetCountdown == 1) {
        if (GraphicsHasDevice())
            GraphicsResetAfterResize();
        g_DisplayResetCountdown = 0;
    }
}

// Applies the pending changes; true when a room change is pending and the update must stop.
bool Check()
{
    // The pending changes go first and the request is tested afterwards, so a room change asked
    // for while they are applied is seen too.
    Run_ProcessPending();
    return g_PendingRoom != ROOM_REQUEST_NONE;
}

} // namespace

// Vertical-blank timing: a display whose refresh rate is a small whole multiple of the game's rate
// paces the frame by presenting every N blanks, and the frame does not sleep.
void Run_ChooseSwapInterval(int32_t rate, int64_t& wait)
{
    // The rate must not be zero, which the caller ensures by calling only for a paced frame. When
    // no multiple fits, the interval stays at 0 or 1 by the vsync setting and the wait is left
    // alone.
    const int32_t vsync = g_VsyncEnabled ? 1 : 0;
    g_SwapInterval = vsync;
    const float ratio = g_RefreshRate / float(rate);
    int32_t nearest = int32_t(ratio);
    if (ratio - float(nearest) > 0.5f)
        ++nearest;
    // At 59.94 Hz and rate 30 the ratio 1.998 rounds to 2 and is 0.002 off, so the interval
    // becomes 2 and the wait 0. At 144 Hz and rate 60 the ratio 2.4 is 0.4 off its nearest, 2, so
    // the frame sleeps instead. Multiples above 4 are refused, and a match above 1 applies even
    // with vsync off.
    if (std::fabs(ratio - float(nearest)) < 0.1f && nearest < 5) {
        wait = 0;
        g_SwapInterval = nearest > vsync ? nearest : vsync;
    }
}

void Run_Start()
{
    if (g_MainLoopRunning == 0) {
        // Set before the game starts, and tested above, so calling Run_Start again while the loop
        // runs resets the clocks without starting the game twice.
        g_MainLoopRunning = 1;
        Run_StartGame();
    }
    g_DebuggerPaused = 0;
    // Taken after Run_StartGame, so the time spent starting up does not count against the first
    // frame or the first second of the frame count.
    g_FrameStartTime = g_FpsSecondStart = Timing_Time();
    g_Fps = 0;
    g_FramesThisSecond = 0;
    PumpMessages();
    PrintMainLoopBanner();
    if (GameHeader_DebugByte() == 0)
        Profiler_Init(g_pProfileDumpFile, g_ProfileDumpSeconds);
    // Read again after the message pump and the profiler set-up, which keeps their time out of the
    // first g_DeltaTime.
    g_LastFrameTime = Timing_Time();
    if (g_DebuggerWaiting) {
        g_DebuggerPaused = 1;
        g_pErrorConsole->Printf("...Waiting for debugger to connect...\n");
    }
}

void Run_MainLoop()
{
    Profiler_FrameBegin();
    ArgScratch_Reset();
    const int64_t previousLoop = g_LastLoopTime;
    g_LastLoopTime = Timing_Time();
    // If the clock went backwards, the frame start is pulled back with it, which keeps the elapsed
    // time below from turning negative and stretching the wait.
    if (g_LastLoopTime < g_FrameStartTime)
        g_FrameStartTime = g_LastLoopTime;
    // Real time is credited on every pass, even while the debugger holds the frames; the sources
    // are only processed later, in Run_Update.
    TimeSource_RealTimeRoot().AddTime(g_LastLoopTime - previousLoop);

    const int32_t rate = ChooseRate();
    const bool paced = rate > 0;
    g_TargetFps = paced ? rate : 60;
    const int64_t elapsed = g_LastLoopTime - g_FrameStartTime;
    int64_t wait = 0;
    if (paced) {
        // At rate 60 the period is about 16667 microseconds; with 4000 already elapsed the wait is
        // 12666. A frame that has overrun its period waits 0.
        const float period = 1000000.0f / float(rate);
        const float left = period - float(elapsed);
        wait = left > 0.0f ? int64_t(left) : 0;
        if (wait > 1000000)
            wait = 1000000;
    }
    if (g_FramePacingOn && paced) {
        if (!g_SleepTimingSelected && !g_SleepTimingFallback)
            Run_ChooseSwapInterval(rate, wait);
        TimingSection section(0xff804040u, "TimingWait");
        const ProfilerScope sample(PROFILE_SECTION, PROFILE_ROOM_SPEED_SYNC);
        // The profiler's own time of the last frame is not the game's: the wait gives it back.
        wait = std::max<int64_t>(wait - Profiler_LastFrameOverhead(), 0);
        // Part of the wait goes to deleting recycled objects, and only the rest is slept: of 12666
        // microseconds, a deletion that takes 5000 leaves 7666. The clock is read again because
        // the deletion may overrun its budget.
        const int64_t start = Timing_Time();
        if (wait > 0) {
            Run_DeleteRecycledObjects(wait);
            wait -= Timing_Time() - start;
            if (wait < 0)
                wait = 0;
        }
        Timing_Sleep(wait, true);
    }
    // The renderer's frame wait paces by these.
    g_PacingFps = g_TargetFps;
    g_VsyncInterval = g_SwapInterval;
    // The loop may have been stopped by now, so no frame is begun. The profiler's frame is closed
    // on this path as on the others, to match Profiler_FrameBegin.
    if (g_MainLoopRunning == 0) {
        Profiler_FrameEnd();
        return;
    }

    const int64_t now = Timing_Time();
    // Taken after the sleep, so the work of the coming frame counts as elapsed time in the next
    // pass and shortens its wait.
    g_FrameStartTime = now;
    if (now < g_FpsSecondStart)
        g_FpsSecondStart = now;
    // Whole seconds of the clock are compared, not a span of one second: going from 1999999 to
    // 2000000 closes the count, which then becomes g_Fps.
    if (now / 1000000 > g_FpsSecondStart / 1000000) {
        g_Fps = g_FramesThisSecond;
        g_FpsSecondStart = now;
        g_FramesThisSecond = 0;
    }
    ++g_FramesThisSecond;

    // Taken only after the wait, so the lock is not held during the sleep; the early return and
    // the catch below release it through the destructor.
    FrameLockHold hold;
    g_FrameAudioHooks.tick();
    try {
        if (!g_DebuggerPaused) {
            RunDisplayReset();
            BeginFrame();
            Run_Frame();
            g_FrameWindowHooks.drawVirtualKeys();
            // The flag is false when a request of zero or more is pending or draw events are off.
            EndFrame(g_PendingRoom < 0 && g_DrawEventsEnabled);
            // Handled only once EndFrame is done, so a room change does not fall between
            // BeginFrame and EndFrame. When it reports true the pass ends without the debugger
            // tick.
            if (Run_HandleRoomRequest()) {
                Profiler_FrameEnd();
                return;
            }
        }
    } catch (const ZqTQLException& exception) {
        ReportUnhandledException(exception);
    }
    Profiler_FrameEnd();
    g_RemoteDebuggerHooks.tick();
}

// Null until something fills it in; the update stages that call this pointer and g_pNetworkPoll
// test for null first.
void (*g_pProcessAsyncEvents)() = nullptr;
void (*g_pFillNetInterfaceEntries)(ZqRunnerInterface& table) = nullptr;
void (*g_pNetworkPoll)() = nullptr;
void (*g_pPostAsyncEvent)(int32_t map, int32_t subtype) = nullptr;
void (*g_pPostAsyncEventWithBuffer)(int32_t map, int32_t buffer, int32_t subtype) = nullptr;

bool MainWindowIsActive()
{
    return g_WindowHasFocus != 0;
}

// The budget is in microseconds. Run_MainLoop ignores the result and measures the time itself.
int64_t Run_DeleteRecycledObjects(int64_t budget)
{
    return ObjectPool_DeleteWithin(budget);
}

int64_t SpendIdleTime(int64_t microseconds)
{
    return Run_DeleteRecycledObjects(microseconds);
}

void Run_FrameTimeStep()
{
    const int64_t now = Timing_Time();
    // Measured from one time step to the next, so it includes the wait between frames;
    // Run_UpdateTimeSources feeds it to the game-time tree.
    g_DeltaTime = now - g_LastFrameTime;
    g_LastFrameTime = now;
    DebugTiming_Begin(0xffff0000u, "Garbage Collector");
    DebugTiming_End();
    // Without a device there is nothing to send the states to.
    if (GraphicsHasDevice())
        StateBlockApplyAll();
}

void Run_InputStep()
{
    TimingSection section(0xff00ff00u, "IO&Orvo");
    g_FrameWindowHooks.startInputFrame();
    g_FrameWindowHooks.processPauseEvent();
}

void Run_DrawStep()
{
    // With a request pending the whole step is skipped, so g_FrameNumber does not advance for that
    // frame either.
    if (g_PendingRoom != ROOM_REQUEST_NONE)
        return;
    {
        TimingSection section(0xff00ffffu, "Draw");
        if (g_pCurrentRoom)
            g_pCurrentRoom->RemoveDeadInstances();
        if (g_DrawEventsEnabled) {
            g_RoomHooks.drawFrame();
            // Applies what the draw events queued before the backgrounds scroll.
            Run_ProcessPending();
        }
    }
    TimingSection section(0xff008080u, "Scroll");
    if (g_pCurrentRoom)
        g_pCurrentRoom->ScrollBackgrounds();
    g_FrameAudioHooks.videoTick();
    Run_ProcessPending();
    ++g_FrameNumber;
}

void Run_GCStep()
{
    if (g_PendingRoom != ROOM_REQUEST_NONE)
        return;
    TimingSection section(0xffff0000u, "Garbage Collector");
    GC_Step(-1);
}

void Run_Frame()
{
    // A rollback game drives the same steps itself, one simulated frame at a time.
    if (g_FrameHookRecord.hook != nullptr) {
        // The hook replaces everything below, including the time step, so g_DeltaTime keeps its
        // value unless the hook calls Run_FrameTimeStep.
        g_FrameHookRecord.hook(&g_FrameHookRecord);
        return;
    }
    Run_FrameTimeStep();
    Run_ApplyQueuedLoad();
    Run_InputStep();
    // Tested after the time and input steps: g_LastFrameTime keeps moving while frozen, so the
    // first frame after regaining focus does not get the whole inactive period as its delta.
    if (g_FreezeWhileInactive && !MainWindowIsActive())
        return;
    // Read once, so that the begin and end calls stay paired even if the update switches the
    // profiler on or off.
    const bool profiled = g_ProfilerEnabled != 0;
    if (profiled)
        Profiler_StepBegin();
    Run_Update();
    if (profiled)
        Profiler_StepEnd();
    Run_DrawStep();
    Run_GCStep();
}

void Run_Update()
{
    TimingSection section(0xff0000ffu, "Update");
    // Runs ahead of the stages with no check of its own, so changes its animation events queue are
    // applied after the first stage.
    s_timelineRunning = Run_PreviousPositionsAndAnimation();
    g_RoomHooks.updateLayers(g_pCurrentRoom);
    // Each stage is followed by the pending changes; a room change stops the update there.
    using Stage = void (*)();
    // The lambdas capture nothing, which lets them convert to plain function pointers. The table's
    // order is the order of the step: subtype 1, alarms and input, subtype 0, motion and
    // collisions, then subtype 2. Moving an entry changes what game code sees.
    static constexpr Stage kStages[] = {
        [] {
            g_FrameSequenceHooks.stepEvent(1);
            Run_PerformStepEvent(1);
        },
        [] {
            if (g_pNetworkPoll != nullptr)
                g_pNetworkPoll();
        },
        [] {
            // The flag dates from the start of the update: if no instance ran a timeline then, one
            // started in the first stage waits for the next update.
            if (s_timelineRunning)
                Run_ProcessTimelines();
        },
        Run_UpdateTimeSources,
        Run_ProcessAlarms,
        [] { g_FrameWindowHooks.keyboardEvents(); },
        [] { g_FrameWindowHooks.joystickEvents(); },
        [] { g_FrameWindowHooks.mouseEvents(); },
        [] {
            g_RoomHooks.stepLayerEffects();
            g_FrameSequenceHooks.updateElements();
            g_FrameSequenceHooks.stepEvent(0);
            Run_PerformStepEvent(0);
        },
        [] { g_FrameSequenceHooks.deliverSpriteMessages(); },
        [] {
            // A room with a physics world moves its instances by the world's step.
            if (CPhysicsWorld* world = Physics_CurrentWorld())
                world->Step(Physics_FrameRate(g_pCurrentRoom), s_pathFollowed);
            else
                Run_Motion();
        },
        Run_ProcessOtherEvents,
        [] {
            if (g_pProcessAsyncEvents != nullptr)
                g_pProcessAsyncEvents();
        },
        [] {
            // The physics world raised its own Collision events in its step.
            if (!Physics_CurrentWorld())
                Collision_ProcessEvents();
        },
        [] {
            g_FrameSequenceHooks.stepEvent(2);
            Run_PerformStepEvent(2);
        },
    };
    for (Stage stage : kStages) {
        stage();
        if (Check())
            return;
    }
    // Reached only when no stage left a room request, so particles stand still in an update that
    // was cut short.
    g_FrameDrawHooks.updateParticles();
}

void Run_UpdateStep()
{
    Run_Update();
}

void Run_ApplyActivationChanges()
{
    if (g_pCurrentRoom)
        g_pCurrentRoom->ProcessActivation();
    // Cleared even without a room, so entries are not carried over into a later one.
    g_ActivationChangeList.clear();
}

void Run_ProcessPending()
{
    if (!g_ActivationChangeList.empty())
        Run_ApplyActivationChanges();
    // Indexed, with the size read again each time round, so a change that appends to the list is
    // handled in the same loop and does not invalidate an iterator.
    for (size_t i = 0; i < g_ObjectChangeList.size(); ++i) {
        CInstance* inst = g_ObjectChangeList[i];
        inst->ApplyObjectChange();
        inst->m_instFlags &= ~INST_OBJECT_CHANGE;
    }
    g_ObjectChangeList.clear();
    // Comes after the object changes, so a depth change they queue is applied in the same call.
    if (!g_DepthChangeList.empty())
        Run_ApplyDepthChanges();
    g_FrameDrawHooks.processParticleDepthChanges();
    g_FrameAudioHooks.processPending();
}

void Run_ApplyDepthChanges()
{
    CRoom* room = g_pCurrentRoom;
    if (room != nullptr) {
        if (g_IsVersion2Data) {
            for (CInstance* inst : g_DepthChangeList)
                g_RoomHooks.updateInstanceLayerDepth(room, inst);
        } else {
            // All listed instances leave first, so one that changed twice is placed once.
            for (CInstance* inst : g_DepthChangeList)
                if (!(inst->m_instFlags & INST_DEACTIVATED))
                    InstanceChain_Unlink(room->m_active, inst);
            // RoomAddActive places an instance after those of equal depth: if A and B are at depth
            // 10 and C moves there, the order becomes A, B, C. Deactivated instances are skipped
            // in both loops because they are not in the active chain.
            for (CInstance* inst : g_DepthChangeList)
                if (!(inst->m_instFlags & INST_DEACTIVATED))
                    RoomAddActive(room->m_active, inst);
        }
    }
    g_DepthChangeList.clear();
}

// Drops the queued object and depth changes without applying them; the activation list is left as
// it is.
void Run_ResetPendingLists()
{
    g_ObjectChangeList.clear();
    g_DepthChangeList.clear();
}
