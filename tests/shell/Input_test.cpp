// Keyboard and mouse input: SDL events pushed onto the queue, taken off by the message pump
// (which writes the pending copy) and moved into the frame state by the frame's input step.
#include "core/Message_Pump.h"
#include "core/Runner_State.h"
#include "platform/window/Main_Window.h"
#include "platform/window/Platform_Keyboard.h"
#include "shell/IO_Input.h"
#include "shell/Input_Waiting.h"
#include "shell/Runner.h"
#include "shell/Window_Main.h"
#include "support/Pushed_Events.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

class InputTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        IO_Init();
        IO_ResetFirstStep();
        Frame(); // the first step discards what came before it
        g_CaptureCount = 0; // as a window made afresh: buttons an earlier case left down hold none
    }

    void TearDown() override
    {
        for (int side = VK_LSHIFT; side <= VK_RMENU; ++side)
            Platform_SetKeyStateForTests(side, -1);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

public: // the helpers below serve the free functions of this file too
    static void Key(SDL_Scancode scancode, bool down, bool repeat = false, Uint16 mod = KMOD_NONE)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        event.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    static void Button(Uint8 button, bool down, int x = 10, int y = 20)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = button;
        event.button.x = x;
        event.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    static void Text(const char* utf8)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        SDL_strlcpy(event.text.text, utf8, sizeof event.text.text);
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    static void Motion(int x, int y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    // A key pressed, the character it types, and the key let go, as software types text.
    static void Tap(SDL_Scancode scancode, const char* text)
    {
        Key(scancode, true);
        if (text != nullptr)
            Text(text);
        Key(scancode, false);
    }

    static void Wheel(int y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    static void Frame()
    {
        ProcessMessages();
        IO_StartFrame();
    }
};

void ExpectKey(int key, bool down, bool pressed, bool released, const char* when)
{
    EXPECT_EQ(IO_KeyDown(key), down) << when;
    EXPECT_EQ(IO_KeyPressed(key), pressed) << when;
    EXPECT_EQ(IO_KeyReleased(key), released) << when;
}

TEST_F(InputTest, KeyHeldOverThreeFramesIsPressedOnceAndReleasedAfterTheUp)
{
    Key(SDL_SCANCODE_A, true);
    EXPECT_FALSE(IO_KeyDown('A')) << "nothing reaches the frame before the input step";
    Frame();
    ExpectKey('A', true, true, false, "frame 1");
    EXPECT_EQ(IO_GetCurrentKey(), 'A');

    Key(SDL_SCANCODE_A, true, true); // auto-repeat
    Frame();
    ExpectKey('A', true, false, false, "frame 2");

    Key(SDL_SCANCODE_A, false);
    ProcessMessages();
    ExpectKey('A', true, false, false, "between frames every reader still sees frame 2");
    IO_StartFrame();
    ExpectKey('A', false, false, true, "frame 3");
    EXPECT_EQ(IO_GetCurrentKey(), 0);
    EXPECT_EQ(IO_GetLastKey(), 'A');

    Frame();
    ExpectKey('A', false, false, false, "frame 4");
}

TEST_F(InputTest, CurrentKeyFallsBackToTheKeyStillHeld)
{
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_B, true);
    Key(SDL_SCANCODE_B, false); // B tapped within the frame: held in it, let go in the next
    Frame();
    EXPECT_EQ(IO_GetCurrentKey(), 'B');
    ExpectKey('B', true, true, false, "the tap's press");
    Frame();
    EXPECT_EQ(IO_GetCurrentKey(), 'A');
    EXPECT_EQ(IO_GetLastKey(), 'B');
    ExpectKey('B', false, false, true, "the tap's release");

    Key(SDL_SCANCODE_B, true);
    Key(SDL_SCANCODE_A, false);
    Frame();
    EXPECT_EQ(IO_GetCurrentKey(), 'B');
}

TEST_F(InputTest, AltAndCtrlReportTheGenericKeyAndTheirSide)
{
    Key(SDL_SCANCODE_RALT, true);
    Key(SDL_SCANCODE_LCTRL, true);
    Frame();
    for (int key : {VK_MENU, VK_RMENU, VK_CONTROL, VK_LCONTROL})
        ExpectKey(key, true, true, false, "down");
    EXPECT_FALSE(IO_KeyDown(VK_LMENU));
    Key(SDL_SCANCODE_RALT, false);
    Key(SDL_SCANCODE_LCTRL, false);
    Frame();
    for (int key : {VK_MENU, VK_RMENU, VK_CONTROL, VK_LCONTROL})
        ExpectKey(key, false, false, true, "up");
}

TEST_F(InputTest, ShiftSidesFollowThePhysicalKeys)
{
    Platform_SetKeyStateForTests(VK_LSHIFT, 1);
    Platform_SetKeyStateForTests(VK_RSHIFT, 0);
    Key(SDL_SCANCODE_LSHIFT, true);
    Frame();
    ExpectKey(VK_SHIFT, true, true, false, "shift");
    ExpectKey(VK_LSHIFT, true, true, false, "left shift");
    ExpectKey(VK_RSHIFT, false, false, false, "right shift");

    Frame();
    ExpectKey(VK_LSHIFT, true, false, false, "left shift held");

    // The key comes up without a message for it: the side still follows the keyboard.
    Platform_SetKeyStateForTests(VK_LSHIFT, 0);
    Frame();
    ExpectKey(VK_LSHIFT, false, false, true, "left shift let go");
}

// "pressed down released" of a key as 0 and 1.
std::string KeyState(int key)
{
    return std::to_string(IO_KeyPressed(key)) + std::to_string(IO_KeyDown(key)) + std::to_string(IO_KeyReleased(key));
}

// Keys pressed and let go at once by software (macro pads, on-screen keyboards, remote desktops)
// read as clicks do: held in one step and released in the next, later changes one a step; a change
// that leaves the key as it stands waits for nothing and holds back nothing. The left or right
// Shift, Ctrl and Alt code reads as its combined key does; keyboard_key follows the changes as the
// steps take them.
TEST_F(InputTest, AKeyTappedWithinOneFrameReadsAsHeldForOneFrame)
{
    enum class Clear { None, All, Focus, Key };
    struct Step
    {
        const char* what;
        const char* messages; // d down, u up, r auto-repeat, delivered before the frame's input step
        Clear clear;          // after the messages: ClearInput, a focus change or keyboard_clear
        const char* state;
        bool held;      // keyboard_key names the key
        int frames = 1; // the same messages and state in each of so many frames
    };
    const Step steps[] = {
        {"down and up together", "du", Clear::None, "110", true},
        {"the frame after", "", Clear::None, "001", false},
        {"the frame after that", "", Clear::None, "000", false},
        {"a press alone", "d", Clear::None, "110", true},
        {"auto-repeat while held", "rr", Clear::None, "010", true},
        {"let go and tapped again", "udu", Clear::None, "001", false},
        {"the second tap's press", "", Clear::None, "110", true},
        {"the second tap's release", "", Clear::None, "001", false},
        {"a double tap within one frame", "dudu", Clear::None, "110", true},
        {"its first release", "", Clear::None, "001", false},
        {"its second press", "", Clear::None, "110", true},
        {"its second release", "", Clear::None, "001", false},
        {"nothing left", "", Clear::None, "000", false},
        {"held again", "d", Clear::None, "110", true},
        {"let go, pressed and repeating within one frame", "udrr", Clear::None, "001", false},
        {"the press the repeats left alone", "", Clear::None, "110", true},
        {"still held", "", Clear::None, "010", true},
        {"let go", "u", Clear::None, "001", false},
        {"a tap cleared before its step", "du", Clear::All, "000", false},
        {"nothing held after the clear", "", Clear::None, "000", false},
        {"a tap and a press within one frame", "dud", Clear::None, "110", true},
        {"let go, then the focus changes before the next step", "u", Clear::Focus, "000", false},
        {"the dropped changes stay gone", "", Clear::None, "000", false},
        {"a tap that keyboard_clear meets before its step", "du", Clear::Key, "000", false},
        {"nothing after keyboard_clear", "", Clear::None, "000", false},
        // A key the game lets go of twice a frame while it is up (two objects, or an event run
        // twice a frame).
        {"let go twice a frame while up", "uu", Clear::None, "001", false, 20},
        {"a press after them", "d", Clear::None, "110", true},
        {"let go after it", "u", Clear::None, "001", false},
        {"nothing after that", "", Clear::None, "000", false},
    };
    struct TestedKey
    {
        SDL_Scancode scancode;
        int code, side, otherSide;
        int current; // keyboard_key while held: the side for Ctrl and Alt, which arrive as two keys
    };
    const TestedKey keys[] = {
        {SDL_SCANCODE_A, 'A', 0, 0, 'A'},
        {SDL_SCANCODE_LSHIFT, VK_SHIFT, VK_LSHIFT, VK_RSHIFT, VK_SHIFT},
        {SDL_SCANCODE_RCTRL, VK_CONTROL, VK_RCONTROL, VK_LCONTROL, VK_RCONTROL},
    };
    for (const TestedKey& key : keys)
        for (const Step& step : steps)
            for (int frame = 1; frame <= step.frames; ++frame) {
                SCOPED_TRACE("key " + std::to_string(key.code) + ": " + step.what + ", frame " + std::to_string(frame));
                for (const char* m = step.messages; *m != 0; ++m)
                    Key(key.scancode, *m != 'u', *m == 'r');
                // The keyboard holds the key as the last message left it.
                if (key.side != 0 && *step.messages != 0)
                    Platform_SetKeyStateForTests(key.side,
                                                 step.messages[std::strlen(step.messages) - 1] == 'u' ? 0 : 1);
                ProcessMessages();
                if (step.clear == Clear::All)
                    ClearInput();
                else if (step.clear == Clear::Focus)
                    IO_ClearKeyboard();
                else if (step.clear == Clear::Key)
                    for (int code : {key.code, key.side})
                        IO_ClearKey(code);
                IO_StartFrame();
                EXPECT_EQ(KeyState(key.code), step.state);
                EXPECT_EQ(IO_GetCurrentKey(), step.held ? key.current : 0);
                if (key.side != 0) {
                    EXPECT_EQ(KeyState(key.side), step.state) << "the side reads as the combined key";
                    EXPECT_EQ(KeyState(key.otherSide), "000");
                }
            }
}

// Shift, Control and Alt have a key on each side behind one code: the code changes only when
// whether either side holds it changes, and each side reads its own key. Both sides pressed and let
// go within one frame (what software sends for the right Shift on X11) are one press and one
// release of the code, a step apart, as for a single key.
TEST_F(InputTest, EachSideOfShiftControlAndAltKeepsItsOwnStateAndTheirCodeChangesWithBoth)
{
    struct Step
    {
        const char* what;
        const char* messages; // L/R the left/right key down, l/r up
        const char* code;     // "pressed down released" of the code, its left side and its right side
        const char* left;
        const char* right;
    };
    const Step steps[] = {
        {"both pressed and let go within one frame", "LRlr", "110", "110", "110"},
        {"the step after", "", "001", "001", "001"},
        {"the step after that", "", "000", "000", "000"},
        {"the left held", "L", "110", "110", "000"},
        {"the right tapped while the left is held", "Rr", "010", "010", "110"},
        {"the right's release", "", "010", "010", "001"},
        {"the right pressed", "R", "010", "010", "110"},
        {"the left let go while the right is held", "l", "010", "001", "010"},
        {"the right let go", "r", "001", "000", "001"},
    };
    struct Modifier
    {
        SDL_Scancode left, right;
        int code, leftCode, rightCode;
    };
    const Modifier modifiers[] = {
        {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, VK_SHIFT, VK_LSHIFT, VK_RSHIFT},
        {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL, VK_CONTROL, VK_LCONTROL, VK_RCONTROL},
        {SDL_SCANCODE_LALT, SDL_SCANCODE_RALT, VK_MENU, VK_LMENU, VK_RMENU},
    };
    for (const Modifier& modifier : modifiers)
        for (const Step& step : steps) {
            SCOPED_TRACE("code " + std::to_string(modifier.code) + ": " + step.what);
            for (const char* m = step.messages; *m != 0; ++m) {
                const bool left = *m == 'L' || *m == 'l';
                const bool down = *m == 'L' || *m == 'R';
                Key(left ? modifier.left : modifier.right, down);
                // The keyboard holds each key as its last message left it.
                Platform_SetKeyStateForTests(left ? modifier.leftCode : modifier.rightCode, down ? 1 : 0);
            }
            Frame();
            EXPECT_EQ(KeyState(modifier.code), step.code);
            EXPECT_EQ(KeyState(modifier.leftCode), step.left);
            EXPECT_EQ(KeyState(modifier.rightCode), step.right);
        }
}

// "pressed down released" of a button of device 0 as 0 and 1.
std::string MouseState(int button)
{
    return std::to_string(IO_MouseButtonPressed(button, 0)) + std::to_string(IO_MouseButtonDown(button, 0)) +
           std::to_string(IO_MouseButtonReleased(button, 0));
}

// Games read a click as pressed and held in one step and released in a later one (a flag set in
// the pressed event, cleared in the released one, read in Draw; an action while the button is
// held). A press and release that reach the same input step therefore read as a click held for one
// frame, and further changes of the button before a step follow one a frame, in order.
TEST_F(InputTest, AClickWithinOneFrameReadsAsHeldForOneFrame)
{
    struct Step
    {
        const char* what;
        std::vector<bool> messages; // downs and ups delivered before the frame's input step
        bool clear;                 // ClearInput after the messages
        const char* state;
        bool held; // mouse_button names the button
    };
    const Step steps[] = {
        {"down and up together", {true, false}, false, "110", true},
        {"the frame after", {}, false, "001", false},
        {"the frame after that", {}, false, "000", false},
        {"a press alone", {true}, false, "110", true},
        {"held", {}, false, "010", true},
        {"let go and clicked again", {false, true, false}, false, "001", false},
        {"the second click's press", {}, false, "110", true},
        {"the second click's release", {}, false, "001", false},
        {"a double click within one frame", {true, false, true, false}, false, "110", true},
        {"its first release", {}, false, "001", false},
        {"its second press", {}, false, "110", true},
        {"its second release", {}, false, "001", false},
        {"nothing left", {}, false, "000", false},
        {"a click cleared before its step", {true, false}, true, "000", false},
        {"nothing held after the clear", {}, false, "000", false},
        {"a click and a press within one frame", {true, false, true}, false, "110", true},
        {"let go, then cleared before the next step", {false}, true, "000", false},
        {"the cleared changes stay gone", {}, false, "000", false},
    };
    const Uint8 buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2};
    for (int number = 1; number <= 5; ++number)
        for (const Step& step : steps) {
            SCOPED_TRACE("button " + std::to_string(number) + ": " + step.what);
            for (bool down : step.messages)
                Button(buttons[number - 1], down, 7, 9);
            ProcessMessages();
            if (step.clear)
                ClearInput();
            IO_StartFrame();
            EXPECT_EQ(MouseState(number), step.state);
            EXPECT_EQ(IO_GetMouseButton(0), step.held ? number : 0);
            for (int other = 1; other <= 5; ++other)
                EXPECT_TRUE(other == number || MouseState(other) == "000") << "button " << other;
        }
}

