// The blocking dialogs and the plain input queries of the interaction family, answered by the
// dialog layer's responders: what a script gets back, what the console shows, the input cleared
// after a dialog, and the file a player picked becoming usable outside the sandbox.
#include "vm/Builtin_Call.h"

#include "core/CommandLine_Switches.h"
#include "shell/Function_Interaction.h"
#include "data/File_Fixture.h"
#include "platform/window/Platform_Dialog.h"
#include "platform/window/Platform_MessageBox.h"
#include "shell/Dialog_Procedures.h"
#include "shell/Function_Interaction_Input.h"
#include "shell/IO_Input.h"
#include "support/Recording_Console.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace {

// Runs the interaction built-ins by name while two plain functions stand in for the dialog and
// message box windows. The fixture registers both with its Scripted object as the user pointer, so
// a test prepares an answer or a button, invokes a built-in and then reads the recorded requests
// from that same object. The keyboard and mouse tests need no dialog: they write g_IOFrame
// directly, which SetUp and TearDown both zero. The login test calls the dialog layer's closing
// routine itself.
struct Scripted {
    std::vector<PlatformDialogRequest> asked;
    PlatformDialogAnswer answer;
    int button = 0;
    std::vector<std::string> boxTexts;
};

// Records the request before handing out the prepared answer, so a test can check both directions.
// The same answer serves repeated requests until Answer replaces it.
bool AnswerDialog(const PlatformDialogRequest& request, PlatformDialogAnswer* answer, void* user)
{
    auto* scripted = static_cast<Scripted*>(user);
    scripted->asked.push_back(request);
    *answer = scripted->answer;
    return true;
}

// Gives back the prepared button whatever the box asks. For show_question, button 0 comes out as 1
// and button 1 as 0.
int RespondBox(const PlatformMessageBox& box, void* user)
{
    auto* scripted = static_cast<Scripted*>(user);
    scripted->boxTexts.push_back(box.text);
    return scripted->button;
}

// GameFolders is a second base with its own SetUp and TearDown. The overrides here hide them, so
// both have to be called by name.
class InteractionDialogs : public BuiltinTest, protected GameFolders {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        GameFolders::SetUp();
        Function_Interaction_Init();
        // The responders keep a pointer into this fixture object, which dies with its test;
        // TearDown must therefore unregister them.
        PlatformDialog_SetResponder(AnswerDialog, &m_scripted);
        PlatformMessageBox_SetResponder(RespondBox, &m_scripted);
        std::memset(&g_IOFrame, 0, sizeof g_IOFrame);
    }

    void TearDown() override
    {
        PlatformDialog_SetResponder(nullptr, nullptr);
        PlatformMessageBox_SetResponder(nullptr, nullptr);
        // Reset here rather than in the test that sets it, so that a test which stops early cannot
        // leave later ones headless.
        g_Headless = false;
        std::memset(&g_IOFrame, 0, sizeof g_IOFrame);
        GameFolders::TearDown();
        BuiltinTest::TearDown();
    }

    void Answer(bool ok, const char* text)
    {
        // Starting from a fresh answer keeps fields of an earlier one from carrying over.
        m_scripted.answer = PlatformDialogAnswer{};
        m_scripted.answer.ok = ok;
        m_scripted.answer.text = text;
    }

    Scripted m_scripted;
};

