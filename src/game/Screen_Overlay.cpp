/*
 * Switches the renderer to plain pixel drawing over the picture and afterwards restores the
 * earlier setup. Begin pushes the GPU state and also copies four render states and the view and
 * projection matrices into file statics, from which End restores them. There is one set of these
 * statics, so a second Begin before End would overwrite the values saved first.
 */
#include "game/Screen_Overlay.h"

#include "core/Matrix.h"
#include "game/Debug_Text.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/State_Block.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"

#include <cstring>

namespace {

// The states the overlay turns off, and the values Begin found them at.
constexpr int kSavedStates[4] = {RS_ZTESTENABLE, RS_CULLMODE, RS_LIGHTING, RS_FOGENABLE};
uint32_t s_savedStates[4];
float s_savedView[16];
float s_savedProjection[16];

} // namespace

void ScreenOverlay_Begin()
{
    PushGPUState();
    for (int i = 0; i < 4; ++i)
        s_savedStates[i] = StateBlockGetRenderState(kSavedStates[i]);
    GetMatrix(MATRIX_VIEW, s_savedView);
    GetMatrix(MATRIX_PROJECTION, s_savedProjection);

    const int w = g_BackBufferWidth;
    const int h = g_BackBufferHeight;
    Matrix world;
    MatrixIdentity(world);
    Matrix view;
    MatrixIdentity(view);
    // Moves the origin from the centre of the view to a corner: at 1920 by 1080 the shift is -960
    // and -540, less or plus a tiny fraction of a pixel. The negative height below turns y
    // downwards.
    view.m[12] = static_cast<float>(-(w / 2)) - 1.0f / static_cast<float>(w);
    view.m[13] = static_cast<float>(-(h / 2)) + 1.0f / static_cast<float>(h);
    view.m[14] = 16000.0f;
    Matrix projection;
    MatrixOrtho(projection, static_cast<float>(w), -static_cast<float>(h), 1.0f, 32000.0f);
    SetMatrices(world.m, view.m, projection.m);
    g_Projection = GR_ProjectionInfo{1, 1.0f, 32000.0f};

    for (int state : kSavedStates)
        StateBlockSetRenderState(state, 0);
    StateBlockSetRenderState(RS_ALPHABLENDENABLE, 1);
    SetTexture(0, g_pDebugFontTexture, false);
}

void ScreenOverlay_End()
{
    // The overlay's last vertices are drawn under the overlay's states, not the ones put back.
    FlushVerts();
    SetTexture(0, nullptr, false);
    for (int i = 0; i < 4; ++i)
        StateBlockSetRenderState(kSavedStates[i], s_savedStates[i]);
    StateBlockSetRenderState(RS_ALPHABLENDENABLE, 1);
    SetMatrices(nullptr, s_savedView, s_savedProjection);
    PopGPUState();
}
