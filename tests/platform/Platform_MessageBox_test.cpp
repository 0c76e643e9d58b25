// The text of a message box as it is shown: its line breaks and its lines' width.
#include "platform/window/Platform_MessageBox.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Responder that Shown installs. The user pointer must be the address of a std::string; the box's
// text is copied into it, so the text is still there once the call is over.
int KeepText(const PlatformMessageBox& box, void* user)
{
    *static_cast<std::string*>(user) = box.text;
    return 0;
}

// Sends the text through PlatformMessageBox_Show and returns what the responder was given, so the
// cases compare the text after its lines are broken.
std::string Shown(const std::string& text)
{
    std::string shown;
    static const char* const kOk[] = {"OK"};
    PlatformMessageBox_SetResponder(KeepText, &shown);
    PlatformMessageBox_Show(PlatformMessageBox{"Title", text.c_str(), kOk, 1, 0, 0});
    // The responder holds the address of the local string, so it is cleared before that string
    // goes out of scope.
    PlatformMessageBox_SetResponder(nullptr, nullptr);
    return shown;
}

std::string Repeat(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

TEST(PlatformMessageBox, BreaksAndWrapsTheLinesItShows)
{
    const std::string a30(30, 'a');
    const std::string a49(49, 'a');
    const std::string a50(50, 'a');
    const std::string a60(60, 'a');
    const std::string a100(100, 'a');
    struct Case {
        const char* name;
        std::string text, shown;
    };
    // In "long line", 60 + 1 + 30 = 91 characters fit, but another space and 30 more would make
    // 122, so the second space becomes the break. In "space right after the limit", 50 + 1 + 49 is
    // exactly 100, and the space that follows is dropped. Only CR LF counts as one break; LF CR
    // gives two.
    const Case cases[] = {
        {"carriage return", "one\rtwo", "one\ntwo"},
        {"carriage return and line feed", "one\r\ntwo", "one\ntwo"},
        {"line feed then carriage return", "one\n\rtwo", "one\n\ntwo"},
        {"breaks at the ends", "\rone\r\n", "\none\n"},
        {"already short", "short text\nsecond line", "short text\nsecond line"},
        {"empty", "", ""},
        {"exactly the limit", a100, a100},
        {"long line", a60 + " " + a30 + " " + a30, a60 + " " + a30 + "\n" + a30},
        {"space right after the limit", a50 + " " + a49 + " tail", a50 + " " + a49 + "\ntail"},
        {"word longer than the limit", Repeat("a", 250), a100 + "\n" + a100 + "\n" + a50},
        {"short word before a long one", "x " + Repeat("a", 150), "x\n" + a100 + "\n" + a50},
        {"each line on its own", a30 + "\r" + Repeat("a", 120), a30 + "\n" + a100 + "\n" + std::string(20, 'a')},
        {"characters, not bytes", Repeat("\xC3\xA9", 150), Repeat("\xC3\xA9", 100) + "\n" + Repeat("\xC3\xA9", 50)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shown(c.text), c.shown) << c.name;
}
