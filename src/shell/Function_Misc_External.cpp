// The external call built-ins (external_define, external_call, external_free) and the extension
// option built-ins: they check their arguments and hand over to the native call layer and the
// extension packages.
#include "shell/Function_Misc_Routines.h"

#include "game/DLL_Library.h"
#include "game/Extensions.h"
#include "vm/Builtin_Args.h"
#include "vm/Extension_Calls.h"
#include "vm/RuntimeError.h"

namespace {

constexpr int kDefineFixedArguments = 5; // dll, name, call type, result type, argument count

// Checks the script's description of a native function, turns its argument types into string flags
// and registers it with the native call layer. On success the result is the index that
// external_call expects as its first argument.
void F_ExternalDefine(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Set before any check, so that each early return leaves -1 as the answer.
    RValue_SetReal(&result, -1.0);
    if (argc < kDefineFixedArguments) {
        RuntimeError("Wrong number of arguments to external_define()");
        return;
    }
    const char* library = ZqGS(args, 0);
    const char* name = ZqGS(args, 1);
    const int32_t callType = ZqGI32(args, 2);
    const int32_t resultType = ZqGI32(args, 3);
    const int32_t count = ZqGI32(args, 4);
    // A function with two arguments needs argc 7: five fixed ones and two types. The sum is made
    // in 64 bits because count comes from the script and could overflow 32. Since argc is at least
    // 5 here, equality also rules out a negative count.
    if (int64_t(argc) != int64_t(count) + kDefineFixedArguments) {
        RuntimeError("Wrong number of arguments to external_define()");
        return;
    }
    // Must come before the loop, which writes one flag per argument into an array of this size.
    if (count > DLL_MAX_ARGUMENTS) {
        RuntimeError("DLL functions can have at most 16 arguments");
        return;
    }
    bool strings[DLL_MAX_ARGUMENTS] = {};
    for (int32_t i = 0; i < count; ++i) {
        // The types follow the fixed arguments, so argument 0 has its type at position 5.
        const int32_t type = ZqGI32(args, kDefineFixedArguments + i);
        // Any type but 0 counts as a string for the check; only 1 is passed as one.
        if (count > DLL_MAX_MIXED_ARGUMENTS && type != 0) {
            RuntimeError("DLL functions with more than 4 arguments cannot have string arguments");
            return;
        }
        strings[i] = type == 1;
    }
    const int32_t index = DLL_Define(library, name, callType, count, strings, resultType == 1);
    if (index == -1) {
        RuntimeError("Error defining an external function.");
        return;
    }
    RValue_SetReal(&result, index);
}

// A missing or negative index gives -1 without a call, so the -1 left by a failed external_define
// ends here too.
void F_ExternalCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const int32_t index = argc > 0 ? ZqGI32(args, 0) : -1;
    if (index < 0) {
        RValue_SetReal(&result, -1.0);
        return;
    }
    // Drops the index, so that the native function sees only its own arguments. At this point argc
    // is at least 1, so the count cannot go negative.
    DLL_Call(self, other, index, argc - 1, args + 1, &result);
}

// Works by library name, not by the index external_define returned. A null name is ignored.
void F_ExternalFree(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1)
        return;
    if (const char* library = ZqGS(args, 0))
        DLL_Free(library);
}

// False (after the error) when the call did not pass exactly the wanted number of arguments.
bool ExactArguments(int argc, int wanted, const char* message)
{
    if (argc == wanted)
        return true;
    // Passed through a format of its own, so that a percent sign in the message would not be read
    // as a conversion.
    RuntimeError("%s", message);
    return false;
}

void F_ExtensionExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!ExactArguments(argc, 1, "extension_exists() - requires one argument to be passed in"))
        return;
    // Extension_Find reports an unknown name with a negative number; package 0 is a valid find.
    RValue_SetReal(&result, Extension_Find(ZqGS(args, 0)) >= 0 ? 1.0 : 0.0);
}

void F_ExtensionGetOptionCount(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!ExactArguments(argc, 1, "extension_get_option_count() - requires one argument to be passed in"))
        return;
    const int32_t package = Extension_Find(ZqGS(args, 0));
    // For an unknown package the result stays as the caller prepared it, and no error is raised.
    // The other option queries below do the same.
    if (package < 0)
        return;
    // Stored as a 64-bit integer rather than a real, so value, flags and kind are all set by hand.
    result.v64 = Extension_GetOptionCount(package);
    result.flags = 0;
    result.kind = VALUE_INT64;
}

void F_ExtensionGetOptionNames(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!ExactArguments(argc, 1, "extension_get_option_names() - requires one argument to be passed in"))
        return;
    const int32_t package = Extension_Find(ZqGS(args, 0));
    if (package >= 0)
        Extension_GetOptionNames(package, &result);
}

void F_ExtensionGetOptionValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!ExactArguments(argc, 2, "extension_get_option_value() - requires two arguments to be passed in"))
        return;
    const int32_t package = Extension_Find(ZqGS(args, 0));
    if (package >= 0)
        Extension_GetOptionValue(package, ZqGS(args, 1), &result);
}

void F_ExtensionGetOptions(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!ExactArguments(argc, 1, "extension_get_options() - requires one argument to be passed in"))
        return;
    const int32_t package = Extension_Find(ZqGS(args, 0));
    if (package >= 0)
        Extension_GetOptions(package, &result);
}

constexpr BuiltinRoutine kExternalRoutines[] = {
    {"external_define", F_ExternalDefine},
    {"external_call", F_ExternalCall},
    {"external_free", F_ExternalFree},
    {"extension_exists", F_ExtensionExists},
    {"extension_get_options", F_ExtensionGetOptions},
    {"extension_get_option_count", F_ExtensionGetOptionCount},
    {"extension_get_option_names", F_ExtensionGetOptionNames},
    {"extension_get_option_value", F_ExtensionGetOptionValue},
};

} // namespace

BuiltinRoutines MiscExternal_Routines()
{
    return kExternalRoutines;
}
