#include "core/Runner_State.h"
#include "shell/Window_Main.h"

#include "game/Option_Main.h"
#include "vm/RuntimeError.h"

#include "core/Message_Pump.h"
#include "game/Game_Header.h"
#include "game/Game_Load.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_Present.h"
#include "platform/gamepad/Platform_Gamepad.h"
#include "platform/window/Main_Window.h"
#include "platform/window/Platform_Keyboard.h"
#include "platform/window/Platform_Keys.h"
#include "core/CommandLine_Switches.h"
#include "core/Console.h"
#include "shell/Dialogs.h"
#include "shell/Error_Dialog.h"
#include "shell/Gamepad_Input.h"
#include "shell/Graphics_Window.h"
#include "shell/IO_Input.h"
#include "shell/Input_Events.h"
#include "shell/Input_Services.h"
#include "shell/Runner.h"

uint32_t g_WindowStyle = 0;
int32_t g_WindowWidth = 0, g_WindowHeight = 0;
int32_t g_DefaultWindowWidth = 0, g_DefaultWindowHeight = 0;
int32_t g_CaptureCount = 0;
uint8_t g_WindowSizing = 0;
uint8_t g_WindowSizeChanged = 0;
uint8_t g_SkipFirstSize = 1;
uint8_t g_WindowDestroyed = 0;
uint8_t g_MainWindowShown = 0;
int32_t g_CurrentCursor = 0;

namespace {

constexpr int kResizeCountdown = 10;

void RequestResize(int width, int height)
{
    g_WindowSizeChanged = 1;
    g_PendingWidth = width;
    g_PendingHeight = height;
    g_DisplayResetCountdown = kResizeCountdown;
}

void OnResized(int width, int height)
{
    if (g_WindowSizing || g_FullscreenActive || g_SwapChainResizing)
        return;
    if (g_SkipFirstSize) {
        g_SkipFirstSize = 0;
        return;
    }
    if (g_DisplayResetCountdown != 0)
        return;
    if (width == 0 || height == 0)
        width = height = -1;
    RequestResize(width, height);
}

void OnActivation(bool active)
{
    if (!active)
        RegisterPauseEvent();
    if (g_FullscreenActive) {
        if (active)
            MainWindow_Restore();
        else
            MainWindow_Minimise();
    }
    IO_ClearKeyboard();
    IO_ClearMouseDevice(0);
    g_WindowHasFocus = active ? 1 : 0;
}

void OnClose()
{
    g_pErrorConsole->Printf("###game_end###254\n");
    MainWindow_PostQuit();
}

int MouseButtonNumber(uint8_t sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    case SDL_BUTTON_X1: return 4;
    case SDL_BUTTON_X2: return 5;
    default: return 0;
    }
}

void OnMouseButton(const SDL_MouseButtonEvent& event, bool down)
{
    const int button = MouseButtonNumber(event.button);
    if (button == 0)
        return;
    if (down) {
        if (g_CaptureCount++ == 0)
            MainWindow_SetCaptureMouse(true);
        IO_OnMouseDown(button, event.x, event.y);
        return;
    }
    if (--g_CaptureCount <= 0) {
        g_CaptureCount = 0;
        MainWindow_SetCaptureMouse(false);
    }
    IO_OnMouseUp(button, event.x, event.y);
}

void OnWheel(const SDL_MouseWheelEvent& event)
{
    int delta = event.y;
    if (event.direction == SDL_MOUSEWHEEL_FLIPPED)
        delta = -delta;
    if (delta == 0)
        return;
    int x = 0;
    int y = 0;
    const Uint32 buttons = SDL_GetMouseState(&x, &y);
    int mask = Platform_ModifierState();
    if (buttons & SDL_BUTTON_LMASK)
        mask |= 8;
    if (buttons & SDL_BUTTON_RMASK)
        mask |= 16;
    if (buttons & SDL_BUTTON_MMASK)
        mask |= 32;
    uint8_t handled = 0;
    if (delta > 0)
        IO_OnWheelUp(mask, x, y, &handled);
    else
        IO_OnWheelDown(mask, x, y, &handled);
}

