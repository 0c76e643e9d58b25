// Stand-ins: the chunk readers and table resets of the subsystems that are not built yet. Each
// takes its chunk and does nothing more; the owner replaces its lines when it reads its assets.
#include "game/Chunk_Readers.h"
#include "game/Game_Header.h"

// STAND-IN: native extensions read EXTN.
bool Extension_Load(const ChunkReader&) { return true; }
// STAND-IN: the audio subsystem reads SOND, AGRP and AUDO.
bool Audio_Load(const ChunkReader&) { return true; }
bool AudioGroup_Load(const ChunkReader&) { return true; }
bool Audio_WAVs(const ChunkReader&, int) { return true; }
// STAND-IN: timelines, animation curves and sequences read TMLN, ACRV and SEQN.
bool TimeLine_Load(const ChunkReader&) { return true; }
bool AnimCurve_Load(const ChunkReader&) { return true; }
bool Sequence_Load(const ChunkReader&) { return true; }
void TimeLine_Init() {}
// STAND-IN: the renderer reads SHDR and FEDS (shaders and effect descriptions).
bool Shader_Load(const ChunkReader&) { return true; }
bool FilterEffect_Load(const ChunkReader&) { return true; }
