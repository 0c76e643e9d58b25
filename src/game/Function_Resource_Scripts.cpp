// The script built-ins: scripts and built-in functions named and called by index.
#include "game/Function_Resource_Routines.h"

#include "vm/Builtin_Args.h"
#include "vm/CScriptRef.h"
#include "vm/Code_Function.h"
#include "vm/JS_Convert.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/Script_Main.h"
#include "vm/VM_Exec.h"

#include <algorithm>
#include <vector>

namespace {

// Names and runs functions by index, where one number range serves two kinds: indices below
// FUNCTION_ID_SCRIPT_BASE are built-ins, as far as the table reaches, and those from it upwards
// are scripts. Both execute routines end in CallFunction, which picks the kind and keeps the
// shared argument count right around a script. Looking up a name also accepts method objects,
// which MethodName resolves by comparing pointers.
bool IsBuiltinIndex(int32_t index)
{
    return index >= 0 && index < g_BuiltinCount && index < FUNCTION_ID_SCRIPT_BASE;
}

// The name of a method's function: the script whose code it runs, or the built-in it calls.
const char* MethodName(const CScriptRef* method)
{
    // A name stored in the method itself wins over any search.
    if (method->m_name != nullptr)
        return method->m_name;
    for (int i = 0; i < Script_Count(); ++i) {
        const CScript* script = Script_Data(i);
        // The null tests matter: without them a method with no code would match the first script
        // that has none either.
        if (script && ((method->m_script && script == method->m_script) ||
                       (method->m_code && script->m_pCode == method->m_code)))
            return Script_GetName(i);
    }
    // If several built-ins share a routine, the one with the lowest index gives the name.
    if (method->m_native)
        for (int32_t i = 0; i < g_BuiltinCount; ++i)
            if (g_BuiltinFunctions[i].m_routine == method->m_native)
                return g_BuiltinFunctions[i].m_name;
    return nullptr;
}

// Calls function index with n arguments; a script runs with the runtime's argument count set to
// n. A script frees the arguments it was given.
void CallFunction(RValue& result, CInstance* self, CInstance* other, int32_t index, int n, RValue* args)
{
    if (IsBuiltinIndex(index)) {
        g_BuiltinFunctions[index].m_routine(result, self, other, n, args);
        return;
    }
    // Negative indices and those between the last built-in and the script base end up here as
    // well.
    if (!Script_Exists(index) || index < FUNCTION_ID_SCRIPT_BASE)
        RuntimeError("Trying to execute non-existing script.");
    // Scripts can call script_execute themselves, so the caller's count is put back once the inner
    // script is done.
    const int32_t savedCount = g_ArgCount;
    g_ArgCount = n;
    // The script writes to a separate value, so the old content of result is released only after
    // the script has finished.
    RValue value;
    RValue_SetUndefined(&value);
    Script_Perform(index, self, other, n, &value, args);
    g_ArgCount = savedCount;
    RValue_Free(&result);
    // value is not freed afterwards, because result now holds its content.
    result = value;
}

RESOURCE_ROUTINE(F_ScriptExists)
{
    RValue_SetReal(&result, Script_Exists(ZqGI32(args, 0)) ? 1.0 : 0.0);
}

RESOURCE_ROUTINE(F_ScriptGetName)
{
    if (RValue_Kind(&args[0]) == VALUE_OBJECT && IsMethodObject(args[0].pObj)) {
        if (const char* name = MethodName(static_cast<const CScriptRef*>(args[0].pObj)))
            RValue_SetString(&result, name);
        // A method for which no name is found leaves result as it was.
        return;
    }
    const int32_t index = ZqGI32(args, 0);
    if (index < 0)
        RValue_SetString(&result, "<undefined>");
    else if (index >= FUNCTION_ID_SCRIPT_BASE)
        RValue_SetString(&result, Script_GetName(index));
    else if (index < g_BuiltinCount)
        RValue_SetString(&result, g_BuiltinFunctions[index].m_name);
    else
        RValue_SetString(&result, "<unknown>");
}

// Without even an index there is nothing to run.
void NeedIndex(int argc)
{
    if (argc < 1)
        RuntimeError("Trying to execute non-existing script.");
}

RESOURCE_ROUTINE(F_ScriptExecute)
{
    NeedIndex(argc);
    // The index is not passed on: with argc 3 the function gets 2 arguments, starting at args[1].
    CallFunction(result, self, other, ZqGI32(args, 0), argc - 1, args + 1);
}

RESOURCE_ROUTINE(F_ScriptExecuteExt)
{
    NeedIndex(argc);
    const int32_t index = ZqGI32(args, 0);
    const RefDynamicArrayOfRValue* array =
        argc > 1 && RValue_Kind(&args[1]) == VALUE_ARRAY ? args[1].pArray : nullptr;
    // An array without storage counts as empty.
    const int32_t length = array && array->m_elements ? array->m_length : 0;
    int32_t offset = 0;
    if (argc > 2) {
        offset = ZqGI32(args, 2);
        // An offset equal to the length is allowed and means no arguments. This test runs before
        // the array test, so a non-array with offset 1 is reported as out of range 0..0.
        if (offset < 0 || offset > length)
            RuntimeError("array base offset %d is out of range 0..%d", offset, length);
    }
    if (!array)
        RuntimeError("script_execute_ext : argument 2 is not an array");
    // With 5 elements and offset 2, 3 are left: a count of 2 passes 2, a count of 10 still passes
    // 3, and -1 passes none.
    int32_t n = length - offset;
    if (argc > 3)
        n = std::min(n, ZqGI32(args, 3));
    n = std::max(n, 0);
    // The function gets copies, since a script frees its arguments and the caller's array must
    // keep its elements.
    std::vector<RValue> list(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        RValue_SetUndefined(&list[size_t(i)]);
        RValue_Assign(&list[size_t(i)], &array->m_elements[offset + i]);
    }
    CallFunction(result, self, other, index, n, list.data());
    // CallFunction frees nothing when it runs a built-in, so the copies are released here.
    for (RValue& v : list)
        RValue_Free(&v);
}

constexpr BuiltinRoutine kRoutines[] = {
    {"script_exists", F_ScriptExists},
    {"script_get_name", F_ScriptGetName},
    {"script_execute", F_ScriptExecute},
    {"script_execute_ext", F_ScriptExecuteExt},
};

} // namespace

BuiltinRoutines ResourceScript_Routines()
{
    return kRoutines;
}
