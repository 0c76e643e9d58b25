#include "shell/Error_Dialog.h"

#include "core/Console.h"
#include "platform/window/Platform_MessageBox.h"
#include "vm/Remote_Debugger.h"
#include "shell/Window_Main.h"

#include <SDL.h>

#include <chrono>
#include <thread>

std::string ErrorDialog_Text(const char* text)
{
    std::string shown = "\n" + std::string(43, '_') + "\n";
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
        if (*c == '\r' || *c == '\n') {
            shown += '\n';
            if (c[1] == '\r' || c[1] == '\n')
                ++c;
        } else if (*c == '\t') {
            shown.append(7, ' ');
        } else {
            shown += *c;
        }
    }
    return shown;
}

bool ShowErrorDialog(const char* text, bool allowIgnore)
{
    const std::string shown = ErrorDialog_Text(text);
    // A connected debugger shows the error itself and the game goes on when it continues.
    if (Debug_IsConnected()) {
        Debug_PauseOnError(shown.c_str());
        return false;
    }
    // Input the system queued while the error happened is taken before the dialog opens.
    for (int i = 0; i < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ProcessMessages();
    }
    static const char* const kWithIgnore[] = {"Abort", "Ignore", "Copy"};
    static const char* const kAbortOnly[] = {"Abort", "Copy"};
    const PlatformMessageBox box{"Code Error", shown.c_str(), allowIgnore ? kWithIgnore : kAbortOnly,
                                 allowIgnore ? 3 : 2, 0, allowIgnore ? 1 : 0};
    const int copy = allowIgnore ? 2 : 1;
    for (;;) {
        const int chosen = PlatformMessageBox_Show(box);
        if (chosen < 0) {
            // Nobody can see the dialog: the report goes to the error console instead.
            g_pErrorConsole->Printf("%s\n", text != nullptr ? text : "");
            return !allowIgnore;
        }
        if (chosen != copy)
            return chosen == 0;
        // Copy puts the report on the clipboard and leaves the dialog open.
        SDL_SetClipboardText(shown.c_str());
    }
}
