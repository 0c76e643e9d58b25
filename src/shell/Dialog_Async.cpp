// The asynchronous dialogs: each is a request of the asynchronous list, queued until the one
// before it has been answered and delivered, shown modeless and polled by the message pump.
#include "shell/Dialogs.h"

#include "core/CommandLine_Switches.h"
#include "core/Mutex.h"
#include "data/DS_Native.h"
#include "gfx/Graphics_Display.h"
#include "net/Async_Events.h"
#include "platform/window/Platform_MessageBox.h"
#include "shell/Dialog_Procedures.h"
#include "vm/Number_Text.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Queues dialogs so that one at a time is shown, and turns each answer into an asynchronous event.
// The Show functions push a record at the head of s_pending and return its id, while
// ShowNextDialog starts the one at the tail. An answer comes from Dialogs_Poll, or at once when no
// dialog program can run, and goes through DialogProcedure_Close; DialogSetResult and
// DialogSetLoginResult store it in the record and mark it done. DialogResult then builds the
// event's map, and DialogFinished unlinks the record and shows the next. s_shown stays set from
// showing to delivery, which is what keeps later dialogs waiting.
int32_t DialogResult(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncLoad);

struct DIALOG_REQ_CONTEXT final : HTTP_REQ_CONTEXT
{
    DIALOG_REQ_CONTEXT(int32_t kind, const char* caption, const char* text, const char* defaultText);
    ~DIALOG_REQ_CONTEXT() override;

    DIALOG_REQ_CONTEXT* m_pNextDialog = nullptr; // the next older pending dialog
    char* m_pCaption = nullptr;                  // login: the default user name
    char* m_pText = nullptr;                     // login: the default password
    char* m_pDefault = nullptr;
    int32_t m_kind = DIALOG_MESSAGE;
};

// Newest at the head; the tail is the one on screen.
DIALOG_REQ_CONTEXT* s_pending = nullptr;
// The dialog on screen (or answered and waiting for its event to be delivered), and the
// program showing it.
DIALOG_REQ_CONTEXT* s_shown = nullptr;
PlatformDialog s_open;

// Holds the HTTP mutex for a scope; copying is deleted because a copy would leave the mutex a
// second time.
class HttpLock {
public:
    HttpLock() { HttpMutex().Enter(); }
    ~HttpLock() { HttpMutex().Leave(); }
    HttpLock(const HttpLock&) = delete;
    HttpLock& operator=(const HttpLock&) = delete;
};

char* Duplicate(const char* text)
{
    // The record owns its copies, so callers may release their strings; strdup itself does not
    // accept null.
    return text != nullptr ? strdup(text) : nullptr;
}

void FreeText(char* text, bool wipe)
{
    // Wiping has to precede the free, and explicit_bzero is used because the compiler may drop a
    // plain memset on memory about to be freed.
    if (text != nullptr && wipe)
        explicit_bzero(text, std::strlen(text));
    std::free(text);
}

DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(int32_t kind, const char* caption, const char* text, const char* defaultText)
    : HTTP_REQ_CONTEXT(nullptr, 0, DialogResult, nullptr, nullptr, false),
      m_pCaption(Duplicate(caption)), m_pText(Duplicate(text)), m_pDefault(Duplicate(defaultText)), m_kind(kind)
{
}

// A record can be deleted before its event (the request list emptied at a restart): it leaves
// the queue, and a login's answer and default password are wiped before they are freed.
DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT()
{
    // Walking the links rather than the records removes the head and a middle record alike.
    // Nothing matches if DialogFinished has already unlinked this one.
    for (DIALOG_REQ_CONTEXT** link = &s_pending; *link != nullptr; link = &(*link)->m_pNextDialog) {
        if (*link == this) {
            *link = m_pNextDialog;
            break;
        }
    }
    if (s_shown == this) {
        PlatformDialog_Close(&s_open);
        s_shown = nullptr;
    }
    const bool login = m_kind == DIALOG_LOGIN;
    // The whole allocation is wiped, not just m_dataReceived bytes, because the password lies
    // after the user name.
    if (login && m_pData != nullptr && m_dataSize > 0)
        explicit_bzero(m_pData, size_t(m_dataSize));
    FreeText(m_pCaption, false);
    FreeText(m_pText, login);
    FreeText(m_pDefault, false);
}

HTTP_REQ_CONTEXT* FindRequest(int32_t id)
{
    for (HTTP_REQ_CONTEXT* record = g_HttpRequests; record != nullptr; record = record->m_pNext)
        if (record->m_id == id)
            return record;
    return nullptr;
}

std::string Answer(const HTTP_REQ_CONTEXT* record, int32_t length)
{
    if (record->m_pData == nullptr || length <= 0)
        return "";
    // Stops at the first zero byte, so a length that counts the terminator does no harm: "yes"
    // stored with length 4 still gives three characters.
    return std::string(reinterpret_cast<const char*>(record->m_pData), strnlen(reinterpret_cast<const char*>(record->m_pData), size_t(length)));
}

void DialogFinished(DIALOG_REQ_CONTEXT* request);

