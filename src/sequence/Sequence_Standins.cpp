// STAND-IN: sequences and timelines, until they are built.
#include "shell/Runner_Services.h"

void Sequence_FreeAll() {}
void Timeline_FreeAll() {}

#include "sequence/Sequence_Class.h"

// STAND-IN: sequences read their entries with SEQN; a sprite's sequence record is left unread, so
// the sprite keeps the origin of its own entry while it counts as having a sequence.
CSequence::CSequence() = default;
CSequence::~CSequence() = default;
bool CSequence::Load(const ChunkReader&, size_t) { return false; }
