/*
 * Turns script values into primitives, numbers, texts, booleans and 32-bit integers. ToNumber and
 * ToString answer primitive kinds directly and send objects through F_JS_ToPrimitive, which tries
 * the object's own conversion members by way of TryConversionMember; the bit conversions sit on
 * top of ToNumber through BitOperand. Converting an object can therefore run script code, and a
 * throw there travels back as CONVERT_THROW, so a caller has to check the status before it uses
 * the result. TextToNumber and NumberToText do the text work in the two directions.
 */
#include "vm/Instance_Scope_Hooks.h"
#include "vm/JS_Convert.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "core/Hex_Digit.h"
#include "vm/CScriptRef.h"
#include "vm/JS_Unicode.h"
#include "vm/Method_Call.h"
#include "vm/Number_Text.h"
#include "vm/Object_Property.h"
#include "vm/RuntimeError.h"
#include "vm/UTF8.h"
#include "vm/ZqObjectBase.h"

namespace {

// VALUE_UNSET, VALUE_OBJECT and VALUE_ACCESSOR are not primitive, nor is any kind missing from the
// list. F_JS_ToPrimitive copies these kinds as they are, and TryConversionMember accepts only them
// as a member's answer.
bool IsPrimitiveKind(uint32_t kind)
{
    switch (kind) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
    case VALUE_REF:
        return true;
    default:
        return false;
    }
}

// Overwrites all the fields without releasing anything, so v must not own a value when it comes
// in.
void SetNull(RValue* v)
{
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_NULL;
}

// The old kind of result is gone before RValue_Copy runs, so result should own nothing that still
// needs releasing.
void CopyInto(RValue* result, const RValue* value)
{
    result->kind = value->kind;
    result->flags = value->flags;
    RValue_Copy(result, value);
}

// Gives 0 for null, for objects of another kind, and while no instance owner has filled the hook
// table.
double InstanceIdOf(ZqObjectBase* obj)
{
    return obj != nullptr && obj->m_kind == OBJECT_KIND_INSTANCE ? Scope_BoundInstanceIdHook(obj) : 0.0;
}

// An accessor comes in two forms: a value of kind VALUE_ACCESSOR, or an object value whose object
// has the accessor kind. A null pointer is a pair in neither form.
bool IsAccessorPair(const RValue* member)
{
    const uint32_t kind = RValue_Kind(member);
    if (kind == VALUE_ACCESSOR)
        return member->pObj != nullptr;
    return kind == VALUE_OBJECT && member->pObj != nullptr && member->pObj->m_kind == OBJECT_KIND_ACCESSOR;
}