int32_t DialogResult(HTTP_REQ_CONTEXT* record, void*, int32_t* asyncLoad)
{
    auto* request = static_cast<DIALOG_REQ_CONTEXT*>(record);
    const double id = request->m_id;
    const int32_t status = request->m_httpStatus.load();
    const int32_t used = request->m_dataReceived.load();
    switch (request->m_kind) {
    case DIALOG_INPUT:
    case DIALOG_QUESTION: {
        const std::string answer = Answer(request, used);
        double value = 0;
        const char* end = nullptr;
        // An answer that does not start with a number reports 0 as its value; the text itself is
        // still delivered in result.
        if (!ParseDecimalPrefix(answer.c_str(), &value, &end))
            value = 0;
        *asyncLoad = DsMap_CreateFromPairs(4, "id", id, nullptr, "result", 0.0, answer.c_str(), "value", value,
                                           nullptr, "status", double(status), nullptr);
        break;
    }
    case DIALOG_MESSAGE:
        *asyncLoad = DsMap_CreateFromPairs(2, "id", id, nullptr, "status", 1.0, nullptr);
        break;
    case DIALOG_LOGIN: {
        const std::string user = Answer(request, used);
        // The block holds the user name, a zero byte and the password.
        std::string password;
        // For a block of "ann", a zero and "pw", used is 3 and m_dataSize is 7, so the password
        // starts at byte 4 with 3 bytes left, terminator included. A block with nothing after the
        // name leaves the password empty.
        if (request->m_pData != nullptr && request->m_dataSize > used + 1) {
            const char* after = reinterpret_cast<const char*>(request->m_pData) + used + 1;
            password.assign(after, strnlen(after, size_t(request->m_dataSize - used - 1)));
        }
        *asyncLoad = DsMap_CreateFromPairs(4, "id", id, nullptr, "username", 0.0, user.c_str(), "password", 0.0,
                                           password.c_str(), "status", double(status), nullptr);
        // The map has been built by now, so this local copy is cleared before the string gives up
        // its memory.
        explicit_bzero(password.data(), password.size());
        break;
    }
    default:
        break;
    }
    // Comes after the map is built, since it may start the next dialog straight away.
    DialogFinished(request);
    return ASYNC_DIALOG_EVENT;
}

// The text a dialog shows when nobody can see it.
const char* ShownText(const DIALOG_REQ_CONTEXT* request)
{
    // A login keeps its default password in m_pText, so a fixed word is returned in its place.
    if (request->m_kind == DIALOG_LOGIN)
        return "Login";
    return request->m_pText != nullptr ? request->m_pText : "";
}

// Without the dialog program a message or a question still gets a box; the others are cancelled.
PlatformDialogAnswer FallbackAnswer(const DIALOG_REQ_CONTEXT* request, const PlatformDialogRequest& shown)
{
    PlatformDialogAnswer answer;
    if (request->m_kind == DIALOG_MESSAGE || request->m_kind == DIALOG_QUESTION) {
        static const char* const kOk[] = {"OK"};
        static const char* const kYesNo[] = {"Yes", "No"};
        const bool question = request->m_kind == DIALOG_QUESTION;
        const PlatformMessageBox box{shown.title.c_str(), shown.text.c_str(), question ? kYesNo : kOk,
                                     question ? 2 : 1, 0, question ? 1 : 0};
        // Button 0 is OK or Yes, so No leaves ok false.
        answer.ok = PlatformMessageBox_Show(box) == 0;
    }
    return answer;
}

void DialogFinished(DIALOG_REQ_CONTEXT* request)
{
    for (DIALOG_REQ_CONTEXT** link = &s_pending; *link != nullptr; link = &(*link)->m_pNextDialog) {
        if (*link == request) {
            *link = request->m_pNextDialog;
            break;
        }
    }
    // With the record out of the queue and the pointer cleared, its destructor later has no link
    // to repair.
    request->m_pNextDialog = nullptr;
    if (s_shown == request) {
        PlatformDialog_Close(&s_open);
        s_shown = nullptr;
    }
    // Has to follow the clearing of s_shown, or ShowNextDialog would return at once.
    ShowNextDialog();
}

int32_t Queue(int32_t kind, const char* caption, const char* text, const char* defaultText)
{
    GraphicsPrepareForDialog();
    auto* request = new DIALOG_REQ_CONTEXT(kind, caption, text, defaultText);
    request->m_pNextDialog = s_pending;
    s_pending = request;
    // Does nothing while another dialog is up; the request then waits for DialogFinished to reach
    // it.
    ShowNextDialog();
    return request->m_id;
}

void StoreResult(int32_t id, int32_t status, char* text, int32_t allocated, int32_t used)
{
    HttpLock http;
    HTTP_REQ_CONTEXT* record = FindRequest(id);
    // This function takes ownership of text, which must come from malloc: it goes into the record,
    // or is freed here if the record was deleted in the meantime.
    if (record == nullptr) {
        std::free(text);
        return;
    }
    std::free(record->m_pData);
    record->m_pData = reinterpret_cast<uint8_t*>(text);
    record->m_dataSize = allocated;
    record->m_dataReceived.store(used);
    record->m_httpStatus.store(status);
    // Stored last and with release order, so a reader that acquires the done state also sees the
    // data, sizes and status written above.
    record->m_state.store(HTTP_STATE_DONE, std::memory_order_release);
}

} // namespace