TEST_F(InteractionDialogs, InputDialogsGiveTheTypedTextOrTheirCancelResult)
{
    Held prompt(Text("How many?")), seven(Number(7));
    // The leading number of the typed text counts: "7.5" gives 7.5 and "12abc" gives 12. Text with
    // no number gives 0, not the default 7.
    Answer(true, "7.5");
    EXPECT_EQ(Num("get_integer", {prompt.v, seven.v}), 7.5);
    Answer(true, "12abc");
    EXPECT_EQ(Num("get_integer", {prompt.v, seven.v}), 12.0);
    Answer(true, "abc");
    EXPECT_EQ(Num("get_integer", {prompt.v, seven.v}), 0.0);
    // A cancelled get_integer returns undefined, neither the default nor the text in the answer,
    // so the kind of the result is checked. A cancelled get_string returns an empty string
    // instead.
    Answer(false, "ignored");
    Call cancelled;
    Invoke(cancelled, "get_integer", {prompt.v, seven.v});
    EXPECT_EQ(cancelled.error, "");
    EXPECT_EQ(RValue_Kind(&cancelled.result), VALUE_UNDEFINED);

    Answer(true, "typed");
    // The default 0.5 reaches the dialog as "0.50", with two decimals.
    Held half(Number(0.5));
    EXPECT_EQ(Str("get_string", {prompt.v, half.v}), "typed");
    Answer(false, "ignored");
    EXPECT_EQ(Str("get_string", {prompt.v, half.v}), "");
    // The prompt as given; a number default as its text.
    ASSERT_FALSE(m_scripted.asked.empty());
    EXPECT_EQ(m_scripted.asked.back().text, "How many?");
    EXPECT_EQ(m_scripted.asked.back().defaultText, "0.50");
    EXPECT_EQ(m_scripted.asked.back().kind, PlatformDialogKind::Input);
}

TEST_F(InteractionDialogs, QuestionsAnswerOneForYesAndSayHowTheyEnded)
{
    RecordingConsole console;
    Held text(Text("Sure?"));
    m_scripted.button = 0;
    EXPECT_EQ(Num("show_question", {text.v}), 1.0);
    m_scripted.button = 1;
    EXPECT_EQ(Num("show_question", {text.v}), 0.0);
    EXPECT_EQ(console.text, "Finished dialog - IDOK\nFinished dialog - IDCANCEL\n");
    EXPECT_EQ(m_scripted.boxTexts, (std::vector<std::string>{"Sure?", "Sure?"}));
}

TEST_F(InteractionDialogs, NobodyToSeeADialogTakesItsDefaultAndPrintsIt)
{
    // Without a viewer the built-ins must not reach the responders at all, which the two empty
    // lists at the end prove. The prompts go to the error console, and a question counts as
    // answered with yes.
    g_Headless = true;
    RecordingConsole errors(g_pErrorConsole);
    RecordingConsole console;
    Held prompt(Text("Name?")), fallback(Text("Ann")), question(Text("Go?"));
    EXPECT_EQ(Str("get_string", {prompt.v, fallback.v}), "Ann");
    EXPECT_EQ(Num("show_question", {question.v}), 1.0);
    EXPECT_EQ(errors.text, "Name?\nGo?\n");
    EXPECT_TRUE(m_scripted.asked.empty());
    EXPECT_TRUE(m_scripted.boxTexts.empty());
}

TEST_F(InteractionDialogs, ShowErrorRaisesItsTextLiterally)
{
    // The percent sign matters: used as a printf format, "% s" would be a conversion asking for an
    // argument that was never passed.
    Held text(Text("100% sure")), yes(Number(1));
    EXPECT_EQ(Error("show_error", {text.v, yes.v}), "100% sure");
}