// Looks up name on obj (prototype chain included) and calls it when it can be called.
// Returns CONVERT_OK with a primitive in result, CONVERT_FAILED to try the next name, or
// CONVERT_THROW.
int TryConversionMember(ZqObjectBase* obj, const char* name, RValue* result)
{
    RValue member;
    // The member starts out unset, so a name that GetProperty leaves unfilled fails the callable
    // test below and counts as CONVERT_FAILED.
    member.v64 = 0;
    member.flags = 0;
    member.kind = VALUE_UNSET;
    GetProperty(obj, &member, name);

    // An accessor member is replaced by what its getter returns, and that value then has to be
    // callable itself.
    if (IsAccessorPair(&member)) {
        RValue got;
        RValue_SetUndefined(&got);
        const int status = CallAccessorGetter(obj, member.pObj, &got);
        RValue_Free(&member);
        if (status == CONVERT_THROW) {
            RValue_Empty(&got);
            return CONVERT_THROW;
        }
        // A getter that leaves its result unset counts as having returned undefined, which is not
        // callable, so the next name is tried.
        if (RValue_Kind(&got) == VALUE_UNSET)
            RValue_SetUndefined(&got);
        // A plain assignment hands got's value over to member; got must not be released
        // afterwards.
        member = got;
    }

    if (!JS_IsCallable(&member)) {
        RValue_Empty(&member);
        return CONVERT_FAILED;
    }

    RValue out;
    RValue_SetUndefined(&out);
    // The cast relies on JS_IsCallable having accepted only an object of kind OBJECT_KIND_METHOD.
    // The method gets no arguments, and member is released only after the call because it holds
    // the method being run.
    const int status = InvokeMethod(obj, obj, &out, static_cast<CScriptRef*>(member.pObj), 0, nullptr);
    RValue_Empty(&member);
    if (status == CONVERT_THROW) {
        RValue_Empty(&out);
        return CONVERT_THROW;
    }
    // Only a primitive ends the search. Its ownership moves to result with the assignment, while a
    // returned object is released and the next name gets its turn.
    if (IsPrimitiveKind(RValue_Kind(&out))) {
        *result = out;
        return CONVERT_OK;
    }
    RValue_Empty(&out);
    return CONVERT_FAILED;
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Decodes whole code points, since some whitespace takes several bytes in UTF-8. The returned
// pointer stands at the first code point that is not whitespace, or at the terminator.
const char* SkipWhitespace(const char* p)
{
    for (;;) {
        const char* next = p;
        const uint32_t cp = UTF8_Decode(next);
        if (cp == 0 || !JS_IsWhitespace(cp))
            return p;
        p = next;
    }
}

// Null, empty and all-whitespace texts give 0. Otherwise the whole text must be one number with
// optional whitespace around it: " 42 " gives 42, but "12abc" stops at "abc" and gives NaN.
void TextToNumber(RValue* result, const char* text, int int64Flag)
{
    RValue_SetReal(result, 0.0);
    if (text == nullptr)
        return;
    const char* p = SkipWhitespace(text);
    if (*p == '\0')
        return;

    double number = JS_NaN();
    const char* rest = nullptr;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        const char* q = p + 2;
        // "0x" with no hexadecimal digit after it is NaN, not 0.
        if (HexDigitValue(*q) < 0) {
            result->val = JS_NaN();
            return;
        }
        // The sum wraps at 64 bits, so only the last 16 digits count: sixteen F digits read as -1.
        uint64_t value = 0;
        for (; HexDigitValue(*q) >= 0; ++q)
            value = value * 16u + uint64_t(HexDigitValue(*q));
        rest = q;
        const auto asSigned = static_cast<int64_t>(value);
        // With int64Flag 0, "0x10" becomes the real 16, while "0xFFFFFFFF" (4294967295, above
        // INT32_MAX) becomes an int64. With the flag set, every valid hexadecimal text becomes an
        // int64, even a small one.
        if (int64Flag == 0 && asSigned >= INT32_MIN && asSigned <= INT32_MAX) {
            number = double(asSigned);
        } else {
            // This branch returns before the shared check at the end, so it has to reject trailing
            // text itself.
            if (*SkipWhitespace(rest) != '\0') {
                result->val = JS_NaN();
                return;
            }
            result->v64 = asSigned;
            result->kind = VALUE_INT64;
            return;
        }
    } else if (*p == 'I' && StartsWith(p, "Infinity")) {
        number = HUGE_VAL;
        rest = p + 8;
    } else if (*p == '-' && StartsWith(p, "-Infinity")) {
        number = -HUGE_VAL;
        rest = p + 9;
    } else if (*p == '+' && StartsWith(p, "+Infinity")) {
        number = HUGE_VAL;
        rest = p + 9;
    } else {
        // Only digits, a point or a sign start a decimal number; "inf" and "nan" spellings and
        // hexadecimal after a sign are no numbers in script text.
        const char* digits = (*p == '-' || *p == '+') ? p + 1 : p;
        const bool startsNumber = (*digits >= '0' && *digits <= '9') || *digits == '.';
        if (!startsNumber || !ParseDecimalPrefix(p, &number, &rest)) {
            result->val = JS_NaN();
            return;
        }
    }
    result->val = (*SkipWhitespace(rest) == '\0') ? number : JS_NaN();
}

// Appends text to a fixed buffer, tracking overflow.
struct TextOut {
    char* at;
    // Characters go in strictly below this address. NumberToText sets it to the buffer's last
    // byte, which keeps that byte for the terminator.
    char* end;
    bool overflow = false;
    void Put(char c)
    {
        if (at < end)
            *at++ = c;
        else
            overflow = true;
    }
    void Put(const char* s)
    {
        while (*s != '\0')
            Put(*s++);
    }
    void Zeros(long count)
    {
        for (long i = 0; i < count; ++i)
            Put('0');
    }
};

} // namespace

// The sign bit is clear and all other bits are set. Being a NaN, it compares unequal even to
// itself, so test for it with std::isnan or IsNonFinite.
double JS_NaN()
{
    return std::bit_cast<double>(uint64_t(0x7FFFFFFFFFFFFFFFull));
}

