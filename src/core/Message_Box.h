#pragma once

// The answer of a message box's OK button.
constexpr int MESSAGEBOX_OK = 1;

// Shows a modal message with an OK button, titled with the window caption; returns the box's
// answer. Under "-headless", or with no display, the text goes to the error console and the box
// answers OK at once.
int ShowMessage(const char* text);

// Shows the box and answers the button chosen, or -1 when none could be shown. The shell installs
// the window's message box when it is linked in; unset, every box goes to the error console.
extern int (*g_pShowMessageBox)(const char* text);
