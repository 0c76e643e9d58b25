#include "shell/IO_Input.h"
#include "shell/Variable_Input.h"
#include "vm/RuntimeError.h"
#include "vm/Variable_Builtin_Table.h"

#include "platform/window/Main_Window.h"
#include "platform/window/Platform_Keyboard.h"
#include "shell/CommandLine.h"
#include "shell/Input_Playback.h"
#include "shell/Input_Recording.h"
#include "shell/Input_Services.h"
#include "shell/Input_Waiting.h"
#include "shell/Virtual_Keys.h"
#include "game/Saved_Game.h"
#include "vm/UTF8.h"

#include <cstring>
#include <utility>

TouchRecord g_PendingTouchRecords[TOUCH_RECORD_COUNT];
TouchRecord g_TouchRecords[TOUCH_RECORD_COUNT];
IO_FrameState g_IOFrame;
IO_PendingState g_IOPending;

namespace {

int32_t s_keyMap[IO_KEY_COUNT];
bool s_keyMapMade = false;
bool s_firstStepDone = false;
// The flags of record 0 while the left button is held.
constexpr uint32_t kLeftTouchHeld = TOUCH_DOWN | 3u;

// Changes of each key and mouse button that wait for a later input step, and the characters that
// wait behind a control character (with the presses of their keys among the key changes), each
// oldest first.
WaitingChanges s_keyChanges[IO_KEY_COUNT];
WaitingChanges s_buttonChanges[IO_MOUSE_BUTTONS];
WaitingCharacters s_characters;
// The key of the latest key-down message, and whether it was an auto-repeat: the characters that
// follow it are the ones it typed.
int s_typingKey = -1;
bool s_typingRepeats = false;
// A key whose press waits for the character it types, which the window's handler hands over right
// after it (-1: none), and whether that is a control character; any other message settles the
// press as one that typed nothing.
int s_pressAwaitingCharacter = -1;
bool s_awaitingControlCharacter = false;
// Characters, and among them a control character, that reached the pending copy since the last
// input step took it.
bool s_charactersUnseen = false;
bool s_controlCharacterUnseen = false;
// Those characters themselves, in order: the game has not been handed them, so what it assigns to
// keyboard_string or keyboard_lastchar before the next step is written under them, not over them.
TypedCharacters s_typedSinceStep;
// Where the latest button change that waited was made, if the step being handed over takes one:
// that step reads the pointer there.
bool s_waitedPointerTaken = false;
int32_t s_waitedPointerX = 0, s_waitedPointerY = 0;

// Shift, Control and Alt each have two keys behind one code (16, 17, 18), which is held while
// either side holds it, or while the game holds the code itself: a bit each.
constexpr uint8_t kLeftHolds = 1, kRightHolds = 2, kCodeHolds = 4;
uint8_t s_combinedHolders[VK_MENU - VK_SHIFT + 1];
// The side the window's handler named for the Shift, Control or Alt message it hands over next.
int s_nextKeySide = 0;

int MapKey(int key)
{
    if (!s_keyMapMade)
        IO_ResetKeyMap();
    return IO_GetKeyMap(key);
}

bool ValidKey(int key)
{
    return key >= 0 && key < IO_KEY_COUNT;
}

bool CombinedKey(int key)
{
    return key >= VK_SHIFT && key <= VK_MENU;
}

bool SideKey(int key)
{
    return key >= VK_LSHIFT && key <= VK_RMENU;
}

int LeftSideOf(int combined)
{
    return VK_LSHIFT + 2 * (combined - VK_SHIFT);
}

bool ValidButton(int button, int device)
{
    return button >= 1 && button <= IO_MOUSE_BUTTONS && device >= 0 && device < IO_MOUSE_DEVICES;
}

int ButtonIndex(int button, int device)
{
    return device * IO_MOUSE_BUTTONS + button - 1;
}

bool IsControlCharacter(uint32_t codeUnit)
{
    return codeUnit < 32;
}

void SetLeftTouch(int x, int y, uint32_t flags)
{
    TouchRecord& touch = g_PendingTouchRecords[0];
    touch.x = x;
    touch.y = y;
    touch.word4 = 0;
    touch.flags = flags;
}

// The waiting press of the key that goes with a waiting character, and the character that goes
// with a waiting press, are the first of their kind on the other side: both keep the order typed.
WaitingChange* FirstPressWithCharacter(int key)
{
    WaitingChanges& waiting = s_keyChanges[key];
    for (int i = 0; i < waiting.Count(); ++i)
        if (waiting[i].withCharacter)
            return &waiting[i];
    return nullptr;
}

WaitingCharacter* FirstCharacterWithPress(int key)
{
    for (int i = 0; i < s_characters.Count(); ++i)
        if (s_characters[i].withPress && s_characters[i].typedBy == key)
            return &s_characters[i];
    return nullptr;
}

void SettleAwaitingPress();

void ClearKeyboardString()
{
    std::memset(g_IOFrame.keyboardString, 0, sizeof g_IOFrame.keyboardString);
    std::memset(g_IOPending.keyboardString, 0, sizeof g_IOPending.keyboardString);
    g_IOPending.stringLength = 0;
    SettleAwaitingPress();
    for (WaitingChanges& waiting : s_keyChanges)
        for (int i = 0; i < waiting.Count(); ++i)
            waiting[i].withCharacter = false;
    s_characters.Clear();
    s_typedSinceStep.Clear();
}

void ClearKeyIdentity()
{
    g_IOFrame.lastChar = g_IOPending.lastChar = 0;
    g_IOFrame.lastKey = g_IOPending.lastKey = 0;
    g_IOFrame.currentKey = g_IOPending.currentKey = 0;
    g_IOPending.previousKey = 0;
    g_IOFrame.forcedAnyPressed = g_IOFrame.forcedAnyReleased = g_IOFrame.forcedAnyDown = 0;
    s_typingKey = -1;
    s_typingRepeats = false;
}

// Drops the waiting changes of the keys for which dropped answers true. The characters whose
// presses go with them were typed all the same: they still join keyboard_string in their turn. A
// control character is an order to a text field that its press gives, and a press the game will
// not read brings no keyboard_lastchar; other characters are text, and become it as any does.
template <typename Dropped>
void DropWaitingKeyChanges(Dropped dropped)
{
    SettleAwaitingPress();
    for (int i = 0; i < s_characters.Count(); ++i) {
        WaitingCharacter& character = s_characters[i];
        if (character.withPress && dropped(character.typedBy)) {
            character.withPress = false;
            if (IsControlCharacter(character.code))
                character.setsLastChar = false;
        }
    }
    for (int key = 0; key < IO_KEY_COUNT; ++key)
        if (dropped(key))
            s_keyChanges[key].Clear();
}

// A clear of the keys forgets which sides held Shift, Control and Alt too, so that none of them
// stays held for a side whose release never comes.
void ForgetWaitingKeyChanges()
{
    DropWaitingKeyChanges([](int) { return true; });
    std::memset(s_combinedHolders, 0, sizeof s_combinedHolders);
}

void ClearKeyArrays()
{
    ForgetWaitingKeyChanges();
    std::memset(g_IOFrame.keyDown, 0, IO_KEY_COUNT);
    std::memset(g_IOFrame.keyPressed, 0, IO_KEY_COUNT);
    std::memset(g_IOFrame.keyReleased, 0, IO_KEY_COUNT);
    std::memset(g_IOPending.keyDown, 0, IO_KEY_COUNT);
    std::memset(g_IOPending.keyPressed, 0, IO_KEY_COUNT);
    std::memset(g_IOPending.keyReleased, 0, IO_KEY_COUNT);
}

void SetFlags(uint8_t* frame, const uint8_t* pending, int count)
{
    for (int i = 0; i < count; ++i)
        if (pending[i])
            frame[i] = 1;
}

void ApplyMouseDown(int button, int x, int y)
{
    g_IOPending.lastMouseButton = button;
    g_IOPending.mouseButton = button;
    if (g_IOPending.mouseDown[button - 1] == 0)
        g_IOPending.mousePressed[button - 1] = 1;
    g_IOPending.mouseDown[button - 1] = 1;
    if (button == 1)
        SetLeftTouch(x, y, kLeftTouchHeld);
}

void ApplyMouseUp(int button, int x, int y)
{
    g_IOPending.mouseButton = 0;
    g_IOPending.mouseDown[button - 1] = 0;
    g_IOPending.mousePressed[button - 1] = 0;
    g_IOPending.mouseReleased[button - 1] = 1;
    if (button == 1)
        SetLeftTouch(x, y, 0);
}

void ApplyKeyDown(int key, bool repeat, bool named)
{
    if (named) {
        g_IOPending.previousKey = g_IOPending.currentKey;
        g_IOPending.lastKey = key;
        g_IOPending.currentKey = key;
    }
    if (g_IOPending.keyDown[key] != 1 && !repeat)
        g_IOPending.keyPressed[key] = 1;
    g_IOPending.keyDown[key] = 1;
}

// The current key falls back to the one held before it, if that is still held.
void LetGoOfCurrentKey(int key)
{
    if (g_IOPending.currentKey != key)
        return;
    const int previous = g_IOPending.previousKey;
    if (ValidKey(previous) && g_IOPending.keyDown[previous])
        g_IOPending.currentKey = previous == key ? 0 : previous;
    else
        g_IOPending.currentKey = 0;
}

void ApplyKeyUp(int key)
{
    LetGoOfCurrentKey(key);
    g_IOPending.keyDown[key] = 0;
    g_IOPending.keyReleased[key] = 1;
}

bool KeyChangeUnseen(int key)
{
    return g_IOPending.keyPressed[key] != 0 || g_IOPending.keyReleased[key] != 0;
}

// A character joins the pending string, and becomes the last character unless its key's press was
// dropped before the game could read it.
void WriteCharacter(const WaitingCharacter& character)
{
    IO_PendingState& p = g_IOPending;
    const uint32_t codeUnit = character.code;
    if (character.setsLastChar)
        p.lastChar = static_cast<int32_t>(codeUnit);
    if (p.stringLength >= IO_TYPED_LIMIT) {
        // The restarted string keeps the last code unit typed so far, so a character that arrives
        // as a surrogate pair across the restart stays whole.
        const uint32_t kept = p.keyboardString[IO_TYPED_LIMIT - 1];
        std::memset(p.keyboardString, 0, sizeof p.keyboardString);
        p.keyboardString[0] = kept;
        p.stringLength = 1;
    }
    if (codeUnit == VK_BACK && p.stringLength > 0) {
        --p.stringLength;
        p.keyboardString[p.stringLength] = 0;
        return;
    }
    if (codeUnit >= 32)
        p.keyboardString[p.stringLength++] = codeUnit;
    p.keyboardString[p.stringLength] = 0;
}

// A character reaches the pending copy, at message time or handed over at the start of a step, and
// is kept until a step takes the copy.
void TypeCharacter(const WaitingCharacter& character)
{
    s_charactersUnseen = true;
    if (IsControlCharacter(character.code))
        s_controlCharacterUnseen = true;
    if (s_typedSinceStep.Full())
        s_typedSinceStep.DropOldest(1);
    s_typedSinceStep.Append(character);
    WriteCharacter(character);
}

// What the game assigns goes under the characters typed since the last step, as if they came
// after it: a character that reaches the input layer while a step's code runs (the interpreter
// pumps messages during long scripts, and so do the clearing built-ins) still reaches the next step.
void RetypeCharactersSinceStep()
{
    for (int i = 0; i < s_typedSinceStep.Count(); ++i)
        WriteCharacter(s_typedSinceStep[i]);
}

int32_t LastCharSinceStep(int32_t assigned)
{
    for (int i = s_typedSinceStep.Count() - 1; i >= 0; --i)
        if (s_typedSinceStep[i].setsLastChar)
            return static_cast<int32_t>(s_typedSinceStep[i].code);
    return assigned;
}

// Keys and mouse buttons wait alike, each in a list of its own.
enum class Device { Key, Button };

WaitingChanges& WaitingChangesOf(Device device, int code)
{
    return device == Device::Key ? s_keyChanges[code] : s_buttonChanges[code - 1];
}

bool StandsDown(Device device, int code)
{
    return device == Device::Key ? g_IOPending.keyDown[code] != 0 : g_IOPending.mouseDown[code - 1] != 0;
}

// The pending copy holds a change of the key or button that no input step has taken.
bool ChangeUnseen(Device device, int code)
{
    if (device == Device::Key)
        return KeyChangeUnseen(code);
    return g_IOPending.mousePressed[code - 1] != 0 || g_IOPending.mouseReleased[code - 1] != 0;
}

// A change that would undo one the next input step has yet to take (the release of a press within
// one frame) waits for the step after it, so that games read the press held in one step and the
// release in a later one.
bool UndoesUnseenChange(Device device, int code, const WaitingChange& change)
{
    return ChangeUnseen(device, code) && change.down != StandsDown(device, code);
}

// Where the key or button ends once its waiting changes are applied.
bool EndsDown(Device device, int code)
{
    const WaitingChanges& waiting = WaitingChangesOf(device, code);
    return waiting.Empty() ? StandsDown(device, code) : waiting.Newest().down;
}

void ApplyChange(Device device, int code, const WaitingChange& change)
{
    if (device == Device::Key)
        change.down ? ApplyKeyDown(code, false, change.named) : ApplyKeyUp(code);
    else
        change.down ? ApplyMouseDown(code, change.x, change.y) : ApplyMouseUp(code, change.x, change.y);
}

// A press whose character did not follow it (Alt held, a key that types nothing, a key the game
// sent) goes its own way, as any other change of its key: at once, unless it waits behind its key's
// changes or would undo one the next step has yet to take.
void SettleAwaitingPress()
{
    const int key = std::exchange(s_pressAwaitingCharacter, -1);
    if (key < 0 || s_keyChanges[key].Empty())
        return;
    WaitingChanges& waiting = s_keyChanges[key];
    waiting.Newest().withCharacter = false;
    if (waiting.Count() == 1 && !UndoesUnseenChange(Device::Key, key, waiting[0])) {
        ApplyChange(Device::Key, key, waiting[0]);
        waiting.Clear();
    }
}

// Past the bound the oldest waiting change applies at once, so that every key and button still
// ends as the messages left it. A press that waited for its character's turn goes without it; the
// character keeps its place among the characters.
void ApplyOldestChange(Device device, int code)
{
    WaitingChanges& waiting = WaitingChangesOf(device, code);
    if (device == Device::Key && waiting[0].withCharacter)
        if (WaitingCharacter* character = FirstCharacterWithPress(code))
            character->withPress = false;
    ApplyChange(device, code, waiting[0]);
    waiting.DropOldest(1);
}

// A change applies at once unless changes of its key or button wait, or it undoes one the next
// step has yet to take, or it is a press whose character must wait for its turn; then it
// waits behind its key's or button's changes. A change that moves nothing behind them (a second
// release, a press of a key that will be down) is dropped: it would read as a change of its own in
// a later step, and such changes piling up would hold back the real ones.
// Answers whether the change waits.
bool TakeChange(Device device, int code, const WaitingChange& change, bool mustWait = false)
{
    WaitingChanges& waiting = WaitingChangesOf(device, code);
    if (!mustWait && waiting.Empty() && !UndoesUnseenChange(device, code, change)) {
        ApplyChange(device, code, change);
        return false;
    }
    if (change.down == EndsDown(device, code))
        return false;
    if (waiting.Full())
        ApplyOldestChange(device, code);
    waiting.Append(change);
    return true;
}

// Characters wait while an earlier one waits or a control character reached the pending copy
// since the last step; a control character a press typed waits too while any character did.
bool CharacterMustWait(bool ownStep)
{
    return !s_characters.Empty() || s_controlCharacterUnseen || (ownStep && s_charactersUnseen);
}

void AppendCharacter(const WaitingCharacter& character)
{
    if (s_characters.Full()) {
        WaitingCharacter oldest = s_characters[0];
        if (oldest.withPress)
            if (WaitingChange* press = FirstPressWithCharacter(oldest.typedBy))
                press->withCharacter = false;
        s_characters.DropOldest(1);
        TypeCharacter(oldest);
    }
    s_characters.Append(character);
}

// What a key's press may type right after it, as far as the input layer knows before the
// character comes.
enum class Typing { Nothing, Text, ControlCharacter };

// A key that software presses and lets go at once (macro pads, on-screen keyboards, remote
// desktops) still reads held for one step, as a click does. An auto-repeat never waits: with
// changes of the key waiting, they decide where it ends. A press waits with the character it types
// when that character must wait, so that the step that hands the character over reads its key
// pressed (a text field that reads typing while a key is held sees it there); a control
// character's press goes with its character whenever the press waits.
void ChangeKey(int key, bool down, bool repeat, bool named, Typing typing = Typing::Nothing)
{
    if (repeat) {
        if (s_keyChanges[key].Empty())
            ApplyKeyDown(key, true, named);
        return;
    }
    const bool control = down && typing == Typing::ControlCharacter;
    const bool characterWaits = down && typing != Typing::Nothing && CharacterMustWait(control);
    const WaitingChange change{.down = down, .named = named, .withCharacter = control || characterWaits};
    if (TakeChange(Device::Key, key, change, characterWaits) && change.withCharacter) {
        s_pressAwaitingCharacter = key;
        s_awaitingControlCharacter = control;
    }
}

// A side's message changes the combined code only when it changes whether any holder holds it: a
// tap of one Shift while the other is held leaves 16 held, and both Shift keys tapped within one
// frame read as one press and one release of 16. A message of the code itself, which the game
// sends, holds it as a side does and lets it go whatever held it. Shift messages carry no side
// code of their own, so they give the sides' changes too, without naming the sides; Control's and
// Alt's sides arrive as messages of their own.
void ChangeCombinedKey(int key, int side, bool down, bool repeat)
{
    const int left = LeftSideOf(key);
    const bool sided = side == left || side == left + 1;
    const uint8_t holder = !sided ? kCodeHolds : side == left ? kLeftHolds : kRightHolds;
    uint8_t& holders = s_combinedHolders[key - VK_SHIFT];
    if (down)
        holders |= holder;
    else
        holders = sided ? static_cast<uint8_t>(holders & ~holder) : 0;
    if (down || holders == 0)
        ChangeKey(key, down, repeat, true);
    if (key == VK_SHIFT && sided && !repeat)
        ChangeKey(side, down, false, false);
}

// The Shift sides also follow the keyboard, for a side that comes up or goes down without a
// message of its own (or Shift let go by the game while a side is held): at the step, a side with
// no change waiting or unseen takes the state its key has on the keyboard while 16 is held.
void FollowShiftSide(int side)
{
    if (!s_keyChanges[side].Empty() || KeyChangeUnseen(side))
        return;
    const bool held = g_IOPending.keyDown[VK_SHIFT] != 0 && Platform_KeyPhysicallyDown(side);
    if (held != (g_IOPending.keyDown[side] != 0))
        held ? ApplyKeyDown(side, false, false) : ApplyKeyUp(side);
}

// At the start of an input step each key's and button's waiting changes become pending, up to the
// first that would undo one this step takes; a press that goes with its character waits for that
// character's turn.
void HandOverChanges(Device device, int code)
{
    WaitingChanges& waiting = WaitingChangesOf(device, code);
    int taken = 0;
    for (; taken < waiting.Count(); ++taken) {
        const WaitingChange& change = waiting[taken];
        if (change.withCharacter || UndoesUnseenChange(device, code, change))
            break;
        ApplyChange(device, code, change);
        if (device == Device::Button) {
            s_waitedPointerTaken = true;
            s_waitedPointerX = change.x;
            s_waitedPointerY = change.y;
        }
    }
    waiting.DropOldest(taken);
}

// The press that goes with a character, when it is its key's next change and undoes nothing this
// step takes.
bool HandOverPressOfCharacter(int key)
{
    WaitingChanges& waiting = s_keyChanges[key];
    if (waiting.Empty() || !waiting[0].withCharacter || UndoesUnseenChange(Device::Key, key, waiting[0]))
        return false;
    ApplyChange(Device::Key, key, waiting[0]);
    waiting.DropOldest(1);
    return true;
}

// Then the waiting characters, in order, up to and including the next control character, which
// comes only in a step that takes no earlier character. A character that waited with its key's
// press comes with it; one whose press cannot come in this step (a second press of its key, behind
// the first one's release) holds back those after it.
void HandOverCharacters()
{
    while (!s_characters.Empty() && !s_controlCharacterUnseen) {
        const WaitingCharacter character = s_characters[0];
        if (character.ownStep && s_charactersUnseen)
            break;
        if (character.withPress && !HandOverPressOfCharacter(character.typedBy))
            break;
        s_characters.DropOldest(1);
        TypeCharacter(character);
    }
}

void HandOverWaitingInput()
{
    SettleAwaitingPress();
    s_waitedPointerTaken = false;
    for (int key = 0; key < IO_KEY_COUNT; ++key)
        if (!s_keyChanges[key].Empty())
            HandOverChanges(Device::Key, key);
    for (int button = 1; button <= IO_MOUSE_BUTTONS; ++button)
        if (!s_buttonChanges[button - 1].Empty())
            HandOverChanges(Device::Button, button);
    HandOverCharacters();
}

// A clear forgets the waiting changes; a release among them still lifts the left touch, so no
// touch stays down that the system let go.
void DropWaitingButtonChanges(int button)
{
    WaitingChanges& waiting = s_buttonChanges[button - 1];
    if (button == 1 && !waiting.Empty() && !waiting.Newest().down)
        g_PendingTouchRecords[0].flags = 0;
    waiting.Clear();
}

// As for buttons: a release among the dropped changes still lets go of the current key, so that
// keyboard_key does not name a key the system let go.
void DropWaitingChangesOfKey(int key)
{
    const WaitingChanges& waiting = s_keyChanges[key];
    if (!waiting.Empty() && !waiting.Newest().down)
        LetGoOfCurrentKey(key);
    DropWaitingKeyChanges([key](int code) { return code == key; });
}

// Input between start-up and the first frame is dropped: the pending copy starts as the frame, and
// touch record 0 as the left button it mirrors.
void DiscardEarlyInput()
{
    g_IOPending.lastChar = g_IOFrame.lastChar;
    std::memcpy(g_IOPending.keyboardString, g_IOFrame.keyboardString, sizeof g_IOFrame.keyboardString);
    g_IOPending.lastKey = g_IOFrame.lastKey;
    g_IOPending.currentKey = g_IOFrame.currentKey;
    g_IOPending.mouseButton = g_IOFrame.mouseButton[0];
    g_IOPending.lastMouseButton = g_IOFrame.lastMouseButton[0];
    std::memcpy(g_IOPending.mouseDown, g_IOFrame.mouseDown, IO_MOUSE_BUTTONS);
    std::memcpy(g_IOPending.mousePressed, g_IOFrame.mousePressed, IO_MOUSE_BUTTONS);
    std::memcpy(g_IOPending.mouseReleased, g_IOFrame.mouseReleased, IO_MOUSE_BUTTONS);
    g_IOPending.wheelUp = g_IOFrame.wheelUp[0];
    g_IOPending.wheelDown = g_IOFrame.wheelDown[0];
    std::memcpy(g_IOPending.keyDown, g_IOFrame.keyDown, IO_KEY_COUNT);
    std::memcpy(g_IOPending.keyPressed, g_IOFrame.keyPressed, IO_KEY_COUNT);
    std::memcpy(g_IOPending.keyReleased, g_IOFrame.keyReleased, IO_KEY_COUNT);
    g_PendingTouchRecords[0].flags = g_IOPending.mouseDown[0] ? kLeftTouchHeld : 0;
    ForgetWaitingKeyChanges();
    for (WaitingChanges& waiting : s_buttonChanges)
        waiting.Clear();
    s_characters.Clear();
    s_typedSinceStep.Clear();
    s_charactersUnseen = s_controlCharacterUnseen = false;
    uint32_t length = 0;
    while (length < IO_STRING_ENTRIES - 1 && g_IOPending.keyboardString[length] != 0)
        ++length;
    g_IOPending.stringLength = static_cast<int32_t>(length);
}

} // namespace

