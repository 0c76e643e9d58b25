// STAND-IN: shell services that other work builds later: the main window and its pump, input,
// splash and the message box.
#include "shell/Runner_Services.h"

#include "shell/Console.h"
#include "shell/Message_Box.h"
#include "shell/Runner.h"

void SetEmbeddedBlocks(const void*) {}
void InitViewRecords() {}
void PumpPendingMessages() {}
void FocusMainWindow() {}
void PostQuitToMainWindow() {}
void IO_Init() {}
void IO_Shutdown() {}
void CopyPendingTouchRecords() {}
void ZeroPendingTouchRecords() {}
void Gestures_Free() {}
bool SplashWanted() { return false; }
void ShowSplashScreen(int) {}
void InputRecording_Close() {}

// STAND-IN: with no display, a message box's text goes to the error console.
int ShowMessage(const char* text)
{
    g_pErrorConsole->Printf("%s\n", text);
    return 0;
}
