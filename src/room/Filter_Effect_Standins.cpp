#include "room/Filter_Effects.h"

// STAND-IN: layer effects read their filter and effect descriptions from FEDS; until they are
// built the chunk is taken and nothing more.
bool FilterEffect_Load(const ChunkReader&) { return true; }
