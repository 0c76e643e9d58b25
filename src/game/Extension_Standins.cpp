#include "game/Extensions.h"

// STAND-IN: native extensions read EXTN; until they are built the chunk is taken and nothing more.
bool Extension_Load(const ChunkReader&) { return true; }