bool IsNonFinite(double d)
{
    return (std::bit_cast<uint64_t>(d) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

bool IsMethodObject(const ZqObjectBase* obj)
{
    return obj != nullptr && obj->m_kind == OBJECT_KIND_METHOD;
}

// A value of kind VALUE_ACCESSOR still counts as data here; only the object form of an accessor is
// turned away.
bool IsDataValue(const RValue* value)
{
    const uint32_t kind = RValue_Kind(value);
    if (kind == VALUE_UNSET)
        return false;
    return !(kind == VALUE_OBJECT && value->pObj != nullptr && value->pObj->m_kind == OBJECT_KIND_ACCESSOR);
}

char* NumberToText(char* buffer, double x, int digitCount, int bufferSize)
{
    // Asks for ten bytes beyond the digits before any work starts. Longer texts, such as those
    // with many zeros, are caught by the overflow flag at the end.
    if (buffer == nullptr || digitCount < 0 || bufferSize < digitCount + 10)
        return nullptr;
    TextOut out{buffer, buffer + bufferSize - 1};

    if (std::isnan(x)) {
        out.Put("NaN");
    } else if (std::isinf(x)) {
        out.Put(x < 0 ? "-Infinity" : "Infinity");
    } else if (x == 0.0) {
        out.Put(std::signbit(x) ? "-0" : "0");
    } else {
        // Scientific text of |x| gives the digit string and the decimal exponent.
        std::string sci(size_t(digitCount) + 40, '\0');
        const double magnitude = std::fabs(x);
        const auto conv = digitCount == 0
                              ? std::to_chars(sci.data(), sci.data() + sci.size(), magnitude, std::chars_format::scientific)
                              : std::to_chars(sci.data(), sci.data() + sci.size(), magnitude,
                                              std::chars_format::scientific, digitCount - 1);
        // Conversion failure returns null before anything has been written to the buffer.
        if (conv.ec != std::errc())
            return nullptr;
        std::string digits;
        const char* p = sci.data();
        // Collects the digits without the point: 1234.5 arrives as "1.2345e+03" and leaves
        // "12345", with exponent 3.
        for (; p < conv.ptr && *p != 'e'; ++p)
            if (*p != '.')
                digits.push_back(*p);
        long exponent = 0;
        // std::from_chars takes a minus sign but no plus sign, so a plus has to be stepped over
        // first.
        std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), conv.ptr, exponent);
        // Trailing zeros go even when digitCount asked for them: 1.5 to five digits is still
        // "1.5". One digit always stays.
        while (digits.size() > 1 && digits.back() == '0')
            digits.pop_back();

        const long n = long(digits.size());
        const long point = exponent + 1; // value is 0.d1d2...dn x 10^point
        if (x < 0)
            out.Put('-');
        // Exponent form is for very small values and for those needing more than 20 zeros after
        // their digits. 1e-7 has point -6 and prints as "1e-7", while 1e-6 has point -5 and prints
        // as "0.000001"; 1e20 is written out, 1e21 becomes "1e+21".
        if (point <= -6 || point > n + 20) {
            out.Put(digits[0]);
            if (n > 1) {
                out.Put('.');
                out.Put(digits.c_str() + 1);
            }
            out.Put('e');
            out.Put(point - 1 >= 0 ? '+' : '-');
            char exp[16];
            const auto e = std::to_chars(exp, exp + sizeof exp - 1, std::labs(point - 1));
            *e.ptr = '\0';
            out.Put(exp);
        } else if (point <= 0) {
            out.Put("0.");
            // For 0.00012 the digits are "12" and point is -3, so three zeros follow "0.".
            out.Zeros(-point);
            out.Put(digits.c_str());
        } else {
            // With digits "12345" and point 4, the point goes in before index 4, giving "1234.5".
            // When point is n or more, no point is written and zeros fill up the integer; a
            // negative count writes none.
            for (long i = 0; i < n; ++i) {
                if (i == point)
                    out.Put('.');
                out.Put(digits[size_t(i)]);
            }
            out.Zeros(point - n);
        }
    }
    if (out.overflow)
        return nullptr;
    *out.at = '\0';
    return out.at;
}

