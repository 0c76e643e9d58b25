#pragma once
// Built-in family: layers, layer elements, tile maps and tiles, registered last in the platform group. The order fixes the ids.

#include "vm/Function_Table.h"

// The layer family's table; the sequence code, above the layers, gives its element routines.
void RegisterLayerBuiltins(BuiltinRoutines sequenceRoutines);
