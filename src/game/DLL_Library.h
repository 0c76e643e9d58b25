#pragma once
// Native libraries: loading by game file name, finding exports, and defining the external
// function records that vm/Extension_Calls.h calls through.
#include <cstdint>

// Defines (or redefines) a record for the export; returns its index, or -1. The call kind follows
// from which export name the library has; callingConvention is not used.
int32_t DLL_Define(const char* library, const char* name, int32_t callingConvention, int32_t argumentCount,
                   const bool* stringArguments, bool stringResult);
// As DLL_Define with no arguments and a number result, for the first of the names the library
// exports; the library is loaded once for all of them.
int32_t DLL_DefineFirstOf(const char* library, const char* const* names, int32_t nameCount);
// Loads the library and calls its export once with the text; 0 when it was called, else -1.
int32_t DLL_LoadAndCall(const char* library, const char* name, const char* argument);
// Frees the library every record of that path uses; their later calls give 0.
void DLL_Free(const char* library);
