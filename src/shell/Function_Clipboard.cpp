// The clipboard's text and the window's handles, which extensions take as opaque pointers.
#include "shell/Function_Os.h"

#include "gfx/Graphics_Display.h"
#include "platform/window/Main_Window.h"
#include "vm/RValue.h"

#include <SDL.h>

namespace {

void SetPointer(RValue& result, void* pointer)
{
    RValue_Free(&result);
    result.ptr = pointer;
    result.flags = 0;
    result.kind = VALUE_PTR;
}

void F_WindowHandle(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetPointer(result, g_hMainWindow);
}

void F_WindowDevice(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetPointer(result, GR_D3D_Device);
}

void F_ClipboardHasText(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, SDL_HasClipboardText() ? 1 : 0);
}

// Without text on the clipboard the result is a string value that holds no text.
void F_ClipboardGetText(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    char* text = SDL_HasClipboardText() ? SDL_GetClipboardText() : nullptr;
    RValue_SetString(&result, text != nullptr && text[0] != '\0' ? text : nullptr);
    SDL_free(text);
}

// An empty text empties the clipboard; a string value without text leaves it alone.
void F_ClipboardSetText(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* text = argc > 0 && RValue_Kind(&args[0]) == VALUE_STRING ? RValue_GetString(&args[0]) : nullptr;
    if (text == nullptr) {
        RValue_SetReal(&result, 0);
        return;
    }
    SDL_SetClipboardText(text);
}

constexpr BuiltinRoutine kClipboardRoutines[] = {
    {"window_handle", F_WindowHandle},
    {"window_device", F_WindowDevice},
    {"clipboard_has_text", F_ClipboardHasText},
    {"clipboard_set_text", F_ClipboardSetText},
    {"clipboard_get_text", F_ClipboardGetText},
};

} // namespace

BuiltinRoutines Clipboard_Routines()
{
    return kClipboardRoutines;
}
