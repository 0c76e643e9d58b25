// STAND-IN: the services the frame calls in subsystems that are not built yet. Each is replaced
// by the real one when its subsystem is built.
#include "game/Frame_Services.h"
#include "game/Run_Loop.h"

// STAND-IN: the room draw runs the draw events and draws the layers through the renderer.
void Room_DrawFrame() {}
// STAND-IN: layers scroll and animate their elements.
void Room_UpdateLayers(CRoom*) {}
// STAND-IN: particle systems advance their particles.
void ParticleSystem_UpdateAll() {}
// STAND-IN: timelines run their moments (no timeline exists yet).
void Run_ProcessTimelines() {}
