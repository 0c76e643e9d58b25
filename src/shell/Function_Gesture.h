#pragma once
// The gesture thresholds' setters and getters of the interaction family.
#include "vm/Function_Table.h"

BuiltinRoutines Gesture_Routines();
