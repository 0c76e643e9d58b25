#pragma once
// The shared answers of other platforms' built-ins: a fixed -1 or 0, a string with no text, and
// the Windows 8 and UWP families' answer of 0 with a notice on the diagnostics console. None of
// them reads its arguments.
#include "vm/Function_Table.h"

#include <array>
#include <cstddef>

void UnsupportedStub(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void UnsupportedStubZero(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void Win8_NotSupported(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void UWP_NotSupported(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The platform family's names that answer -1, 0 and the string with no text.
BuiltinRoutines UnsupportedMinusOne_Routines();
BuiltinRoutines UnsupportedZero_Routines();
BuiltinRoutines UnsupportedString_Routines();

constexpr const char* BuiltinNameOf(const char* name) { return name; }
constexpr const char* BuiltinNameOf(const BuiltinSpec& spec) { return spec.name; }

// A routine table that gives every name (of a list of names or of a family's name table) the
// same routine.
template <typename Name, size_t N>
constexpr std::array<BuiltinRoutine, N> SameRoutineFor(const Name (&names)[N], TRoutine routine)
{
    std::array<BuiltinRoutine, N> table{};
    for (size_t i = 0; i < N; ++i)
        table[i] = {BuiltinNameOf(names[i]), routine};
    return table;
}
