/*
 * Turns the frame's input state into instance events, in three stages for keyboard, joystick and
 * mouse. Each stage works out an event type and subtype, and the dispatch helpers walk the object
 * types listed for it and run the event on each instance that is live, old enough for the pass and
 * accepted by the stage's test. A pass number comes from g_EventPassCounter and keeps instances
 * created by a handler out of the pass that created them. The mouse stage must refresh the room
 * position before any test against the mouse. Joysticks are opened only when some object has a
 * joystick event.
 */
#include "shell/Input_Events.h"

#include "game/Event_Dispatch.h"
#include "core/Game_Data.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "shell/CommandLine.h"
#include "shell/Graphics_Window.h"
#include "shell/IO_Input.h"
#include "shell/Gesture.h"
#include "shell/Input_Services.h"
#include "shell/Window_Main.h"

#include <SDL.h>

#include <vector>

// Starts with only the probe bit set, so the first joystick stage that finds joystick events opens
// the devices.
uint32_t g_JoystickPresence = 0x10000;
int32_t g_MouseRoomX = 0, g_MouseRoomY = 0, g_MouseRoomPrevX = 0, g_MouseRoomPrevY = 0;

namespace {

constexpr uint32_t kProbeNeeded = 0x10000;
// Four directions, then eight buttons, for each joystick: 16 to 19 and 21 to 28 for the first, 31
// to 34 and 36 to 43 for the second. These must match the base arithmetic in Input_JoystickEvents.
constexpr int kJoystickSubtypes[] = {16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 27, 28,
                                     31, 32, 33, 34, 36, 37, 38, 39, 40, 41, 42, 43};

bool s_joystickEventsKnown = false;
bool s_joystickEvents = false;
SDL_Joystick* s_joysticks[2] = {};

// The instances of one object type, taken before any of its events run: an event may create or
// destroy instances, which changes the lists underneath.
std::vector<CInstance*> InstancesOf(int32_t objectIndex)
{
    std::vector<CInstance*> instances;
    CObjectType* type = GetObjectTypeFromIndex(objectIndex);
    if (type == nullptr)
        return instances;
    for (InstanceListNode* node = type->m_instances.first; node != nullptr; node = node->next)
        instances.push_back(node->inst);
    return instances;
}

// Tested just before each event, not when the list is taken, so an instance that an earlier
// handler made not live is skipped.
bool TakesPart(CInstance* inst, int64_t pass)
{
    return (inst->m_instFlags & INST_NOT_LIVE) == 0 && inst->m_creationStamp <= pass;
}

bool UnderMouse(CInstance* inst)
{
    return inst->CollisionPoint(static_cast<float>(g_MouseRoomX), static_cast<float>(g_MouseRoomY), true);
}

template <typename Accept> void DispatchInPass(int type, int subtype, int64_t pass, Accept accept)
{
    // The object list is copied because a handler may change it during the walk. Instances are
    // gathered only when their object type's turn comes, so newcomers can be in that list; the
    // stamp test keeps them out.
    for (int32_t objectIndex : std::vector<int32_t>(EventObjectList(type, subtype)))
        for (CInstance* inst : InstancesOf(objectIndex))
            if (TakesPart(inst, pass) && accept(inst))
                PerformEvent(inst, inst, type, subtype);
}

template <typename Accept> void Dispatch(int type, int subtype, Accept accept)
{
    DispatchInPass(type, subtype, g_EventPassCounter++, accept);
}

// Counting the press as well lets a click that went down and up within one frame still give one
// held event.
bool ButtonHeld(int button)
{
    return IO_MouseButtonDown(button, 0) || IO_MouseButtonPressed(button, 0);
}

// Button 1 sends subtype 0 under the mouse and 50 to all, button 2 sends 1 and 51, button 3 sends
// 2 and 52. Subtype 3 goes under the mouse only when none of the three is held.
void HeldPass()
{
    bool any = false;
    for (int button = 1; button <= 3; ++button) {
        if (!ButtonHeld(button))
            continue;
        any = true;
        Input_DispatchUnderMouse(button - 1);
        Input_DispatchToAll(EVENT_MOUSE, button + 49);
    }
    if (!any)
        Input_DispatchUnderMouse(3);
}

// Buttons 1 to 3 that went down (or up) this frame: under the mouse at button + underBase, then the
// any-button subtype and button + allBase to all.
void EdgePass(bool (*edge)(int, int), int underBase, int anyButton, int allBase)
{
    for (int button = 1; button <= 3; ++button)
        if (edge(button, 0)) {
            Input_DispatchUnderMouse(button + underBase);
            Input_DispatchToAll(EVENT_MOUSE, anyButton);
            Input_DispatchToAll(EVENT_MOUSE, button + allBase);
        }
}

// The event lists are counted once and the answer is kept for the rest of the run.
bool JoystickEventsWanted()
{
    if (!s_joystickEventsKnown) {
        s_joystickEventsKnown = true;
        size_t count = 0;
        for (int subtype : kJoystickSubtypes)
            count += EventObjectList(EVENT_MOUSE, subtype).size();
        s_joystickEvents = count > 0;
    }
    return s_joystickEvents;
}

// Joysticks 1 and 2 are SDL's joysticks 0 and 1; a joystick that opens is present.
void ProbeJoysticks()
{
    if (!SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        // Without the subsystem both presence bits go, and the stage then skips both joysticks.
        g_JoystickPresence &= ~3u;
        return;
    }
    for (int i = 0; i < 2; ++i) {
        // SDL counts opens of a device, so the old handle is closed before the slot is filled
        // again. After a device change the same index may also mean another joystick.
        if (s_joysticks[i] != nullptr)
            SDL_JoystickClose(s_joysticks[i]);
        s_joysticks[i] = i < SDL_NumJoysticks() ? SDL_JoystickOpen(i) : nullptr;
        if (s_joysticks[i] != nullptr)
            g_JoystickPresence |= 1u << i;
        else
            g_JoystickPresence &= ~(1u << i);
    }
}

// An SDL axis (-32768 to 32767) in the 0 to 65535 range the thresholds are set for.
int AxisPosition(SDL_Joystick* joystick, int axis)
{
    // Shifts by 32768: an axis at rest reads 32768 and full travel reads 0 or 65535. A missing
    // axis gives 32767, between the thresholds 20000 and 44000, so it sends no direction event.
    return axis < SDL_JoystickNumAxes(joystick) ? SDL_JoystickGetAxis(joystick, axis) + 32768 : 32767;
}

} // namespace

