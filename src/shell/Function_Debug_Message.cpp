// show_debug_message: a value's text on the error console, one line per call.
#include "shell/Function_Debug_Message.h"

#include "shell/Console.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"
#include "vm/VM_Exec.h"

#include <cstring>
#include <string>

void DebugMessage_Write(const char* text)
{
    // The console formats into a fixed buffer, so a long text goes in pieces and only the last
    // one ends the line.
    const size_t length = std::strlen(text);
    if (length <= 1024) {
        g_pErrorConsole->Printf("%s\n", text);
        return;
    }
    const size_t pieces = (length - 1) / 1023;
    char piece[1024];
    for (size_t i = 0; i < pieces; ++i) {
        std::memcpy(piece, text + i * 1023, 1023);
        piece[1023] = '\0';
        g_pErrorConsole->Printf("%s", piece);
    }
    g_pErrorConsole->Printf("%s\n", text + pieces * 1023);
}

void F_ShowDebugMessage(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    std::string text;
    if (argc > 0) {
        const char* s = RValue_GetString(&args[0]);
        text = s != nullptr ? s : VM_ValueText(&args[0]);
    }
    DebugMessage_Write(text.c_str());
    // STAND-IN: with debugging on for version-2 data the text is also queued for the remote
    // debugger as an event text; the debugger is not built yet.
}
