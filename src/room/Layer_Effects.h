#pragma once
// Effects on layers: attached at game start, stepped once per frame, told of room start and end,
// released at game end; and the pool of temporary surfaces that filters draw through.
#include <cstdint>

class CInstance;
class CRoom;
struct CLayer;

// Attaches the effects of every room's layers, once until the next reset.
void Effects_InitLayerEffects();
void Effects_AttachLayerEffect(CRoom* room, CLayer* layer);
// The game ends: layers lose their effects, the pool its surfaces.
void Effects_Reset();
// A new game's data is read: the instance and pool surfaces of an earlier game that did not end
// are dropped unseen, since that game's heap and surfaces may be gone.
void Effects_Forget();
// Once per frame, for a room (null: the current room).
void Effects_Step(CRoom* room);
// Calls the method of that name on the host of every effect layer of a room (null: the current
// room), skipping invisible layers when visibleOnly is set.
void Layers_CallEffectMethod(const char* name, CRoom* room, bool visibleOnly);
// The self of effect constructor scripts; made when missing.
CInstance* Effects_InternalInstance();

// A pool surface of that size, free since it was last released or new.
int32_t TempSurface_Acquire(int32_t width, int32_t height);
void TempSurface_Release(int32_t surface);