void Input_DispatchToAll(int type, int subtype)
{
    Dispatch(type, subtype, [](CInstance*) { return true; });
}

void Input_DispatchToAllInPass(int type, int subtype, int64_t pass)
{
    DispatchInPass(type, subtype, pass, [](CInstance*) { return true; });
}

void Input_DispatchUnderMouse(int subtype)
{
    Dispatch(EVENT_MOUSE, subtype, UnderMouse);
}

void Input_MouseEnterLeave()
{
    // Every instance's state is settled before any enter or leave event runs, so a handler that
    // moves things can't change who entered. Both lists are walked because an object may have only
    // one of the two events.
    const int64_t pass = g_EventPassCounter++;
    for (int subtype : {10, 11})
        for (int32_t objectIndex : std::vector<int32_t>(EventObjectList(EVENT_MOUSE, subtype)))
            for (CInstance* inst : InstancesOf(objectIndex)) {
                if ((inst->m_instFlags & INST_NOT_LIVE) != 0 || inst->m_creationStamp >= pass)
                    continue;
                // The stamp doubles as a visited mark: an instance reached again through the
                // second list now fails the test above and isn't toggled twice. The passes
                // dispatched below have higher numbers, so it still takes part in them.
                inst->m_creationStamp = pass;
                const uint16_t now = UnderMouse(inst) ? 1 : 2;
                // Bits 0 and 1 hold the present state (1 over, 2 outside), bits 2 and 3 what
                // changed. From 2 to over gives (2^1)*4+1 = 13, and 13&5 = 5 means enter; from 1
                // to outside gives 14, and 14&10 = 10 means leave; staying over gives 1, which is
                // neither.
                inst->m_mouseOver = static_cast<uint16_t>(((inst->m_mouseOver & 3) ^ now) * 4 + now);
            }
    Dispatch(EVENT_MOUSE, 10, [](CInstance* inst) { return (inst->m_mouseOver & 5) == 5; });
    Dispatch(EVENT_MOUSE, 11, [](CInstance* inst) { return (inst->m_mouseOver & 10) == 10; });
}

