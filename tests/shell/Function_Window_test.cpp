// The window and display built-ins and the keyboard and mouse variables, reached the way compiled
// code reaches them: through the registries.
#include "game/Game_Header.h"
#include "gfx/Graphics_Present.h"
#include "draw/Function_Graphics.h"
#include "shell/Graphics_Window.h"
#include "shell/IO_Input.h"
#include "shell/Runner.h"
#include "core/Timing.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/Variable_Builtin_Table.h"
#include "shell/Function_Window.h"
#include "support/Registered_Builtin.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Calls window and display built-ins through the function registry, and input variables through
// the getter and setter that the variable table hands out. Number and Text build the values; Call
// and Write free those passed to them, while a string or array that Call returns is left for the
// test to free. The fixture fills the function registry before each test and empties it
// afterwards. The variable test needs no fixture, but it clears the shared input state at both
// ends.
RValue Number(double d)
{
    RValue v{};
    RValue_SetReal(&v, d);
    return v;
}

RValue Text(const char* text)
{
    RValue v{};
    RValue_InitString(&v, text);
    return v;
}

class WindowBuiltins : public testing::Test
{
protected:
    void SetUp() override
    {
        // Clearing first means the registration starts from an empty table whatever ran before.
        Function_Clear();
        Function_RegisterAll();
    }
    void TearDown() override { Function_Clear(); }

    // Calls a registered built-in by name; the result is a number or a string.
    static RValue Call(const char* name, std::initializer_list<RValue> arguments = {})
    {
        // A call can pass at most four arguments, the size of this array.
        RValue args[4] = {};
        int argc = 0;
        for (const RValue& a : arguments)
            args[argc++] = a;
        RValue result = CallRegistered(name, args, argc);
        // The arguments are freed only after the routine has returned, since it reads them while
        // it runs.
        for (int i = 0; i < argc; ++i)
            RValue_Free(&args[i]);
        return result;
    }
};

TEST_F(WindowBuiltins, EveryBuiltRoutineIsTheRegisteredOne)
{
    // Finding the name is not enough: the registered pointer must equal the table's own, which
    // catches another routine registered under the same name.
    for (const BuiltinRoutine& entry : Window_Routines()) {
        int32_t id = -1;
        // An assertion that stops the test, because the lookup below needs a valid id and -1 is
        // none.
        ASSERT_TRUE(Function_Find(entry.name, &id)) << entry.name << " is not a registered name";
        const char* name = nullptr;
        TRoutine routine = nullptr;
        int32_t count = 0;
        Function_GetByIndex(id, &name, &routine, &count);
        EXPECT_EQ(routine, entry.routine) << entry.name;
    }
}

TEST_F(WindowBuiltins, ScriptsReadBackWhatTheySet)
{
    // 4294967295 is 0xFFFFFFFF and reads back as 0xFFFFFF, 16777215: only the low 24 bits are
    // kept.
    Call("window_set_colour", {Number(4294967295.0)});
    EXPECT_EQ(Call("window_get_colour").val, 16777215.0);

    Call("window_set_cursor", {Number(-20)});
    EXPECT_EQ(Call("window_get_cursor").val, -20.0);

    RValue caption = Call("window_get_caption");
    Call("window_set_caption", {Text("Title")});
    RValue read = Call("window_get_caption");
    EXPECT_STREQ(RValue_GetString(&read), "Title");
    RValue_Free(&read);
    RValue_Free(&caption);

    Call("display_set_timing_method", {Number(0)});
    EXPECT_EQ(Call("display_get_timing_method").val, 0.0);
    // Methods 0 and 1 are accepted; 5 is ignored, so the 0 set before still stands.
    Call("display_set_timing_method", {Number(5)});
    EXPECT_EQ(Call("display_get_timing_method").val, 0.0) << "other methods change nothing";
    Call("display_set_timing_method", {Number(1)});
    EXPECT_EQ(Call("display_get_timing_method").val, 1.0);

    // The margin is a global kept by hand around the test. A negative value is stored as it is,
    // not clamped.
    const int32_t margin = g_SleepMargin;
    Call("display_set_sleep_margin", {Number(-4)});
    EXPECT_EQ(Call("display_get_sleep_margin").val, -4.0);
    g_SleepMargin = margin;

    EXPECT_EQ(Call("window_get_stayontop").val, 0.0);
    EXPECT_EQ(Call("display_set_ui_visibility", {Number(1)}).val, 0.0);

    // The call shows as a countdown going from 0 to 1. It is zeroed again so that no reset stays
    // pending for later tests.
    g_DisplayResetCountdown = 0;
    Call("display_reset", {Number(0), Number(0)});
    EXPECT_EQ(g_DisplayResetCountdown, 1);
    g_DisplayResetCountdown = 0;

    RValue rects = Call("window_get_visible_rects", {Number(0), Number(0), Number(10), Number(10)});
    EXPECT_EQ(RValue_Kind(&rects), static_cast<uint32_t>(VALUE_ARRAY));
    // The rectangles come in groups of eight numbers; an empty array passes as well.
    EXPECT_EQ(rects.pArray->m_length % 8, 0);
    RValue_Free(&rects);
}

