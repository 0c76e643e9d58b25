#include "platform/window/Platform_MessageBox.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

PlatformMessageBoxResponder s_responder = nullptr;
void* s_responderUser = nullptr;

bool HasDisplay()
{
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

} // namespace

void PlatformMessageBox_SetResponder(PlatformMessageBoxResponder responder, void* user)
{
    s_responder = responder;
    s_responderUser = user;
}

int PlatformMessageBox_Show(const PlatformMessageBox& box)
{
    if (s_responder != nullptr) {
        const int answer = s_responder(box, s_responderUser);
        return answer >= 0 && answer < box.buttonCount ? answer : box.defaultButton;
    }
    if (!HasDisplay() || box.buttonCount <= 0)
        return -1;
    std::vector<SDL_MessageBoxButtonData> buttons(static_cast<size_t>(box.buttonCount));
    for (int i = 0; i < box.buttonCount; ++i) {
        Uint32 flags = 0;
        if (i == box.defaultButton)
            flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i == box.cancelButton)
            flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons[static_cast<size_t>(i)] = SDL_MessageBoxButtonData{flags, i, box.buttons[i]};
    }
    SDL_MessageBoxData data{};
    data.flags = box.warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
    data.window = nullptr;
    data.title = box.title != nullptr ? box.title : "";
    data.message = box.text != nullptr ? box.text : "";
    data.numbuttons = box.buttonCount;
    data.buttons = buttons.data();
    int chosen = -1;
    if (SDL_ShowMessageBox(&data, &chosen) != 0)
        return -1;
    // Closing the box without a button counts as its cancel answer, else its default.
    if (chosen < 0)
        return box.cancelButton >= 0 ? box.cancelButton : box.defaultButton;
    return chosen;
}
