// Analytics, cloud storage and shop rating: this platform has none of these services, so the
// built-ins check their arguments as the services would and then do nothing. The cloud ones
// answer the asynchronous request counter, as a request id, without taking an id or posting an
// event.
#include "shell/Function_Analytics_Cloud.h"

#include "core/Console.h"
#include "core/Memory_Manager.h"
#include "data/Save_Area.h"
#include "net/Async_Events.h"
#include "vm/Builtin_Args.h"
#include "vm/RuntimeError.h"

#include <algorithm>

namespace {

void F_AnalyticsEvent(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc > 0)
        ZqGS(args, 0);
}

// Every pair after the event name is looked at before the one error is raised.
void F_AnalyticsEventExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    bool malformed = false;
    for (int pair = 0; pair < (argc - 1) / 2; ++pair) {
        const RValue* key = &args[1 + 2 * pair];
        const RValue* value = key + 1;
        if (RValue_Kind(key) != VALUE_STRING || RValue_Kind(value) != VALUE_REAL)
            malformed = true;
    }
    if (malformed)
        RuntimeError("malformed analytics parameter must be string, number pair");
}

// Both cloud saves take exactly two arguments, at least one of them a string.
bool CloudArgumentsOk(int argc, const RValue* args)
{
    if (argc != 2) {
        RuntimeError("Illegal argument count");
        return false;
    }
    if (RValue_Kind(&args[0]) != VALUE_STRING && RValue_Kind(&args[1]) != VALUE_STRING) {
        RuntimeError("Illegal argument type");
        return false;
    }
    return true;
}

void F_CloudFileSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_SetReal(&result, 0.0);
    if (!CloudArgumentsOk(argc, args))
        return;
    const char* name = ZqGS(args, 0);
    const bool inSaveArea = SaveFileExists(name);
    if (!inSaveArea && !ReadFileExists(name)) {
        g_pDebugConsole->Printf("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    // The file is read whole, as a cloud save would send it, and dropped.
    size_t length = 0;
    uint8_t* bytes = inSaveArea ? LoadFileFromSavePath(name, &length) : LoadFileFromReadPath(name, &length);
    if (bytes == nullptr) {
        const std::string path = inSaveArea ? ResolveSavePath(name) : ResolveReadPath(name);
        g_pDebugConsole->Printf("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    MM_FREE(bytes);
    RValue_SetReal(&result, g_NextRequestId);
}

void F_CloudStringSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_SetReal(&result, 0.0);
    if (CloudArgumentsOk(argc, args))
        RValue_SetReal(&result, g_NextRequestId);
}

void F_CloudSynchronise(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, g_NextRequestId);
}

void F_ShopLeaveRating(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    for (int i = 0; i < std::min(argc, 4); ++i)
        ZqGS(args, i);
}

constexpr BuiltinRoutine kRoutines[] = {
    {"analytics_event", F_AnalyticsEvent},     {"analytics_event_ext", F_AnalyticsEventExt},
    {"cloud_file_save", F_CloudFileSave},      {"cloud_string_save", F_CloudStringSave},
    {"cloud_synchronise", F_CloudSynchronise}, {"shop_leave_rating", F_ShopLeaveRating},
};

} // namespace

BuiltinRoutines AnalyticsCloud_Routines()
{
    return kRoutines;
}