bool IO_KeyTypesControlCharacter(int key)
{
    return key == VK_BACK || key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE;
}

void IO_OnKeyDown(int key, int, bool repeat)
{
    SettleAwaitingPress();
    const int side = std::exchange(s_nextKeySide, 0);
    // Shift, Control, Alt and their sides type nothing of their own.
    const bool modifier = CombinedKey(key) || SideKey(key);
    const Typing typing = IO_KeyTypesControlCharacter(key) ? Typing::ControlCharacter
                          : modifier                       ? Typing::Nothing
                                                           : Typing::Text;
    key = MapKey(key);
    s_typingKey = key;
    s_typingRepeats = repeat;
    if (!ValidKey(key))
        return;
    if (CombinedKey(key))
        ChangeCombinedKey(key, side, true, repeat);
    else
        ChangeKey(key, true, repeat, true, typing);
}

void IO_OnKeyUp(int key, int)
{
    SettleAwaitingPress();
    const int side = std::exchange(s_nextKeySide, 0);
    key = MapKey(key);
    if (!ValidKey(key))
        return;
    CombinedKey(key) ? ChangeCombinedKey(key, side, false, false) : ChangeKey(key, false, false, true);
}

void IO_OnKeySide(int side)
{
    s_nextKeySide = SideKey(side) ? side : 0;
}

