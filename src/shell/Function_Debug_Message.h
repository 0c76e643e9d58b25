#pragma once
// show_debug_message and the line writer behind it.
#include "vm/Code_Function.h"

// Writes the text on the error console with a line end, in pieces when it is long.
void DebugMessage_Write(const char* text);
void F_ShowDebugMessage(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
