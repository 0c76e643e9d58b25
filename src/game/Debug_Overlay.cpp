// The debug overlay's displays, its hidden menu and the menu's click sequences.
#include "game/Debug_Overlay.h"

#include "core/CommandLine_Switches.h"
#include "game/Debug_Text.h"
#include "game/Frame_Hooks.h"
#include "game/Debug_Timing.h"
#include "game/Game_Header.h"
#include "game/Object_Type.h"
#include "game/Option_Main.h"
#include "game/Run_Loop.h"
#include "game/Screen_Overlay.h"
#include "gfx/Debug_Font.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_Vertex.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"
#include "game/Room.h"
#include "gfx/Embedded_Blocks.h"

#include <cstdint>

// Opening the menu: the four corners clockwise from the top left, the centre, then the top left
// and bottom right again: a path that ordinary play is unlikely to click by chance.
DebugOverlayAudioHooks g_DebugOverlayAudioHooks = {};

// Draws the debug displays over a scene and runs the hidden menu that switches them.
// DebugOverlay_DrawScreen first turns the mouse position into a click point and lets a released
// left button act on it, then draws what g_DebugOverlayFlags selects, so a toggle shows in the
// same call. The two click sequences share one position, which works because a click is fed to the
// menu sequence while the menu is closed and to the options sequence while the menu is open
// without its options. DebugOverlay_Init supplies the font texture that the text is drawn with.
const DebugClickStep g_DebugMenuSequence[DEBUG_MENU_STEPS] = {
    {0, 0, 1}, {9, 0, 1}, {9, 9, 1}, {0, 9, 1}, {4, 4, 1}, {0, 0, 1}, {9, 9, 1},
};
// Showing the options once the menu is open: top left and top right twice, then down the middle.
// The cells keep clear of the menu's own boxes so that no step toggles anything.
const DebugClickStep g_DebugOptionsSequence[DEBUG_OPTIONS_STEPS] = {
    {0, 0, 0}, {9, 0, 0}, {0, 0, 0}, {9, 0, 0}, {4, 4, 1}, {4, 9, 0}, {4, 4, 1}, {4, 0, 0},
};