// A control character comes in a step of its own, with its key's press; other characters join
// keyboard_string as they come unless one waits before them, and then their key's press waits with
// them. An auto-repeat's control character never waits for a step of its own: while its key's
// previous character still waits it is dropped, so that a held BackSpace stops deleting when it is
// let go.
void IO_OnChar(uint32_t codeUnit)
{
    WaitingCharacter character{.code = codeUnit, .typedBy = s_typingKey};
    const bool control = IsControlCharacter(codeUnit);
    if (s_pressAwaitingCharacter >= 0 && s_pressAwaitingCharacter == s_typingKey &&
        s_awaitingControlCharacter == control) {
        s_pressAwaitingCharacter = -1;
        character.withPress = true;
        character.ownStep = control;
        AppendCharacter(character);
        return;
    }
    SettleAwaitingPress();
    if (control && s_typingRepeats) {
        for (int i = 0; i < s_characters.Count(); ++i)
            if (s_characters[i].typedBy == s_typingKey)
                return;
    } else {
        character.ownStep = control;
    }
    if (CharacterMustWait(character.ownStep))
        AppendCharacter(character);
    else
        TypeCharacter(character);
}

void IO_OnMouseDown(int button, int x, int y)
{
    SettleAwaitingPress();
    if (ValidButton(button, 0))
        TakeChange(Device::Button, button, {.down = true, .x = x, .y = y});
}

