/*
 * Compares two script values in the JavaScript manner: loose equality, strict equality and
 * less-than. Loose equality sorts both operands into groups, answers at once when the groups
 * settle it, and otherwise converts one operand and starts over. Less-than reduces both operands
 * to primitives, then orders them as texts or numbers. Strict equality returns a plain bool; the
 * other two write an answer value and return a status to check before reading it.
 */
#include "vm/JS_Compare.h"

#include <cmath>
#include <cstring>

#include "vm/JS_Convert.h"
#include "vm/RuntimeError.h"
#include "vm/UTF8.h"
#include "vm/Value_Convert.h"

namespace {

// Other takes every kind without a case in GroupOf, such as arrays; two of those are never loosely
// equal, even when both are the same array.
enum class Group { Number, String, Undefined, Null, Object, Bool, Other };

Group GroupOf(const RValue* v)
{
    switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
        return Group::Number;
    case VALUE_STRING:
        return Group::String;
    case VALUE_UNDEFINED:
        return Group::Undefined;
    case VALUE_NULL:
        return Group::Null;
    case VALUE_OBJECT:
        return Group::Object;
    case VALUE_BOOL:
        return Group::Bool;
    default:
        return Group::Other;
    }
}

// A string value without text reads as empty, so strcmp never gets a null pointer.
const char* TextOf(const RValue* v)
{
    const char* text = RValue_GetString(v);
    return text != nullptr ? text : "";
}

// Both sides go through double, so an int32 3 equals a real 3.0; NaN equals nothing, itself
// included.
bool NumbersEqual(const RValue* x, const RValue* y)
{
    const double a = RValue_ToReal(x);
    const double b = RValue_ToReal(y);
    return !std::isnan(a) && !std::isnan(b) && a == b;
}

void SetAnswer(RValue* answer, bool truth)
{
    RValue_SetReal(answer, truth ? 1.0 : 0.0);
}

// A value converted for a repeated comparison; releases what the conversion made.
struct Converted {
    RValue value;
    // Gives the destructor a valid value to release even when the conversion writes none.
    Converted() { RValue_SetUndefined(&value); }
    ~Converted() { RValue_Empty(&value); }
    Converted(const Converted&) = delete;
    Converted& operator=(const Converted&) = delete;
};

int Loose(RValue* answer, const RValue* x, const RValue* y);

enum class Side { Left, Right };
enum class Conversion { Number, Primitive };

// Converts one operand and compares again; a conversion that finds no value raises failure.
int RepeatWithConverted(RValue* answer, const RValue* x, const RValue* y, Side side, Conversion conversion,
                        const char* failure)
{
    Converted c;
    const RValue* operand = side == Side::Left ? x : y;
    int status = conversion == Conversion::Number ? ToNumber(&c.value, operand, 0)
                                                  : F_JS_ToPrimitive(&c.value, operand, HINT_NUMBER);
    // The left operand's primitive gets a second chance.
    if (status == CONVERT_FAILED && conversion == Conversion::Primitive && side == Side::Left)
        status = F_JS_ToPrimitive(&c.value, operand, HINT_NUMBER);
    if (status == CONVERT_THROW)
        return status;
    if (status != CONVERT_OK) {
        // Set before the error is raised, since RuntimeError may unwind instead of returning.
        SetAnswer(answer, false);
        RuntimeError("%s", failure);
        return status;
    }
    // The converted value keeps its side, and c outlives the nested call that reads it. For true
    // == "1", the left side becomes 1, the next round turns "1" into 1, and the third compares two
    // numbers and answers 1.0.
    return side == Side::Left ? Loose(answer, &c.value, y) : Loose(answer, x, &c.value);
}

