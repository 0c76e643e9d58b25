#pragma once

#include <cstdint>

#include "vm/RValue.h"

// Script-style conversions between value kinds (the ECMAScript abstract operations over RValue).
// They report a status: done, no usable primitive, or a throw on its way to a handler.
enum : int {
    CONVERT_OK = 0,
    CONVERT_FAILED = 1,
    CONVERT_THROW = 2,
};

// Hints of F_JS_ToPrimitive: the kind the caller would like (0 number, 1 string).
enum : int {
    HINT_NUMBER = 0,
    HINT_STRING = 1,
};

// The primitive of a value; objects through their "valueOf" and "toString" members.
int F_JS_ToPrimitive(RValue* result, const RValue* value, int hint);
// A number (kind 0), or an int64 for hexadecimal texts that need it (always when int64Flag is
// set and the text is hexadecimal and out of the 32-bit range).
int ToNumber(RValue* result, const RValue* value, int int64Flag);
// A new string value.
int ToString(RValue* result, const RValue* value);
bool JS_ToBoolean(const RValue* value);
// The conversions of the bit operators; the result is a number.
int ToInt32(RValue* result, const RValue* value);
int ToUint32(RValue* result, const RValue* value);
bool JS_IsCallable(const RValue* value);

// Exponent bits all ones: an infinity or a NaN.
bool IsNonFinite(double d);
// Shortest text that reads back to x (digitCount 0), or x to digitCount significant digits.
// Returns the end of the text (its terminator), or null when the buffer is too small.
char* NumberToText(char* buffer, double x, int digitCount, int bufferSize);

// The value is set and is not an accessor pair held as an object value.
bool IsDataValue(const RValue* value);
bool IsMethodObject(const ZqObjectBase* obj);

// The interpreter's names for the same operations.
inline int JS_ToNumber(RValue* result, const RValue* value, int int64Flag) { return ToNumber(result, value, int64Flag); }
inline int JS_ToString(RValue* result, const RValue* value) { return ToString(result, value); }
inline int JS_ToInt32(RValue* result, const RValue* value) { return ToInt32(result, value); }
inline int JS_ToUint32(RValue* result, const RValue* value) { return ToUint32(result, value); }

// The NaN that these conversions produce.
double JS_NaN();
