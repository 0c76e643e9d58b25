#pragma once
// The built routines of the keyboard and mouse built-ins of the interaction family, and the
// mouse button test the device built-ins share.
#include "vm/Function_Table.h"

BuiltinRoutines InputQueryRoutines();

// Which state of a button a test asks about.
enum class ButtonState
{
    Held,
    Pressed,
    Released,
};

// Button 0: 1 when no button 1-5 of the device is in the state; -1: 1 when any is; 1-5: that
// button's state; any other value 0.
int MouseButtonTest(ButtonState state, int button, int device);
