// Preparing the scripts, the global-initialisation code, and running a script from native code.
#include "core/Game_Data.h"
#include "vm/Code_Entry.h"
#include "vm/GC_Object.h"
#include "vm/Method_Call.h"
#include "vm/Remote_Debugger.h"
#include "vm/RuntimeError.h"
#include "vm/Script_Main.h"
#include "vm/VM_Exec.h"

#include <vector>

namespace {
// Owns the entries made by Script_Prepare until Script_FreeGlobalInit deletes them.
std::vector<CCode*> s_globalInitCode;
}

ZqObjectBase* g_FunctionPrototype = nullptr;
bool (*g_pGameEndRequested)() = nullptr;

// Script entries are all made before any global-initialisation code runs, so that code can call a
// script in any slot.
bool Script_Prepare()
{
    FunctionPrototype_Make();
    for (int i = 0; i < Script_Count(); ++i) {
        CScript* script = Script_Data(i);
        if (!script)
            continue;
        if (!g_CodePresent) {
            // RuntimeError normally throws; the return below is reached only while errors are
            // suppressed.
            RuntimeError("COMPILATION ERROR in Script: %s\n%s", script->m_pName ? script->m_pName : "", "");
            return false;
        }
        // An entry from an earlier call is kept, so preparing twice does not replace code.
        if (!script->m_pCode)
            script->m_pCode = new CCode(script->m_codeId, 0);
    }
    Code_Changed();
    g_RemoteDebuggerHooks.waitForEditor();
    // Entries of an earlier preparation go first, or the list would grow with each call.
    Script_FreeGlobalInit();
    // The end request is asked for before each entry: the entry that makes the request still
    // finishes, and the following ones do not start.
    for (uint32_t i = 0; i < g_GlobalInitCodes.count && !(g_pGameEndRequested && g_pGameEndRequested()); ++i) {
        CCode* code = new CCode(int32_t(GameDataWord(g_GlobalInitCodes, i)), 0);
        // Stored before it runs, so that an exception thrown by the code still leaves the entry
        // with an owner.
        s_globalInitCode.push_back(code);
        RValue scratch;
        RValue_SetUndefined(&scratch);
        Code_Execute(AsInstance(g_pGlobalObject), AsInstance(g_pGlobalObject), code, &scratch);
        RValue_Free(&scratch);
    }
    return true;
}

void Script_FreeGlobalInit()
{
    for (CCode* code : s_globalInitCode)
        delete code;
    s_globalInitCode.clear();
}

// Takes an id or a bare slot, as the table's lookups do.
bool Script_Perform(int id, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args)
{
    const int index = id >= 100000 ? id - 100000 : id;
    CScript* script = Script_Data(index);
    if (!script)
        return false;
    CCode* code = script->m_pCode;
    if (!code) {
        RuntimeError("script %s has no code to run", script->m_pName ? script->m_pName : "");
        return false;
    }
    // Empty code counts as a successful run, and result keeps whatever the caller put there.
    if (!code->m_pCode || code->m_pCode->m_size == 0)
        return true;
    // Code that uses its "Arguments" object gets it in a locals object of its own, which (as for
    // method calls) the collector takes back.
    ZqObjectBase* locals = nullptr;
    if (code->m_codeFlags & 0x1) {
        locals = CreateLocalsObjectFor(code);
        Arguments_AttachForScript(locals, script, argc, args);
    }
    VM::Exec(code, AsObject(self), AsObject(other), result, locals, argc, args);
    // The arguments are used up by the call: each is released and left undefined, so the caller's
    // array holds no stale reference.
    for (int i = 0; i < argc; ++i) {
        RValue_Free(&args[i]);
        RValue_SetUndefined(&args[i]);
    }
    return true;
}