// A clear (focus lost, a dialog, io_clear) that drops a waiting release lifts the left touch too.
TEST_F(InputTest, AClearLeavesNoButtonOrTouchHeldThatTheSystemReleased)
{
    Button(SDL_BUTTON_LEFT, true, 3, 4);
    Button(SDL_BUTTON_LEFT, false, 3, 4);
    ProcessMessages();
    EXPECT_EQ(g_PendingTouchRecords[0].flags, 0x80000003u) << "down for the step that takes the press";
    IO_ClearMouseDevice(0); // focus lost before the step
    EXPECT_EQ(g_PendingTouchRecords[0].flags, 0u);
    IO_StartFrame();
    EXPECT_EQ(MouseState(1), "000");
    IO_StartFrame();
    EXPECT_EQ(MouseState(1), "000");
}

TEST_F(InputTest, MouseButtonsAndTheLeftTouchRecord)
{
    Button(SDL_BUTTON_RIGHT, true);
    Button(SDL_BUTTON_LEFT, true, 30, 40);
    Frame();
    EXPECT_TRUE(IO_MouseButtonPressed(1, 0) && IO_MouseButtonDown(1, 0));
    EXPECT_TRUE(IO_MouseButtonPressed(2, 0) && IO_MouseButtonDown(2, 0));
    EXPECT_EQ(IO_GetMouseButton(0), 1);
    EXPECT_EQ(g_PendingTouchRecords[0].flags, 0x80000003u);
    EXPECT_EQ(g_CaptureCount, 2);

    Button(SDL_BUTTON_LEFT, false);
    Frame();
    EXPECT_EQ(g_CaptureCount, 1) << "one button still holds the capture";
    EXPECT_TRUE(IO_MouseButtonDown(2, 0));
    EXPECT_FALSE(IO_MouseButtonPressed(2, 0));
    Button(SDL_BUTTON_RIGHT, false);
    Frame();
    EXPECT_EQ(g_CaptureCount, 0);

    // Out-of-range queries answer 0.
    EXPECT_FALSE(IO_MouseButtonDown(0, 0));
    EXPECT_FALSE(IO_MouseButtonDown(6, 0));
    EXPECT_FALSE(IO_MouseButtonDown(1, 10));
    EXPECT_FALSE(IO_KeyDown(256));
    EXPECT_FALSE(IO_KeyDown(-1));
}

