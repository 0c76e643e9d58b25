// Sequence playback stands in here until it is built.
#include "sequence/Sequence_Manager.h"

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
