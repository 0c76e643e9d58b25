#include "platform/window/Platform_MessageBox.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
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

// The system's box draws a carriage return as a glyph and never wraps: a long line would make it
// wider than the screen.
constexpr size_t kMaxLineCharacters = 100;

// The byte just past the first `characters` UTF-8 characters of the line, or its end.
size_t SkipCharacters(std::string_view line, size_t characters)
{
    size_t at = 0;
    for (; at < line.size() && characters > 0; --characters) {
        ++at;
        while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80)
            ++at;
    }
    return at;
}

// Breaks the line at the last space that leaves at most the limit before it (the space goes),
// and cuts a word longer than the limit at the limit.
void AppendWrapped(std::string_view line, std::string* out)
{
    for (;;) {
        const size_t limit = SkipCharacters(line, kMaxLineCharacters);
        if (limit == line.size()) {
            out->append(line);
            return;
        }
        const size_t space = line.rfind(' ', limit);
        const bool atSpace = space != std::string_view::npos && space > 0;
        const size_t end = atSpace ? space : limit;
        out->append(line.substr(0, end));
        *out += '\n';
        line.remove_prefix(atSpace ? end + 1 : end);
    }
}

// "\r\n" and a lone "\r" are line breaks as "\n" is.
std::string LaidOutText(const char* text)
{
    std::string out;
    std::string_view rest = text != nullptr ? text : "";
    for (;;) {
        const size_t end = rest.find_first_of("\r\n");
        AppendWrapped(rest.substr(0, end), &out);
        if (end == std::string_view::npos)
            return out;
        out += '\n';
        const bool pair = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n';
        rest.remove_prefix(end + (pair ? 2 : 1));
    }
}

} // namespace

void PlatformMessageBox_SetResponder(PlatformMessageBoxResponder responder, void* user)
{
    s_responder = responder;
    s_responderUser = user;
}

int PlatformMessageBox_Show(const PlatformMessageBox& box)
{
    const std::string text = LaidOutText(box.text);
    PlatformMessageBox shown = box;
    shown.text = text.c_str();
    if (s_responder != nullptr) {
        const int answer = s_responder(shown, s_responderUser);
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
    data.message = shown.text;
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
