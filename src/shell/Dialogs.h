#pragma once
// Dialogs that ask the player something: asynchronous ones, which answer through a Dialog event
// (Other event 63) in a later frame, and blocking ones, which stop the game until closed.
#include <cstdint>

// The kinds of a queued dialog.
enum DialogKind : int32_t
{
    DIALOG_INPUT = 0,
    DIALOG_QUESTION = 1,
    DIALOG_MESSAGE = 2,
    DIALOG_LOGIN = 3,
};

// The Other event subtype of a delivered dialog answer.
constexpr int32_t ASYNC_DIALOG_EVENT = 63;

// Queue a dialog and answer its request id at once. Null texts show as empty. Only the oldest
// queued dialog is on screen; the next appears when the previous one's event is delivered.
int32_t ShowInputQueryAsync(const char* title, const char* prompt, const char* defaultText);
int32_t ShowQuestionAsync(const char* title, const char* text);
int32_t ShowMessageAsync(const char* title, const char* text);
int32_t ShowLoginAsync(const char* userName, const char* password);
// Shows the oldest queued dialog.
void ShowNextDialog();

// Store a closed dialog's answer in the request with that id (a copy made by the caller with
// malloc, whose ownership passes to the request); an id not in the request list frees it and
// changes nothing.
void DialogSetResult(int32_t id, int32_t status, char* text);
// text is "user name#password" and length the user name's byte length.
void DialogSetLoginResult(int32_t id, int32_t length, char* text);

// The message pump's turn: a modeless dialog that has been closed stores its answer.
void Dialogs_Poll();
// Closes the dialog on screen and forgets the queue (the requests stay in the request list).
void Dialogs_Reset();

// Blocking forms. The input dialog answers true with a new copy of the answer in *answer
// (MM_ALLOC; an old one is freed first) for OK, false for Cancel; the question answers 1 for Yes
// and 0 for No.
bool ShowInputQueryModal(const char* title, const char* prompt, const char* defaultText, char** answer);
int ShowQuestionModal(const char* title, const char* text);
// The chosen path (valid until the next file dialog), or null when cancelled. filter is
// "name|patterns|name|patterns...".
const char* OpenFileDialog(const char* filter, const char* defaultName, const char* folder, const char* title);
const char* SaveFileDialog(const char* filter, const char* defaultName, const char* folder, const char* title);
// The open-file dialog that asks for the game file when none was given.
const char* ChooseGameFile();
