#pragma once
// The routines of the numbers, strings, arrays and types family. The family's names are
// registered first (their order fixes the ids); each group then puts its built routines in place.
#include "vm/Code_Function.h"
#include "vm/Function_Table.h"

#include <cstddef>

template <size_t N> void Function_ReplaceAll(const BuiltinRoutine (&routines)[N])
{
    for (const BuiltinRoutine& r : routines) {
        Function_Replace(r.name, r.routine);
        Function_MarkBuilt(r.name);
    }
}

void Math_RegisterNumbers();
void Math_RegisterStrings();
void Math_RegisterArrays();
void Math_RegisterTypes();