TEST_F(WindowBuiltins, WithNoRoomTheViewsMouseIsTheWindowMouse)
{
    IO_OnMouseMove(33, 44);
    // A mouse move lands in the pending state first, and the built-ins see 33 and 44 only after
    // this copy.
    IO_CopyPendingState();
    EXPECT_EQ(Call("window_views_mouse_get_x").val, Call("window_mouse_get_x").val);
    EXPECT_EQ(Call("window_views_mouse_get_y").val, 44.0);
    EXPECT_EQ(Call("window_view_mouse_get_x", {Number(3)}).val, 0.0) << "a view not recorded gives 0";
}

// The keyboard and mouse variables' routines.
struct Variable
{
    // A null setter marks a read-only variable, as the mouse_x check at the end relies on.
    BuiltinVarGetter get = nullptr;
    BuiltinVarSetter set = nullptr;
};

Variable Find(const char* name)
{
    Variable v;
    EXPECT_TRUE(BuiltinVariable_Implemented(name, &v.get, &v.set)) << name;
    return v;
}

std::string ReadText(const Variable& v)
{
    RValue value{};
    // Starting from undefined gives RValue_Free a valid value even if the getter writes nothing.
    RValue_SetUndefined(&value);
    v.get(nullptr, static_cast<int>(0x80000000), &value);
    // The text is copied before the value that holds it is freed; a null string reads as empty.
    std::string text = RValue_GetString(&value) != nullptr ? RValue_GetString(&value) : "";
    RValue_Free(&value);
    return text;
}

// Takes over the value and frees it after the setter has run, so callers pass a fresh one each
// time.
void Write(const Variable& v, RValue value)
{
    v.set(nullptr, static_cast<int>(0x80000000), &value);
    RValue_Free(&value);
}

TEST(InputVariables, LastCharAndKeyboardStringConvertTheirValues)
{
    ClearInput();
    const Variable lastChar = Find("keyboard_lastchar");
    // Only the first character is kept, so "AB" leaves 'A'. An empty text stores 0, whereas a
    // number is ignored.
    Write(lastChar, Text("AB"));
    EXPECT_EQ(IO_GetLastChar(), 'A');
    EXPECT_EQ(ReadText(lastChar), "A");
    Write(lastChar, Number(66));
    EXPECT_EQ(IO_GetLastChar(), 'A') << "a number changes nothing";
    Write(lastChar, Text(""));
    EXPECT_EQ(IO_GetLastChar(), 0);

    const Variable keyboardString = Find("keyboard_string");
    Write(keyboardString, Text("typed \xC3\xA9"));
    EXPECT_EQ(ReadText(keyboardString), "typed \xC3\xA9");
    // Unlike keyboard_lastchar, which ignores a number, keyboard_string is emptied by one.
    Write(keyboardString, Number(12));
    EXPECT_EQ(ReadText(keyboardString), "") << "any other value empties it";

    const Variable key = Find("keyboard_key");
    Write(key, Number(65.5)); // ties go to even
    EXPECT_EQ(IO_GetCurrentKey(), 66);
    // 256 is outside the key range, so the write is ignored and 66 remains.
    Write(key, Number(256));
    EXPECT_EQ(IO_GetCurrentKey(), 66);

    Variable mouseX = Find("mouse_x");
    EXPECT_EQ(mouseX.set, nullptr) << "mouse_x is read-only";
    ClearInput();
}

} // namespace