namespace {

constexpr int kLeftButton = 1;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
// Black with alpha 0xC0 in the top byte, about three quarters opaque, so the scene still shows
// faintly behind the menu.
constexpr uint32_t kMenuShade = 0xC0000000u;

// The click point keeps its last value when the back buffer has no size.
int s_clickX = 0;
int s_clickY = 0;
// Index of the step the next click must match; a wrong cell or a completed sequence puts it back
// to 0.
int s_sequencePosition = 0;

// The frame's mouse position in the room's units (or the port's of a visible first view).
void UpdateClickPoint()
{
    const int w = g_BackBufferWidth;
    const int h = g_BackBufferHeight;
    // Both sizes are divisors below, so an empty back buffer must leave here.
    if (w <= 0 || h <= 0)
        return;
    int rw = w;
    int rh = h;
    if (const CRoom* room = g_pCurrentRoom) {
        rw = room->m_width;
        rh = room->m_height;
        // The first view alone decides: other visible views do not change the scale.
        if (room->m_viewsEnabled && room->m_views[0].visible) {
            rw = room->m_views[0].portWidth;
            rh = room->m_views[0].portHeight;
        }
    }
    int mouseX = 0, mouseY = 0;
    g_FrameWindowHooks.mousePosition(&mouseX, &mouseY);
    // The product is taken in 64 bits so that a large room cannot overflow it before the division.
    // Mouse x 400 on an 800 wide back buffer in a 320 wide room gives 400 * 320 / 800 = 160.
    s_clickX = static_cast<int>(int64_t(mouseX) * rw / w);
    s_clickY = static_cast<int>(int64_t(mouseY) * rh / h);
}

void HandleMenuInput()
{
    if (!g_FrameWindowHooks.mouseButtonReleased(kLeftButton, 0))
        return;
    const int x = s_clickX;
    const int y = s_clickY;
    // A closed menu takes nothing but its opening sequence. The return also keeps the click that
    // completes it from being tested against the menu's boxes.
    if (!(g_DebugOverlayFlags & DEBUG_OVERLAY_MENU)) {
        if (DebugOverlay_ClickSequence(g_DebugMenuSequence, DEBUG_MENU_STEPS, x, y))
            g_DebugOverlayFlags |= DEBUG_OVERLAY_MENU;
        return;
    }
    // The box lies just inside the CLOSE label that DrawMenu prints at (width - 80, 80): for a
    // width of 800, x runs from 721 to 783. Closing drops the options too, while the frame-rate
    // and audio displays stay as they were set.
    const int width = g_FrameWindowHooks.windowWidth();
    if (width - 80 < x && x < width - 16 && 81 <= y && y <= 95)
        g_DebugOverlayFlags &= ~(DEBUG_OVERLAY_MENU | DEBUG_OVERLAY_OPTIONS);
    // The two boxes are the same size, 20 apart like their labels: x 11 to 73, with y 11 to 25 for
    // the frame rate and 31 to 45 for audio.
    if (g_DebugOverlayFlags & DEBUG_OVERLAY_OPTIONS) {
        if (11 <= x && x <= 73 && 11 <= y && y <= 25)
            g_DebugOverlayFlags ^= DEBUG_OVERLAY_FRAME_RATE;
        else if (10 < x && x < 74 && 30 < y && y < 46)
            g_DebugOverlayFlags ^= DEBUG_OVERLAY_AUDIO;
    } else if (DebugOverlay_ClickSequence(g_DebugOptionsSequence, DEBUG_OPTIONS_STEPS, x, y)) {
        g_DebugOverlayFlags |= DEBUG_OVERLAY_OPTIONS;
    }
}

// The shade goes down first and the text over it. HandleMenuInput has the label positions written
// into its click boxes, so a label moved here needs its box moved there.
void DrawMenu()
{
    const int width = g_FrameWindowHooks.windowWidth();
    DebugRect_Draw(0.0f, 0.0f, static_cast<float>(width), 100.0f, kMenuShade);
    DebugText_PrintCentredIn(40.0f, static_cast<float>(width), kWhite, "Orvo Games Runner v%d.%d(%d)[%s]%c",
                             RUNNER_VERSION_MAJOR, RUNNER_VERSION_MINOR, RUNNER_VERSION_BUILD, RUNNER_REVISION,
                             g_ObjectSpriteMarker != 0 ? '*' : ' ');
    if (g_GameHeader.overlayName != nullptr)
        DebugText_PrintCentredIn(54.0f, static_cast<float>(width), kWhite, "Game : %s v%d.%d", g_GameHeader.overlayName,
                                 g_GameOptions.versionMajor, g_GameOptions.versionMinor);
    DebugText_Print(static_cast<float>(width - 80), 80.0f, kWhite, "CLOSE");
    if (g_DebugOverlayFlags & DEBUG_OVERLAY_OPTIONS) {
        DebugText_Print(10.0f, 10.0f, kWhite, (g_DebugOverlayFlags & DEBUG_OVERLAY_FRAME_RATE) ? "FPS : ON" : "FPS : OFF");
        DebugText_Print(10.0f, 30.0f, kWhite, (g_DebugOverlayFlags & DEBUG_OVERLAY_AUDIO) ? "AUDIO : ON" : "AUDIO : OFF");
    }
}

} // namespace

void DebugOverlay_Init()
{
    DebugTiming_Clear();
    // A repeated call keeps the texture that is already loaded.
    if (g_pDebugFontTexture == nullptr)
        g_pDebugFontTexture = LoadEmbeddedBlock(EMBEDDED_BLOCK_DEBUG_FONT);
    // The '@' glyph sets the height with 2 pixels of spacing. The pointer is used unchecked, so
    // the font must have that glyph.
    g_DebugLineHeight = DebugFont_Glyph('@')->height + 2;
}

void DebugOverlay_DrawScreen(float previousFps)
{
    UpdateClickPoint();
    HandleMenuInput();
    ScreenOverlay_Begin();
    if (g_DebugOverlayFlags & DEBUG_OVERLAY_FRAME_RATE) {
        // While the debugger holds the game the bars are left out, but the counters below are
        // still drawn.
        if (!g_DebuggerPaused)
            DebugTiming_DrawBars();
        // The cast drops the fraction: 59.9 shows as 59fps.
        DebugText_DrawOutlined(0.0f, 0.0f, kBlack, kWhite, "%dfps\t\t(%d)(%d)", static_cast<int>(previousFps),
                               g_TextureBindCount, g_BatchCount);
    }
    if (g_DebugOverlayFlags & DEBUG_OVERLAY_MENU)
        DrawMenu();
    // The flag can be on while the hook is null, so both are tested.
    if ((g_DebugOverlayFlags & DEBUG_OVERLAY_AUDIO) && g_DebugOverlayAudioHooks.drawSources)
        g_DebugOverlayAudioHooks.drawSources();
    if ((g_DebugOverlayFlags & DEBUG_OVERLAY_SYNC_GROUPS) && g_DebugOverlayAudioHooks.drawSyncGroups)
        g_DebugOverlayAudioHooks.drawSyncGroups();
    ScreenOverlay_End();
}

