#pragma once
// What start-up, the main loop and shutdown call in the other subsystems, in the order the
// runner calls them. Each subsystem defines these in its own folder; where a subsystem is not
// built yet, its folder holds a marked stand-in.
#include <cstddef>
#include <cstdint>

// Shell: window, input, splash, crash handling.
void SetEmbeddedBlocks(const void* table);
void PlatformInit();
void InitViewRecords();
void ProcessMessages();
void PumpPendingMessages();
void CreateMainWindow(int width, int height);
void DestroyMainWindow();
void FocusMainWindow();
void IO_Init();
void IO_Shutdown();
void CopyPendingTouchRecords();
void ZeroPendingTouchRecords();
void Gestures_Free();
bool SplashWanted();
void ShowSplashScreen(int round);
void InstallCrashHandlers();
void InputRecording_Close();

// Language runtime.
class ZqTQLException;
[[noreturn]] void ReportUnhandledException(const ZqTQLException& exception);
void ClearRuntimeErrorReentry(); // lets the next run report errors again
void InitBuiltinVariables();
void BuiltinVariables_Free();
void Function_FreeTable();
void Debug_InitRemoteInterface();
void VM_Init();
bool CreateDebuggerServer();
void DebuggerCreateIPSocket();
// Calls the exported function of the first existing file of the list with the argument text.
void Extension_PreGraphicsInit(const char* files, const char* function, const char* argument);
void GlobalVarFlags_Init();
void Script_Free();
void Profiler_Finish();
void Profiler_Free();
void GC_Finish();
void GC_Collect();
void GC_Teardown();

// Game data, instances and the frame loop.
void Runner_InitRunState();
void Runner_ResetRunState();
void RunnerLoadGame();
bool LoadChunkHeaders(uint8_t* image, size_t size);
bool LoadGameData();
bool PrepareGame();
void Run_Start();
void Run_MainLoop();
void Run_EndGame();
bool GraphicsStart();
void ObjectChangeList_Clear();
void Instances_FreeAll();
void Room_FreeRuntimeCopies();
void EventLists_Free();
void ObjectTypes_Free();
void GameData_Free();

// Rooms, layers and views.
void RegisterCameraFunctions();
void Room_FreeAll();
void Background_FreeAll();

// Renderer.
void Circle_InitTable();
bool GetTextureInterpolation();
void SetTextureInterpolation(bool on);
bool BeginFrame();
bool EndFrame(bool present);
void DrawClear(uint32_t colour);
void FlushVerts();
void VertexFormat_FreeAll();
void Texture_FreeAll();
void RenderState_Free();

// Fonts, particles.
void Particle_InitTables();
void Particle_CreateShapeTextures();
void ParticleSystem_FreeAll();

// Data structures, buffers and files.
void FileText_CloseAll();
void Buffer_FreeAll();
void DS_FreeAll();

// Audio, sequences, networking.
void Audio_QueueSystemStatus();
void Sequence_FreeAll();
void Timeline_FreeAll();
void Socket_FreeAll();

// Remote debugger state that start-up decides on.
extern uint8_t g_DebuggerUseNewConnection; // the newer connection ("NewDebugger", "debugIP" or no debug mode)
extern uint8_t g_DebuggerWaiting;          // the first room waits for the editor
bool DebuggerServerExists();
// The server speaks the old protocol (game data older than major version 2): console text is
// queued for its next status reply.
extern bool g_DebuggerOldProtocol;
void Debug_QueueText(const char* text);
void DestroyDebuggerServer();

// Facts of the header chunk that start-up reads.
uint8_t GameHeader_DebugByte();     // non-zero: no debugger server, no profiler
int GameHeader_MajorVersion();
int GameHeader_WindowWidth();
int GameHeader_WindowHeight();
uint32_t GameHeader_WindowFlags();
