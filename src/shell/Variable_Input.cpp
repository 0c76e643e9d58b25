// The keyboard and mouse built-in variables: readers and writers of the frame's input state.
#include "shell/Variable_Input.h"

#include "shell/Graphics_Window.h"
#include "shell/IO_Input.h"
#include "vm/RValue.h"
#include "vm/UTF8.h"
#include "vm/Value_Convert.h"

#include <climits>
#include <cmath>
#include <string>

namespace {

// The setters' "rounded" conversion: a number narrowed to a float, then to the nearest integer
// with ties to even; a value outside int's range goes to the nearest end.
int RoundedValue(const RValue* value)
{
    // The float step costs precision above 2^24: 16777217 becomes 16777216. Ties go to the even
    // neighbour in the default rounding mode, so 2.5 gives 2 and 3.5 gives 4.
    const float f = static_cast<float>(RValue_ToReal(value));
    // NaN fails both range tests below and would reach the int cast, where its result is
    // undefined.
    if (std::isnan(f))
        return 0;
    const float r = std::nearbyint(f);
    // 2147483648.0f is 2^31, one past INT_MAX, which a float cannot hold exactly, so this test
    // includes equality. The lower bound -2^31 is INT_MIN itself and fits, so that test is strict.
    if (r >= 2147483648.0f)
        return INT_MAX;
    if (r < -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(r);
}

void SetNumber(RValue* value, double number)
{
    // The old value is released before the number overwrites it, since the slot may still hold a
    // string.
    RValue_Free(value);
    RValue_SetReal(value, number);
}

bool GetKeyboardKey(CInstance*, int, RValue* value)
{
    SetNumber(value, IO_GetCurrentKey());
    return true;
}

bool SetKeyboardKey(CInstance*, int, RValue* value)
{
    IO_SetCurrentKey(RoundedValue(value));
    return true;
}

bool GetKeyboardLastKey(CInstance*, int, RValue* value)
{
    SetNumber(value, IO_GetLastKey());
    return true;
}

bool SetKeyboardLastKey(CInstance*, int, RValue* value)
{
    IO_SetLastKey(RoundedValue(value));
    return true;
}

bool GetKeyboardLastChar(CInstance*, int, RValue* value)
{
    // Room for the longest UTF-8 sequence, four bytes, and its terminator. Code 0 skips the
    // encoding and leaves the zeroed buffer as an empty string.
    char text[8] = {};
    const int code = IO_GetLastChar();
    if (code != 0) {
        // A negative code or one above 0x10FFFF has no UTF-8 form, so the replacement character is
        // encoded instead.
        const uint32_t codePoint = code < 0 || code > 0x10FFFF ? UTF8_Replacement : static_cast<uint32_t>(code);
        char* cursor = text;
        UTF8_Encode(cursor, codePoint);
        *cursor = '\0';
    }
    RValue_Free(value);
    RValue_InitString(value, text);
    return true;
}

bool SetKeyboardLastChar(CInstance*, int, RValue* value)
{
    // A value of another kind is ignored, yet the write still reports true.
    if (RValue_Kind(value) != VALUE_STRING)
        return true;
    const char* text = RValue_GetString(value);
    if (text != nullptr)
        IO_SetLastChar(text[0]);
    return true;
}

bool GetKeyboardString(CInstance*, int, RValue* value)
{
    // The local string owns the text, so the pointer from c_str() stays valid until the new value
    // has been made from it.
    const std::string text = IO_GetKeyboardString();
    RValue_Free(value);
    RValue_InitString(value, text.c_str());
    return true;
}

bool SetKeyboardString(CInstance*, int, RValue* value)
{
    // Any value that is not a string is passed on as null, so RValue_GetString is called on
    // strings alone.
    IO_SetKeyboardString(RValue_Kind(value) == VALUE_STRING ? RValue_GetString(value) : nullptr);
    return true;
}

bool GetMouseX(CInstance*, int, RValue* value)
{
    SetNumber(value, DeviceMouseRoomX(0));
    return true;
}

bool GetMouseY(CInstance*, int, RValue* value)
{
    SetNumber(value, DeviceMouseRoomY(0));
    return true;
}

bool GetMouseButton(CInstance*, int, RValue* value)
{
    SetNumber(value, IO_GetMouseButton(0));
    return true;
}

bool SetMouseButton(CInstance*, int, RValue* value)
{
    // The button comes first and the device second; these variables use device 0 throughout.
    IO_SetMouseButton(RoundedValue(value), 0);
    return true;
}

bool GetMouseLastButton(CInstance*, int, RValue* value)
{
    SetNumber(value, IO_GetLastMouseButton(0));
    return true;
}

bool SetMouseLastButton(CInstance*, int, RValue* value)
{
    IO_SetLastMouseButton(RoundedValue(value), 0);
    return true;
}

} // namespace

// The header declares this array without a size, so the row of nulls marks its end and must stay
// last. A null third entry means the variable has no writer, as for mouse_x and mouse_y.
const BuiltinVariableRoutines g_InputVariables[] = {
    {"keyboard_key", GetKeyboardKey, SetKeyboardKey},
    {"keyboard_lastkey", GetKeyboardLastKey, SetKeyboardLastKey},
    {"keyboard_lastchar", GetKeyboardLastChar, SetKeyboardLastChar},
    {"keyboard_string", GetKeyboardString, SetKeyboardString},
    {"mouse_x", GetMouseX, nullptr},
    {"mouse_y", GetMouseY, nullptr},
    {"mouse_button", GetMouseButton, SetMouseButton},
    {"mouse_lastbutton", GetMouseLastButton, SetMouseLastButton},
    {nullptr, nullptr, nullptr},
};
