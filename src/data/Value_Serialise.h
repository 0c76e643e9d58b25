#pragma once
// The typed binary form of a value in a buffer, which saved games hold for global and instance
// variables: a kind word, then the payload by kind (arrays element by element). Structs and the
// other kinds without a payload write their kind word alone.
#include "vm/RValue.h"

class IBuffer;

// Writes the value at the buffer's cursor through its typed writes (aligned by the buffer).
void RValue_Serialise(const RValue* value, IBuffer* buffer);
// Reads a value back; the flags word is left as it was. A struct reads back with no object;
// kinds that carry nothing the runtime could use read back as undefined. False when a read ran
// out of bytes: the value is then whatever part could be read.
bool RValue_Deserialise(RValue* value, IBuffer* buffer);