// Unset and primitive values are simply not callable, and an object is callable only when it is a
// method. Other kinds raise an error instead of answering quietly.
bool JS_IsCallable(const RValue* value)
{
    const uint32_t kind = RValue_Kind(value);
    if (kind == VALUE_UNSET || IsPrimitiveKind(kind))
        return false;
    if (kind == VALUE_OBJECT)
        return IsMethodObject(value->pObj);
    RuntimeError("unhandled type for JS_IsCallable %d", int(kind));
    return false;
}

int F_JS_ToPrimitive(RValue* result, const RValue* value, int hint)
{
    const uint32_t kind = RValue_Kind(value);
    if (IsPrimitiveKind(kind)) {
        CopyInto(result, value);
        return CONVERT_OK;
    }
    if (kind != VALUE_OBJECT) {
        RuntimeError("unhandled type for F_JS_ToPrimitive (%d)", int(kind));
        return CONVERT_FAILED;
    }
    ZqObjectBase* obj = value->pObj;
    if (obj == nullptr) {
        // An object value without an object stands for null.
        SetNull(result);
        return CONVERT_OK;
    }

    // The integer kinds are accepted as number hints too. With any other hint, only objects of
    // class "Date" prefer their text.
    bool stringFirst;
    if (hint == HINT_STRING)
        stringFirst = true;
    else if (hint == HINT_NUMBER || hint == VALUE_INT32 || hint == VALUE_INT64)
        stringFirst = false;
    else
        stringFirst = obj->m_class != nullptr && std::strcmp(obj->m_class, "Date") == 0;

    const char* order[2] = {stringFirst ? "toString" : "valueOf", stringFirst ? "valueOf" : "toString"};
    for (const char* name : order) {
        const int status = TryConversionMember(obj, name, result);
        // Success and a throw both end the search at once; only CONVERT_FAILED moves on, so the
        // second member never runs after the first has thrown.
        if (status != CONVERT_FAILED)
            return status;
    }
    return CONVERT_FAILED;
}

int ToNumber(RValue* result, const RValue* value, int int64Flag)
{
    switch (RValue_Kind(value)) {
    case VALUE_REAL:
    case VALUE_BOOL:
        RValue_SetReal(result, value->val);
        return CONVERT_OK;
    case VALUE_INT32:
    case VALUE_REF:
        RValue_SetReal(result, double(value->v32));
        return CONVERT_OK;
    case VALUE_INT64:
        RValue_SetReal(result, double(value->v64));
        return CONVERT_OK;
    case VALUE_NULL:
    case VALUE_UNDEFINED:
        RValue_SetReal(result, 0.0);
        return CONVERT_OK;
    case VALUE_STRING:
        TextToNumber(result, RValue_GetString(value), int64Flag);
        return CONVERT_OK;
    case VALUE_OBJECT: {
        ZqObjectBase* obj = value->pObj;
        if (obj == nullptr) {
            RValue_SetReal(result, 0.0);
            return CONVERT_OK;
        }
        // An instance converts to its id right here, so its "valueOf" and "toString" members are
        // not consulted.
        if (obj->m_kind == OBJECT_KIND_INSTANCE) {
            RValue_SetReal(result, InstanceIdOf(obj));
            return CONVERT_OK;
        }
        RValue primitive;
        RValue_SetUndefined(&primitive);
        const int status = F_JS_ToPrimitive(&primitive, value, HINT_NUMBER);
        // On failure or a throw, result keeps whatever the caller had in it.
        if (status != CONVERT_OK)
            return status;
        // The primitive is never an object, so this recursion goes one level deep. A hexadecimal
        // text can still make the result an int64, even with flag 0.
        const int numberStatus = ToNumber(result, &primitive, 0);
        RValue_Empty(&primitive);
        return numberStatus;
    }
    // Result is left untouched although the status is CONVERT_OK, so callers should set it
    // beforehand, as BitOperand does with 0.
    default:
        return CONVERT_OK;
    }
}

