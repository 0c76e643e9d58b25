// An error shown with abort ends the game: the quit request, and no input left held.
#include "game/Run_Loop.h"
#include "core/CommandLine_Switches.h"
#include "shell/IO_Input.h"
#include "vm/RuntimeError.h"
#include "vm/RuntimeError.h"

#include <gtest/gtest.h>

TEST(ShowError, AbortRequestsTheQuitAndClearsInput)
{
    // The flag is global, so it is saved here and put back at the end for the tests that follow.
    const bool dialogs = g_ShowErrorDialogs;
    g_ShowErrorDialogs = false;
    g_PendingRoom = ROOM_REQUEST_NONE;
    IO_SetCurrentKey(65);
    IO_SetKeyboardString("held");

    ShowError("first", false);
    // Without abort the held key and string are cleared just the same, but the room request stays
    // untouched.
    EXPECT_EQ(g_PendingRoom, ROOM_REQUEST_NONE);
    EXPECT_EQ(IO_GetCurrentKey(), 0);
    EXPECT_EQ(IO_GetKeyboardString(), "");

    // The first error already zeroed the key, so a new one is needed for the next check to prove
    // anything.
    IO_SetCurrentKey(66);
    ShowError("second", true);
    EXPECT_EQ(g_PendingRoom, ROOM_REQUEST_QUIT);
    EXPECT_EQ(IO_GetCurrentKey(), 0);
    EXPECT_STREQ(Error_LastText(), "second");

    ClearRuntimeErrorReentry();
    g_PendingRoom = ROOM_REQUEST_NONE;
    g_ShowErrorDialogs = dialogs;
}