int32_t ShowInputQueryAsync(const char* title, const char* prompt, const char* defaultText)
{
    return Queue(DIALOG_INPUT, title, prompt, defaultText != nullptr ? defaultText : "");
}

int32_t ShowQuestionAsync(const char* title, const char* text)
{
    return Queue(DIALOG_QUESTION, title, text, nullptr);
}

int32_t ShowMessageAsync(const char* title, const char* text)
{
    return Queue(DIALOG_MESSAGE, title, text, nullptr);
}

int32_t ShowLoginAsync(const char* userName, const char* password)
{
    return Queue(DIALOG_LOGIN, userName, password, nullptr);
}

void ShowNextDialog()
{
    if (s_pending == nullptr || s_shown != nullptr)
        return;
    // New records go in at the head, so the oldest is at the tail: after A, B and C are queued the
    // list reads C, B, A and A is shown.
    DIALOG_REQ_CONTEXT* request = s_pending;
    while (request->m_pNextDialog != nullptr)
        request = request->m_pNextDialog;
    // Remains set even if the answer comes at once below; DialogFinished clears it on delivery.
    s_shown = request;
    PlatformDialogRequest shown;
    switch (request->m_kind) {
    case DIALOG_INPUT:
        shown.kind = PlatformDialogKind::Input;
        break;
    case DIALOG_QUESTION:
        shown.kind = PlatformDialogKind::Question;
        break;
    case DIALOG_MESSAGE:
        shown.kind = PlatformDialogKind::Message;
        break;
    default:
        shown.kind = PlatformDialogKind::Login;
        break;
    }
    if (request->m_kind == DIALOG_LOGIN) {
        shown.title = "Login";
        shown.defaultText = request->m_pCaption != nullptr ? request->m_pCaption : "";
        // The default password goes only to the dialog buffers and is not put in the shown
        // request.
        DialogBuffers_Load(request->m_pCaption, request->m_pText);
    } else {
        shown.title = request->m_pCaption != nullptr ? request->m_pCaption : "";
        shown.text = request->m_pText != nullptr ? request->m_pText : "";
        shown.defaultText = request->m_pDefault != nullptr ? request->m_pDefault : "";
        DialogBuffers_Load(request->m_kind == DIALOG_INPUT ? shown.defaultText.c_str() : "", nullptr);
    }
    const int32_t id = request->m_id;
    PlatformDialogAnswer answer;
    // A headless run never starts the program and takes the same default answer as a missing
    // display.
    const PlatformDialogStart start =
        g_Headless ? PlatformDialogStart::NoDisplay : PlatformDialog_Start(shown, &s_open, &answer);
    switch (start) {
    case PlatformDialogStart::Running:
        // Dialogs_Poll collects the answer later.
        return;
    case PlatformDialogStart::Answered:
        break;
    case PlatformDialogStart::NoDisplay:
        answer = DialogDefaultAnswer(request->m_kind, ShownText(request));
        break;
    case PlatformDialogStart::NoProgram:
        answer = FallbackAnswer(request, shown);
        break;
    }
    // Immediate answers take the same way as polled ones, so the game gets its event in either
    // case.
    DialogProcedure_Close(request->m_kind, answer, id);
    PlatformDialogAnswer_Wipe(&answer);
}

void DialogSetResult(int32_t id, int32_t status, char* text)
{
    // Size counts the terminator and serves as both the allocated and the used length.
    const int32_t size = int32_t(std::strlen(text) + 1);
    StoreResult(id, status, text, size, size);
}

void DialogSetLoginResult(int32_t id, int32_t length, char* text)
{
    const int32_t size = int32_t(std::strlen(text) + 1);
    int32_t status = length;
    // The text arrives as the name, one separator and the password, with length counting the name.
    // For a 3-character name and "pw", size is 7: byte 3 becomes zero, status becomes 4, and 3 is
    // stored as the used length for DialogResult to split at. A length of 0 keeps status 0.
    if (length != 0 && length < size) {
        text[length] = '\0';
        status = length + 1;
    }
    StoreResult(id, status, text, size, length);
}

void Dialogs_Poll()
{
    if (s_shown == nullptr)
        return;
    PlatformDialogAnswer answer;
    if (!PlatformDialog_Poll(&s_open, &answer))
        return;
    DialogProcedure_Close(s_shown->m_kind, answer, s_shown->m_id);
    PlatformDialogAnswer_Wipe(&answer);
}

void Dialogs_Reset()
{
    // The records are forgotten, not deleted. One deleted afterwards finds itself neither queued
    // nor shown, so its destructor only wipes and frees its own text.
    PlatformDialog_Close(&s_open);
    s_shown = nullptr;
    s_pending = nullptr;
}
