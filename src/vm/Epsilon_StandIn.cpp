#include "vm/Array_Compare.h"

// STAND-IN: the math built-ins own the tolerance and change it through math_set_epsilon.
double g_Epsilon = 1e-05;