void Input_KeyboardEvents()
{
    const IO_FrameState& f = g_IOFrame;
    bool anyDown = f.forcedAnyDown || f.forcedAnyPressed;
    bool anyPressed = f.forcedAnyPressed != 0;
    bool anyReleased = f.forcedAnyReleased != 0;
    // Starts at 8 because subtypes 0 and 1 mean no key and any key, sent after the loop.
    for (int key = 8; key < IO_KEY_COUNT; ++key) {
        if (IO_KeyDown(key) || IO_KeyPressed(key)) {
            Input_DispatchToAll(EVENT_KEYBOARD, key);
            anyDown = true;
        }
        if (IO_KeyPressed(key)) {
            Input_DispatchToAll(EVENT_KEYPRESS, key);
            anyPressed = true;
        }
        if (IO_KeyReleased(key)) {
            Input_DispatchToAll(EVENT_KEYRELEASE, key);
            anyReleased = true;
        }
    }
    // Each kind gets exactly one of the two. A key held since an earlier frame gives Keyboard 1
    // but Key Press 0 and Key Release 0.
    Input_DispatchToAll(EVENT_KEYBOARD, anyDown ? 1 : 0);
    Input_DispatchToAll(EVENT_KEYPRESS, anyPressed ? 1 : 0);
    Input_DispatchToAll(EVENT_KEYRELEASE, anyReleased ? 1 : 0);
}

void Input_JoystickEvents()
{
    if (g_NoDirectInput || !JoystickEventsWanted())
        return;
    if (g_JoystickPresence & kProbeNeeded) {
        // Cleared before probing, so a failed probe isn't repeated every frame.
        g_JoystickPresence &= ~kProbeNeeded;
        ProbeJoysticks();
    }
    SDL_JoystickUpdate();
    for (int i = 0; i < 2; ++i) {
        SDL_Joystick* joystick = s_joysticks[i];
        if ((g_JoystickPresence & (1u << i)) == 0 || joystick == nullptr || !SDL_JoystickGetAttached(joystick))
            continue;
        // Button 1 is SDL's button 0 and sends base + 5, so button 3 of the second joystick sends
        // 31 + 4 + 3 = 38. The two axes are tested apart, so a diagonal sends two events.
        const int base = i == 0 ? 16 : 31;
        const int x = AxisPosition(joystick, 0);
        const int y = AxisPosition(joystick, 1);
        if (x < 20000)
            Input_DispatchToAll(EVENT_MOUSE, base);
        if (x > 44000)
            Input_DispatchToAll(EVENT_MOUSE, base + 1);
        if (y < 20000)
            Input_DispatchToAll(EVENT_MOUSE, base + 2);
        if (y > 44000)
            Input_DispatchToAll(EVENT_MOUSE, base + 3);
        const int buttons = SDL_JoystickNumButtons(joystick);
        for (int button = 1; button <= 8; ++button)
            if (button <= buttons && SDL_JoystickGetButton(joystick, button - 1))
                Input_DispatchToAll(EVENT_MOUSE, base + 4 + button);
    }
}

void Joystick_Reprobe()
{
    // Before the joystick stage has asked for the first time, the probe bit set at start covers
    // the change.
    if (s_joystickEventsKnown && s_joystickEvents)
        ProbeJoysticks();
}

void Input_MouseEvents()
{
    if (!g_MainWindowShown)
        return;
    Gesture_Process();
    // The old position is saved before the new one is read. Everything below tests against the new
    // one.
    g_MouseRoomPrevX = g_MouseRoomX;
    g_MouseRoomPrevY = g_MouseRoomY;
    g_MouseRoomX = DeviceMouseRoomX(0);
    g_MouseRoomY = DeviceMouseRoomY(0);
    // Data of version 2 gets the press events before the held ones, other data the reverse. For a
    // left click that is 4, 12, 53 and then 0, 50, or 0, 50 and then 4, 12, 53.
    if (!g_IsVersion2Data)
        HeldPass();
    EdgePass(IO_MouseButtonPressed, 3, 12, 52);
    if (g_IsVersion2Data)
        HeldPass();
    EdgePass(IO_MouseButtonReleased, 6, 13, 55);
    Input_MouseEnterLeave();
    if (IO_WheelUp(0))
        Input_DispatchToAll(EVENT_MOUSE, 60);
    if (IO_WheelDown(0))
        Input_DispatchToAll(EVENT_MOUSE, 61);
}
