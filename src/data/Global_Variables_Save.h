#pragma once
// Saved games keep the global variables in a section of their own.

class IBuffer;

// The global section of a saved game: the number of global variables, the number of globals that
// hold a value and each one's variable id and value, then the flag table. Loading refuses (with
// "Save game format has changed") a section made for another number of globals before anything
// changes; otherwise the saved globals replace all of the current ones.
void SaveGlobalVariables(IBuffer* buffer);
bool LoadGlobalVariables(IBuffer* buffer);