TEST_F(InteractionDialogs, APickedFileCanBeReadOutsideTheSandbox)
{
    const std::string outside = (m_root / "elsewhere.txt").string();
    std::ofstream(outside) << "x";
    // Before the pick the path resolves to nothing, so the later success can only come from the
    // dialog.
    EXPECT_EQ(ResolveReadPath(outside), "");
    Answer(true, outside.c_str());
    Held filter(Text("Text|*.txt;*.log|All|*.*")), name(Text("a.txt"));
    EXPECT_EQ(Str("get_open_filename", {filter.v, name.v}), outside);
    EXPECT_EQ(ResolveReadPath(outside), outside);
    // Picking a file to open permits reading it but not writing to it.
    EXPECT_EQ(ResolveSavePath(outside), "");
    ASSERT_EQ(m_scripted.asked.size(), 1u);
    EXPECT_EQ(m_scripted.asked[0].kind, PlatformDialogKind::OpenFile);
    EXPECT_EQ(m_scripted.asked[0].defaultText, "a.txt");

    // This file does not exist yet; choosing it in the save dialog is enough for its save path to
    // resolve.
    const std::string target = (m_root / "written.txt").string();
    Answer(true, target.c_str());
    Held folder(Text("/tmp")), title(Text("Save as"));
    EXPECT_EQ(Str("get_save_filename_ext", {filter.v, name.v, folder.v, title.v}), target);
    EXPECT_EQ(ResolveSavePath(target), target);
    // Requests pile up in order, so index 1 is the save dialog that followed the open dialog.
    EXPECT_EQ(m_scripted.asked[1].kind, PlatformDialogKind::SaveFile);
    EXPECT_EQ(m_scripted.asked[1].title, "Save as");

    Answer(false, "");
    EXPECT_EQ(Str("get_open_filename", {filter.v, name.v}), "");
}

TEST_F(InteractionDialogs, KeyboardChecksCoverNoKeyAnyKeyAndOnlyRealKeys)
{
    struct Case {
        // "none" is the result with nothing down, "held" the result while key 65 is down. Key 0
        // asks for no key and 1 for any key, so these two swap; 66 is a real key that stays up,
        // and 256 and -3 lie outside the table and give 0 both times.
        double key;
        double none, held;
    } cases[] = {{0, 1, 0}, {1, 0, 1}, {65, 0, 1}, {66, 0, 0}, {256, 0, 0}, {-3, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Num("keyboard_check", {Number(c.key)}), c.none) << c.key;
    g_IOFrame.keyDown[65] = 1;
    for (const Case& c : cases)
        EXPECT_EQ(Num("keyboard_check", {Number(c.key)}), c.held) << c.key;
    // A mouse button's code below 256 is a held key too.
    g_IOFrame.keyDown[65] = 0;
    g_IOFrame.keyDown[1] = 1;
    EXPECT_EQ(Num("keyboard_check", {Number(0)}), 0.0);
}

TEST_F(InteractionDialogs, MouseButtonTestsNoneAnyAndEachButton)
{
    struct Case {
        // Button 0 asks for no button and -1 for any. 6 and -2 name no button, so they give 0 even
        // though nothing is down.
        int button;
        int expected;
    } none[] = {{0, 1}, {-1, 0}, {1, 0}, {6, 0}, {-2, 0}};
    for (const Case& c : none)
        EXPECT_EQ(MouseButtonTest(ButtonState::Held, c.button, 0), c.expected) << c.button;
    g_IOFrame.mousePressed[2 - 1] = 1; // button 2 of device 0
    const Case pressed[] = {{0, 0}, {-1, 1}, {1, 0}, {2, 1}, {6, 0}};
    for (const Case& c : pressed)
        EXPECT_EQ(MouseButtonTest(ButtonState::Pressed, c.button, 0), c.expected) << c.button;
    // A press must show up neither in the held state nor on device 1.
    EXPECT_EQ(MouseButtonTest(ButtonState::Held, -1, 0), 0);
    EXPECT_EQ(MouseButtonTest(ButtonState::Pressed, -1, 1), 0);
}

TEST_F(InteractionDialogs, ALoginLeavesNoPasswordBehind)
{
    RecordingConsole errors(g_pErrorConsole);
    RecordingConsole console;
    PlatformDialogAnswer answer;
    answer.ok = true;
    answer.text = "abc";
    answer.password = "secret-pw";
    // Closing the dialog must leave the shared answer buffer empty, and the password must appear
    // on neither console.
    DialogProcedure_Close(3, answer, -1);
    EXPECT_STREQ(DialogBuffers_Answer(), "");
    EXPECT_EQ(errors.text.find("secret-pw"), std::string::npos);
    EXPECT_EQ(console.text.find("secret-pw"), std::string::npos);
}

} // namespace
