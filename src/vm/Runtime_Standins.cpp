// STAND-IN: the language runtime's services that start-up and shutdown call. Each is replaced
// by the real one as the interpreter, registries, debugger, profiler and collector are built.
#include "shell/Runner_Services.h"
#include "vm/Function_Families.h"
#include "vm/RuntimeError.h"

#include "shell/Console.h"

#include <cstdio>
#include <cstdlib>

uint8_t g_DebuggerUseNewConnection = 0;
uint8_t g_DebuggerWaiting = 0;

// STAND-IN: the full report (handler call, stack trace, dialog) comes with the interpreter.
void ReportUnhandledException(const ZqTQLException& exception)
{
    g_pErrorConsole->Printf("ERROR!!! :: %s\n", exception.what());
    std::fflush(nullptr);
    std::exit(1);
}

// STAND-IN: the built-in variable registry comes with the game data loader.
void InitBuiltinVariables() {}
void BuiltinVariables_Free() {}
// STAND-IN: the built-in function table comes with the game data loader.
void Function_FreeTable() {}
// STAND-IN: the remote debugger is not built yet; no server can be opened.
void Debug_InitRemoteInterface() {}
bool CreateDebuggerServer() { return false; }
void DebuggerCreateIPSocket() {}
bool DebuggerServerExists() { return false; }
void DestroyDebuggerServer() {}
// STAND-IN: the interpreter's tables come with the interpreter.
void VM_Init() {}
void GlobalVarFlags_Init() {}
// STAND-IN: the script table comes with the interpreter.
void Script_Free() {}
// STAND-IN: the profiler is not built yet.
void Profiler_Finish() {}
void Profiler_Free() {}
// STAND-IN: the error report and its re-entry guard come with the interpreter.
void ClearRuntimeErrorReentry() {}

// STAND-IN: each family registers its built-ins once the registry exists.
void Function_HighScore_Init() {}
void Function_Game_Init() {}
void Function_Math_Init() {}
void Function_Graphics_Init() {}
void Function_Action_Init() {}
void Function_File_Init() {}
void Function_Resource_Init() {}
void Function_Interaction_Init() {}
void Function_D3D_Init() {}
void Function_Particle_Init() {}
void Function_Misc_Init() {}
void Function_Time_Init() {}
void Function_Data_Structures_Init() {}
void Function_Sound_Init() {}
void Function_Physics_Init() {}
void Function_Gamepad_Init() {}
void Function_Buffers_Init() {}
void Function_Networking_Init() {}
void Function_Shaders_Init() {}
void Orvo_Functions_Init() {}
void Function_Multiplayer_Init() {}
