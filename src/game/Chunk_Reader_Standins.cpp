// STAND-IN: the chunk readers and table resets of the subsystems that are not built yet. Each
// takes its chunk and does nothing more; the owner replaces its lines when it reads its assets.
#include "game/Chunk_Readers.h"
#include "game/Game_Header.h"

// STAND-IN: options and languages (OPTN, LANG) come with loading and preparing the game.
bool Option_Load(const ChunkReader&) { return true; }
bool LoadLanguages(const ChunkReader&) { return true; }
void Option_SetDefaults() {}
bool Option_AudioOn() { return false; }
// STAND-IN: native extensions read EXTN.
bool Extension_Load(const ChunkReader&) { return true; }
// STAND-IN: the audio subsystem reads SOND, AGRP and AUDO.
bool Audio_Load(const ChunkReader&) { return true; }
bool AudioGroup_Load(const ChunkReader&) { return true; }
bool Audio_WAVs(const ChunkReader&, int) { return true; }
// STAND-IN: sprites and fonts read SPRT and FONT; particles bind their shapes to EMBI images.
bool Sprite_Load(const ChunkReader&) { return true; }
bool Font_Load(const ChunkReader&) { return true; }
void Sprite_Init() {}
void Font_Init() {}
void Particle_BindShapes() {}
// STAND-IN: backgrounds, cameras and layers read BGND and their parts of ROOM.
bool Background_Load(const ChunkReader&) { return true; }
void Background_Init() {}
void CameraManager_Init() {}
void Layer_Init() {}
// STAND-IN: paths read PATH.
bool Path_Load(const ChunkReader&) { return true; }
void Path_Init() {}
// STAND-IN: timelines, animation curves and sequences read TMLN, ACRV and SEQN.
bool TimeLine_Load(const ChunkReader&) { return true; }
bool AnimCurve_Load(const ChunkReader&) { return true; }
bool Sequence_Load(const ChunkReader&) { return true; }
void TimeLine_Init() {}
// STAND-IN: the renderer reads SHDR, TGIN, EMBI and FEDS and makes textures of the TXTR pages;
// until then each page gets the next texture index.
bool Shader_Load(const ChunkReader&) { return true; }
bool TextureGroup_Load(const ChunkReader&) { return true; }
bool EmbeddedImage_Load(const ChunkReader&) { return true; }
bool FilterEffect_Load(const ChunkReader&) { return true; }
int32_t TextureCreateFromPage(const uint8_t*, uint32_t, int, bool)
{
    static int32_t next = 0;
    return next++;
}
void Texture_SetPageValue(int32_t, uint32_t) {}
void TextureGroupsResolvePages() {}
// STAND-IN: the object model's container and the collector's roots come with the collector.
void GlobalObject_AddContainer(ZqObjectBase*) {}