void IO_OnMouseUp(int button, int x, int y)
{
    SettleAwaitingPress();
    if (ValidButton(button, 0))
        TakeChange(Device::Button, button, {.down = false, .x = x, .y = y});
}

void IO_OnMouseMove(int x, int y)
{
    g_IOPending.mouseX = x;
    g_IOPending.mouseY = y;
}

void IO_OnWheelUp(int, int, int, uint8_t* handled)
{
    g_IOPending.wheelUp = 1;
    if (handled != nullptr)
        *handled = 1;
}

void IO_OnWheelDown(int, int, int, uint8_t* handled)
{
    g_IOPending.wheelDown = 1;
    if (handled != nullptr)
        *handled = 1;
}

void IO_CopyPendingState()
{
    IO_FrameState& f = g_IOFrame;
    IO_PendingState& p = g_IOPending;
    if (!s_firstStepDone) {
        s_firstStepDone = true;
        DiscardEarlyInput();
    }
    // Waiting input is handed over at the start of the step that reads it, not at the end of the one
    // before, so that what the game assigns to keyboard_lastchar or keyboard_string in between
    // cannot erase a character the game has not been handed.
    HandOverWaitingInput();
    MainWindow_GetCursorScreenPos(&f.screenCursorX, &f.screenCursorY);
    // Record 0 is taken with the left button it mirrors: messages pumped after the main loop's
    // copy (the frame's pacing wait pumps them) reach the virtual keys in the step that reads them.
    g_TouchRecords[0] = g_PendingTouchRecords[0];
    // A click or release that waited is read where it was made; the next step reads the pointer.
    f.deviceX[0] = f.mouseX = s_waitedPointerTaken ? s_waitedPointerX : p.mouseX;
    f.deviceY[0] = f.mouseY = s_waitedPointerTaken ? s_waitedPointerY : p.mouseY;
    g_PendingTouchRecords[0].x = p.mouseX;
    g_PendingTouchRecords[0].y = p.mouseY;
    g_PendingTouchRecords[0].word4 = 0;
    FollowShiftSide(VK_LSHIFT);
    FollowShiftSide(VK_RSHIFT);
    f.lastChar = p.lastChar;
    std::memcpy(f.keyboardString, p.keyboardString, sizeof f.keyboardString);
    f.lastKey = p.lastKey;
    f.currentKey = p.currentKey;
    std::memcpy(f.keyDown, p.keyDown, IO_KEY_COUNT);
    SetFlags(f.keyPressed, p.keyPressed, IO_KEY_COUNT);
    SetFlags(f.keyReleased, p.keyReleased, IO_KEY_COUNT);
    f.mouseButton[0] = p.mouseButton;
    f.lastMouseButton[0] = p.lastMouseButton;
    std::memcpy(f.mouseDown, p.mouseDown, IO_MOUSE_BUTTONS);
    f.wheelUp[0] = p.wheelUp;
    f.wheelDown[0] = p.wheelDown;
    SetFlags(f.mousePressed, p.mousePressed, IO_MOUSE_BUTTONS);
    SetFlags(f.mouseReleased, p.mouseReleased, IO_MOUSE_BUTTONS);
    std::memset(p.keyPressed, 0, IO_KEY_COUNT);
    std::memset(p.keyReleased, 0, IO_KEY_COUNT);
    std::memset(p.mousePressed, 0, IO_MOUSE_BUTTONS);
    std::memset(p.mouseReleased, 0, IO_MOUSE_BUTTONS);
    p.wheelUp = p.wheelDown = 0;
    s_charactersUnseen = s_controlCharacterUnseen = false;
    s_typedSinceStep.Clear();
}

