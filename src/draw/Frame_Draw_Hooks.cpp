// The frame loop and room changes below reach the particle systems and the text state through
// the hooks filled here; the asset lookups find fonts by name, and the game data reader hands
// over the fonts.
#include "game/Chunk_Readers.h"
#include "game/Frame_Hooks.h"
#include "game/Function_Resource.h"

#include "draw/Font_Main.h"
#include "draw/Particle_Effects.h"
#include "draw/Particle_Main.h"
#include "draw/Particle_Simulation.h"
#include "draw/Text_State.h"

namespace {

const char* FontName(int32_t index)
{
    return FontExists(index) ? Font_GetName(index) : nullptr;
}

const bool s_FrameDrawHooksFilled = (g_FrameDrawHooks = FrameDrawHooks{
                                         .updateParticles = ParticleSystem_UpdateAll,
                                         .processParticleDepthChanges = ParticleSystem_ProcessDepthChanges,
                                         .particlesRoomEnd = ParticleSystems_RoomEnd,
                                         .particlesRoomStart = ParticleSystems_RoomStart,
                                         .clearEffects = Effect_Clear,
                                         .findParticleShapeImages = Particles_FindShapeImages,
                                         .resetTextState = Text_ResetState,
                                     },
                                     g_FontAssets = AssetTableHooks{Font_Find, FontName},
                                     g_ChunkReaderHooks.fonts = Font_Load, g_ChunkReaderHooks.resetFonts = Font_Init, true);

} // namespace
