// The two message pumps: the shell's full one reads the joysticks as SDL's own event gathering
// would; the one running code calls every 4096 branches leaves them to the frame.
#include "core/Message_Pump.h"
#include "shell/Window_Main.h"
#include "support/Virtual_Pad.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

TEST(MessagePumpTest, OnlyTheFullPumpReadsTheJoysticks)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    const SDL_VirtualJoystickDesc desc = VirtualPad("Pump Pad", 0x1234, 0x5678, 4, 2, 0);
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();
    ProcessMessages();

    SDL_JoystickSetVirtualButton(joystick, 2, SDL_PRESSED);
    ASSERT_NE(g_pMessagePump, nullptr);
    g_pMessagePump();
    EXPECT_EQ(SDL_JoystickGetButton(joystick, 2), 0);
    ProcessMessages();
    EXPECT_EQ(SDL_JoystickGetButton(joystick, 2), 1);

    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(index);
    ProcessMessages();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

} // namespace
