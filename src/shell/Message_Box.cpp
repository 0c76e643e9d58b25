/*
 * Shows a modal box with one OK button and returns MESSAGEBOX_OK whatever happened. In a headless
 * run, or when the box gives a negative result, the text goes to the error console.
 */
#include "shell/Message_Box.h"

#include "gfx/Graphics_Display.h"
#include "platform/window/Platform_MessageBox.h"
#include "shell/CommandLine.h"
#include "shell/Console.h"
#include "shell/Graphics_Window.h"

int ShowMessage(const char* text)
{
    static const char* const kOk[] = {"OK"};
    GraphicsPrepareForDialog();
    const PlatformMessageBox box{WindowGetCaption(), text != nullptr ? text : "", kOk, 1, 0, 0};
    const int chosen = g_Headless ? -1 : PlatformMessageBox_Show(box);
    if (chosen < 0)
        g_pErrorConsole->Printf("%s\n", box.text);
    return MESSAGEBOX_OK;
}
