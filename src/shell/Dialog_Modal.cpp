// The blocking dialogs: the game waits while the player answers.
#include "shell/Dialogs.h"

#include "core/CommandLine_Switches.h"
#include "core/Memory_Manager.h"
#include "gfx/Graphics_Display.h"
#include "platform/window/Platform_MessageBox.h"
#include "shell/Dialog_Procedures.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Runs a dialog to its end. Nobody to see it: its default answer; no dialog program: Cancel.
PlatformDialogAnswer RunDialog(int32_t kind, const PlatformDialogRequest& request)
{
    PlatformDialogAnswer answer;
    PlatformDialog dialog;
    // Headless mode skips the start call altogether and takes the same path as a missing display.
    const PlatformDialogStart start =
        g_Headless ? PlatformDialogStart::NoDisplay : PlatformDialog_Start(request, &dialog, &answer);
    switch (start) {
    case PlatformDialogStart::Running:
        PlatformDialog_Wait(&dialog, &answer);
        break;
    case PlatformDialogStart::Answered:
    case PlatformDialogStart::NoProgram:
        break;
    case PlatformDialogStart::NoDisplay:
        // DialogDefaultAnswer reads the shared answer buffer, so a caller that wants the text of
        // the answer must run DialogBuffers_Load before coming here.
        answer = DialogDefaultAnswer(kind, request.text.c_str());
        break;
    }
    return answer;
}

// One buffer serves both the open and the save dialog. A later successful choice overwrites the
// path an earlier caller was given, so a caller that needs it longer must copy it; a cancelled
// dialog leaves the old contents in place.
char s_path[PATH_MAX];

// A file dialog nobody can see, or whose program is missing, picks nothing.
const char* RunFileDialog(PlatformDialogKind kind, const char* filter, const char* defaultName, const char* folder,
                          const char* title)
{
    PlatformDialogRequest request;
    request.kind = kind;
    request.filter = filter != nullptr ? filter : "";
    request.defaultText = defaultName != nullptr ? defaultName : "";
    request.folder = folder != nullptr ? folder : "";
    request.title = title != nullptr ? title : "";
    PlatformDialogAnswer answer;
    PlatformDialog dialog;
    if (g_Headless)
        return nullptr;
    switch (PlatformDialog_Start(request, &dialog, &answer)) {
    case PlatformDialogStart::Running:
        PlatformDialog_Wait(&dialog, &answer);
        break;
    case PlatformDialogStart::Answered:
        break;
    default:
        return nullptr;
    }
    // A path that does not fit is not cut into another path.
    if (!answer.ok || answer.text.empty() || answer.text.size() >= sizeof s_path)
        return nullptr;
    // The extra byte is the terminator. The size test above leaves room for it, since the longest
    // text it lets through is PATH_MAX - 1 bytes.
    std::memcpy(s_path, answer.text.c_str(), answer.text.size() + 1);
    return s_path;
}

} // namespace

bool ShowInputQueryModal(const char* title, const char* prompt, const char* defaultText, char** answer)
{
    GraphicsPrepareForDialog();
    DialogBuffers_Load(defaultText != nullptr ? defaultText : "", nullptr);
    PlatformDialogRequest request;
    request.kind = PlatformDialogKind::Input;
    request.title = title != nullptr ? title : "";
    request.text = prompt != nullptr ? prompt : "";
    // Taken from the buffer rather than from defaultText, so the dialog is given the default
    // already cut to DIALOG_TEXT_MAX bytes, the same text a headless run answers with.
    request.defaultText = DialogBuffers_Answer();
    PlatformDialogAnswer chosen = RunDialog(DIALOG_INPUT, request);
    // With -1 there is no request to report to, so Close leaves the answer in the shared buffer
    // alone; Cancel empties that buffer.
    const bool ok = DialogProcedure_Close(DIALOG_INPUT, chosen, -1) == 1;
    // Wiped before the test below so that OK and Cancel both pass through it. From here on the
    // answer has to be read from the buffer, not from chosen.
    PlatformDialogAnswer_Wipe(&chosen);
    if (!ok)
        return false;
    // The old pointer must be null or come from MM_ALLOC. Cancel has already returned, so it
    // leaves the caller's string untouched.
    if (*answer != nullptr)
        MM_FREE(*answer);
    const char* text = DialogBuffers_Answer();
    const size_t length = std::strlen(text);
    *answer = static_cast<char*>(MM_ALLOC(length + 1, false));
    std::memcpy(*answer, text, length + 1);
    return true;
}

// Yes and No are a message box's buttons; nobody to see it answers Yes.
int ShowQuestionModal(const char* title, const char* text)
{
    GraphicsPrepareForDialog();
    static const char* const kYesNo[] = {"Yes", "No"};
    const PlatformMessageBox box{title != nullptr ? title : "", text != nullptr ? text : "", kYesNo, 2, 0, 1};
    const int chosen = g_Headless ? -1 : PlatformMessageBox_Show(box);
    PlatformDialogAnswer answer;
    // Button 0 is Yes: a choice of 0 sets ok and the function returns 1, while a choice of 1
    // returns 0. A negative value means nobody saw the box, and the default answer then has ok
    // set. Its text may be left from an earlier dialog, but for a question Close reads only ok.
    if (chosen < 0)
        answer = DialogDefaultAnswer(DIALOG_QUESTION, box.text);
    else
        answer.ok = chosen == 0;
    return DialogProcedure_Close(DIALOG_QUESTION, answer, -1);
}

const char* OpenFileDialog(const char* filter, const char* defaultName, const char* folder, const char* title)
{
    return RunFileDialog(PlatformDialogKind::OpenFile, filter, defaultName, folder, title);
}

const char* SaveFileDialog(const char* filter, const char* defaultName, const char* folder, const char* title)
{
    return RunFileDialog(PlatformDialogKind::SaveFile, filter, defaultName, folder, title);
}

const char* ChooseGameFile()
{
    return OpenFileDialog("All Files (*.*)|*.*", "", nullptr, nullptr);
}
