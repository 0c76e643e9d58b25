#pragma once
// Native extensions: the calls start-up makes into their libraries.

// Calls the exported function of the first existing file of the list with the argument text.
void Extension_PreGraphicsInit(const char* files, const char* function, const char* argument);
