/*
 * Turns a dialog request into a zenity command line, runs it as a child process and reads the exit
 * code and output back as an answer. PlatformDialog_Start wipes the old answer and offers the
 * request to the responder before it launches the program. Poll and Wait both finish in
 * ReadAnswer, while Close kills the child and writes no answer. The running flag ties them
 * together: a successful launch sets it, the end of the dialog clears it, and the later calls do
 * nothing without it.
 */
#include "platform/window/Platform_Dialog.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

PlatformDialogResponder s_responder = nullptr;
void* s_responderUser = nullptr;

// A variable that is set but empty counts as no display, just like an unset one.
bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

// clear() sets the length to zero but leaves the characters in the buffer, so they are overwritten
// first. explicit_bzero does this because the compiler may not drop it as a dead write.
void Wipe(std::string* text)
{
    if (!text->empty())
        explicit_bzero(text->data(), text->size());
    text->clear();
}

// "Images|*.png;*.jpg|All|*.*" becomes one "--file-filter=Images | *.png *.jpg" per pair.
void AddFilters(const std::string& filter, std::vector<std::string>* args)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The <= lets a trailing bar yield a last, empty part: "A|" gives "A" and "". The second test
    // keeps an empty filter from yielding one.
    while (start <= filter.size() && !filter.empty()) {
        size_t bar = filter.find('|', start);
        if (bar == std::string::npos)
            bar = filter.size();
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    // Parts are taken in pairs, so a last name with no pattern list after it is ignored.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns;
        size_t from = 0;
        const std::string& list = parts[i + 1];
        while (from <= list.size()) {
            size_t semi = list.find(';', from);
            if (semi == std::string::npos)
                semi = list.size();
            std::string pattern = list.substr(from, semi - from);
            // As a glob "*.*" needs a dot in the name; "*" also lists files such as "Makefile".
            if (pattern == "*.*")
                pattern = "*";
            if (!pattern.empty())
                patterns += (patterns.empty() ? "" : " ") + pattern;
            from = semi + 1;
        }
        // A pair without a name shows its patterns instead: "|*.txt" becomes "--file-filter=*.txt
        // | *.txt".
        if (!patterns.empty())
            args->push_back("--file-filter=" + (parts[i].empty() ? patterns : parts[i]) + " | " + patterns);
    }
}

// Each option and its value form one element, so spaces or quotes in a title need no escaping. The
// first element is the program's own name, as argv expects.
std::vector<std::string> Arguments(const PlatformDialogRequest& request)
{
    std::vector<std::string> args = {"zenity"};
    switch (request.kind) {
    case PlatformDialogKind::Input:
        args.insert(args.end(), {"--entry", "--title=" + request.title, "--text=" + request.text,
                                 "--entry-text=" + request.defaultText});
        break;
    case PlatformDialogKind::Question:
        // The Yes button is zenity's OK button, so Yes ends with exit code 0, which ReadAnswer
        // reports as ok.
        args.insert(args.end(), {"--question", "--no-markup", "--title=" + request.title, "--text=" + request.text,
                                 "--ok-label=Yes", "--cancel-label=No"});
        break;
    case PlatformDialogKind::Message:
        args.insert(args.end(), {"--info", "--no-markup", "--title=" + request.title, "--text=" + request.text});
        break;
    case PlatformDialogKind::Login:
        // A default password is never put on a command line, where other users could read it.
        args.insert(args.end(), {"--password", "--username", "--title=" + request.title});
        break;
    case PlatformDialogKind::OpenFile:
    case PlatformDialogKind::SaveFile: {
        args.push_back("--file-selection");
        if (request.kind == PlatformDialogKind::SaveFile)
            args.insert(args.end(), {"--save", "--confirm-overwrite"});
        if (!request.title.empty())
            args.push_back("--title=" + request.title);
        // Folder "/home/u" and name "a.sav" give "/home/u/a.sav". With no name the path keeps its
        // final slash, which marks it as a folder to open.
        std::string start = request.folder;
        if (!start.empty() && start.back() != '/')
            start += '/';
        start += request.defaultText;
        if (!start.empty())
            args.push_back("--filename=" + start);
        AddFilters(request.filter, &args);
        break;
    }
    }
    return args;
}

// Needs a child that has ended, as it relies on the exit code and the complete output. Clearing
// running here makes each dialog deliver its answer once.
void ReadAnswer(PlatformDialog* dialog, PlatformDialogAnswer* answer)
{
    std::string& output = dialog->child.output;
    answer->ok = dialog->child.exitCode == 0;
    if (answer->ok) {
        // Without a newline, end is npos and substr takes the whole output.
        const size_t end = output.find('\n');
        std::string line = output.substr(0, end);
        if (dialog->kind == PlatformDialogKind::Login) {
            // The split is at the first bar, so later bars stay in the password: "ann|x|y" gives
            // "ann" and "x|y".
            const size_t bar = line.find('|');
            answer->text = line.substr(0, bar);
            answer->password = bar == std::string::npos ? "" : line.substr(bar + 1);
            Wipe(&line);
        } else if (dialog->kind != PlatformDialogKind::Question && dialog->kind != PlatformDialogKind::Message) {
            answer->text = line;
        }
    }
    // Done for a cancelled dialog too, so the raw output is not kept whatever the exit code was.
    Wipe(&output);
    dialog->running = false;
}

} // namespace

void PlatformDialogAnswer_Wipe(PlatformDialogAnswer* answer)
{
    Wipe(&answer->text);
    Wipe(&answer->password);
    answer->ok = false;
}

void PlatformDialog_SetResponder(PlatformDialogResponder responder, void* user)
{
    s_responder = responder;
    s_responderUser = user;
}

// Overwrites *dialog, so one that is still running has to be waited for or closed before it is
// reused. After Answered the dialog is not running and Poll returns false: the answer is to be
// taken right here.
PlatformDialogStart PlatformDialog_Start(const PlatformDialogRequest& request, PlatformDialog* dialog,
                                         PlatformDialogAnswer* answer)
{
    *dialog = PlatformDialog{};
    dialog->kind = request.kind;
    PlatformDialogAnswer_Wipe(answer);
    // The responder comes before the display check, so it can answer on a machine without a
    // display. If it returns false, the real dialog is tried.
    if (s_responder != nullptr && s_responder(request, answer, s_responderUser))
        return PlatformDialogStart::Answered;
    if (!HasDisplay())
        return PlatformDialogStart::NoDisplay;
    const std::string program = PlatformProcess_Find("zenity");
    if (program.empty() || !PlatformProcess_Start(program, Arguments(request), true, &dialog->child))
        return PlatformDialogStart::NoProgram;
    dialog->running = true;
    return PlatformDialogStart::Running;
}

// Returns true on one call per dialog; later calls find running cleared and return false.
bool PlatformDialog_Poll(PlatformDialog* dialog, PlatformDialogAnswer* answer)
{
    if (!dialog->running)
        return false;
    if (!PlatformProcess_Poll(&dialog->child))
        return false;
    ReadAnswer(dialog, answer);
    return true;
}

void PlatformDialog_Wait(PlatformDialog* dialog, PlatformDialogAnswer* answer)
{
    if (!dialog->running)
        return;
    PlatformProcess_Wait(&dialog->child);
    ReadAnswer(dialog, answer);
}

// The answer is not passed in and stays as it was; any output collected so far is wiped.
void PlatformDialog_Close(PlatformDialog* dialog)
{
    if (!dialog->running)
        return;
    PlatformProcess_Kill(&dialog->child);
    Wipe(&dialog->child.output);
    dialog->running = false;
}
