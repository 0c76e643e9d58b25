// Built-ins that ask the system about itself (type, language, region, network, timer,
// configuration, machine facts) and open URLs and files with the desktop's opener.
#include "shell/Function_Os.h"

#include "core/Console.h"
#include "core/Memory_Manager.h"
#include "core/Timing.h"
#include "data/DS_Native.h"
#include "data/Save_Area.h"
#include "data/System_Services.h"
#include "game/Game_Header.h"
#include "gfx/Graphics_Display.h"
#include "net/Network_Socket.h"
#include "platform/window/Main_Window.h"
#include "shell/Os_Services.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"

#include <cstring>
#include <filesystem>
#include <strings.h>
#include <string>

namespace {

// Shared by the built-ins below to put a plain real into the script's result slot.
void SetNumber(RValue& result, double value)
{
    RValue_SetReal(&result, value);
}

// The path of a game file for the opener: the save area's copy first, then the game's own; empty
// when neither exists.
std::string GameFileUrlPath(const char* name)
{
    // Stays empty when neither check succeeds, and the caller takes that as "no such file".
    std::string path;
    if (SaveFileExists(name))
        path = ResolveSavePath(name);
    else if (ReadFileExists(name))
        path = ResolveReadPath(name);
    // Returns before the absolute step, so a missing file is still reported as an empty path
    // instead of being resolved against the working directory.
    if (path.empty())
        return path;
    // The error_code overload reports failure through error instead of throwing; on failure the
    // resolved but possibly relative path is returned.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

void F_UrlOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Set first, so each early return below leaves 0 in the result.
    SetNumber(result, 0);
    if (argc != 1) {
        RuntimeError("%s", "Illegal argument count");
        return;
    }
    if (RValue_Kind(&args[0]) != VALUE_STRING) {
        RuntimeError("%s", "Illegal argument type");
        return;
    }
    const char* url = RValue_GetString(&args[0]);
    if (url == nullptr)
        url = "";
    const char* colon = std::strchr(url, ':');
    // A name without a colon, or with one as its first character, has no scheme in front of it and
    // can only be a game file. An empty string also lands here.
    if (colon == nullptr || colon == url + 1) {
        const std::string path = GameFileUrlPath(url);
        if (path.empty()) {
            RuntimeError("%s", "Protocol missing from URL. Should start with http, https, mailto etc or reference a "
                               "saved or included file.");
            return;
        }
        // One slash is part of the prefix, so a leading slash of the path is dropped:
        // "/home/u/help.html" becomes "file:/home/u/help.html".
        std::string fileUrl = "file:/";
        fileUrl += path[0] == '/' ? path.substr(1) : path;
        // Keeps the file URL to at most 1023 characters; a longer one is cut, not refused.
        if (fileUrl.size() >= 1024)
            fileUrl.resize(1023);
        SetNumber(result, OpenURLInDefaultBrowser(fileUrl.c_str()));
        return;
    }
    if (strncasecmp(url, "file:/", 6) == 0) {
        RuntimeError("%s", "file URI protocol not support.");
        return;
    }
    SetNumber(result, OpenURLInDefaultBrowser(url));
}

// The target and the options are not used: only the URL is passed on.
void F_UrlOpenExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Cuts the count to 1 so that the exact argument check in F_UrlOpen accepts calls with a
    // target and options. A count of 0 is passed on as it is and still raises the argument count
    // error.
    F_UrlOpen(result, self, other, argc < 1 ? argc : 1, args);
}

void F_UrlGetDomain(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetString(&result, "localhost");
}

void F_GetTimer(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetNumber(result, double(Timing_Time()));
}

// Answers for several names in the table that have nothing to report here; arguments are ignored.
void F_Zero(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetNumber(result, 0);
}

void F_MinusOne(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetNumber(result, -1);
}

void F_GetConfig(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // An empty configuration name in the game header is reported as "Default", so scripts do not
    // see an empty string.
    RValue_SetString(&result, g_GameHeader.configName.empty() ? "Default" : g_GameHeader.configName.c_str());
}

// Stores a raw pointer under a text key. The value is put together by hand as VALUE_PTR, and only
// the key is freed afterwards, since the pointer stays the property of the renderer.
void AddPointer(CDS_Map* map, const char* key, void* pointer)
{
    RValue name, value;
    RValue_InitString(&name, key);
    value.ptr = pointer;
    value.flags = 0;
    value.kind = VALUE_PTR;
    map->Add(&name, &value);
    RValue_Free(&name);
}

