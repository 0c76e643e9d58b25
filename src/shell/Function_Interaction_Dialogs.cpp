// The dialog built-ins of the interaction family: blocking and asynchronous messages, questions
// and inputs, error reports and the file-name dialogs.
#include "shell/Function_Interaction_Dialogs.h"

#include "core/Console.h"
#include "core/Folders.h"
#include "core/Memory_Manager.h"
#include "core/Message_Box.h"
#include "core/Path_List.h"
#include "data/Save_Area.h"
#include "data/Support_Text.h"
#include "game/Game_Header.h"
#include "vm/Remote_Debugger.h"
#include "shell/Dialogs.h"
#include "shell/Graphics_Window.h"
#include "shell/IO_Input.h"
#include "vm/Builtin_Args.h"
#include "vm/Number_Text.h"
#include "vm/RValue.h"
#include "vm/VM_Exec.h"

#include <cstring>
#include <string>

namespace {

// A value as the player reads it: its text, with "#" as a line break in old games.
std::string ShownText(const RValue* value)
{
    // A string is taken as it stands, with null read as empty; a value of another kind is first
    // turned into text by VM_ValueText.
    std::string text = RValue_Kind(value) == VALUE_STRING
                           ? std::string(RValue_GetString(value) != nullptr ? RValue_GetString(value) : "")
                           : VM_ValueText(value);
    // The conversion works in place and may shorten the text, so the length is measured again.
    // Otherwise the string would keep leftover bytes after its new end.
    ConvertOldNewlines(text.data());
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Reads an argument as text without the line-break conversion of ShownText. The copy belongs to
// the caller and so lasts as long as the dialog needs it.
std::string PromptArg(RValue* args, int index)
{
    const char* prompt = ZqGS(args, index);
    return prompt != nullptr ? prompt : "";
}

// While a blocking dialog holds up the main loop, the debugger's thread serves its client.
template <typename Run> auto WithDebugger(bool logEvent, Run run)
{
    // With no debugger attached the dialog simply runs on this thread.
    if (!Debug_IsConnected())
        return run();
    if (logEvent && Header_DebuggerNotesOn())
        Debug_LogEvent(1, "Show modal dialog");
    // The thread must run only for the length of the dialog: it is stopped before the main loop
    // goes on. The result is held in a variable meanwhile, so run has to return a value, which is
    // why ShowMessage's is passed back even though F_ShowMessage ignores it.
    Debug_StartThread();
    auto result = run();
    Debug_StopThread();
    return result;
}

void F_ShowMessage(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = ShownText(&args[0]);
    WithDebugger(true, [&] { return ShowMessage(text.c_str()); });
    // Keys and buttons used to answer the dialog should not reach the game as its own input.
    ClearInput();
}

void F_ShowQuestion(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = ShownText(&args[0]);
    const int yes = WithDebugger(true, [&] { return ShowQuestionModal(WindowGetCaption(), text.c_str()); });
    ClearInput();
    RValue_SetReal(&result, yes);
}

void F_ShowMessageAsync(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = ShownText(&args[0]);
    // The result is the number ShowMessageAsync hands back, not an answer from the player, and the
    // debugger thread isn't needed because the main loop isn't held up.
    RValue_SetReal(&result, ShowMessageAsync(WindowGetCaption(), text.c_str()));
    ClearInput();
}

void F_ShowQuestionAsync(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = ShownText(&args[0]);
    RValue_SetReal(&result, ShowQuestionAsync(WindowGetCaption(), text.c_str()));
    ClearInput();
}

// The text is the message as it is, never a format.
void F_ShowError(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = PromptArg(args, 0);
    ZqGB(args, 1);
    RuntimeError("%s", text.c_str());
    // Comes after the error is raised, so the note is logged only if RuntimeError returns.
    if (Debug_IsConnected() && Header_DebuggerNotesOn())
        Debug_LogEvent(1, "Show error");
}

void F_ShowInfo(RValue&, CInstance*, CInstance*, int, RValue*)
{
    g_pDebugConsole->Printf("show_info(str) not supported\n");
    ClearInput();
}

void F_LoadInfo(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    g_pDebugConsole->Printf("load_info(str) not supported\n");
    RValue_SetReal(&result, 0);
}

// OK gives a new copy of the answer; Cancel leaves answer null.
char* AskModal(RValue* args)
{
    // The prompt is shown as given, while the default answer goes through ShownText and so may be
    // a number.
    const std::string prompt = PromptArg(args, 0);
    const std::string defaultText = ShownText(&args[1]);
    char* answer = nullptr;
    WithDebugger(false, [&] {
        // The dialog writes the answer through the pointer. The buffer then belongs to the caller
        // of AskModal, who must release it with MM_FREE.
        return ShowInputQueryModal(WindowGetCaption(), prompt.c_str(), defaultText.c_str(), &answer);
    });
    ClearInput();
    return answer;
}

void F_GetString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    char* answer = AskModal(args);
    // Cancel and an empty answer both give an empty string. The result is set before the buffer is
    // freed, since it is read from that buffer.
    RValue_SetString(&result, answer != nullptr ? answer : "");
    if (answer != nullptr)
        MM_FREE(answer);
}

// Cancel leaves the result undefined.
void F_GetInteger(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    char* answer = AskModal(args);
    if (answer == nullptr)
        return;
    double value = 0;
    const char* end = nullptr;
    // An answer that can't be read as a number gives 0, unlike Cancel. The value stays a double
    // and is not rounded here.
    if (!ParseDecimalPrefix(answer, &value, &end))
        value = 0;
    // After this, end must not be used, because it may point into the freed answer.
    MM_FREE(answer);
    RValue_SetReal(&result, value);
}

// Also serves get_integer_async, so both requests open the same text query and no number is parsed
// here.
void F_GetStringAsync(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string prompt = PromptArg(args, 0);
    const std::string defaultText = ShownText(&args[1]);
    RValue_SetReal(&result, ShowInputQueryAsync(WindowGetCaption(), prompt.c_str(), defaultText.c_str()));
}

void F_GetLoginAsync(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string user = PromptArg(args, 0);
    std::string password = PromptArg(args, 1);
    RValue_SetReal(&result, ShowLoginAsync(user.c_str(), password.c_str()));
    // Wipes this function's copy of the password once the call is done. explicit_bzero is used
    // because a plain memset on a string about to be destroyed may be optimised away. The script's
    // own value is not touched.
    explicit_bzero(password.data(), password.size());
}

// A path the player picked may be read (or written) afterwards, even outside the game's folders.
void FileDialog(RValue& result, RValue* args, int argc, bool save)
{
    const std::string filter = PromptArg(args, 0);
    const std::string name = PromptArg(args, 1);
    // Without these arguments the dialogs get null for folder and title; the longer forms pass a
    // string even when it is empty.
    const std::string folder = argc > 2 ? PromptArg(args, 2) : "";
    const std::string title = argc > 3 ? PromptArg(args, 3) : "";
    const char* chosen = save ? SaveFileDialog(filter.c_str(), name.c_str(), argc > 2 ? folder.c_str() : nullptr,
                                               argc > 3 ? title.c_str() : nullptr)
                              : OpenFileDialog(filter.c_str(), name.c_str(), argc > 2 ? folder.c_str() : nullptr,
                                               argc > 3 ? title.c_str() : nullptr);
    // The entry is the path as the resolvers meet the name the game is given; they then use that
    // file as it is spelt.
    if (chosen != nullptr && chosen[0] != '\0')
        PathList_Push(save ? &g_AllowedWritePaths : &g_AllowedReadPaths,
                      PickedPathEntry(chosen, GetCurrentDirectoryUtf8()).c_str(), 0);
    // A dialog closed without a choice gives an empty string and, by the test above, adds nothing
    // to the allowed paths.
    RValue_SetString(&result, chosen != nullptr ? chosen : "");
    ClearInput();
}

void F_GetOpenFilename(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The count is fixed at 2 rather than taken from the call, which keeps FileDialog from reading
    // a folder or title. The _ext forms pass 4 in the same way.
    FileDialog(result, args, 2, false);
}

void F_GetSaveFilename(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    FileDialog(result, args, 2, true);
}

void F_GetOpenFilenameExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    FileDialog(result, args, 4, false);
}

void F_GetSaveFilenameExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    FileDialog(result, args, 4, true);
}

// Four file-name entries lead to one FileDialog, and the two asynchronous text queries share
// F_GetStringAsync, so a change there shows under several script names.
constexpr BuiltinRoutine kDialogRoutines[] = {
    {"show_message", F_ShowMessage},
    {"show_question", F_ShowQuestion},
    {"show_message_async", F_ShowMessageAsync},
    {"show_question_async", F_ShowQuestionAsync},
    {"show_error", F_ShowError},
    {"show_info", F_ShowInfo},
    {"load_info", F_LoadInfo},
    {"get_integer", F_GetInteger},
    {"get_integer_async", F_GetStringAsync},
    {"get_string", F_GetString},
    {"get_string_async", F_GetStringAsync},
    {"get_login_async", F_GetLoginAsync},
    {"get_open_filename", F_GetOpenFilename},
    {"get_save_filename", F_GetSaveFilename},
    {"get_open_filename_ext", F_GetOpenFilenameExt},
    {"get_save_filename_ext", F_GetSaveFilenameExt},
};

} // namespace

BuiltinRoutines DialogRoutines()
{
    return kDialogRoutines;
}
