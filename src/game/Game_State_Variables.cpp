// The built-in variables of the game state the runner keeps beside the frame loop: the score
// display, the last error, the clocks, the running room's instances, the renderer's few values
// and the game's identity and folders.
#include "game/Game_Variables.h"
#include "data/Support_Data_Structures.h"
#include "core/Game_Data.h"
#include "game/Game_Header.h"
#include "game/Instance.h"
#include "game/Run_State.h"
#include "gfx/Graphics_Display.h"
#include "game/Room.h"
#include "core/Folders.h"
#include "vm/Function_Date.h"
#include "data/Save_Area.h"
#include "data/Support_Text.h"
#include "core/Timing.h"
#include "core/Working_Directory.h"
#include "core/Memory_Manager.h"
#include "vm/Builtin_Args.h"
#include "vm/RefString.h"
#include "vm/RuntimeError.h"
#include "vm/Variable_Builtin.h"
#include "vm/Variable_Convert.h"

#include <ctime>
#include <iterator>
#include <string>

namespace {

// ---- score, lives and health display ----

template <bool* Flag> bool GetSwitch(CInstance*, int, RValue* out) { return Var_Give(out, *Flag ? 1 : 0); }
// The flag is a template argument, so each switch gets a function of its own with the plain
// signature the table needs.
template <bool* Flag> bool SetSwitch(CInstance*, int, RValue* v)
{
    *Flag = Var_On(v);
    return true;
}

// Writing the variable at all marks the display as chosen, even when the value written is false.
// Lives and health have no such mark and use SetSwitch directly.
bool SetShowScore(CInstance* self, int index, RValue* v)
{
    SetSwitch<&g_ShowScore>(self, index, v);
    g_ScoreDisplayChosen = true;
    return true;
}

// A held string is shared with the value it came from; no string held reads as empty.
template <RefString** Held> bool GetHeldText(CInstance*, int, RValue* out)
{
    return Var_GiveString(out, *Held != nullptr ? (*Held)->m_pString : nullptr);
}

// Holds the script's own string by reference instead of copying its text. Any value that is not a
// string drops the held one, and the variable then reads as empty.
template <RefString** Held> bool SetHeldText(CInstance*, int, RValue* v)
{
    RefString* next = RValue_Kind(v) == VALUE_STRING ? v->pRefString : nullptr;
    // The new reference is taken before the old one is released. When a caption is assigned the
    // string it already holds, releasing first could free that string while it is still needed.
    if (next != nullptr)
        RefString_AddRef(next);
    if (*Held != nullptr)
        RefString_Release(*Held);
    *Held = next;
    return true;
}

bool GetCursorSprite(CInstance*, int, RValue* out) { return Var_Give(out, g_CursorSprite); }
bool SetCursorSprite(CInstance*, int, RValue* v)
{
    g_CursorSprite = Var_Rounded(v);
    return true;
}

// ---- events and errors ----

bool GetEventAction(CInstance*, int, RValue* out) { return Var_Give(out, 0); }
bool GetEventData(CInstance*, int, RValue* out) { return Var_Give(out, g_EventDataMap); }
bool GetAsyncLoad(CInstance*, int, RValue* out) { return Var_Give(out, g_AsyncLoadMap); }

bool GetErrorOccurred(CInstance*, int, RValue* out) { return Var_Give(out, g_ErrorOccurred ? 1 : 0); }
bool SetErrorOccurred(CInstance*, int, RValue* v)
{
    // Not the usual switch rounding: one half already counts.
    g_ErrorOccurred = Var_Number(v) >= 0.5;
    return true;
}

// An empty text is handed on as null, the same form GetHeldText uses when nothing is held.
bool GetErrorLast(CInstance*, int, RValue* out)
{
    const char* text = Error_LastText();
    return Var_GiveString(out, text[0] != '\0' ? text : nullptr);
}

// Numbers and other kinds are not turned into text; they pass null on.
bool SetErrorLast(CInstance*, int, RValue* v)
{
    Error_SetLastText(RValue_Kind(v) == VALUE_STRING ? RValue_GetString(v) : nullptr);
    return true;
}

// ---- clocks ----

bool GetCurrentTime(CInstance*, int, RValue* out) { return Var_Give(out, double(Timing_Time() / 1000)); }

// Field picks one part of the broken-down time, so a single template serves all the clock
// variables. Each read asks for the current time anew, so a script that reads the hour and then
// the minute may get them from either side of a change of hour.
template <int (*Field)(const struct tm&)> bool GetDateField(CInstance*, int, RValue* out)
{
    return Var_Give(out, Field(Date_CurrentTm()));
}

// The C library counts tm_year from 1900, so 125 reads as 2025.
int Year(const struct tm& t) { return t.tm_year + 1900; }
// tm_mon runs from 0 to 11, while scripts see 1 to 12.
int Month(const struct tm& t) { return t.tm_mon + 1; }
int Day(const struct tm& t) { return t.tm_mday; }
// Passed on as the C library has it, from 0 for Sunday to 6 for Saturday.
int Weekday(const struct tm& t) { return t.tm_wday; }
int Hour(const struct tm& t) { return t.tm_hour; }
int Minute(const struct tm& t) { return t.tm_min; }
int Second(const struct tm& t) { return t.tm_sec; }

// ---- the running room's instances ----

bool GetInstanceCount(CInstance*, int, RValue* out)
{
    return Var_Give(out, g_pCurrentRoom ? g_pCurrentRoom->m_active.count : -1);
}

// Walks the active list from its head, so index 0 is the head and index 2 follows two links. The
// cost grows with the index: reading all ids of 100 instances takes 0 + 1 + ... + 99 = 4950 steps.
// The order is that of the list at the moment of the read, so creating or destroying instances
// between reads can shift what an index means.
bool GetInstanceId(CInstance*, int index, RValue* out)
{
    if (g_pCurrentRoom != nullptr && index >= 0 && index < g_pCurrentRoom->m_active.count) {
        CInstance* inst = g_pCurrentRoom->m_active.head;
        for (int i = 0; inst != nullptr && i < index; ++i)
            inst = inst->m_pNextDepth;
        // Covers a list that ends before its count says so; the read then falls through to -4, as
        // it does for an index out of range or when no room is running.
        if (inst != nullptr)
            return Var_Give(out, inst->i_id);
    }
    return Var_Give(out, -4);
}

// ---- renderer ----

bool GetApplicationSurface(CInstance*, int, RValue* out) { return Var_Give(out, g_ApplicationSurface); }
bool GetDisplayAA(CInstance*, int, RValue* out) { return Var_Give(out, double(g_MultisampleSupport)); }
bool GetWebGLEnabled(CInstance*, int, RValue* out) { return Var_Give(out, 1); }

bool GetFontTexturePageSize(CInstance*, int, RValue* out) { return Var_Give(out, g_FontTexturePageSize); }
bool SetFontTexturePageSize(CInstance*, int, RValue* v)
{
    // The setter's value is read as the first entry of an argument list, hence the index 0.
    g_FontTexturePageSize = ZqGI32(v, 0);
    return true;
}

// ---- the game's identity and folders ----

bool GetDebugMode(CInstance*, int, RValue* out) { return Var_Give(out, (g_GameHeader.debugByte & 1) == 0 ? 1 : 0); }
bool GetGameId(CInstance*, int, RValue* out) { return Var_Give(out, g_GameHeader.gameId); }

bool GetGameDisplayName(CInstance*, int, RValue* out)
{
    // The fixed text stands only until a header is read. After that the header's name is given,
    // even if it is empty.
    return Var_GiveString(out, g_pHeader != nullptr ? g_GameHeader.displayName.c_str() : "Made with Tesserant");
}

bool GetGameProjectName(CInstance*, int, RValue* out)
{
    return Var_GiveString(out, g_GameHeader.projectName.c_str());
}

// Folders end with a separator, so that scripts can append a file name. The separator added is
// this platform's.
bool GiveFolder(RValue* out, std::string folder)
{
    // The empty test must come first, since back() on an empty string is undefined. Either kind of
    // separator at the end is accepted: "saves" becomes "saves/", while "saves\" stays as it is.
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\'))
        folder += '/';
    return Var_GiveString(out, folder.c_str());
}

bool GetGameSaveId(CInstance*, int, RValue* out) { return GiveFolder(out, GetSaveDirectory()); }
bool GetWorkingDirectory(CInstance*, int, RValue* out)
{
    // The null test is needed because a std::string cannot be built from a null pointer.
    return GiveFolder(out, g_pWorkingDirectory != nullptr ? g_pWorkingDirectory : "");
}
bool GetTempDirectory(CInstance*, int, RValue* out) { return GiveFolder(out, TempDirectory_Get()); }

bool GetProgramDirectory(CInstance*, int, RValue* out)
{
    // The buffer that comes back is this function's to free with MM_FREE, so its text is copied
    // into a std::string first and the buffer is not used afterwards.
    char* folder = Filename_Path(GetExecutablePath().c_str(), true);
    std::string text = folder;
    MM_FREE(folder);
    return GiveFolder(out, text);
}

// Each row gives a script name, its getter and its setter, with null where the variable has no
// setter. All getters share one signature, though only instance_id looks at the index.
constexpr BuiltinVariableRoutines kGameStateRoutines[] = {
    {"show_score", GetSwitch<&g_ShowScore>, SetShowScore},
    {"show_lives", GetSwitch<&g_ShowLives>, SetSwitch<&g_ShowLives>},
    {"show_health", GetSwitch<&g_ShowHealth>, SetSwitch<&g_ShowHealth>},
    {"caption_score", GetHeldText<&g_pCaptionScore>, SetHeldText<&g_pCaptionScore>},
    {"caption_lives", GetHeldText<&g_pCaptionLives>, SetHeldText<&g_pCaptionLives>},
    {"caption_health", GetHeldText<&g_pCaptionHealth>, SetHeldText<&g_pCaptionHealth>},
    {"cursor_sprite", GetCursorSprite, SetCursorSprite},
    {"event_action", GetEventAction, nullptr},
    {"event_data", GetEventData, nullptr},
    {"async_load", GetAsyncLoad, nullptr},
    {"error_occurred", GetErrorOccurred, SetErrorOccurred},
    {"error_last", GetErrorLast, SetErrorLast},
    {"current_time", GetCurrentTime, nullptr},
    {"current_year", GetDateField<Year>, nullptr},
    {"current_month", GetDateField<Month>, nullptr},
    {"current_day", GetDateField<Day>, nullptr},
    {"current_weekday", GetDateField<Weekday>, nullptr},
    {"current_hour", GetDateField<Hour>, nullptr},
    {"current_minute", GetDateField<Minute>, nullptr},
    {"current_second", GetDateField<Second>, nullptr},
    {"instance_count", GetInstanceCount, nullptr},
    {"instance_id", GetInstanceId, nullptr},
    {"application_surface", GetApplicationSurface, nullptr},
    {"display_aa", GetDisplayAA, nullptr},
    {"webgl_enabled", GetWebGLEnabled, nullptr},
    {"font_texture_page_size", GetFontTexturePageSize, SetFontTexturePageSize},
    {"debug_mode", GetDebugMode, nullptr},
    {"game_id", GetGameId, nullptr},
    {"game_display_name", GetGameDisplayName, nullptr},
    {"game_project_name", GetGameProjectName, nullptr},
    {"game_save_id", GetGameSaveId, nullptr},
    {"working_directory", GetWorkingDirectory, nullptr},
    {"temp_directory", GetTempDirectory, nullptr},
    {"program_directory", GetProgramDirectory, nullptr},
};

} // namespace

// The row count is taken from the table itself, so a new variable needs only its row.
void GameStateVariables_Bind()
{
    BindBuiltinVariables(kGameStateRoutines, std::size(kGameStateRoutines));
}