TEST_F(InputTest, WheelLastsOneFrameAndZeroDeltaIsNothing)
{
    Wheel(1);
    Frame();
    EXPECT_TRUE(IO_WheelUp(0));
    EXPECT_FALSE(IO_WheelDown(0));
    Wheel(0);
    Frame();
    EXPECT_FALSE(IO_WheelUp(0));
    EXPECT_FALSE(IO_WheelDown(0));
    Wheel(-2);
    Frame();
    EXPECT_TRUE(IO_WheelDown(0));
}

TEST_F(InputTest, TypedTextBuildsTheKeyboardString)
{
    Text("h\xC3\xA9");
    Text("\xF0\x9F\x98\x80"); // outside the basic plane: two entries
    Frame();
    EXPECT_EQ(IO_GetKeyboardString(), "h\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(g_IOPending.stringLength, 4);

    Key(SDL_SCANCODE_BACKSPACE, true);
    Key(SDL_SCANCODE_BACKSPACE, true, true); // auto-repeat removes another, in the next step
    Frame();
    Frame();
    EXPECT_EQ(IO_GetKeyboardString(), "h\xC3\xA9");
    EXPECT_EQ(IO_GetLastChar(), 8);

    Key(SDL_SCANCODE_TAB, true);
    Key(SDL_SCANCODE_RETURN, true);
    Frame();
    EXPECT_EQ(IO_GetLastChar(), 9) << "each control character comes in a step of its own";
    Frame();
    EXPECT_EQ(IO_GetKeyboardString(), "h\xC3\xA9") << "control characters are never stored";
    EXPECT_EQ(IO_GetLastChar(), 13);
}

TEST_F(InputTest, BackspaceOnAnEmptyStringChangesOnlyTheLastCharacter)
{
    IO_OnChar('x');
    Frame();
    IO_OnChar(8);
    IO_OnChar(8); // waits for the step after the first
    for (int step = 0; step < 2; ++step) {
        Frame();
        EXPECT_EQ(IO_GetKeyboardString(), "");
        EXPECT_EQ(IO_GetLastChar(), 8);
        EXPECT_EQ(g_IOPending.stringLength, 0);
    }
}

TEST_F(InputTest, TypingPastTheLimitRestartsTheString)
{
    for (int i = 0; i < IO_TYPED_LIMIT - 1; ++i)
        IO_OnChar('a');
    IO_OnChar('b'); // the 1023rd is stored
    EXPECT_EQ(g_IOPending.stringLength, IO_TYPED_LIMIT);
    EXPECT_EQ(g_IOPending.keyboardString[IO_TYPED_LIMIT - 1], uint32_t('b'));
    IO_OnChar('c');
    Frame();
    EXPECT_EQ(IO_GetKeyboardString(), "bc") << "the restart keeps the last code unit typed";
    EXPECT_EQ(g_IOPending.stringLength, 2);
}

// A text field that takes keyboard_lastchar in the step its key reads pressed. Games empty
// keyboard_lastchar in that step only or in every step, and keyboard_string with it; taps faster
// than one every two steps wait a step each, and each BackSpace press must still bring its
// character, once, whatever the game assigned while the character waited. Other characters (text
// that software types through one key, a character a tap) come as they are typed, each once.
TEST_F(InputTest, EachPressReadsTheCharacterItsKeyTyped)
{
    enum class Emptied { LastCharWhenPressed, LastCharEachStep, BothEachStep };
    struct Row
    {
        SDL_Scancode scancode;
        int key;
        const char* texts; // one character a tap, or none
        std::vector<int> expected;
        bool withPress; // each character comes in the step that reads its press
    };
    const Row rows[] = {
        {SDL_SCANCODE_BACKSPACE, VK_BACK, nullptr, std::vector<int>(10, 8), true},
        {SDL_SCANCODE_A, 'A', "abcdefghij", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}, false},
    };
    for (Emptied emptied : {Emptied::LastCharWhenPressed, Emptied::LastCharEachStep, Emptied::BothEachStep})
        for (const Row& row : rows) {
            SCOPED_TRACE("key " + std::to_string(row.key) + ", emptied as " + std::to_string(int(emptied)));
            std::vector<int> read;   // keyboard_lastchar in the steps that read the key pressed
            std::vector<int> handed; // every character keyboard_lastchar shows while emptied each step
            std::string taken;       // what keyboard_string held in each step, while emptied each step
            for (int step = 0, tap = 0; step < 40; ++step) {
                for (; tap < 10 && 13 * tap / 10 == step; ++tap) {
                    Key(row.scancode, true);
                    if (row.texts != nullptr)
                        Text(std::string(1, row.texts[tap]).c_str());
                    Key(row.scancode, false);
                }
                Frame();
                const bool pressed = IO_KeyPressed(row.key);
                if (pressed)
                    read.push_back(IO_GetLastChar());
                if (IO_GetLastChar() != 0)
                    handed.push_back(IO_GetLastChar());
                taken += IO_GetKeyboardString();
                if (pressed || emptied != Emptied::LastCharWhenPressed)
                    IO_SetLastChar('\0');
                if (emptied == Emptied::BothEachStep)
                    IO_SetKeyboardString("");
            }
            if (row.withPress) {
                EXPECT_EQ(read, row.expected);
            }
            if (emptied != Emptied::LastCharWhenPressed) {
                EXPECT_EQ(handed, row.expected) << "each character reaches the game once";
            }
            const char* typed = row.texts != nullptr ? row.texts : "";
            if (emptied == Emptied::BothEachStep) {
                EXPECT_EQ(taken, typed) << "keyboard_string takes each character once";
            } else {
                EXPECT_EQ(IO_GetKeyboardString(), typed) << "the string takes each character";
            }
            ClearInput();
        }
}