int ToString(RValue* result, const RValue* value)
{
    double number = 0.0;
    switch (RValue_Kind(value)) {
    case VALUE_REAL:
        number = value->val;
        break;
    case VALUE_INT32:
    case VALUE_REF:
        number = double(value->v32);
        break;
    case VALUE_INT64:
        number = double(value->v64);
        break;
    case VALUE_STRING:
        CopyInto(result, value);
        return CONVERT_OK;
    case VALUE_UNDEFINED:
        RValue_InitString(result, "undefined");
        result->flags = 0;
        return CONVERT_OK;
    case VALUE_NULL:
        RValue_InitString(result, "null");
        result->flags = 0;
        return CONVERT_OK;
    case VALUE_BOOL:
        RValue_InitString(result, value->val != 0.0 ? "true" : "false");
        result->flags = 0;
        return CONVERT_OK;
    case VALUE_OBJECT: {
        RValue primitive;
        RValue_SetUndefined(&primitive);
        const int status = F_JS_ToPrimitive(&primitive, value, HINT_STRING);
        if (status != CONVERT_OK) {
            // Unlike ToNumber, a failed conversion marks the result unset.
            result->kind = VALUE_UNSET;
            return status;
        }
        const int textStatus = ToString(result, &primitive);
        RValue_Empty(&primitive);
        return textStatus;
    }
    default:
        RValue_InitString(result, "[[unknown]]");
        result->flags = 0;
        return CONVERT_OK;
    }

    // Shortest text has at most 17 digits, and at most 20 zeros after them, so it fits this buffer
    // with room to spare.
    char text[256];
    if (number == 0.0)
        std::strcpy(text, "0"); // -0 prints as 0 in script text
    else
        NumberToText(text, number, 0, int(sizeof text));
    RValue_InitString(result, text);
    result->flags = 0;
    return CONVERT_OK;
}

// Runs no script code. Any nonempty text is true, "0" and "false" included, and so is any object
// whose pointer is not null.
bool JS_ToBoolean(const RValue* value)
{
    switch (RValue_Kind(value)) {
    case VALUE_REAL:
        return !(value->val == 0.0 || std::isnan(value->val));
    case VALUE_INT32:
    case VALUE_REF:
        return value->v32 != 0;
    case VALUE_INT64:
        return value->v64 != 0;
    case VALUE_BOOL:
        return value->val != 0.0;
    case VALUE_STRING: {
        const char* text = RValue_GetString(value);
        return text != nullptr && text[0] != '\0';
    }
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return false;
    case VALUE_OBJECT:
        return value->pObj != nullptr;
    default:
        RuntimeError("unhandled type (%d) for JS_ToBoolean", int(RValue_Kind(value)));
        return false;
    }
}

namespace {

// The number of value for the bit conversions. False with *status set when the conversion did
// not finish, or with the answer 0 already in result for NaN, infinities and zeros.
bool BitOperand(RValue* result, const RValue* value, double* n, int* status)
{
    // Preset to 0 because ToNumber can report CONVERT_OK without writing a number.
    RValue number;
    RValue_SetReal(&number, 0.0);
    *status = ToNumber(&number, value, 0);
    if (*status != CONVERT_OK)
        return false;
    *n = RValue_Kind(&number) == VALUE_INT64 ? double(number.v64) : number.val;
    // When the answer is already 0, *status is still CONVERT_OK, so a caller that gets false can
    // return *status in either case.
    if (IsNonFinite(*n) || *n == 0.0) {
        RValue_SetReal(result, 0.0);
        return false;
    }
    return true;
}

} // namespace

int ToInt32(RValue* result, const RValue* value)
{
    double n = 0.0;
    int status = CONVERT_OK;
    if (!BitOperand(result, value, &n, &status))
        return status;
    const double t = std::trunc(n);
    // The remainder is taken of the magnitude and stays below 2^32, so the integer casts are in
    // range even for huge inputs such as 1e300.
    const double wrapped = std::fmod(std::fabs(t), 4294967296.0);
    auto u = static_cast<uint32_t>(static_cast<uint64_t>(wrapped));
    // Negating modulo 2^32 restores the sign: -1 gives 4294967295 here, and the subtraction below
    // turns that back into -1.
    if (t < 0)
        u = 0u - u;
    // 2^31 itself stays positive.
    RValue_SetReal(result, u <= 0x80000000u ? double(u) : double(u) - 4294967296.0);
    return CONVERT_OK;
}

int ToUint32(RValue* result, const RValue* value)
{
    double n = 0.0;
    int status = CONVERT_OK;
    if (!BitOperand(result, value, &n, &status))
        return status;
    // Keeps the low 32 bits of the truncated integer, so an int64 of -1 becomes 4294967295.
    RValue_SetReal(result, double(static_cast<uint32_t>(static_cast<uint64_t>(TruncToInt64(n)))));
    return CONVERT_OK;
}