// The adapter facts are what the renderer recorded from GL; the fields GL does not report are 0.
void F_OsGetInfo(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Starts with no pairs; everything is added below under the lock. The script receives the
    // handle, and nothing here destroys the map.
    const int32_t handle = DsMap_CreateFromPairs(0);
    {
        // Held for the whole filling, so the lookup of the map and the additions through its
        // pointer happen under one lock.
        DsMutexScope lock;
        DsMapAddString(handle, "video_adapter_description", g_AdapterDesc.description);
        DsMapAddDouble(handle, "video_adapter_vendorid", double(g_AdapterDesc.vendorId));
        for (const char* key : {"video_adapter_deviceid", "video_adapter_subsysid", "video_adapter_revision",
                                "video_adapter_dedicatedvideomemory", "video_adapter_dedicatedsystemmemory",
                                "video_adapter_sharedsystemmemory"})
            DsMapAddDouble(handle, key, 0);
        // The pointer entries need the map object itself, not its handle, and are left out if the
        // lookup finds none.
        if (CDS_Map* map = DsMap_Find(handle)) {
            AddPointer(map, "video_d3d11_device", GR_D3D_Device);
            AddPointer(map, "video_d3d11_context", GR_D3D_Device);
            AddPointer(map, "video_d3d11_swapchain", g_SwapChain);
        }
        char* id = GetMachineGuid();
        // This exact text marks a machine without an id. The udid key is then missing from the
        // map, so scripts have to test for it before reading.
        if (std::strcmp(id, "NOT YET SUPPORTED") != 0) {
            std::string udid = id;
            // Limits the id to 2047 characters.
            if (udid.size() > 2047)
                udid.resize(2047);
            DsMapAddString(handle, "udid", udid.c_str());
        }
        // The id text belongs to this function. It is freed only after the copy into udid, and on
        // both outcomes of the comparison.
        MM_FREE(id);
        DsMapAddDouble(handle, "is64bit", 1);
    }
    SetNumber(result, handle);
}

void F_OsGetLanguage(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetString(&result, Os_LanguageCode().c_str());
}

void F_OsGetRegion(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetString(&result, Os_RegionCode().c_str());
}

void F_OsIsNetworkConnected(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The argument is optional and is only checked for the range 0 to 2; its value does not change
    // the answer. A value such as 3 raises an error and leaves the result unwritten.
    if (argc > 0) {
        const int32_t attempt = ZqGI32(args, 0);
        if (attempt < 0 || attempt > 2) {
            RuntimeError("os_is_network_connected called with unsupported attempt_connection parameter (%d)\n",
                         attempt);
            return;
        }
    }
    RValue_SetBool(&result, Network_ConnectionState() != 0);
}

void F_OsIsPaused(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetNumber(result, Os_IsPaused() ? 1 : 0);
}

void F_OsPowersaveEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The argument is read as a boolean and then dropped, so the call changes no setting.
    if (argc > 0)
        ZqGB(args, 0);
}

void F_OsSetOrientationLock(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Reads at most the first two arguments and discards them; further ones are ignored, and the
    // result is 0 either way.
    for (int i = 0; i < argc && i < 2; ++i)
        ZqGB(args, i);
    SetNumber(result, 0);
}

void F_WindowHasFocus(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // SDL_GetKeyboardFocus returns null when none of the program's windows has the focus. Without
    // the null test, a window not yet created would compare equal to that and count as focused.
    SetNumber(result, g_hMainWindow != nullptr && SDL_GetKeyboardFocus() == g_hMainWindow ? 1 : 0);
}

// Several names share one function, so a change to F_UrlOpen, F_GetTimer or F_GetConfig reaches
// both the Orvo_ names and the plain ones. F_Zero serves unrelated names, so give a name its own
// function before changing its answer.
constexpr BuiltinRoutine kOsRoutines[] = {
    {"Orvo_OpenURL", F_UrlOpen},
    {"Orvo_OpenURL_ext", F_UrlOpenExt},
    {"Orvo_OpenURL_full", F_UrlOpenExt},
    {"url_open", F_UrlOpen},
    {"url_open_ext", F_UrlOpenExt},
    {"url_open_full", F_UrlOpenExt},
    {"url_get_domain", F_UrlGetDomain},
    {"Orvo_GetTimer", F_GetTimer},
    {"Orvo_GetPlatform", F_Zero},
    {"Orvo_GetDevice", F_MinusOne},
    {"Orvo_GetCPUDetails", F_Zero},
    {"Orvo_GetConfig", F_GetConfig},
    {"Orvo_GetSessionKey", F_Zero},
    {"get_timer", F_GetTimer},
    {"os_get_config", F_GetConfig},
    {"os_get_info", F_OsGetInfo},
    {"os_get_language", F_OsGetLanguage},
    {"os_get_region", F_OsGetRegion},
    {"os_request_permission", F_Zero},
    {"os_check_permission", F_Zero},
    {"code_is_compiled", F_Zero},
    {"os_is_paused", F_OsIsPaused},
    {"window_has_focus", F_WindowHasFocus},
    {"os_is_network_connected", F_OsIsNetworkConnected},
    {"os_powersave_enable", F_OsPowersaveEnable},
    {"os_lock_orientation", F_Zero},
    {"os_set_orientation_lock", F_OsSetOrientationLock},
};

} // namespace

BuiltinRoutines Os_Routines()
{
    return kOsRoutines;
}
