/*
 * Passes the text to the installed box, and prints it to the error console when none is set or the
 * answer is negative.
 */
#include "core/Message_Box.h"

#include "core/Console.h"

int (*g_pShowMessageBox)(const char* text) = nullptr;

int ShowMessage(const char* text)
{
    const char* shown = text != nullptr ? text : "";
    const int chosen = g_pShowMessageBox != nullptr ? g_pShowMessageBox(shown) : -1;
    if (chosen < 0)
        g_pErrorConsole->Printf("%s\n", shown);
    return MESSAGEBOX_OK;
}
