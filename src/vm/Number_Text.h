#pragma once

#include <cstddef>
#include <cstdint>

// Locale-independent number text primitives shared by the value conversions and value text.
// Every parse and format here reads and writes '.' as the decimal point whatever the process
// locale says.

// Double to integer the way the processor's truncating conversion does it: toward zero, and
// the "integer indefinite" value (the most negative integer) for NaN and out-of-range input.
int64_t TruncToInt64(double d);
int32_t TruncToInt32(double d);

// Parses the longest decimal floating-point number at text (leading white space, optional sign,
// digits with an optional point, optional exponent; also "inf", "infinity" and "nan" as the C
// library accepts them). Returns false when no number could be read.
bool ParseDecimalPrefix(const char* text, double* out, const char** end);

// Parses a base-10 (or base-16) integer prefix after leading white space, with an optional sign
// (and for base 16 an optional "0x"), clamping to the 64-bit range. Returns false when no digit
// was read.
bool ParseIntegerPrefix(const char* text, int base, int64_t* out, const char** end);

// Text of a double with a fixed number of decimals ("%.Nf"); returns the length written
// (at most size - 1, always terminated).
size_t FormatFixed(char* buffer, size_t size, double d, int decimals);
// Text of a 64-bit integer ("%lld").
size_t FormatInt64(char* buffer, size_t size, int64_t value);
