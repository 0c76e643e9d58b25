// Calls into native library functions: script values become doubles and text pointers, the export
// is called through a dispatcher made for its exact argument layout, and its result comes back as
// a number or a copied string.
#include "vm/Builtin_Args.h"
#include "vm/Extension_Calls.h"
#include "vm/RValue.h"

#include "core/CommandLine_Switches.h"

#include <array>
#include <type_traits>
#include <utility>

cOwningArrayDelete<DLL_RFunction*> g_DLLFunctions;
int32_t g_DLLFunctionCount = 0;
// Turns a VALUE_PTR argument into an address. While it is unset, such arguments reach the library
// as null.
void* (*g_pNativePointerOf)(const RValue* value) = nullptr;

DLL_RFunction::~DLL_RFunction()
{
    StringFree(m_path);
    StringFree(m_name);
}

// Gives null for an index outside the table, which callers treat as nothing to call.
DLL_RFunction* DLL_GetFunction(int32_t index)
{
    if (index < 0 || index >= g_DLLFunctions.Length())
        return nullptr;
    return g_DLLFunctions[index];
}

namespace {

// The library keeps its own memory: a text it returns is copied; null gives a string without text.
void StoreStringResult(RValue* result, const char* text)
{
    if (text != nullptr) {
        RValue_SetString(result, text);
        return;
    }
    // The old value is released before its fields are overwritten, otherwise its reference would
    // be lost.
    RValue_Free(result);
    result->pRefString = nullptr;
    result->flags = 0;
    result->kind = VALUE_STRING;
}

template <bool IsString>
using NativeArgument = std::conditional_t<IsString, const char*, double>;

// Both arrays are indexed by argument position, so argument i is read from one of them and its
// entry in the other is ignored.
template <bool IsString>
NativeArgument<IsString> PickArgument(const double* numbers, void* const* pointers, size_t i)
{
    if constexpr (IsString)
        return static_cast<const char*>(pointers[i]);
    else
        return numbers[i];
}

// One dispatcher per argument layout: bit i of StringMask makes argument i a text pointer.
template <bool StringResult, unsigned StringMask, size_t... I>
void CallLayout(void* address, [[maybe_unused]] const double* numbers, [[maybe_unused]] void* const* pointers,
                RValue* result, std::index_sequence<I...>)
{
    using Result = std::conditional_t<StringResult, const char*, double>;
    using Function = Result (*)(NativeArgument<((StringMask >> I) & 1u) != 0>...);
    // The function type is rebuilt from the mask: three arguments with mask 5 (binary 101) give a
    // call taking text, double, text. C++ defines a call through a pointer only when its type
    // matches the function, which is why each layout needs a dispatcher of its own.
    const Result value = reinterpret_cast<Function>(address)(
        PickArgument<((StringMask >> I) & 1u) != 0>(numbers, pointers, I)...);
    if constexpr (StringResult)
        StoreStringResult(result, value);
    else
        RValue_SetReal(result, value);
}

using Dispatcher = void (*)(void*, const double*, void* const*, RValue*);

// Gives every layout the same signature, so that they fit one table of Dispatcher pointers.
template <size_t Count, bool StringResult, unsigned StringMask>
void Dispatch(void* address, const double* numbers, void* const* pointers, RValue* result)
{
    CallLayout<StringResult, StringMask>(address, numbers, pointers, result, std::make_index_sequence<Count>{});
}

// Every layout of Count mixed arguments with one result kind, indexed by the string mask.
template <size_t Count, bool StringResult, unsigned... Mask>
constexpr std::array<Dispatcher, sizeof...(Mask)> MixedLayouts(std::integer_sequence<unsigned, Mask...>)
{
    return {Dispatch<Count, StringResult, Mask>...};
}

// Holds 2 to the power Count entries: 3 arguments give 8 dispatchers, for masks 0 to 7.
template <size_t Count, bool StringResult>
constexpr auto kMixed = MixedLayouts<Count, StringResult>(std::make_integer_sequence<unsigned, (1u << Count)>{});

// The count must be 0 to 4 and the mask below 2 to the power count, as CallMixed builds it; the
// default case stands for 4.
template <bool StringResult>
Dispatcher MixedDispatcher(int32_t count, unsigned mask)
{
    switch (count) {
    case 0: return kMixed<0, StringResult>[mask];
    case 1: return kMixed<1, StringResult>[mask];
    case 2: return kMixed<2, StringResult>[mask];
    case 3: return kMixed<3, StringResult>[mask];
    default: return kMixed<4, StringResult>[mask];
    }
}

// Numbers only, 5 to 16 of them, indexed by count - 5.
template <bool StringResult, size_t... Extra>
constexpr std::array<Dispatcher, sizeof...(Extra)> NumberLayouts(std::index_sequence<Extra...>)
{
    // Mask 0 makes every argument a double; only the result may still be text.
    return {Dispatch<Extra + 5, StringResult, 0u>...};
}

template <bool StringResult>
constexpr auto kNumbers = NumberLayouts<StringResult>(std::make_index_sequence<DLL_MAX_ARGUMENTS - 4>{});

// Gives result the declared kind before the call: a string without text, or 0.
void PrepareResult(const DLL_RFunction& f, RValue* result)
{
    if (f.m_stringResult != 0)
        StoreStringResult(result, nullptr);
    else
        RValue_SetReal(result, 0.0);
}

// Runs functions with few enough arguments to mix numbers and text. Each early return leaves
// result as the caller set it, which for DLL_Call is a real 0.
void CallMixed(int32_t index, const double* numbers, void* const* pointers, RValue* result)
{
    if (g_NativeCallsOff)
        return;
    const DLL_RFunction* f = DLL_GetFunction(index);
    if (f == nullptr || f->m_argumentCount < 0 || f->m_argumentCount > DLL_MAX_MIXED_ARGUMENTS)
        return;
    // Argument types text, number, text set bits 0 and 2, so the mask is 5 and picks entry 5 of
    // the table for three arguments.
    unsigned mask = 0;
    for (int32_t i = 0; i < f->m_argumentCount; ++i)
        if (f->m_argumentTypes[i] != 0)
            mask |= 1u << i;
    PrepareResult(*f, result);
    const Dispatcher call = f->m_stringResult != 0 ? MixedDispatcher<true>(f->m_argumentCount, mask)
                                                   : MixedDispatcher<false>(f->m_argumentCount, mask);
    call(f->m_address, numbers, pointers, result);
}

// Takes over where CallMixed stops. The declared argument types are not consulted here: everything
// is passed as a double.
void CallNumbers(int32_t index, const double* numbers, RValue* result)
{
    if (g_NativeCallsOff)
        return;
    const DLL_RFunction* f = DLL_GetFunction(index);
    if (f == nullptr || f->m_argumentCount <= DLL_MAX_MIXED_ARGUMENTS || f->m_argumentCount > DLL_MAX_ARGUMENTS)
        return;
    PrepareResult(*f, result);
    // The table starts at 5 arguments, so a function with 7 uses slot 7 - 4 - 1 = 2.
    const size_t slot = size_t(f->m_argumentCount - DLL_MAX_MIXED_ARGUMENTS - 1);
    const Dispatcher call = f->m_stringResult != 0 ? kNumbers<true>[slot] : kNumbers<false>[slot];
    // The pointer array can be null because mask 0 never reads it.
    call(f->m_address, numbers, nullptr, result);
}

// Kinds for which ZqGR is asked for a number; for other kinds DLL_Call leaves the argument's
// number at 0.
bool IsNumberKind(uint32_t kind)
{
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL ||
           kind == VALUE_REF;
}

} // namespace

