#pragma once
// Functions in native libraries as the interpreter sees them: the table of defined external
// functions, the call that converts script values into a native call, and the extension function
// ids that preparation binds to records of that table.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Pointer_Array.h"

class CInstance;
struct RValue;

// How a record's export is called; found from which export name the library has.
enum DLL_RFunctionKind : int32_t
{
    DLL_KIND_CDECL = 0,
    DLL_KIND_STDCALL = 1,
    DLL_KIND_BUILTIN_FORM = 2, // (result, self, other, argument count, arguments)
};

constexpr int32_t DLL_MAX_ARGUMENTS = 16;
// Past this many arguments every argument must be a number.
constexpr int32_t DLL_MAX_MIXED_ARGUMENTS = 4;

struct DLL_RFunction
{
    char* m_path = nullptr;   // the library's resolved path
    void* m_module = nullptr; // null once the library was freed
    char* m_name = nullptr;   // the export name that was asked for
    void* m_address = nullptr;
    int32_t m_kind = DLL_KIND_CDECL;
    int32_t m_argumentCount = 0;
    int32_t m_argumentTypes[DLL_MAX_ARGUMENTS + 1] = {}; // non-zero: a string
    int32_t m_stringResult = 0;

    DLL_RFunction() = default;
    DLL_RFunction(const DLL_RFunction&) = delete;
    DLL_RFunction& operator=(const DLL_RFunction&) = delete;
    virtual ~DLL_RFunction();
};

// The defined records; a record's index is the id external_define returns. The array deletes the
// records at process exit and leaves their libraries loaded.
extern cOwningArrayDelete<DLL_RFunction*> g_DLLFunctions;
extern int32_t g_DLLFunctionCount;

// The record, or null past the table.
DLL_RFunction* DLL_GetFunction(int32_t index);
// Calls record index with the script values; the result is the number 0 for every failure.
void DLL_Call(CInstance* self, CInstance* other, int32_t index, int32_t argc, RValue* args, RValue* result);
// The dispatchers: up to 4 arguments of mixed kinds, and 5 to 16 numbers. x86-64 has one C
// convention, so cdecl and stdcall records are called alike.
void DLL_CallCdecl4(int32_t index, const double* numbers, void* const* pointers, RValue* result);
void DLL_CallStdcall4(int32_t index, const double* numbers, void* const* pointers, RValue* result);
void DLL_CallCdeclN(int32_t index, const double* numbers, RValue* result);
void DLL_CallStdcallN(int32_t index, const double* numbers, RValue* result);

// What a ptr value passed to a native library points at: the buffer a checked handle names (its
// first usable byte), null for any other ptr value. The buffers fill it; unset, every ptr is null.
extern void* (*g_pNativePointerOf)(const RValue* value);

// The extension functions the game data declares, in package, file and function order.
struct ExtensionFunctionInfo
{
    std::string name;
    int32_t id = 0;
    int32_t argumentCount = 0;
};
// Set by the EXTN reader; answers Extension_FindFunctionId and Extension_GetFunctionArgCount.
void Extension_SetFunctionDirectory(std::vector<ExtensionFunctionInfo> functions);

// How an extension id is bound at call time.
enum ExtensionFunctionKind : int32_t
{
    EXTENSION_BINDING_NONE = -1,
    EXTENSION_BINDING_NATIVE = 0,
};
// The per-id tables for ids 0 to largestId, every id unbound; a negative id empties them.
void Extension_ResetBindings(int32_t largestId);
// Binds an id to a record of the external function table (-1: none).
void Extension_BindNative(int32_t id, int32_t dllIndex);

// Calls extension function id (without the 500,000); false for an id outside the tables or not
// bound natively, which leaves the result as the caller preset it.
bool Extension_CallFunction(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args,
                            RValue* result);
