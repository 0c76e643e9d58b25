#pragma once
// Keyboard, mouse and touch-point state. The window's event handler writes a pending copy while
// messages are pumped; the frame's input step moves it into the frame state, which is all that
// built-ins, built-in variables and the input events read, so every reader in a frame agrees. Key
// and button changes that come faster than the steps can take them wait, each key and button in
// the order its changes came, and reach the pending copy at the start of the step that takes them;
// typed characters wait only behind a control character, which a step takes with its key's press,
// and the press of the key that typed a waiting character waits with it. What the game assigns to
// keyboard_string or keyboard_lastchar goes under the characters typed since the last step.
#include <cstdint>
#include <string>

constexpr int IO_KEY_COUNT = 256;
constexpr int IO_MOUSE_DEVICES = 10;
constexpr int IO_MOUSE_BUTTONS = 5;
constexpr int IO_STRING_ENTRIES = 1025;  // 1024 entries and the terminator
constexpr int IO_TYPED_LIMIT = 1023;     // typing restarts the string past this many entries

// Modifier bits handed to the key handlers.
constexpr int IO_MOD_SHIFT = 1;
constexpr int IO_MOD_ALT = 2;
constexpr int IO_MOD_CTRL = 4;

// Virtual-key codes the input layer treats specially.
constexpr int VK_BACK = 8;
constexpr int VK_TAB = 9;
constexpr int VK_RETURN = 13;
constexpr int VK_SHIFT = 16;
constexpr int VK_CONTROL = 17;
constexpr int VK_MENU = 18;
constexpr int VK_ESCAPE = 27;
constexpr int VK_LSHIFT = 160;
constexpr int VK_RSHIFT = 161;
constexpr int VK_LCONTROL = 162;
constexpr int VK_RCONTROL = 163;
constexpr int VK_LMENU = 164;
constexpr int VK_RMENU = 165;

// One touch point: flags (bit 31 down), x, y and two further words. Only record 0 is written
// here; it mirrors the left button of mouse device 0, and the input step takes it into the frame's
// copy together with the button, so the two never disagree.
constexpr uint32_t TOUCH_DOWN = 0x80000000u;
struct TouchRecord
{
    uint32_t flags;
    int32_t x;
    int32_t y;
    int32_t word3;
    int32_t word4;
};
static_assert(sizeof(TouchRecord) == 20);
constexpr int TOUCH_RECORD_COUNT = 128;
extern TouchRecord g_PendingTouchRecords[TOUCH_RECORD_COUNT]; // written at message time
extern TouchRecord g_TouchRecords[TOUCH_RECORD_COUNT];        // the frame's copy

struct IO_FrameState
{
    uint8_t keyDown[IO_KEY_COUNT];
    uint8_t keyPressed[IO_KEY_COUNT];
    uint8_t keyReleased[IO_KEY_COUNT];
    int32_t currentKey;
    int32_t lastKey;
    int32_t lastChar;
    uint32_t keyboardString[IO_STRING_ENTRIES];
    int32_t mouseButton[IO_MOUSE_DEVICES];
    int32_t lastMouseButton[IO_MOUSE_DEVICES];
    uint8_t mouseDown[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
    uint8_t mousePressed[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
    uint8_t mouseReleased[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
    uint8_t wheelUp[IO_MOUSE_DEVICES];
    uint8_t wheelDown[IO_MOUSE_DEVICES];
    int32_t deviceX[IO_MOUSE_DEVICES];
    int32_t deviceY[IO_MOUSE_DEVICES];
    int32_t mouseX, mouseY;
    int32_t screenCursorX, screenCursorY;
    uint8_t forcedAnyPressed, forcedAnyReleased, forcedAnyDown;
};

struct IO_PendingState
{
    uint8_t keyDown[IO_KEY_COUNT];
    uint8_t keyPressed[IO_KEY_COUNT];
    uint8_t keyReleased[IO_KEY_COUNT];
    int32_t currentKey;
    int32_t previousKey; // the current key before the latest key-down
    int32_t lastKey;
    int32_t lastChar;
    uint32_t keyboardString[IO_STRING_ENTRIES];
    int32_t stringLength; // index of the string's terminator
    int32_t mouseButton;
    int32_t lastMouseButton;
    uint8_t mouseDown[IO_MOUSE_BUTTONS];
    uint8_t mousePressed[IO_MOUSE_BUTTONS];
    uint8_t mouseReleased[IO_MOUSE_BUTTONS];
    uint8_t wheelUp, wheelDown;
    int32_t mouseX, mouseY;
};

extern IO_FrameState g_IOFrame;
extern IO_PendingState g_IOPending;

// Message time (the window's event handler, main thread).
void IO_OnKeyDown(int key, int modifiers, bool repeat);
void IO_OnKeyUp(int key, int modifiers);
// Names the side (VK_LSHIFT to VK_RMENU, else none) of the Shift, Control or Alt message the
// handler hands over next: codes 16, 17 and 18 are held while either side is, and Shift messages
// carry no side code of their own.
void IO_OnKeySide(int side);
void IO_OnChar(uint32_t codeUnit);
// The keys whose press types a control character (BackSpace, Tab, Enter, Escape), before the key
// map; the window's handler hands that character over right after the press.
bool IO_KeyTypesControlCharacter(int key);
void IO_OnMouseDown(int button, int x, int y);
void IO_OnMouseUp(int button, int x, int y);
void IO_OnMouseMove(int x, int y);
void IO_OnWheelUp(int modifiers, int x, int y, uint8_t* handled);
void IO_OnWheelDown(int modifiers, int x, int y, uint8_t* handled);

// The frame's input step, and its live body.
void IO_StartFrame();
void IO_CopyPendingState();

// Queries of the frame state; out-of-range arguments give 0.
bool IO_KeyDown(int key);
bool IO_KeyPressed(int key);
bool IO_KeyReleased(int key);
bool IO_MouseButtonDown(int button, int device);
bool IO_MouseButtonPressed(int button, int device);
bool IO_MouseButtonReleased(int button, int device);
bool IO_WheelUp(int device);
bool IO_WheelDown(int device);
int IO_GetCurrentKey();
int IO_GetLastKey();
int IO_GetLastChar();
int IO_GetMouseButton(int device);
int IO_GetLastMouseButton(int device);
int IO_GetDeviceX(int device);
int IO_GetDeviceY(int device);
std::string IO_GetKeyboardString();

// Setters; values out of range are ignored.
void IO_SetCurrentKey(int key);
void IO_SetLastKey(int key);
void IO_SetLastChar(char byte);
void IO_SetKeyboardString(const char* text);
void IO_SetMouseButton(int button, int device);
void IO_SetLastMouseButton(int button, int device);

// Clearing.
void ClearInput();
void IO_ClearKeyboard();
void IO_ClearKey(int key);
void IO_ClearMouseDevice(int device);
void IO_ClearMouseButton(int button, int device);

// The key map from a message's key code to the stored one; identity after start-up.
int IO_GetKeyMap(int key);
void IO_SetKeyMap(int key, int value);
void IO_ResetKeyMap();

void IO_Init();
void IO_Shutdown();
// Forgets that the first input step ran, so the next one discards early input again (tests).
void IO_ResetFirstStep();

void CopyPendingTouchRecords();
void ZeroPendingTouchRecords();
void IO_ProcessKeyboardEvents();
void IO_ProcessJoystickEvents();
void IO_ProcessMouseEvents();
