#pragma once
// The display's pixels per inch and the device sensors of the platform family: tilt and the
// on-screen keypad, which this platform has not, so they read 0.
#include "vm/Function_Table.h"

BuiltinRoutines DeviceSensor_Routines();
