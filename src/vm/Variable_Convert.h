#pragma once
// The value conversions that built-in variable routines share: a setter takes its number as
// float, rounded (ties to even) or on (rounded to 1 or more); a getter hands back a number or a
// string, releasing what the cell held.

#include "vm/RValue.h"
#include "vm/Value_Convert.h"

#include <cmath>
#include <cstdint>

inline double Var_Number(const RValue* v)
{
    return RValue_Kind(v) == VALUE_REAL ? v->val : RValue_ToReal(v);
}

inline float Var_Float(const RValue* v) { return float(Var_Number(v)); }

// A number outside the 32-bit range (or NaN) gives INT32_MIN, as the processor's conversion does;
// the cast itself would be undefined.
inline int32_t Var_Rounded(const RValue* v)
{
    const double r = std::nearbyint(Var_Number(v));
    return r >= -2147483648.0 && r <= 2147483647.0 ? int32_t(r) : INT32_MIN;
}

inline bool Var_On(const RValue* v) { return Var_Rounded(v) >= 1; }

inline bool Var_Give(RValue* out, double value)
{
    RValue_Free(out);
    RValue_SetReal(out, value);
    return true;
}

// A string value of the text; null gives a string without text.
inline bool Var_GiveString(RValue* out, const char* text)
{
    RValue_SetString(out, text);
    return true;
}
