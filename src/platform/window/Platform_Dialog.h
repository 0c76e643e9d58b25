#pragma once
// Text-input, question, message, login and file dialogs through the desktop's dialog program
// (zenity), started from an argument vector. A dialog runs beside the game: its caller polls it
// (a modeless dialog) or waits for it (a modal one). Tests answer dialogs through a responder.
#include "platform/process/Platform_Process.h"

#include <string>

enum class PlatformDialogKind
{
    Input,
    Question,
    Message,
    Login,
    OpenFile,
    SaveFile,
};

struct PlatformDialogRequest
{
    PlatformDialogKind kind = PlatformDialogKind::Message;
    std::string title;
    std::string text;        // the prompt, question or message
    std::string defaultText; // input: the default answer; file dialogs: the default name
    std::string filter;      // file dialogs: "name|patterns|name|patterns...", patterns split by ';'
    std::string folder;      // file dialogs: the folder to start in
};

struct PlatformDialogAnswer
{
    bool ok = false;      // OK, Yes or Open/Save; false for Cancel, No or a closed dialog
    std::string text;     // the typed text, the user name or the chosen path
    std::string password; // login only
};

// Forgets both texts so that no copy of a password stays in memory.
void PlatformDialogAnswer_Wipe(PlatformDialogAnswer* answer);

enum class PlatformDialogStart
{
    Running,   // the dialog is on screen: poll or wait for it
    Answered,  // a responder answered at once
    NoDisplay, // there is no display to show it on
    NoProgram, // the dialog program is not installed or would not start
};

struct PlatformDialog
{
    PlatformDialogKind kind = PlatformDialogKind::Message;
    PlatformChild child;
    bool running = false;
};

// Starts the dialog; a responder's answer is written at once (Answered).
PlatformDialogStart PlatformDialog_Start(const PlatformDialogRequest& request, PlatformDialog* dialog,
                                         PlatformDialogAnswer* answer);
// True once the dialog has been closed, with its answer; never blocks.
bool PlatformDialog_Poll(PlatformDialog* dialog, PlatformDialogAnswer* answer);
// Blocks until the dialog is closed.
void PlatformDialog_Wait(PlatformDialog* dialog, PlatformDialogAnswer* answer);
// Closes a dialog still on screen, without an answer.
void PlatformDialog_Close(PlatformDialog* dialog);

// A responder answers every dialog in place of the program (true: it answered) until it is set
// back to null.
using PlatformDialogResponder = bool (*)(const PlatformDialogRequest& request, PlatformDialogAnswer* answer,
                                         void* user);
void PlatformDialog_SetResponder(PlatformDialogResponder responder, void* user);
