#pragma once
#include <string>

// The "Code Error" dialog: the report of an error the game did not catch, with Abort and, when
// the game may go on, Ignore.

// The report as the dialog shows it: after a rule of 43 underscores, every line break (a pair of
// breaks in a row counting as one) ends a line, and a tab becomes seven spaces.
std::string ErrorDialog_Text(const char* text);

// Shows the report; true when the player chose Abort. Nobody to see it: the report goes to the
// error console, and the answer is Ignore when it is offered, else Abort.
bool ShowErrorDialog(const char* text, bool allowIgnore);