int Loose(RValue* answer, const RValue* x, const RValue* y)
{
    const Group gx = GroupOf(x);
    const Group gy = GroupOf(y);

    if (gx == gy) {
        switch (gx) {
        case Group::Number:
            SetAnswer(answer, NumbersEqual(x, y));
            break;
        case Group::String:
            SetAnswer(answer, std::strcmp(TextOf(x), TextOf(y)) == 0);
            break;
        case Group::Undefined:
        case Group::Null:
            SetAnswer(answer, true);
            break;
        case Group::Object:
            SetAnswer(answer, x->pObj == y->pObj);
            break;
        case Group::Bool:
            SetAnswer(answer, x->val == y->val);
            break;
        case Group::Other:
            SetAnswer(answer, false);
            break;
        }
        return CONVERT_OK;
    }

    if ((gx == Group::Undefined && gy == Group::Null) || (gx == Group::Null && gy == Group::Undefined)) {
        SetAnswer(answer, true);
        return CONVERT_OK;
    }

    if ((gx == Group::String && gy == Group::Number) || gx == Group::Bool)
        return RepeatWithConverted(answer, x, y, Side::Left, Conversion::Number,
                                   "Failed to convert left-hand-side of == to a number.");
    // Bools become numbers before objects are looked at: an object against true first meets the
    // number 1, and the next round reduces the object to a primitive.
    if (gy == Group::Bool || (gx == Group::Number && gy == Group::String))
        return RepeatWithConverted(answer, x, y, Side::Right, Conversion::Number,
                                   "Failed to convert right-hand-side of == to a number.");
    if ((gx == Group::Number || gx == Group::String) && gy == Group::Object)
        return RepeatWithConverted(answer, x, y, Side::Right, Conversion::Primitive,
                                   "Failed to convert right-hand-side of == to a primitive.");
    if (gx == Group::Object && (gy == Group::Number || gy == Group::String))
        return RepeatWithConverted(answer, x, y, Side::Left, Conversion::Primitive,
                                   "Failed to convert left-hand-side of == to a primitive.");

    // Pairs with no conversion rule are unequal: null against 0 ends here, and so does null
    // against false once false has become 0.
    SetAnswer(answer, false);
    return CONVERT_OK;
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool StringLess(const char* a, const char* b)
{
    // Also catches equal texts, so it must come before the second test, which would call them
    // less.
    if (StartsWith(a, b))
        return false;
    if (StartsWith(b, a))
        return true;
    // Neither text is a prefix of the other here, so they differ before either ends and the loop
    // needs no end check.
    for (;;) {
        const uint32_t ca = UTF8_Decode(a);
        const uint32_t cb = UTF8_Decode(b);
        if (ca != cb)
            return ca < cb;
    }
}

double AsDouble(const RValue* number)
{
    return RValue_Kind(number) == VALUE_INT64 ? double(number->v64) : number->val;
}

} // namespace

bool StrictEquals(const RValue* x, const RValue* y)
{
    const uint32_t kx = RValue_Kind(x);
    const uint32_t ky = RValue_Kind(y);
    // Bools count as numbers, so true strictly equals 1 although the kinds differ.
    const bool xNumeric = GroupOf(x) == Group::Number || kx == VALUE_BOOL;
    const bool yNumeric = GroupOf(y) == Group::Number || ky == VALUE_BOOL;
    if (kx != ky && !(xNumeric && yNumeric))
        return false;
    if (xNumeric)
        return NumbersEqual(x, y);
    switch (kx) {
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return true;
    case VALUE_STRING:
        return std::strcmp(TextOf(x), TextOf(y)) == 0;
    case VALUE_OBJECT:
        return x->pObj == y->pObj;
    default:
        // Arrays, pointers, vectors, accessors and iterators never compare strictly equal,
        // not even to themselves.
        return false;
    }
}

int LooseEquals(RValue* answer, const RValue* x, const RValue* y)
{
    return Loose(answer, x, y);
}

int LessThan(RValue* answer, const RValue* x, const RValue* y, bool leftFirst)
{
    Converted px;
    Converted py;
    // leftFirst decides only which operand is converted first, which matters when a conversion has
    // side effects. Each result lands on its own side, so the question stays x < y.
    const RValue* first = leftFirst ? x : y;
    const RValue* second = leftFirst ? y : x;
    RValue* firstOut = leftFirst ? &px.value : &py.value;
    RValue* secondOut = leftFirst ? &py.value : &px.value;
    for (int i = 0; i < 2; ++i) {
        const int status = F_JS_ToPrimitive(i == 0 ? firstOut : secondOut, i == 0 ? first : second, HINT_NUMBER);
        if (status == CONVERT_THROW)
            return status;
        if (status != CONVERT_OK) {
            RValue_SetUndefined(answer);
            RuntimeError("Comparison failed to convert left argument to primitive value.");
            return status;
        }
    }

    // Only two strings are ordered as text: "10" is less than "9" here, while "10" against the
    // number 9 is compared as numbers and is not less.
    if (RValue_Kind(&px.value) == VALUE_STRING && RValue_Kind(&py.value) == VALUE_STRING) {
        SetAnswer(answer, StringLess(TextOf(&px.value), TextOf(&py.value)));
        return CONVERT_OK;
    }

    Converted nx;
    Converted ny;
    int status = ToNumber(&nx.value, &px.value, 0);
    if (status != CONVERT_OK)
        return status;
    status = ToNumber(&ny.value, &py.value, 0);
    if (status != CONVERT_OK)
        return status;
    const double a = AsDouble(&nx.value);
    const double b = AsDouble(&ny.value);
    if (std::isnan(a) || std::isnan(b)) {
        // Undefined instead of 0 lets the caller tell a NaN operand from a plain "not less".
        RValue_SetUndefined(answer);
        return CONVERT_OK;
    }
    SetAnswer(answer, a < b);
    return CONVERT_OK;
}
