// The "Code Error" dialog as an error report shows it: the report's layout, Abort ending the game,
// Ignore letting it go on, and no Ignore when the error must end it.
#include "core/CommandLine_Switches.h"
#include "platform/window/Platform_MessageBox.h"
#include "shell/Error_Dialog.h"
#include "support/Recording_Console.h"
#include "vm/RuntimeError.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Errors are raised through ShowError while a responder stands in for the message box on screen.
// Each box that opens is copied into a Box, and the scripted answer for that turn goes back as the
// index of the pressed button. The fixture installs the responder and saves the global report
// hooks before each test, then puts them back.
struct Box {
    std::string title, text;
    std::vector<std::string> buttons;
};

struct Answers {
    std::vector<int> chosen; // answered in turn
    std::vector<Box> shown;
};

// The box just recorded has index shown.size() - 1, so chosen = {1, 0} answers 1, then 0. Once the
// script runs out the answer is 0, which is Abort in the button lists here, so a reopening dialog
// still ends.
int Respond(const PlatformMessageBox& box, void* user)
{
    auto* answers = static_cast<Answers*>(user);
    Box seen{box.title, box.text, {}};
    for (int i = 0; i < box.buttonCount; ++i)
        seen.buttons.push_back(box.buttons[i]);
    answers->shown.push_back(seen);
    const size_t turn = answers->shown.size() - 1;
    return turn < answers->chosen.size() ? answers->chosen[turn] : 0;
}

class ErrorDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformMessageBox_SetResponder(Respond, &m_answers);
        m_hooks = g_ErrorReportHooks;
        // With both quit hooks null, choosing Abort has no callback through which to end the test
        // program.
        g_ErrorReportHooks.requestQuit = nullptr;
        g_ErrorReportHooks.postQuit = nullptr;
        g_Headless = false;
        g_ShowErrorDialogs = true;
    }

    void TearDown() override
    {
        PlatformMessageBox_SetResponder(nullptr, nullptr);
        g_ErrorReportHooks = m_hooks;
        ClearRuntimeErrorReentry();
    }

    Answers m_answers;
    ErrorReportHooks m_hooks;
    RecordingConsole m_errors{g_pErrorConsole};
};

TEST_F(ErrorDialog, TheReportIsRuledAndItsBreaksAndTabsTidied)
{
    // Two breaks become one and three become two, \r\n counts as one break, and the tab pads "b"
    // so that "c" lands in column 8, counted from 0.
    EXPECT_EQ(ErrorDialog_Text("a\n\nb\tc\r\nd\n\n\ne"), "\n" + std::string(43, '_') + "\na\nb       c\nd\n\ne");
}

TEST_F(ErrorDialog, AbortEndsTheGameAndIgnoreLetsItGoOn)
{
    ASSERT_NE(g_ErrorReportHooks.showErrorDialog, nullptr);
    m_answers.chosen = {1, 1, 0}; // Ignore, Ignore, Abort
    ShowError("first", false);
    ASSERT_EQ(m_answers.shown.size(), 1u);
    EXPECT_EQ(m_answers.shown[0].title, "Code Error");
    EXPECT_EQ(m_answers.shown[0].buttons, (std::vector<std::string>{"Abort", "Ignore", "Copy"}));
    EXPECT_EQ(m_answers.shown[0].text, ErrorDialog_Text("first"));
    ShowError("second", false); // not aborting: the next error is shown too
    ASSERT_EQ(m_answers.shown.size(), 2u);

    ShowError("third", false);
    ShowError("fourth", false); // the game is ending: nothing more is shown
    EXPECT_EQ(m_answers.shown.size(), 3u);
    EXPECT_NE(m_errors.text.find("ERROR!!! :: third\n"), std::string::npos);
}

TEST_F(ErrorDialog, AnErrorThatMustEndTheGameOffersNoIgnore)
{
    m_answers.chosen = {1}; // Copy keeps the dialog open
    ShowError("fatal", true);
    // Without Ignore, index 1 is Copy. The dialog therefore opens again, and the second turn, past
    // the end of the script, gets Abort.
    ASSERT_EQ(m_answers.shown.size(), 2u);
    EXPECT_EQ(m_answers.shown[0].buttons, (std::vector<std::string>{"Abort", "Copy"}));
}

TEST_F(ErrorDialog, ALongReportIsShownWrappedAndCopiedWhole)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); // the clipboard's
    std::string report;
    for (int i = 0; i < 40; ++i)
        report += "word" + std::to_string(i) + " ";
    m_answers.chosen = {1, 0}; // Copy, then Abort
    ShowError(report.c_str(), true);
    ASSERT_EQ(m_answers.shown.size(), 2u);
    std::istringstream lines(m_answers.shown[0].text);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_LE(line.size(), 100u) << line;
    // An unwrapped report would give exactly 3 lines: the empty one, the rule and the 270
    // characters of words.
    EXPECT_GT(count, 3);
    char* copied = SDL_GetClipboardText();
    EXPECT_EQ(std::string(copied), ErrorDialog_Text(report.c_str()));
    SDL_free(copied);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