// Both calling conventions share the same dispatchers; the separate entry points only keep the two
// kinds apart for callers.
void DLL_CallCdecl4(int32_t index, const double* numbers, void* const* pointers, RValue* result)
{
    CallMixed(index, numbers, pointers, result);
}

void DLL_CallStdcall4(int32_t index, const double* numbers, void* const* pointers, RValue* result)
{
    CallMixed(index, numbers, pointers, result);
}

void DLL_CallCdeclN(int32_t index, const double* numbers, RValue* result)
{
    CallNumbers(index, numbers, result);
}

void DLL_CallStdcallN(int32_t index, const double* numbers, RValue* result)
{
    CallNumbers(index, numbers, result);
}

void DLL_Call(CInstance* self, CInstance* other, int32_t index, int32_t argc, RValue* args, RValue* result)
{
    // Set before any check, so that every early return below gives the script a real 0.
    RValue_Free(result);
    RValue_SetReal(result, 0.0);
    const DLL_RFunction* f = DLL_GetFunction(index);
    if (f == nullptr || f->m_module == nullptr)
        return;
    // This form works on script values directly, so it skips the conversion and the argument count
    // check, and writes its own result.
    if (f->m_kind == DLL_KIND_BUILTIN_FORM) {
        using BuiltinForm = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);
        reinterpret_cast<BuiltinForm>(f->m_address)(*result, self, other, argc, args);
        return;
    }
    if (f->m_kind != DLL_KIND_CDECL && f->m_kind != DLL_KIND_STDCALL)
        return;
    // The count must match exactly, because the dispatcher reads as many arguments as the function
    // declares, not as many as the script passed.
    if (argc != f->m_argumentCount)
        return;
    // Both arrays start zeroed and each argument fills only the one that suits its kind. A string
    // given where a number is declared therefore arrives as 0, and a number given where text is
    // declared arrives as null.
    double numbers[DLL_MAX_ARGUMENTS + 1] = {};
    void* pointers[DLL_MAX_ARGUMENTS + 1] = {};
    for (int32_t i = 0; i < argc; ++i) {
        const uint32_t kind = RValue_Kind(&args[i]);
        if (IsNumberKind(kind))
            numbers[i] = ZqGR(args, i);
        // Only a checked buffer handle becomes an address; any other ptr bits are never followed.
        if (args[i].kind == VALUE_PTR)
            pointers[i] = g_pNativePointerOf != nullptr ? g_pNativePointerOf(&args[i]) : nullptr;
        else if (kind == VALUE_STRING)
            pointers[i] = const_cast<char*>(RValue_GetString(&args[i]));
    }
    // Only the short form carries pointers. With more arguments the pointer array is dropped, and
    // text arguments arrive as 0.
    if (argc <= DLL_MAX_MIXED_ARGUMENTS) {
        if (f->m_kind == DLL_KIND_STDCALL)
            DLL_CallStdcall4(index, numbers, pointers, result);
        else
            DLL_CallCdecl4(index, numbers, pointers, result);
    } else if (f->m_kind == DLL_KIND_STDCALL) {
        DLL_CallStdcallN(index, numbers, result);
    } else {
        DLL_CallCdeclN(index, numbers, result);
    }
}
