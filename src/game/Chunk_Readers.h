#pragma once
// The readers that the second pass hands chunks to, each owned by the subsystem of its assets,
// and the table resets that run before the chunks are read. Readers answer a flag that the pass
// ignores; a reader that finds its chunk damaged reports it through its ChunkReader.

#include <cstddef>
#include <cstdint>

struct ChunkReader;

bool Option_Load(const ChunkReader& chunk);
bool LoadLanguages(const ChunkReader& chunk);
bool Extension_Load(const ChunkReader& chunk);
bool Audio_Load(const ChunkReader& chunk);
bool AudioGroup_Load(const ChunkReader& chunk);
bool Background_Load(const ChunkReader& chunk);
bool Path_Load(const ChunkReader& chunk);
bool Shader_Load(const ChunkReader& chunk);
bool Font_Load(const ChunkReader& chunk);
bool TimeLine_Load(const ChunkReader& chunk);
bool Object_Load(const ChunkReader& chunk);
bool AnimCurve_Load(const ChunkReader& chunk);
bool Sequence_Load(const ChunkReader& chunk);
bool Room_Load(const ChunkReader& chunk);
bool FilterEffect_Load(const ChunkReader& chunk);
bool Audio_WAVs(const ChunkReader& chunk, int audioGroup);

void Background_Init();
void Font_Init();
void TimeLine_Init();
void Object_Init();
void Room_Init();
void Option_SetDefaults();
void CameraManager_Init();
void Layer_Init();

bool Option_AudioOn();