void IO_StartFrame()
{
    IO_FrameState& f = g_IOFrame;
    std::memset(f.keyPressed, 0, IO_KEY_COUNT);
    std::memset(f.keyReleased, 0, IO_KEY_COUNT);
    std::memset(f.wheelUp, 0, IO_MOUSE_DEVICES);
    std::memset(f.wheelDown, 0, IO_MOUSE_DEVICES);
    std::memset(f.mousePressed, 0, sizeof f.mousePressed);
    std::memset(f.mouseReleased, 0, sizeof f.mouseReleased);
    if (g_InputPlayback) {
        InputRecording_PlayBlock();
    } else {
        IO_CopyPendingState();
        IO_PollGamepads();
        IO_ProcessVirtualKeys();
        InputPlayback_Step();
    }
    if (g_InputRecord)
        InputRecording_WriteBlock();
}

bool IO_KeyDown(int key)
{
    return ValidKey(key) && g_IOFrame.keyDown[key] != 0;
}

bool IO_KeyPressed(int key)
{
    return ValidKey(key) && g_IOFrame.keyPressed[key] != 0;
}

bool IO_KeyReleased(int key)
{
    return ValidKey(key) && g_IOFrame.keyReleased[key] != 0;
}

bool IO_MouseButtonDown(int button, int device)
{
    return ValidButton(button, device) && g_IOFrame.mouseDown[ButtonIndex(button, device)] != 0;
}