// Alt and Ctrl are reported twice, as the generic key and as its side; Shift only as the generic
// key. The input layer is told the side of each generic message first: it holds the generic code
// while either side does, and keeps the Shift sides' own states from the Shift messages.
void OnKey(const SDL_KeyboardEvent& event, bool down)
{
    const int key = Platform_VirtualKey(event.keysym.sym, event.keysym.scancode);
    if (key == 0)
        return;
    const SDL_Scancode scancode = event.keysym.scancode;
    const bool right =
        scancode == SDL_SCANCODE_RALT || scancode == SDL_SCANCODE_RCTRL || scancode == SDL_SCANCODE_RSHIFT;
    const bool alt = (event.keysym.mod & KMOD_ALT) != 0;
    if (down && alt && key == 115)
        return; // Alt+F4 belongs to the system: it closes the window
    int side = 0;
    if (key == VK_MENU)
        side = right ? VK_RMENU : VK_LMENU;
    else if (key == VK_CONTROL)
        side = right ? VK_RCONTROL : VK_LCONTROL;
    else if (key == VK_SHIFT)
        side = right ? VK_RSHIFT : VK_LSHIFT;
    const bool sideMessage = side != 0 && key != VK_SHIFT;
    IO_OnKeySide(side);
    if (down) {
        MainWindow_KeyDown(key, event.repeat != 0);
        if (sideMessage)
            MainWindow_KeyDown(side, event.repeat != 0);
    } else {
        MainWindow_KeyUp(key);
        if (sideMessage)
            MainWindow_KeyUp(side);
    }
    if (!down)
        return;
    if (alt) {
        if (key == VK_RETURN && event.repeat == 0 && g_OptionAllowFullscreenSwitch)
            WindowSetFullscreen(!WindowGetFullscreen());
        return; // with Alt held the system takes the character
    }
    // SDL sends no text for control characters; these four reach the keyboard string's rules. They
    // come after the key's message, as typed text does, so that each is the character of that press.
    if (IO_KeyTypesControlCharacter(key))
        IO_OnChar(static_cast<uint32_t>(key));
}

// Typed text arrives as UTF-8; the keyboard string keeps UTF-16 code units.
void OnText(const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        uint32_t code = *p;
        int extra = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
        code &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        ++p;
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra, ++p)
            code = (code << 6) | (*p & 0x3F);
        if (code >= 0x10000) {
            code -= 0x10000;
            IO_OnChar(0xD800 + (code >> 10));
            IO_OnChar(0xDC00 + (code & 0x3FF));
        } else {
            IO_OnChar(code);
        }
    }
}

// A key the game pressed or released itself arrives as any key message does.
void OnSentKey(const SDL_Event& event)
{
    int key = 0;
    bool down = false, wasDown = false;
    if (!Platform_TakeSentKey(event, &key, &down, &wasDown))
        return;
    if (down)
        MainWindow_KeyDown(key, wasDown);
    else
        MainWindow_KeyUp(key);
}

void OnWindowEvent(const SDL_WindowEvent& event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        g_WindowWidth = event.data1;
        g_WindowHeight = event.data2;
        break;
    case SDL_WINDOWEVENT_RESIZED:
        OnResized(event.data1, event.data2);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        OnActivation(true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        OnActivation(false);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        OnClose();
        break;
    case SDL_WINDOWEVENT_SHOWN:
        g_MainWindowShown = 1;
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        g_MainWindowShown = 0;
        break;
    default:
        break;
    }
}

} // namespace

void FitWindowToScreen(int* width, int* height, int screenWidth, int screenHeight, int decorationHeight,
                       uint32_t windowFlags)
{
    const bool keepAspect = (windowFlags & WINDOWFLAG_KEEP_ASPECT) != 0;
    if (*width > screenWidth && *width > 0) {
        if (keepAspect)
            *height = static_cast<int>(static_cast<float>(*height) * (static_cast<float>(screenWidth) / static_cast<float>(*width)));
        *width = screenWidth;
    }
    const int usable = screenHeight - ((windowFlags & WINDOWFLAG_NO_CAPTION) ? 0 : decorationHeight);
    if (*height > usable && *height > 0) {
        if (keepAspect)
            *width = static_cast<int>(static_cast<float>(*width) * (static_cast<float>(usable) / static_cast<float>(*height)));
        *height = usable;
    }
}

void CreateMainWindow(int width, int height)
{
    const uint32_t flags = GameHeader_WindowFlags();
    DirectInput_MakePool();
    g_DefaultWindowWidth = width;
    g_DefaultWindowHeight = height;
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        g_pErrorConsole->Printf("Failed to create mainwindow\n");
        return;
    }
    int screenWidth = 0;
    int screenHeight = 0;
    if (MainWindow_GetScreenSize(&screenWidth, &screenHeight))
        FitWindowToScreen(&width, &height, screenWidth, screenHeight, MainWindow_DecorationHeight(), flags);
    if (flags & WINDOWFLAG_NO_CAPTION)
        g_WindowStyle = MAINWINDOW_BORDERLESS;
    else
        g_WindowStyle = (flags & WINDOWFLAG_RESIZABLE) ? MAINWINDOW_RESIZABLE : 0;
    const uint32_t style = (flags & WINDOWFLAG_START_FULLSCREEN) ? MAINWINDOW_BORDERLESS : g_WindowStyle;
    g_pTraceConsole->Printf("AdjustWindowRectEx\n");
    g_pTraceConsole->Printf("RegisterClassEx\n");
    g_pTraceConsole->Printf("CreateWindowEx\n");
    // A headless run never shows the window: the renderer brings its device up, on a window of
    // its own, only when something is drawn.
    g_hMainWindow = MainWindow_Create(width, height, g_Headless ? (style | MAINWINDOW_NO_GL) : style);
    if (g_hMainWindow == nullptr) {
        g_pErrorConsole->Printf("Failed to create mainwindow\n");
        return;
    }
    g_WindowDestroyed = 0;
    g_SkipFirstSize = 1;
    g_WindowSizing = 0;
    g_CaptureCount = 0;
    SDL_GetWindowSize(g_hMainWindow, &g_FrameWidth, &g_FrameHeight);
    g_WindowWidth = g_FrameWidth;
    g_WindowHeight = g_FrameHeight;
    WindowSetCaption(g_GameHeader.displayName.c_str());
    const bool showCursor = (flags & WINDOWFLAG_SHOW_CURSOR) != 0 && g_OptionShowCursor;
    MainWindow_LoadCursors();
    g_CurrentCursor = showCursor ? 0 : 1;
    MainWindow_ApplyCursor(g_CurrentCursor);
    WindowResetCursorKind(showCursor ? 0 : -1);
    DirectInput_Init();
}

