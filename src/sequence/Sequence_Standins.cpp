// STAND-IN: timelines and sequence events, until they are built. Sequence instances run no event
// functions and timelines have no moments.
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Table.h"

void Timeline_FreeAll() {}
// STAND-IN: timelines read TMLN; the chunk is taken and nothing more.
bool TimeLine_Load(const ChunkReader&) { return true; }
void TimeLine_Init() {}

// STAND-IN: timelines read TMLN and keep their moments; until then no timeline exists.
bool TimeLine_GetMoment(int32_t, int32_t, float*, uintptr_t*) { return false; }

// STAND-IN: sequence playback runs the sequences' event functions; until then they run nothing.
void CSequenceManager::PerformSequenceEvent(CSequenceInstance*, int32_t, int32_t) {}
void CSequenceManager::PerformInstanceEvent(CRoom*, int32_t, int32_t) {}

#include "room/Layer_Sequence_Hooks.h"

// STAND-IN: sequence playback moves a sprite's sequence head with its loop mode, frames track and
// message events: until then on a layer its head only moves, and layer_sprite_index stores the
// frame as it comes.
namespace {
void SpriteHeadMoved(CLayerSpriteElement*, const CSprite*, float, double) {}
bool SpriteFrameToHead(CLayerSpriteElement*, const CSprite*, float) { return false; }
const bool s_LayerHooksInstalled = (g_LayerSequenceHooks = LayerSequenceHooks{SpriteHeadMoved, SpriteFrameToHead}, true);
} // namespace