bool IO_MouseButtonPressed(int button, int device)
{
    return ValidButton(button, device) && g_IOFrame.mousePressed[ButtonIndex(button, device)] != 0;
}

bool IO_MouseButtonReleased(int button, int device)
{
    return ValidButton(button, device) && g_IOFrame.mouseReleased[ButtonIndex(button, device)] != 0;
}

bool IO_WheelUp(int device)
{
    return device >= 0 && device < IO_MOUSE_DEVICES && g_IOFrame.wheelUp[device] != 0;
}

bool IO_WheelDown(int device)
{
    return device >= 0 && device < IO_MOUSE_DEVICES && g_IOFrame.wheelDown[device] != 0;
}

int IO_GetCurrentKey()
{
    return g_IOFrame.currentKey;
}

int IO_GetLastKey()
{
    return g_IOFrame.lastKey;
}

int IO_GetLastChar()
{
    return g_IOFrame.lastChar;
}

int IO_GetMouseButton(int device)
{
    return device >= 0 && device < IO_MOUSE_DEVICES ? g_IOFrame.mouseButton[device] : 0;
}

int IO_GetLastMouseButton(int device)
{
    return device >= 0 && device < IO_MOUSE_DEVICES ? g_IOFrame.lastMouseButton[device] : 0;
}