void DestroyMainWindow()
{
    if (g_hMainWindow != nullptr) {
        MainWindow_FreeCursors();
        MainWindow_Destroy(g_hMainWindow);
    }
    g_hMainWindow = nullptr;
    g_WindowDestroyed = 1;
    g_MainWindowShown = 0;
}

void MainWindow_KeyDown(int virtualKey, bool wasDown)
{
    IO_OnKeyDown(virtualKey, Platform_ModifierState(), wasDown);
}

void MainWindow_KeyUp(int virtualKey)
{
    IO_OnKeyUp(virtualKey, Platform_ModifierState());
}

void MainWindowProc(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (g_hMainWindow != nullptr && event.window.windowID == SDL_GetWindowID(g_hMainWindow))
            OnWindowEvent(event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        OnKey(event.key, event.type == SDL_KEYDOWN);
        break;
    case SDL_TEXTINPUT:
        OnText(event.text.text);
        break;
    case SDL_TEXTEDITING:
        // An input method opening its candidates cannot be seen over a fullscreen window.
        if (event.edit.text[0] != '\0' && WindowGetFullscreen())
            WindowSetFullscreen(false);
        break;
    case SDL_MOUSEMOTION:
        IO_OnMouseMove(static_cast<int16_t>(event.motion.x), static_cast<int16_t>(event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        OnMouseButton(event.button, event.type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_MOUSEWHEEL:
        OnWheel(event.wheel);
        break;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
        Joystick_Reprobe();
        Gamepads_Reenumerate();
        break;
    default:
        OnSentKey(event);
        break;
    }
}

namespace {

// Takes every pending event off SDL's queue (gathering the window system's new ones first) and
// hands it to the window procedure; a quit ends the round.
void DrainMessages()
{
    const bool events = SDL_WasInit(SDL_INIT_EVENTS) != 0;
    SDL_Event event;
    for (;;) {
        bool quit = MainWindow_TakeQuit();
        if (!quit) {
            if (!events || !SDL_PollEvent(&event))
                return;
            // A system quit (a signal, the session ending) counts as a posted one.
            quit = event.type == SDL_QUIT;
        }
        if (quit) {
            g_MainLoopRunning = 0;
            g_QuitSeen = 1;
            return;
        }
        MainWindowProc(event);
    }
}

} // namespace

void ProcessMessages()
{
    if (!IsMainThread())
        return;
    // A modeless dialog the player closed stores its answer.
    Dialogs_Poll();
    // Joystick states and devices that came or went, as the event gathering would read them.
    PlatformGamepad_Update();
    DrainMessages();
}

namespace {

// Long work below the shell (a running script pumps every 4096 branches) hears of the window and
// of dialogs, not of joysticks: looking for joystick devices takes system calls each time, and
// the frame reads the pads itself.
void PumpWindowMessages()
{
    if (!IsMainThread())
        return;
    Dialogs_Poll();
    DrainMessages();
}

// SDL's own event gathering leaves the joysticks alone: the full pump updates them itself.
const bool s_JoysticksUpdatedByThePump = SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0") == SDL_TRUE;

// Lower layers pump window messages through this hook during long work.
const bool s_MessagePumpInstalled = (g_pMessagePump = PumpWindowMessages, true);
// An error that aborts the game closes the main window.
const bool s_ErrorHookInstalled = (g_ErrorReportHooks.postQuit = PostQuitToMainWindow, true);
// An error report is shown in the "Code Error" dialog.
const bool s_ErrorDialogInstalled = (g_ErrorReportHooks.showErrorDialog = ShowErrorDialog, true);
// With no game file given, the player picks one.
const bool s_GameFileChooserInstalled = (g_pChooseGameFile = ChooseGameFile, true);

} // namespace

void PumpPendingMessages()
{
    ProcessMessages();
}

void FocusMainWindow()
{
    if (g_hMainWindow != nullptr)
        SDL_SetWindowInputFocus(g_hMainWindow);
}

void PostQuitToMainWindow()
{
    MainWindow_PostQuit();
}

void BringMainWindowToFront()
{
    MainWindow_BringToFront();
}
