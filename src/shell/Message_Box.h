#pragma once

// Shows a modal message; returns the box's result.
int ShowMessage(const char* text);
