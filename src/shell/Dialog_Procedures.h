#pragma once
// What every dialog does when one of its buttons closes it, modal or modeless: the shared answer
// buffers, and for a modeless dialog the answer stored in its request.
#include "platform/window/Platform_Dialog.h"

#include <cstdint>

// The texts of dialogs are cut to this many bytes.
constexpr size_t DIALOG_TEXT_MAX = 8193;

// Loads the answer buffer (and for a login the password buffer) with a dialog's defaults.
void DialogBuffers_Load(const char* answer, const char* password);
// The answer buffer as the last dialog left it.
const char* DialogBuffers_Answer();

// Runs the button's path of a dialog of the kind (a DialogKind); reportId is the request to
// store the answer in, -1 for a blocking dialog. Answers what the dialog ends with (1 or 0).
int DialogProcedure_Close(int32_t kind, const PlatformDialogAnswer& answer, int32_t reportId);

// The answer of a dialog nobody can see (under "-headless", or without a display): its default
// button with the defaults it was given; its text goes to the error console.
PlatformDialogAnswer DialogDefaultAnswer(int32_t kind, const char* text);
