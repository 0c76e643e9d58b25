// The end of a run: stop, shut every subsystem down in order, and decide on a relaunch.
#include "shell/Runner.h"

#include "audio/Audio_Main.h"
#include "draw/Font_Main.h"
#include "draw/Particle_Main.h"
#include "draw/Text_State.h"
#include "game/Game_Header.h"
#include "game/High_Score.h"
#include "game/Motion_Grid.h"
#include "rollback/Rollback_Game.h"
#include "shell/CommandLine.h"
#include "core/Runner_State.h"
#include "data/Buffer_Class.h"
#include "data/File_Text.h"
#include "data/Support_Data_Structures.h"
#include "game/Game_Load.h"
#include "game/High_Score.h"
#include "game/Path_Table.h"
#include "game/Run_Loop.h"
#include "game/Run_State.h"
#include "gfx/GIF_Writer.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/State_Manager.h"
#include "gfx/Texture_Table.h"
#include "gfx/Vertex_Builder.h"
#include "gfx/Vertex_Format.h"
#include "net/Async_Events.h"
#include "net/Network_Socket.h"
#include "room/Background.h"
#include "game/Room.h"
#include "sequence/Sequence_Table.h"
#include "sequence/Timeline.h"
#include "shell/IO_Input.h"
#include "shell/Gesture.h"
#include "shell/Input_Playback.h"
#include "shell/Input_Recording.h"
#include "shell/Input_Services.h"
#include "shell/Window_Main.h"
#include "vm/Code_Function.h"
#include "vm/GC_Main.h"
#include "vm/Profiler.h"
#include "vm/Script_Main.h"
#include "vm/Variable_Builtin.h"
#include "data/Save_Area.h"
#include "sprite/Sprite_Main.h"
#include "vm/RuntimeError.h"

void Runner_Stop()
{
    try {
        IO_Shutdown();
        InputRecording_Close();
        Profiler_Finish();
    } catch (const ZqTQLException& exception) {
        ReportUnhandledException(exception);
    }
}

void Runner_Shutdown()
{
    try {
        Rollback_Shutdown();
        Gesture_Shutdown();
        InputPlayback_ForgetBuffers();
        Network_Shutdown();
        Sequence_FreeAll();
        HighScore_Save();
        Function_FreeTable();
        Grid_FreeAll();
        Room_FreeAll();
        Instances_FreeAll();
        Room_FreeRuntimeCopies();
        EventLists_Free();
        ObjectTypes_Free();
        Particles_Shutdown();
        Sprite_Shutdown();
        FlushVerts();
        VertexFormat_Shutdown();
        Background_FreeAll();
        Texture_FreeAll();
        Script_Free();
        BuiltinVariables_Free();
        Font_Shutdown();
        Text_Shutdown();
        FileText_CloseAll();
        AsyncEvent_DropUndelivered();
        TimeLine_Shutdown();
        // Sounds play from the game data image in place, some on threads of their own.
        Audio_Shutdown();
        GameData_Free();
        Profiler_Free();
        RenderState_Free();
        // The context and every GL object go with the run, while the window they draw on still
        // exists: a relaunch in the same process makes a new context, where the old ids mean nothing.
        GraphicsFrontEndShutdown();
        DestroyMainWindow();
        Gif_FreeAll();
        Buffer_FreeAll();
        GC_Finish();
        DS_FreeAll();
        GC_Collect();
        GC_Teardown();
    } catch (const ZqTQLException& exception) {
        ReportUnhandledException(exception);
    }
}

void Runner_Relaunch()
{
    if (g_pExitGameFileName == nullptr)
        return;
    ClearRuntimeErrorReentry();
    g_CommandLine = std::string("-game \"") + g_pExitGameFileName + "\"";
    g_RestartRequested = 1;
    ReplaceStateText(g_pExitGameFileName, nullptr);
    SaveArea_Forget();
    GameDisplayName_Forget();
}