void DebugTiming_DrawBars()
{
    const float width = static_cast<float>(g_FrameWindowHooks.windowWidth());
    const int count = DebugTiming_Count();
    const DebugTimingMarker* markers = DebugTiming_Markers();
    const int64_t frameStart = DebugTiming_FrameStart();
    // Without markers no bar vertices are reserved; the ticks below are drawn all the same.
    if (count > 0) {
        GR_Vertex16* v = static_cast<GR_Vertex16*>(AllocVerts(PRIM_TRIANGLELIST, nullptr, sizeof(GR_Vertex16), count * 6));
        for (int i = 0; i < count; ++i, v += 6) {
            const DebugTimingMarker& m = markers[i];
            // Time since the frame start becomes a share of the width: on a 1280 wide window a
            // marker 16,667 microseconds in starts near x = 320. A marker later than the period
            // lands past the right edge, as nothing is clamped here.
            const float x0 = static_cast<float>((m.start - frameStart) / DEBUG_BAR_PERIOD_US * width);
            const float x1 = static_cast<float>((m.end - frameStart) / DEBUG_BAR_PERIOD_US * width);
            v[0] = GR_Vertex16{x0, 10.0f, 0.5f, m.colour};
            v[1] = GR_Vertex16{x1, 10.0f, 0.5f, m.colour};
            v[2] = GR_Vertex16{x1, 20.0f, 0.5f, m.colour};
            v[3] = GR_Vertex16{x0, 10.0f, 0.5f, m.colour};
            v[4] = GR_Vertex16{x1, 20.0f, 0.5f, m.colour};
            v[5] = GR_Vertex16{x0, 20.0f, 0.5f, m.colour};
        }
    }
    // The ticks run through pixel centres: a line on a pixel boundary would light the column to
    // its left, and none at all for the tick at x = 0.
    const int quarter = g_FrameWindowHooks.windowWidth() / 4;
    // Five ticks with two ends each; this count must follow the loop's bound.
    GR_Vertex16* line = static_cast<GR_Vertex16*>(AllocVerts(PRIM_LINELIST, nullptr, sizeof(GR_Vertex16), 10));
    for (int i = 0; i < 5; ++i, line += 2) {
        const float x = static_cast<float>(i * quarter) + 0.5f;
        line[0] = GR_Vertex16{x, 8.0f, 0.4f, kWhite};
        line[1] = GR_Vertex16{x, 20.0f, 0.4f, kWhite};
    }
}

bool DebugOverlay_ClickSequence(const DebugClickStep* sequence, int steps, int x, int y)
{
    const int width = g_FrameWindowHooks.windowWidth();
    const int height = g_FrameWindowHooks.windowHeight();
    if (width <= 0 || height <= 0 || steps <= 0)
        return false;
    // The cell is the tenth of the window the click falls in: x 400 of 1280 gives 3.125, column 3.
    // An x equal to the width gives 10, which the range test below turns away without losing the
    // progress made.
    const int column = static_cast<int>(static_cast<float>(x) / static_cast<float>(width) * 10.0f);
    const int row = static_cast<int>(static_cast<float>(y) / static_cast<float>(height) * 10.0f);
    if (column < 0 || column > 9 || row < 0 || row > 9)
        return false;
    // The position may come from the longer sequence: 7 is a valid index among the eight options
    // steps but lies past the seven menu steps.
    if (s_sequencePosition >= steps)
        s_sequencePosition = 0;
    const DebugClickStep& step = sequence[s_sequencePosition];
    const int dc = column - step.column;
    const int dr = row - step.row;
    // A step at (4, 4) with tolerance 1 takes columns and rows 3 to 5; tolerance 0 takes the one
    // cell.
    if (dc < -step.tolerance || dc > step.tolerance || dr < -step.tolerance || dr > step.tolerance) {
        // The wrong click is not tried as a first step, so the sequence has to be started with a
        // further click.
        s_sequencePosition = 0;
        return false;
    }
    if (++s_sequencePosition < steps)
        return false;
    // Back to the start, so that the options sequence begins at its own first step after the menu
    // sequence has opened the menu.
    s_sequencePosition = 0;
    return true;
}
