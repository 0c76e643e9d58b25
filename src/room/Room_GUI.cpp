// The GUI space of the Draw GUI events: its size follows the application surface (or a size the
// game sets) and is scaled into the window's letterbox, or maximised over the whole window.
#include "room/Room_Draw.h"
#include "room/Room_Views.h"

#include "core/Matrix.h"
#include "game/Run_State.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"

#include <cmath>
#include <cstring>

// Builds the mapping between GUI space and window pixels. ComputeGUITransform derives scale and
// offset, ApplyGUITransform turns them into the view matrix and visible bounds and keeps the
// inverse here, and RestoreGUIProjection first sets the viewport and projection they rely on. The
// projection has its origin in the window's centre, which is why the offsets contain half sizes.
float g_GUIInverseMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace {

// Zero and not-a-number become 1, so the results can be divided by.
float NonZero(float v)
{
    return v == 0.0f || !(v == v) ? 1.0f : v;
}

} // namespace

void ComputeGUITransform(float* view, float* inverse, float* xscale, float* yscale, float* xoffset, float* yoffset)
{
    const float bbw = float(GetBackBufferWidth()), bbh = float(GetBackBufferHeight());
    const bool haveSurface = g_ApplicationSurface != APPLICATION_SURFACE_NONE && g_ApplicationSurfaceWidth > 0;
    float gw = float(g_GUIWidth), gh = float(g_GUIHeight);
    // A negative size means unset, and each axis falls back on its own.
    if (gw < 0.0f)
        gw = haveSurface ? float(g_ApplicationSurfaceWidth) : bbw;
    if (gh < 0.0f)
        gh = haveSurface ? float(g_ApplicationSurfaceHeight) : bbh;
    float xs, ys, xo, yo;
    if (g_GUIMaximise) {
        xs = g_GUIScaleX;
        ys = g_GUIScaleY;
        xo = -std::floor(bbw / 2.0f) + (g_GUIOffsetX != GUI_OFFSET_UNSET ? g_GUIOffsetX : 0.0f);
        yo = -std::floor(bbh / 2.0f) + (g_GUIOffsetY != GUI_OFFSET_UNSET ? g_GUIOffsetY : 0.0f);
    } else {
        int left = 0, top = 0, right = int(bbw), bottom = int(bbh);
        if (g_RoomWindowHooks.letterboxRect)
            g_RoomWindowHooks.letterboxRect(&left, &top, &right, &bottom);
        const float lw = float(right - left), lh = float(bottom - top);
        xs = lw / NonZero(gw);
        ys = lh / NonZero(gh);
        // Only the letterbox's size counts, and the GUI is centred: a box 720 high in a window of
        // 800 gives -360, so GUI y 0 lands on window y 40.
        xo = -(lw / 2.0f);
        yo = -(lh / 2.0f);
    }
    xs = NonZero(xs);
    ys = NonZero(ys);
    MatrixIdentity(view);
    view[0] = xs;
    view[5] = ys;
    view[12] = xo;
    view[13] = yo;
    view[14] = 16000.0f;
    MatrixIdentity(inverse);
    inverse[0] = 1.0f / xs;
    inverse[5] = 1.0f / ys;
    // Undoes scale and offset for a window pixel: with the box above and scale 2 this entry is
    // -20, and pixel 40 maps to 40 / 2 - 20 = 0.
    inverse[12] = -(bbw / 2.0f + xo) / xs;
    inverse[13] = -(bbh / 2.0f + yo) / ys;
    inverse[14] = -1.0f;
    *xscale = xs;
    *yscale = ys;
    *xoffset = xo;
    *yoffset = yo;
}

void ApplyGUITransform()
{
    float view[16], xs, ys, xo, yo;
    ComputeGUITransform(view, g_GUIInverseMatrix, &xs, &ys, &xo, &yo);
    SetMatrix(MATRIX_VIEW, view);
    const float bbw = float(GetBackBufferWidth()), bbh = float(GetBackBufferHeight());
    // The window's edges mapped into GUI space and rounded outwards, so the bars count as visible:
    // -20 to 380 in the same example.
    g_VisibleBounds = GR_Bounds{std::floor((-(bbw / 2.0f) - xo) / xs), std::floor((-(bbh / 2.0f) - yo) / ys),
                                std::ceil((bbw / 2.0f - xo) / xs), std::ceil((bbh / 2.0f - yo) / ys)};
    SetMatricesDirty();
}

void RestoreGUIProjection()
{
    const int bbw = GetBackBufferWidth(), bbh = GetBackBufferHeight();
    SetViewport(0, 0, bbw, bbh);
    Matrix projection;
    MatrixOrtho(projection, float(bbw), -float(g_YSign) * float(bbh), 1.0f, 32000.0f);
    SetMatrix(MATRIX_PROJECTION, projection.m);
    ApplyGUITransform();
}
