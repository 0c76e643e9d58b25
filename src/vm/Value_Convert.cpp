/*
 * Turns a script value into a native bool, integer, double, 32-bit pointer value or hash by
 * switching on its kind. Strings go through the prefix parsers, so trailing characters do not
 * matter. For the two integer conversions and the real one, objects first pass through
 * RValue_NumberOf, which leaves only a real or an int64 to read. Kinds without a sensible result
 * raise a runtime error, and each such branch also returns zero or false. No state is kept between
 * calls, so they can be made in any order.
 */
#include "vm/Value_Convert.h"

#include "core/Crc32.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "vm/JS_Convert.h"
#include "vm/Number_Text.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/ZqObjectBase.h"


namespace {

const char* TextOrNull(const RValue* v)
{
    return RValue_GetString(v);
}

// Relies on RValue_NumberOf having left a real or an int64; for another kind, val would not be the
// number. An int64 beyond 2^53 may be rounded.
double NumberPayload(const RValue* number)
{
    return RValue_Kind(number) == VALUE_INT64 ? double(number->v64) : number->val;
}

// Unsigned casts make the cut wrap modulo 2^32: 4294967301 gives 5.
uint32_t Low32(const RValue* v)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(v->v64));
}

// Only the text is folded to lower case, so the word must be lower case already. A text that ends
// early mismatches at its terminator, which stops the loop before it reads past the end.
bool EqualsNoCase(const char* text, const char* word)
{
    for (; *word != '\0'; ++text, ++word) {
        char c = *text;
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != *word)
            return false;
    }
    // The text must end together with the word, otherwise "trueish" would match "true".
    return *text == '\0';
}

// The leading base-10 integer of a string value (0 for a string without text); a text that
// starts with no integer raises "unable to convert string ... to <target>".
int64_t IntegerOfText(const RValue* v, const char* target)
{
    const char* text = TextOrNull(v);
    if (text == nullptr)
        return 0;
    int64_t n = 0;
    const char* end = nullptr;
    if (!ParseIntegerPrefix(text, 10, &n, &end))
        RuntimeError("unable to convert string \"%s\" to %s", text, target);
    return n;
}

} // namespace

void RValue_NumberOf(RValue* out, const RValue* v, int int64Flag)
{
    // Gives out a valid number before the conversion writes to it.
    RValue_SetReal(out, 0.0);
    // A failed conversion may have left something in out, so it is reset to 0.
    if (ToNumber(out, v, int64Flag) != CONVERT_OK)
        RValue_SetReal(out, 0.0);
    // Narrows the outcome to two kinds, which is why callers check only for an int64 and otherwise
    // read val.
    if (RValue_Kind(out) != VALUE_REAL && RValue_Kind(out) != VALUE_INT64)
        RValue_SetReal(out, 0.0);
}

bool RValue_ToBool(const RValue* v)
{
    switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // The threshold is strict: 0.5 is false, 0.51 is true, and negatives and NaN are false.
        return v->val > 0.5;
    case VALUE_STRING: {
        const char* text = TextOrNull(v);
        if (text == nullptr)
            return false;
        double d = 0.0;
        const char* end = nullptr;
        // The number is tried before the words, so "0.7abc" is true without reaching the error
        // below.
        if (ParseDecimalPrefix(text, &d, &end))
            return d > 0.5;
        if (EqualsNoCase(text, "true"))
            return true;
        if (EqualsNoCase(text, "false"))
            return false;
        RuntimeError("unable to convert string \"%s\" to bool", text);
        return false;
    }
    case VALUE_PTR:
    case VALUE_OBJECT:
        // An object is judged by its pointer alone; it is not converted to a number as in the
        // numeric conversions.
        return v->ptr != nullptr;
    case VALUE_INT32:
    case VALUE_REF:
        // Only positive integers are true, so -1 is false, in line with the rule for reals.
        return v->v32 > 0;
    case VALUE_INT64:
        return v->v64 > 0;
    case VALUE_UNDEFINED:
        // Undefined is quietly false here, while the integer and real conversions raise an error
        // for it.
        return false;
    case VALUE_ARRAY:
        RuntimeError("bool argument is array");
        return false;
    case VALUE_UNSET:
        RuntimeError("bool argument is unset");
        return false;
    default:
        RuntimeError("bool argument incorrect type %d", int(RValue_Kind(v)));
        return false;
    }
}

int32_t RValue_ToInt32(const RValue* v)
{
    switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return TruncToInt32(v->val);
    case VALUE_STRING: {
        // Parsed at 64 bits first so that an oversized text can be recognised and clamped:
        // "3000000000" gives 2147483647.
        const int64_t n = IntegerOfText(v, "integer");
        // A 32-bit parse saturates at the 32-bit limits.
        if (n > std::numeric_limits<int32_t>::max())
            return std::numeric_limits<int32_t>::max();
        if (n < std::numeric_limits<int32_t>::min())
            return std::numeric_limits<int32_t>::min();
        return int32_t(n);
    }
    case VALUE_PTR:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
        // Unlike strings, integers wrap instead of saturating: an int64 of 3000000000 gives
        // -1294967296.
        return static_cast<int32_t>(Low32(v));
    case VALUE_OBJECT: {
        RValue n;
        RValue_NumberOf(&n, v, 0);
        return TruncToInt32(NumberPayload(&n));
    }
    case VALUE_ARRAY:
        RuntimeError("I32 argument is array");
        return 0;
    case VALUE_UNDEFINED:
        RuntimeError("I32 argument is undefined");
        return 0;
    case VALUE_UNSET:
        RuntimeError("I32 argument is unset");
        return 0;
    default:
        RuntimeError("I32 argument incorrect type %d", int(RValue_Kind(v)));
        return 0;
    }
}

