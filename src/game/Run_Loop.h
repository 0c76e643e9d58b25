#pragma once
// The frame loop: pacing, the frame body and its update stages, and the room requests acted on
// after each frame.

#include <cstdint>
#include <vector>

// The pending room request: -1 none, a room index, or one of these.
constexpr int32_t ROOM_REQUEST_NONE = -1;
constexpr int32_t ROOM_REQUEST_END = -100;
constexpr int32_t ROOM_REQUEST_RESTART = -200;
constexpr int32_t ROOM_REQUEST_QUIT = -400;
extern int32_t g_PendingRoom;

// Loop state, microseconds of Timing_Time.
extern int64_t g_LastLoopTime;
extern int64_t g_FrameStartTime;
extern int64_t g_FpsSecondStart;
extern int32_t g_FramesThisSecond;
extern int32_t g_Fps;
extern int32_t g_TargetFps;
extern int32_t g_SwapInterval;
extern uint8_t g_FramePacingOn;
extern uint8_t g_DebuggerPaused;

// Frame state.
extern int64_t g_DeltaTime;
extern int64_t g_LastFrameTime;
extern int32_t g_FrameNumber;
extern bool g_FreezeWhileInactive;

// The window has the input focus (a game that freezes while inactive skips its frames otherwise).
bool MainWindowIsActive();
void Run_Frame();
void Run_Update();
void Run_UpdateStep();
void Run_ProcessPending();
void Run_ApplyDepthChanges();
void Run_ApplyActivationChanges();
void Run_ResetPendingLists();
void Run_FrameTimeStep();
void Run_InputStep();
void Run_DrawStep();
void Run_GCStep();
// What the frame's wait is spent on before sleeping; returns the budget left.
int64_t Run_DeleteRecycledObjects(int64_t budget);
// The renderer's idle hook: the same work within a wait; answers the microseconds left.
int64_t SpendIdleTime(int64_t microseconds);
// With vertical-blank timing: sets g_SwapInterval for a paced frame at rate and clears wait when
// presenting every few blanks paces the frame instead of sleeping.
void Run_ChooseSwapInterval(int32_t rate, int64_t& wait);

// Room requests, room changes, game start and end.
bool Run_HandleRoomRequest();
void SwitchRoom(int32_t index);
void Run_EndRoom(bool gameEnding);
void Run_StartRoom(int32_t index, bool gameStarting);
void Run_StartGame();
void Run_FreeCarryList();

// Event passes.
void Run_PerformStepEvent(int32_t subtype);
void Run_ProcessAlarms();
void Run_ProcessTimelines();
void Run_UpdateTimeSources();
void Run_ProcessOtherEvents();
// The asynchronous stage: networking fills it when it is linked in (ProcessAsyncEvents).
extern void (*g_pProcessAsyncEvents)();
// Fills the entries of a native library's runner-interface table that only networking gives
// (HTTP requests, posted events, sprites from a URL); networking fills it when it is linked in.
struct ZqRunnerInterface;
extern void (*g_pFillNetInterfaceEntries)(ZqRunnerInterface& table);
// The socket poll after Begin Step: networking fills it when it is linked in (Network_Poll).
extern void (*g_pNetworkPoll)();
// Posts a finished asynchronous event of the subtype carrying the ds map, which the event then
// owns and destroys; networking fills it when it is linked in (CreateAsyncEvent). Until then it
// is null and nothing can be posted: a poster checks it before making the map.
extern void (*g_pPostAsyncEvent)(int32_t map, int32_t subtype);
// The same with a buffer that is deleted once the event has run (CreateAsyncEventWithBuffer).
extern void (*g_pPostAsyncEventWithBuffer)(int32_t map, int32_t buffer, int32_t subtype);
// A new pass stamp, then the event on every live instance of every object type that has it, each
// running its own object's event; instances made during the pass are skipped.
void Run_PerformEventPass(int32_t type, int32_t subtype);
class CInstance;
class CCode;
// Runs code with the instance as self and other; an error is reported, not thrown.
void Run_ExecuteCode(CInstance* inst, CCode* code);
void Instance_AdvanceAnimation(CInstance* inst);

void Run_Start();
void Run_MainLoop();
void Run_EndGame();
void Room_FreeRuntimeCopies();
// The runtime copy of each room index (null for a room not visited, or left when not persistent).
class CRoom;
std::vector<CRoom*>& Room_RuntimeCopies();
