#pragma once
// Modal message and question boxes over SDL. Tests answer them through a scripted responder.

struct PlatformMessageBox
{
    const char* title;          // UTF-8
    const char* text;           // UTF-8
    const char* const* buttons; // labels, left to right
    int buttonCount;
    int defaultButton;          // the answer of Enter, and of a box that cannot be shown
    int cancelButton;           // the answer of Escape; -1 for none
    bool warning = false;       // a warning icon in place of the information one
};

// The index of the button chosen; -1 when no box could be shown (no display, or SDL refused).
// The text is shown with "\r\n" and a lone "\r" as line breaks, and its lines broken at spaces
// to at most 100 characters (a longer word is cut there).
int PlatformMessageBox_Show(const PlatformMessageBox& box);

// A responder answers every box in place of the display (it returns a button index), given the
// box with its text laid out as the display would show it, until it is set back to null.
using PlatformMessageBoxResponder = int (*)(const PlatformMessageBox& box, void* user);
void PlatformMessageBox_SetResponder(PlatformMessageBoxResponder responder, void* user);