int64_t RValue_ToInt64(const RValue* v)
{
    switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return TruncToInt64(v->val);
    case VALUE_STRING:
        return IntegerOfText(v, "int64");
    case VALUE_PTR:
    case VALUE_INT32:
    case VALUE_REF:
        // The low half is sign-extended, so 0xFFFFFFFF becomes -1. Only the int64 kind keeps its
        // upper 32 bits.
        return int64_t(static_cast<int32_t>(Low32(v)));
    case VALUE_INT64:
        return v->v64;
    case VALUE_OBJECT: {
        RValue n;
        // The flag lets the conversion keep an int64, which a detour through double could round.
        // Either kind may come back, hence the check on the next line.
        RValue_NumberOf(&n, v, 1);
        return RValue_Kind(&n) == VALUE_INT64 ? n.v64 : TruncToInt64(n.val);
    }
    case VALUE_ARRAY:
        RuntimeError("INT64 argument is array");
        return 0;
    case VALUE_UNDEFINED:
        RuntimeError("I64 argument is undefined");
        return 0;
    case VALUE_UNSET:
        RuntimeError("I64 argument is unset");
        return 0;
    default:
        RuntimeError("I64 argument incorrect type %d", int(RValue_Kind(v)));
        return 0;
    }
}

double RValue_ToReal(const RValue* v)
{
    switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return v->val;
    case VALUE_STRING: {
        const char* text = TextOrNull(v);
        double d = 0.0;
        const char* end = nullptr;
        // A string without text is an error here, whereas the integer conversions give 0 for it.
        // The message substitutes an empty text so that the format never receives null.
        if (text == nullptr || !ParseDecimalPrefix(text, &d, &end)) {
            RuntimeError("unable to convert string \"%s\" to number", text != nullptr ? text : "");
            return 0.0;
        }
        return d;
    }
    case VALUE_INT32:
    case VALUE_REF:
        return double(v->v32);
    case VALUE_INT64:
        return double(v->v64);
    case VALUE_OBJECT: {
        RValue n;
        RValue_NumberOf(&n, v, 0);
        return NumberPayload(&n);
    }
    case VALUE_UNSET:
        RuntimeError("REAL argument is unset");
        return 0.0;
    // Arrays, undefined and pointers end here too, which is why the message names the kind.
    default:
        RuntimeError("REAL argument incorrect type %s", RValue_KindName(v));
        return 0.0;
    }
}

uintptr_t RValue_ToPointer(const RValue* v)
{
    switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // Goes through a signed 64-bit integer so that negatives wrap: -1.0 gives 4294967295, with
        // the upper bits of the result clear.
        return uintptr_t(static_cast<uint32_t>(static_cast<uint64_t>(TruncToInt64(v->val))));
    case VALUE_STRING: {
        const char* text = TextOrNull(v);
        int64_t n = 0;
        const char* end = nullptr;
        // Text is read as hexadecimal, so "10" gives 16. Unreadable text gives 0 without an error,
        // unlike in the other numeric conversions.
        if (text == nullptr || !ParseIntegerPrefix(text, 16, &n, &end))
            return 0;
        return uintptr_t(static_cast<uint32_t>(static_cast<uint64_t>(n)));
    }
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
        return uintptr_t(Low32(v));
    case VALUE_UNDEFINED:
        RuntimeError("PTR argument is undefined");
        return 0;
    case VALUE_UNSET:
        RuntimeError("PTR argument is unset");
        return 0;
    default:
        RuntimeError("PTR argument incorrect type %d", int(RValue_Kind(v)));
        return 0;
    }
}

// Different values may share a hash, also across kinds, so a match does not prove equality.
int32_t RValue_Hash(const RValue* v)
{
    switch (RValue_Kind(v)) {
    case VALUE_REAL:
        // The fraction is dropped before hashing: 5.2 and 5.9 both give 5, as does an int32 of 5.
        return static_cast<int32_t>(static_cast<uint64_t>(TruncToInt64(v->val)));
    case VALUE_STRING: {
        const char* text = TextOrNull(v);
        if (text == nullptr)
            return 0;
        return static_cast<int32_t>(Crc32String(text));
    }
    case VALUE_ARRAY: {
        // Identity of the element block: only hashed, never followed.
        const auto* array = v->pArray;
        // Arrays with equal contents in separate blocks normally hash differently, and the hash
        // changes if the elements move to another block. A null array gives 0.
        const auto address = array != nullptr ? reinterpret_cast<uintptr_t>(array->m_elements) : 0;
        return static_cast<int32_t>(static_cast<uint32_t>(address));
    }
    case VALUE_UNDEFINED:
        // The same hash as the number 1, but distinct from the 0 of a null array or a string
        // without text.
        return 1;
    case VALUE_UNSET:
        RuntimeError("HASH argument is unset");
        return 0;
    default:
        // Integers, refs, pointers and objects use the low half of their payload, so int64 values
        // that differ by 2^32 collide. Unknown kinds are hashed this way too, without an error.
        return static_cast<int32_t>(Low32(v));
    }
}
