// Read-only built-in variables of the operating-system queries, registered last in the global group.
#include "gfx/Graphics_Display.h"
#include "platform/system/Platform_System.h"
#include "shell/Os_Services.h"
#include "vm/RValue.h"
#include "vm/Variable_Builtin_Table.h"

#include <iterator>

namespace {

// Each name here needs a row of the same name in kOsVariableRoutines.
constexpr BuiltinVariableSpec kOsVariables[] = {
    {"os_type", false}, {"os_device", false}, {"os_version", false}, {"os_browser", false},
    {"browser_width", false}, {"browser_height", false},
};

// Frees the old content before overwriting it, and returns true so that a getter can pass the
// result straight on.
bool SetNumber(RValue* value, double number)
{
    RValue_Free(value);
    RValue_SetReal(value, number);
    return true;
}

bool GetOsType(CInstance*, int, RValue* value)
{
    return SetNumber(value, GetOSType());
}

// Shared by os_device and os_browser, which both read as -1.
bool GetMinusOne(CInstance*, int, RValue* value)
{
    return SetNumber(value, -1);
}

bool GetOsVersion(CInstance*, int, RValue* value)
{
    return SetNumber(value, double(PlatformSystem_KernelVersion()));
}

// Reads the back buffer's size at each call, so a resize shows at the next read.
bool GetBrowserWidth(CInstance*, int, RValue* value)
{
    return SetNumber(value, g_BackBufferWidth);
}

bool GetBrowserHeight(CInstance*, int, RValue* value)
{
    return SetNumber(value, g_BackBufferHeight);
}

// The null third field leaves each variable without a setter; the row of nulls ends the list.
constexpr BuiltinVariableRoutines kOsVariableRoutines[] = {
    {"os_type", GetOsType, nullptr},
    {"os_device", GetMinusOne, nullptr},
    {"os_version", GetOsVersion, nullptr},
    {"os_browser", GetMinusOne, nullptr},
    {"browser_width", GetBrowserWidth, nullptr},
    {"browser_height", GetBrowserHeight, nullptr},
    {nullptr, nullptr, nullptr},
};

// The comma expression runs the call during static initialisation; the bool only gives it a place.
const bool s_OsVariablesAdded = (BuiltinVariable_AddRoutines(kOsVariableRoutines), true);

} // namespace

static void OsVariables_Register()
{
    RegisterBuiltinVariableTable<kOsVariables, std::size(kOsVariables)>();
}

namespace {
// Only stores the function here; the table is registered when the binder is called.
const bool s_BinderInstalled = (g_BuiltinVariableBinders.os = OsVariables_Register, true);
} // namespace