int IO_GetDeviceX(int device)
{
    return device >= 0 && device < IO_MOUSE_DEVICES ? g_IOFrame.deviceX[device] : 0;
}

int IO_GetDeviceY(int device)
{
    return device >= 0 && device < IO_MOUSE_DEVICES ? g_IOFrame.deviceY[device] : 0;
}

std::string IO_GetKeyboardString()
{
    std::string text;
    char buffer[4];
    for (int i = 0; i < IO_STRING_ENTRIES && g_IOFrame.keyboardString[i] != 0; ++i) {
        uint32_t unit = g_IOFrame.keyboardString[i];
        const uint32_t next = i + 1 < IO_STRING_ENTRIES ? g_IOFrame.keyboardString[i + 1] : 0;
        if (unit >= 0xD800 && unit < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
            ++i;
        } else if ((unit >= 0xD800 && unit < 0xE000) || unit > 0x10FFFF) {
            unit = UTF8_Replacement;
        }
        char* cursor = buffer;
        UTF8_Encode(cursor, unit);
        text.append(buffer, static_cast<size_t>(cursor - buffer));
    }
    return text;
}

void IO_SetCurrentKey(int key)
{
    if (ValidKey(key))
        g_IOFrame.currentKey = key;
}

void IO_SetLastKey(int key)
{
    g_IOFrame.lastKey = g_IOPending.lastKey = key;
    g_IOPending.currentKey = 0;
}

