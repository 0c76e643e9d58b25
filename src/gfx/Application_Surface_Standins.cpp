// STAND-IN: the surface code owns the application surface's switches and the room draw sets the
// screen scales; until they are built only the state is kept here.
#include "gfx/Application_Surface.h"

ApplicationSurfaceState g_ApplicationSurfaceState = {1, 1, 1, 0, 1.0f, 1.0f};
