/*
 * Keeps the answer and password texts that the dialogs share, and turns a closed dialog's answer
 * into 1 or 0. DialogBuffers_Load puts the defaults in, DialogDefaultAnswer reads them back when
 * nobody can see the dialog, and DialogProcedure_Close replaces them with what was chosen. A
 * modeless dialog also gets a copy stored in its request, while a blocking caller reads
 * DialogBuffers_Answer afterwards. There is one pair of buffers, so the load must come first and
 * the next dialog overwrites the last one's answer.
 */
#include "shell/Dialog_Procedures.h"

#include "core/Console.h"
#include "shell/Dialogs.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

char s_answer[DIALOG_TEXT_MAX + 1];
char s_password[DIALOG_TEXT_MAX + 1];

void Fill(char* buffer, const char* text)
{
    // strnlen stops at the limit, so a longer text is cut and the terminator lands at most on the
    // buffer's last byte.
    const size_t length = text != nullptr ? strnlen(text, DIALOG_TEXT_MAX) : 0;
    if (length > 0)
        std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

void Clear(char* buffer)
{
    // Unlike a plain memset, this call is not optimised away when the buffer is not read again.
    explicit_bzero(buffer, DIALOG_TEXT_MAX + 1);
}

char* Copy(const char* text)
{
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

} // namespace

void DialogBuffers_Load(const char* answer, const char* password)
{
    Fill(s_answer, answer);
    Fill(s_password, password);
}

const char* DialogBuffers_Answer()
{
    return s_answer;
}

int DialogProcedure_Close(int32_t kind, const PlatformDialogAnswer& answer, int32_t reportId)
{
    // Request id 0 counts as a real request; only negative ids mean a blocking dialog.
    const bool reporting = reportId >= 0;
    switch (kind) {
    case DIALOG_INPUT:
        Fill(s_answer, answer.ok ? answer.text.c_str() : "");
        if (reporting)
            DialogSetResult(reportId, answer.ok ? 1 : 0, Copy(s_answer));
        return answer.ok ? 1 : 0;
    case DIALOG_QUESTION:
        Fill(s_answer, answer.ok ? "1" : "");
        if (reporting)
            DialogSetResult(reportId, answer.ok ? 1 : 0, Copy(s_answer));
        g_pDebugConsole->Printf(answer.ok ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
        return answer.ok ? 1 : 0;
    case DIALOG_MESSAGE:
        // OK is the only way out of a message, closing its window included.
        Fill(s_answer, "OK");
        if (reporting)
            DialogSetResult(reportId, 1, Copy(s_answer));
        return 1;
    case DIALOG_LOGIN: {
        Clear(s_answer);
        Clear(s_password);
        if (!answer.ok) {
            if (reporting)
                DialogSetLoginResult(reportId, 0, Copy(""));
            return 0;
        }
        Fill(s_answer, answer.text.c_str());
        Fill(s_password, answer.password.c_str());
        // Measured after the cut, so it marks the split even when a name or password contains '#':
        // "ann" and "x#1" join to "ann#x#1" with length 3.
        const size_t userLength = std::strlen(s_answer);
        std::string joined;
        // Reserving the full size keeps the appends from reallocating, which would leave part of
        // the password behind in freed memory.
        joined.reserve(userLength + 1 + std::strlen(s_password));
        joined.append(s_answer).append("#").append(s_password);
        if (reporting)
            DialogSetLoginResult(reportId, int32_t(userLength), Copy(joined.c_str()));
        // Nothing keeps the password once it is in the request.
        explicit_bzero(joined.data(), joined.size());
        Clear(s_answer);
        Clear(s_password);
        return 1;
    }
    default:
        return 0;
    }
}

PlatformDialogAnswer DialogDefaultAnswer(int32_t kind, const char* text)
{
    g_pErrorConsole->Printf("%s\n", text != nullptr ? text : "");
    PlatformDialogAnswer answer;
    answer.ok = true;
    answer.text = s_answer;
    if (kind == DIALOG_LOGIN)
        answer.password = s_password;
    return answer;
}
