// Built-in family: the language's own helpers, registered after the platform group. The order fixes the ids.
#include "vm/Function_Language.h"
#include "vm/Function_Language_Routines.h"
#include "vm/Function_Table.h"

namespace {

// An entry's place in this table sets its id, so a name put in the middle shifts the id of each
// later one. The number is the declared argument count, and 0 does not mean that the routine
// ignores its arguments: F_NewTQLObject and F_NewObject are listed with 0 and still read argc.
constexpr BuiltinSpec kLanguageBuiltins[] = {
    {"@@NewTQLObject@@", 0}, {"@@NewTQLArray@@", 0}, {"@@This@@", 0}, {"@@Global@@", 0}, {"@@try_hook@@", 2},
    {"@@try_unhook@@", 0}, {"@@throw@@", 1}, {"@@finish_catch@@", 0}, {"@@finish_finally@@", 0},
    {"$PRINT", 1}, {"$FAIL", 1}, {"$ERROR", 1}, {"ERROR", 1}, {"testFailed", 1}, {"@@typeof@@", 1},
    {"@@new@@", 1}, {"@@delete@@", 1}, {"exception_unhandled_handler", 1}, {"@@instanceof@@", 2},
    {"@@Null@@", 0}, {"@@NullObject@@", 0}, {"@@Other@@", 0}, {"@@GetInstance@@", 1}, {"@@GlobalScope@@", 0},
    {"@@NewObject@@", 0}, {"@@NewProperty@@", 0}, {"@@CopyStatic@@", 1},
};

// Pairs names with routines, apart from the order that matters above. $FAIL, $ERROR, ERROR and
// testFailed share F_Fail, so a change there alters four built-ins.
constexpr BuiltinRoutine kLanguageRoutines[] = {
    {"@@NewTQLObject@@", F_NewTQLObject}, {"@@NewTQLArray@@", F_NewTQLArray}, {"@@This@@", F_This},
    {"@@Global@@", F_Global}, {"@@try_hook@@", F_TryHook}, {"@@try_unhook@@", F_TryUnhook},
    {"@@throw@@", F_Throw}, {"@@finish_catch@@", F_FinishCatch}, {"@@finish_finally@@", F_FinishFinally},
    {"$PRINT", F_Print}, {"$FAIL", F_Fail}, {"$ERROR", F_Fail}, {"ERROR", F_Fail}, {"testFailed", F_Fail},
    {"@@typeof@@", F_Typeof}, {"@@new@@", F_New}, {"@@delete@@", F_Delete},
    {"exception_unhandled_handler", F_ExceptionUnhandledHandler}, {"@@instanceof@@", F_InstanceOf},
    {"@@Null@@", F_Null}, {"@@NullObject@@", F_NullObject}, {"@@Other@@", F_Other},
    {"@@GetInstance@@", F_GetInstance}, {"@@GlobalScope@@", F_GlobalScope}, {"@@NewObject@@", F_NewObject},
    {"@@NewProperty@@", F_NewProperty}, {"@@CopyStatic@@", F_CopyStatic},
};

} // namespace

void RegisterLanguageBuiltins()
{
    // The spec table comes first and the routines second; a name must be spelled the same in both.
    FUNCTION_ADD_TABLE(kLanguageBuiltins, kLanguageRoutines);
}
