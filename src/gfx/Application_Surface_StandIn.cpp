// STAND-IN: the surface code owns the application surface (made in the room draw at the
// remembered size, its id 0xFEEEDEAD until it exists); until then only its state is kept here.
#include "gfx/Application_Surface.h"

ApplicationSurfaceState g_ApplicationSurface = {
    static_cast<int32_t>(0xFEEEDEADu), 1, 1, 1, 0, 640, 480, 640, 480, 1.0f, 1.0f,
};