// One step of a text field as desktop applications write one: a step whose keyboard_lastchar is
// BackSpace deletes the field's last character and drops keyboard_string, any other step appends
// keyboard_string, and both are emptied every step.
void FieldStep(std::string& field)
{
    if (IO_GetLastChar() == VK_BACK) {
        if (!field.empty())
            field.pop_back();
    } else {
        field += IO_GetKeyboardString();
    }
    IO_SetLastChar('\0');
    IO_SetKeyboardString("");
}

// The key that types a character of the tests' texts; '<' is BackSpace and '\t' Tab, whose
// characters the runner makes.
SDL_Scancode KeyTyping(char c)
{
    return c == '<' ? SDL_SCANCODE_BACKSPACE : c == '\t' ? SDL_SCANCODE_TAB : ScancodeTyping(c);
}

// The key code of a letter (either case) or digit of the tests' texts.
int KeyCodeTyping(char c)
{
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// What taps of a text leave in a field: each '<' deletes the character before it.
std::string TypedResult(const std::string& taps)
{
    std::string result;
    for (char c : taps)
        c == '<' ? (result.empty() ? void() : result.pop_back()) : result.push_back(c);
    return result;
}

// Taps of a text, one every gap milliseconds from time 0, pushed before each step at the given rate
// as they come; after each step, check runs. Answers the step that took the last tap.
template <typename Check>
int TypeAtRate(const std::string& taps, double gapMs, double stepsPerSecond, int steps, Check check)
{
    const double stepMs = 1000.0 / stepsPerSecond;
    size_t next = 0;
    int lastTapStep = -1;
    for (int step = 1; step <= steps; ++step) {
        for (; next < taps.size() && next * gapMs < step * stepMs; ++next) {
            const char text[2] = {taps[next], 0};
            const bool runnerTypes = taps[next] == '<' || taps[next] == '\t';
            InputTest::Tap(KeyTyping(taps[next]), runnerTypes ? nullptr : text);
            lastTapStep = step;
        }
        ProcessMessages();
        IO_StartFrame();
        check(step);
    }
    return lastTapStep;
}

// A text field as desktop applications write one: a step whose keyboard_lastchar is BackSpace
// deletes the field's last character and drops keyboard_string, any other step appends
// keyboard_string, and both are emptied every step. Keys typed faster than the steps take them
// reach the field in the order they were typed: no step that reads a BackSpace holds letters typed
// after it, and no letter typed after a BackSpace reaches the field before it.
TEST_F(InputTest, KeysTypedFasterThanTheStepsReachATextFieldInOrder)
{
    struct TypedKey
    {
        SDL_Scancode scancode;
        const char* text; // none for BackSpace, whose character the runner makes
    };
    const std::vector<std::vector<TypedKey>> tapsBeforeSteps = {
        {{SDL_SCANCODE_A, "a"}, {SDL_SCANCODE_B, "b"}, {SDL_SCANCODE_C, "c"}},
        {{SDL_SCANCODE_BACKSPACE, nullptr}, {SDL_SCANCODE_D, "d"}},
        {{SDL_SCANCODE_BACKSPACE, nullptr}, {SDL_SCANCODE_BACKSPACE, nullptr}},
        {{SDL_SCANCODE_E, "E"}, {SDL_SCANCODE_1, "1"}, {SDL_SCANCODE_F, "f"}},
    };
    std::string field;
    for (size_t step = 0; step < 40; ++step) {
        if (step < tapsBeforeSteps.size())
            for (const TypedKey& tap : tapsBeforeSteps[step])
                InputTest::Tap(tap.scancode, tap.text);
        Frame();
        FieldStep(field);
    }
    EXPECT_EQ(field, "aE1f");
}

// Words typed with BackSpaces among them, as into a password field: a BackSpace after a letter,
// two BackSpaces in a row, a letter right after a BackSpace and a doubled letter right after one,
// 30 ms apart at 10 steps a second. The field ends as the taps leave the text.
TEST_F(InputTest, WordsTypedWithBackSpacesEndInTheFieldAsTheTapsLeaveThem)
{
    for (const std::string taps : {"pass<<word1<2", "Hunt<er2<<3x", "abc<d<<e5f", "q1w<<E9r<t", "ab<ll<o"}) {
        SCOPED_TRACE(taps);
        std::string field;
        TypeAtRate(taps, 30, 10, 40, [&](int) { FieldStep(field); });
        EXPECT_EQ(field, TypedResult(taps));
        ClearInput();
    }
}

// keyboard_check(vk_anykey); the any-key Keyboard event runs in the same steps.
bool AnyKeyHeld()
{
    for (int key = 0; key < IO_KEY_COUNT; ++key)
        if (IO_KeyDown(key))
            return true;
    return false;
}

// A text field that reads typing in its any-key Keyboard event, which runs only while a key is
// held: it takes keyboard_string when keyboard_lastchar is printable and deletes its last
// character on BackSpace, and empties both.
void AnyKeyFieldStep(std::string& field)
{
    if (!AnyKeyHeld())
        return;
    const int last = IO_GetLastChar();
    if (last == VK_BACK) {
        if (!field.empty())
            field.pop_back();
    } else if (last >= 32) {
        field += IO_GetKeyboardString();
    }
    IO_SetLastChar('\0');
    IO_SetKeyboardString("");
}

// Letters and digits typed right after a BackSpace or a Tab wait for the step after the control
// character's own, and their keys' presses wait with them: the step that hands them over reads
// their keys pressed and the last of them as keyboard_lastkey, and the next step reads them
// released, so a field that reads typing while a key is held takes them there.
TEST_F(InputTest, ACharacterThatWaitsBringsItsKeysPressToTheStepThatHandsItOver)
{
    struct Row
    {
        std::string taps;
        const char* field;
    };
    const Row rows[] = {{"abc<de", "abde"}, {"xy\t37", "xy37"}};
    for (double stepsPerSecond : {10.0, 60.0})
        for (const Row& row : rows) {
            SCOPED_TRACE(row.field + std::string(" at ") + std::to_string(stepsPerSecond));
            std::string field, left; // left: keyboard_string as the field left it in the step before
            std::string handedBefore;
            TypeAtRate(row.taps, 30, stepsPerSecond, 30, [&](int step) {
                for (char c : handedBefore)
                    EXPECT_EQ(KeyState(KeyCodeTyping(c)), "001") << "step " << step << ", the release of " << c;
                const std::string now = IO_GetKeyboardString();
                handedBefore = now.size() > left.size() ? now.substr(left.size()) : "";
                for (char c : handedBefore)
                    EXPECT_EQ(KeyState(KeyCodeTyping(c)), "110") << "step " << step << ", the press of " << c;
                if (!handedBefore.empty()) {
                    EXPECT_TRUE(AnyKeyHeld()) << "step " << step;
                    EXPECT_EQ(IO_GetLastKey(), KeyCodeTyping(handedBefore.back())) << "step " << step;
                }
                AnyKeyFieldStep(field);
                left = IO_GetKeyboardString();
            });
            EXPECT_EQ(field, row.field);
            ClearInput();
        }
}

// The presses that wait with their characters (behind a BackSpace here, typed in one burst with
// it): a second press of the same key waits for the first one's release to be read; past the
// bound of a key's waiting changes the oldest press applies at once and its character comes
// without it; auto-repeats' characters wait in order and hold back nothing of their key; a clear
// of the keys drops the waiting presses, not their characters; io_clear drops both.
TEST_F(InputTest, PressesWaitWithTheirCharactersOneTapOfAKeyAStep)
{
    struct Read
    {
        const char* d; // "pressed down released" of D
        const char* string;
        int lastChar;
    };
    struct Row
    {
        const char* what;
        void (*typeD)(); // after a tap of A and one of BackSpace
        void (*clear)(); // after the messages, before the first step
        std::vector<Read> reads;
    };
    const auto tapD = [] { Tap(SDL_SCANCODE_D, "d"); };
    const Row rows[] = {
        {"D tapped twice",
         [] {
             for (int tap = 0; tap < 2; ++tap)
                 Tap(SDL_SCANCODE_D, "d");
         },
         nullptr,
         {{"000", "a", 'a'},
          {"000", "", 8},
          {"110", "d", 'd'},
          {"001", "d", 'd'},
          {"110", "dd", 'd'},
          {"001", "dd", 'd'},
          {"000", "dd", 'd'}}},
        {"D tapped five times",
         [] {
             for (int tap = 0; tap < 5; ++tap)
                 Tap(SDL_SCANCODE_D, "d");
         },
         nullptr,
         {{"101", "a", 'a'},
          {"000", "", 8},
          {"110", "dd", 'd'},
          {"001", "dd", 'd'},
          {"110", "ddd", 'd'},
          {"001", "ddd", 'd'},
          {"110", "dddd", 'd'},
          {"001", "dddd", 'd'},
          {"110", "ddddd", 'd'},
          {"001", "ddddd", 'd'},
          {"000", "ddddd", 'd'}}},
        {"D held with auto-repeats",
         [] {
             Key(SDL_SCANCODE_D, true);
             Text("d");
             for (int repeat = 0; repeat < 2; ++repeat) {
                 Key(SDL_SCANCODE_D, true, true);
                 Text("d");
             }
             Key(SDL_SCANCODE_D, false);
         },
         nullptr,
         {{"000", "a", 'a'}, {"000", "", 8}, {"110", "ddd", 'd'}, {"001", "ddd", 'd'}, {"000", "ddd", 'd'}}},
        {"keyboard_clear of D", tapD, [] { IO_ClearKey('D'); },
         {{"000", "a", 'a'}, {"000", "", 8}, {"000", "d", 'd'}, {"000", "d", 'd'}}},
        {"focus change", tapD, IO_ClearKeyboard,
         {{"000", "a", 0}, {"000", "", 0}, {"000", "d", 'd'}, {"000", "d", 'd'}}},
        {"io_clear", tapD, ClearInput, {{"000", "", 0}, {"000", "", 0}, {"000", "", 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Tap(SDL_SCANCODE_A, "a");
        Tap(SDL_SCANCODE_BACKSPACE, nullptr);
        row.typeD();
        ProcessMessages();
        if (row.clear != nullptr)
            row.clear();
        for (size_t step = 0; step < row.reads.size(); ++step) {
            IO_StartFrame();
            const Read& read = row.reads[step];
            EXPECT_EQ(KeyState('D'), read.d) << "step " << step + 1;
            EXPECT_EQ(IO_GetKeyboardString(), read.string) << "step " << step + 1;
            EXPECT_EQ(IO_GetLastChar(), read.lastChar) << "step " << step + 1;
        }
        ClearInput();
        Frame();
    }
}

// A tap that reaches the input layer while a step's code runs (the interpreter pumps the window's
// messages during long scripts, and keyboard_clear, mouse_clear and io_clear do too) is handed to
// the next step whatever that step assigned to keyboard_string and keyboard_lastchar after it
// came; io_clear still empties what came before it.
TEST_F(InputTest, ACharacterThatComesWhileAStepRunsReachesTheNextStep)
{
    struct Row
    {
        const char* what;
        const char* before; // typed before the step, which it is handed
        void (*whileTheStepRuns)();
        const char* string; // in the next step
        int lastChar;
    };
    const Row rows[] = {
        {"a letter", "", [] {
             Tap(SDL_SCANCODE_Q, "q");
             PumpMessages();
         }, "q", 'q'},
        {"a BackSpace", "ab", [] {
             Tap(SDL_SCANCODE_BACKSPACE, nullptr);
             PumpMessages();
         }, "", 8},
        {"a letter after one the step was handed", "l", [] {
             Tap(SDL_SCANCODE_W, "w");
             PumpMessages();
         }, "w", 'w'},
        {"taken by keyboard_clear's pump", "",
         [] {
             Tap(SDL_SCANCODE_Q, "q");
             ProcessMessages();
             IO_ClearKey(VK_RETURN);
         },
         "q", 'q'},
        {"taken by mouse_clear's pump", "",
         [] {
             Tap(SDL_SCANCODE_Q, "q");
             ProcessMessages();
             IO_ClearMouseButton(1, 0);
         },
         "q", 'q'},
        {"before and after io_clear", "l",
         [] {
             Tap(SDL_SCANCODE_Q, "q");
             ProcessMessages();
             ClearInput();
             Tap(SDL_SCANCODE_R, "r");
             PumpMessages();
         },
         "r", 'r'},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (*row.before != 0)
            Text(row.before);
        Frame();
        ASSERT_EQ(IO_GetKeyboardString(), row.before);
        row.whileTheStepRuns();
        IO_SetKeyboardString("");
        IO_SetLastChar('\0');
        Frame();
        EXPECT_EQ(IO_GetKeyboardString(), row.string);
        EXPECT_EQ(IO_GetLastChar(), row.lastChar);
        ClearInput();
        Frame();
    }
}

// Text typed in a burst, faster than the steps, joins keyboard_string as it comes: at every step the
// string is the text typed so far, in order, and it is whole within two steps of the last tap. Past
// what a key can hold waiting, its oldest changes apply at once and no key stays held.
TEST_F(InputTest, TextTypedInABurstIsWholeWithinTwoStepsOfTheLastTap)
{
    const std::string text = "Hello World 2024 the quick brown fox jumps over lazy dogs ABC xyz 7890 coffee balloon "
                             "Mississippi ok";
    ASSERT_EQ(text.size(), 100u);
    struct Row
    {
        std::string taps;
        double stepsPerSecond;
    };
    const Row rows[] = {{text, 10}, {text, 60}, {text + text + text.substr(0, 50), 10}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.taps.size()) + " characters at " + std::to_string(row.stepsPerSecond));
        std::vector<std::string> strings(1);
        const int lastTapStep = TypeAtRate(row.taps, 15, row.stepsPerSecond, 200, [&](int step) {
            strings.push_back(IO_GetKeyboardString());
            EXPECT_EQ(strings.back(), row.taps.substr(0, strings.back().size())) << "step " << step;
        });
        EXPECT_EQ(strings[lastTapStep + 1], row.taps) << "two steps after the step of the last tap";
        for (int key = 0; key < IO_KEY_COUNT; ++key)
            EXPECT_EQ(KeyState(key), "000") << "key " << key;
        ClearInput();
    }
}

// BackSpace held with auto-repeat, 25 a second, over steps ten a second: it deletes while held and
// stops within two steps of its release.
TEST_F(InputTest, AHeldBackSpaceStopsDeletingWithinTwoStepsOfItsRelease)
{
    IO_SetKeyboardString(std::string(200, 'x').c_str());
    Frame();
    constexpr int kReleaseMs = 2000;
    std::vector<size_t> lengths;
    int releaseStep = 0;
    for (int step = 1, ms = 0; step <= 40; ++step) {
        for (; ms <= kReleaseMs && ms < step * 100; ms += 40)
            Key(SDL_SCANCODE_BACKSPACE, ms < kReleaseMs, ms > 0 && ms < kReleaseMs);
        if (ms > kReleaseMs && releaseStep == 0)
            releaseStep = step;
        Frame();
        lengths.push_back(IO_GetKeyboardString().size());
    }
    EXPECT_LE(lengths[releaseStep - 1], 200u - 20) << "it deleted while held, a character a step";
    for (int step = releaseStep + 2; step <= 40; ++step)
        EXPECT_EQ(lengths[step - 1], lengths[releaseStep]) << "step " << step;
    EXPECT_EQ(KeyState(VK_BACK), "000");
}

// Keys the game presses and lets go itself (keyboard_key_press / keyboard_key_release), in the
// steps given. A key it taps in every step holds back only its own changes: another key's press or
// release is read in the step after the one that sent it, and so is every release of a key that is
// up. The tapped key waits no more than its bound lets it.
TEST_F(InputTest, AKeyTheGameTapsEveryStepHoldsBackNoOtherKey)
{
    struct Send
    {
        int key;
        bool down;
        int from, to; // in every step from to
    };
    struct Row
    {
        const char* what;
        std::vector<Send> sends;
        int key;
        bool pressed;             // the reads counted: of the key pressed, else released
        std::vector<int> readsAt; // the steps that read it so
    };
    std::vector<int> everyStep3To22;
    for (int step = 3; step <= 22; ++step)
        everyStep3To22.push_back(step);
    const Row rows[] = {
        {"H held while B is tapped",
         {{'H', true, 3, 3}, {'B', true, 5, 60}, {'B', false, 5, 60}, {'H', false, 20, 20}},
         'H',
         false,
         {21}},
        {"C tapped once among B's taps",
         {{'B', true, 5, 400}, {'B', false, 5, 400}, {'C', true, 300, 300}, {'C', false, 300, 300}},
         'C',
         true,
         {301}},
        {"K let go while up after a tap of A", {{'A', true, 1, 1}, {'A', false, 1, 1}, {'K', false, 2, 21}}, 'K',
         false, everyStep3To22},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        int lastStep = 0;
        for (const Send& send : row.sends)
            lastStep = std::max(lastStep, send.to);
        std::vector<int> readsAt;
        for (int step = 1; step <= lastStep + kWaitingChangesPerKey + 2; ++step) {
            Frame();
            if (row.pressed ? IO_KeyPressed(row.key) : IO_KeyReleased(row.key))
                readsAt.push_back(step);
            for (const Send& send : row.sends)
                if (step >= send.from && step <= send.to)
                    Platform_SendKey(send.key, send.down);
        }
        EXPECT_EQ(readsAt, row.readsAt);
        for (int key : {'A', 'B', 'C', 'H', 'K'})
            EXPECT_EQ(KeyState(key), "000") << "key " << key;
        ClearInput();
    }
}

// A key held while another is tapped faster than every other step, then in one burst the pointer
// moved, the held key let go, two clicks and the pointer moved on, at 20 steps a second. The
// release and the first press are read in the next step, with the pointer where it ended; each
// change that waited is read where it was made, and the step after it reads the pointer again.
TEST_F(InputTest, AKeyTappedFastDelaysNoOtherKeyOrClick)
{
    Key(SDL_SCANCODE_RIGHT, true);
    int zPressed = 0, zTappedInOneStep = 0;
    const auto countZ = [&] {
        zPressed += IO_KeyPressed('Z');
        zTappedInOneStep += IO_KeyPressed('Z') && IO_KeyReleased('Z');
    };
    for (int step = 0, tap = 0; step < 40; ++step) {
        for (; 132 * tap / 100 == step; ++tap)
            Tap(SDL_SCANCODE_Z, "z");
        Frame();
        countZ();
    }
    Motion(16, 20);
    Key(SDL_SCANCODE_RIGHT, false);
    Button(SDL_BUTTON_LEFT, true, 16, 20);
    Button(SDL_BUTTON_LEFT, false, 16, 20);
    Motion(100, 75);
    Button(SDL_BUTTON_LEFT, true, 40, 50);
    Button(SDL_BUTTON_LEFT, false, 40, 50);
    struct Read
    {
        const char* right;
        const char* left;
        int x, y;
    };
    const Read reads[] = {
        {"001", "110", 100, 75}, {"000", "001", 16, 20}, {"000", "110", 40, 50},
        {"000", "001", 40, 50},  {"000", "000", 100, 75},
    };
    for (const Read& read : reads) {
        Frame();
        countZ();
        EXPECT_EQ(KeyState(39), read.right); // Right
        EXPECT_EQ(MouseState(1), read.left);
        EXPECT_EQ(IO_GetDeviceX(0), read.x);
        EXPECT_EQ(IO_GetDeviceY(0), read.y);
    }
    for (int step = 0; step < 10; ++step) {
        Frame();
        countZ();
    }
    // 31 taps, one every 1.32 steps: a tap is read over two steps, and past the four taps a key
    // holds waiting the oldest change applies at once, so that some read pressed and released in
    // one step.
    EXPECT_EQ(zPressed, 31);
    EXPECT_EQ(zTappedInOneStep, 14);
    EXPECT_EQ(IO_GetKeyboardString(), std::string(31, 'z')) << "the characters came as they were typed";
}

// Far more changes within one frame than can wait: the keys and buttons still end as the last
// messages left them, and keyboard_string takes every character.
TEST_F(InputTest, ChangesBeyondWhatCanWaitLeaveKeysAndButtonsAsTheMessagesDid)
{
    for (int tap = 0; tap < 200; ++tap) {
        Key(SDL_SCANCODE_A, true);
        Text("a");
        Key(SDL_SCANCODE_A, false);
        Button(SDL_BUTTON_LEFT, true);
        Button(SDL_BUTTON_LEFT, false);
    }
    Key(SDL_SCANCODE_B, true);
    Button(SDL_BUTTON_RIGHT, true);
    for (int step = 0; step < 1000; ++step)
        Frame();
    EXPECT_EQ(KeyState('A'), "000");
    EXPECT_EQ(KeyState('B'), "010");
    EXPECT_EQ(MouseState(1), "000");
    EXPECT_EQ(MouseState(2), "010");
    EXPECT_EQ(g_PendingTouchRecords[0].flags, 0u) << "the left touch is up with the left button";
    EXPECT_EQ(IO_GetKeyboardString(), std::string(200, 'a'));
}

// A control character waiting with its key's press still joins keyboard_string when the keys are
// cleared (focus changes, keyboard_clear), but brings no keyboard_lastchar without the press;
// io_clear drops it.
TEST_F(InputTest, AControlCharacterWaitingWithItsPressLosesItsLastCharWithThePress)
{
    struct Row
    {
        const char* what;
        void (*clear)();
        const char* string; // the keyboard string after the clear
    };
    const Row rows[] = {
        {"focus change", IO_ClearKeyboard, "a"},
        {"io_clear", ClearInput, ""},
        {"keyboard_clear", [] { IO_ClearKey(VK_BACK); }, "a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Text("abc");
        Frame();
        for (int tap = 0; tap < 2; ++tap) {
            Key(SDL_SCANCODE_BACKSPACE, true);
            Key(SDL_SCANCODE_BACKSPACE, false);
        }
        Frame();
        EXPECT_TRUE(IO_KeyPressed(VK_BACK));
        EXPECT_EQ(IO_GetLastChar(), 8);
        EXPECT_EQ(IO_GetKeyboardString(), "ab");
        IO_SetLastChar('\0');
        row.clear();
        for (int step = 0; step < 4; ++step) {
            Frame();
            EXPECT_FALSE(IO_KeyPressed(VK_BACK));
            EXPECT_EQ(IO_GetLastChar(), 0) << "the second press took its keyboard_lastchar with it";
        }
        EXPECT_EQ(IO_GetKeyboardString(), row.string);
        ClearInput();
    }
}

TEST_F(InputTest, KeyboardStringSetterKeepsAtMost1024CodePoints)
{
    std::string text;
    for (int i = 0; i < 1100; ++i)
        text += "\xC3\xA9";
    IO_SetKeyboardString(text.c_str());
    EXPECT_EQ(IO_GetKeyboardString(), text.substr(0, 2 * 1024));
    EXPECT_EQ(g_IOPending.stringLength, 1024);
    Frame();
    EXPECT_EQ(IO_GetKeyboardString().size(), 2u * 1024) << "the pending copy holds the same string";
    IO_SetKeyboardString(nullptr);
    EXPECT_EQ(IO_GetKeyboardString(), "");
}

TEST_F(InputTest, SettersLastUntilTheNextInputStep)
{
    Key(SDL_SCANCODE_C, true);
    Frame();
    IO_SetCurrentKey(300);
    EXPECT_EQ(IO_GetCurrentKey(), 'C');
    IO_SetCurrentKey(65);
    EXPECT_EQ(IO_GetCurrentKey(), 65);
    Frame();
    EXPECT_EQ(IO_GetCurrentKey(), 'C');

    IO_SetLastChar("\xC3\xA9"[0]);
    EXPECT_EQ(IO_GetLastChar(), -61) << "the first byte only, sign-extended";

    IO_SetMouseButton(6, 0);
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    IO_SetMouseButton(3, 4);
    EXPECT_EQ(IO_GetMouseButton(4), 3);
}

TEST_F(InputTest, TheFirstInputStepDiscardsEarlierInput)
{
    IO_ResetFirstStep();
    ClearInput();
    Key(SDL_SCANCODE_D, true);
    Key(SDL_SCANCODE_E, true);
    Key(SDL_SCANCODE_E, false); // its release waits for the step after the press
    Text("q");
    Frame();
    EXPECT_EQ(KeyState('D'), "000");
    EXPECT_EQ(KeyState('E'), "000");
    EXPECT_EQ(IO_GetKeyboardString(), "");
    Frame();
    EXPECT_EQ(KeyState('E'), "000") << "the waiting release went with the rest";
    Key(SDL_SCANCODE_D, true);
    Frame();
    EXPECT_TRUE(IO_KeyPressed('D'));
}

TEST_F(InputTest, ClearInputEmptiesBothCopies)
{
    Key(SDL_SCANCODE_E, true);
    Text("e");
    Button(SDL_BUTTON_MIDDLE, true);
    Frame();
    ProcessMessages();
    IO_SetMouseButton(2, 3);
    ClearInput();
    EXPECT_FALSE(IO_KeyDown('E'));
    EXPECT_FALSE(IO_MouseButtonDown(3, 0));
    EXPECT_EQ(IO_GetKeyboardString(), "");
    EXPECT_EQ(IO_GetMouseButton(3), 2) << "devices 1 to 9 are not touched";
    Frame();
    EXPECT_FALSE(IO_KeyDown('E')) << "the pending copy was cleared too";
    EXPECT_FALSE(IO_MouseButtonDown(3, 0));
}

TEST_F(InputTest, KeyMapRedirectsCodes)
{
    IO_SetKeyMap('W', VK_SHIFT + 22);
    Key(SDL_SCANCODE_W, true);
    Frame();
    EXPECT_TRUE(IO_KeyDown(VK_SHIFT + 22));
    EXPECT_FALSE(IO_KeyDown('W'));
    IO_SetKeyMap('W', 400); // a result above 255 is ignored
    Key(SDL_SCANCODE_W, false);
    Frame();
    EXPECT_TRUE(IO_KeyDown(VK_SHIFT + 22));
    EXPECT_EQ(IO_GetKeyMap(999), 999);
    IO_ResetKeyMap();
}

TEST_F(InputTest, QuitEndsThePumpAndTheMainLoop)
{
    g_MainLoopRunning = 1;
    g_QuitSeen = 0;
    PostQuitToMainWindow();
    Key(SDL_SCANCODE_F, true);
    ProcessMessages();
    EXPECT_EQ(g_MainLoopRunning, 0);
    EXPECT_EQ(g_QuitSeen, 1);
    IO_StartFrame();
    EXPECT_FALSE(IO_KeyDown('F')) << "messages after the quit wait for the next pump";
    Frame();
    EXPECT_TRUE(IO_KeyDown('F'));
}

} // namespace