void IO_SetLastChar(char byte)
{
    g_IOFrame.lastChar = static_cast<int32_t>(static_cast<signed char>(byte));
    g_IOPending.lastChar = LastCharSinceStep(g_IOFrame.lastChar);
}

void IO_SetKeyboardString(const char* text)
{
    uint32_t* entries = g_IOFrame.keyboardString;
    std::memset(entries, 0, sizeof g_IOFrame.keyboardString);
    int count = 0;
    if (text != nullptr) {
        const char* cursor = text;
        while (count < IO_STRING_ENTRIES - 1) {
            const uint32_t codePoint = UTF8_Decode(cursor);
            if (codePoint == 0)
                break;
            entries[count++] = codePoint;
        }
    }
    g_IOPending.stringLength = count;
    std::memcpy(g_IOPending.keyboardString, entries, sizeof g_IOFrame.keyboardString);
    RetypeCharactersSinceStep();
}

void IO_SetMouseButton(int button, int device)
{
    if (ValidButton(button, device))
        g_IOFrame.mouseButton[device] = button;
}

void IO_SetLastMouseButton(int button, int device)
{
    if (ValidButton(button, device))
        g_IOFrame.lastMouseButton[device] = button;
}

void ClearInput()
{
    ClearKeyboardString();
    ClearKeyIdentity();
    ClearKeyArrays();
    IO_ClearMouseDevice(0);
}

void IO_ClearKeyboard()
{
    ClearKeyIdentity();
    ClearKeyArrays();
}

void IO_ClearKey(int key)
{
    if (!ValidKey(key))
        return;
    DropWaitingChangesOfKey(key);
    if (CombinedKey(key))
        s_combinedHolders[key - VK_SHIFT] = 0;
    g_IOFrame.keyDown[key] = g_IOFrame.keyPressed[key] = g_IOFrame.keyReleased[key] = 0;
    g_IOPending.keyDown[key] = g_IOPending.keyPressed[key] = g_IOPending.keyReleased[key] = 0;
}

void IO_ClearMouseDevice(int device)
{
    if (device < 0 || device >= IO_MOUSE_DEVICES)
        return;
    for (int button = 1; button <= IO_MOUSE_BUTTONS; ++button)
        IO_ClearMouseButton(button, device);
    g_IOFrame.wheelUp[device] = g_IOFrame.wheelDown[device] = 0;
    g_IOFrame.mouseButton[device] = g_IOFrame.lastMouseButton[device] = 0;
    if (device == 0) {
        g_IOPending.wheelUp = g_IOPending.wheelDown = 0;
        g_IOPending.mouseButton = g_IOPending.lastMouseButton = 0;
    }
}

void IO_ClearMouseButton(int button, int device)
{
    if (!ValidButton(button, device))
        return;
    const int index = ButtonIndex(button, device);
    g_IOFrame.mouseDown[index] = g_IOFrame.mousePressed[index] = g_IOFrame.mouseReleased[index] = 0;
    if (device == 0) {
        g_IOPending.mouseDown[index] = g_IOPending.mousePressed[index] = g_IOPending.mouseReleased[index] = 0;
        DropWaitingButtonChanges(button);
    }
}

int IO_GetKeyMap(int key)
{
    if (!s_keyMapMade)
        IO_ResetKeyMap();
    return ValidKey(key) ? s_keyMap[key] : key;
}

void IO_SetKeyMap(int key, int value)
{
    if (!s_keyMapMade)
        IO_ResetKeyMap();
    if (ValidKey(key))
        s_keyMap[key] = value;
}

void IO_ResetKeyMap()
{
    for (int i = 0; i < IO_KEY_COUNT; ++i)
        s_keyMap[i] = i;
    s_keyMapMade = true;
}

void IO_Init()
{
    std::memset(g_TouchRecords, 0, sizeof g_TouchRecords);
    ClearKeyboardString();
    ClearInput();
    IO_ResetKeyMap();
    InputRecording_Open();
    VirtualKeys_Init();
}

void IO_Shutdown()
{
    Gamepads_Release();
    InputRecording_Close();
    VirtualKeys_Free();
}

void IO_ResetFirstStep()
{
    s_firstStepDone = false;
}

void CopyPendingTouchRecords()
{
    std::memcpy(g_TouchRecords, g_PendingTouchRecords, sizeof g_TouchRecords);
}

void ZeroPendingTouchRecords()
{
    std::memset(g_PendingTouchRecords, 0, sizeof g_PendingTouchRecords);
}

namespace {
// No key or button stays held after an error report was read.
const bool s_ErrorHookInstalled = (g_ErrorReportHooks.clearInput = ClearInput, true);
// The input variables (keyboard_key, mouse_x, ...) read and write this state.
const bool s_VariablesAdded = (BuiltinVariable_AddRoutines(g_InputVariables), true);
} // namespace

namespace {
// Saved games keep the input state through the game's table.
const bool s_SavedInputHooksFilled =
    (g_SavedGameHooks.saveInput = IO_SaveState, g_SavedGameHooks.loadInput = IO_LoadState, true);
} // namespace
