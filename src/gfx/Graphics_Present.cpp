/*
 * Brackets each frame with a scene begin and end, shows the back buffer in the window and paces
 * frames. GraphicsPresent puts the image into the window, lets GraphicsWaitForFrame sleep for most
 * of the remaining time, then swaps, and that swap waits for the vertical blank. The length of
 * each such wait goes into a ring; too many slow ones switch pacing to the sleep-based fallback
 * until the window moves to another display. The last wait's end and a signed pacing debt carry
 * timing from one frame to the next.
 */
#include "gfx/Graphics_Present.h"
#include "core/Console.h"
#include "core/Message_Pump.h"

#include "core/Game_Data_Reader.h"
#include "core/Message_Box.h"
#include "core/Timing.h"
#include "gfx/Graphics_Hooks.h"
#include "vm/RuntimeError.h"
#include "gfx/Game_Shaders.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/State_Block.h"
#include "gfx/State_Manager.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"
#include "gfx/Window_Target.h"
#include "platform/gpu/GL_Context.h"
#include "platform/window/Main_Window.h"

#include <algorithm>
#include <cstring>

uint8_t g_SceneBegun = 0;
float g_RefreshRate = 60.0f;
float g_DwmRefreshRate = 60.0f;
// Target frame rate; the frame wait uses 60 when this is zero or negative.
int32_t g_PacingFps = 60;
int32_t g_VsyncInterval = 0;
uint8_t g_SleepTimingSelected = 0;
// Set when the swap interval is refused or blank waits are too slow; cleared when the window
// changes display.
uint8_t g_SleepTimingFallback = 0;
int32_t g_DisplayResetCountdown = 0;
// The value -1 means no frame has been waited for yet.
int64_t g_LastWaitEnd = -1;
// Microseconds, signed: positive after frames that came early, which lengthens the next wait, and
// negative after late ones.
int64_t g_PacingDebt = 0;
int32_t g_VsyncWaitCount = 0;
int64_t g_VsyncWaitTime = 0;

namespace {

constexpr int kRingSize = 60;
// Recent blank waits in microseconds. Equal read and write positions mean empty, so one entry
// stays unused and at most 59 waits are held.
int64_t g_SlowRing[kRingSize];
int g_RingWrite = 0;
int g_RingRead = 0;
int g_SlowCount = 0;
constexpr int kNoDisplaySeen = -2;
int g_LastDisplay = kNoDisplaySeen;

// Set when the frame wait chose the vertical blank: the swap that follows, with interval 1,
// is that wait, and its duration goes into the ring.
bool g_VblankWaitPending = false;
// Tells GraphicsWaitForFrame that a swap will follow, so the vertical-blank wait can be left to
// it.
bool g_PresentInProgress = false;
int g_SwapIntervalSet = -1;

void BindDefaultTextures()
{
    for (int stage = 0; stage < 8; ++stage) {
        g_BoundTextures[stage] = nullptr;
        SetTexture(stage, nullptr, true);
    }
}

// The present pass would copy the back buffer onto the window unchanged: no game shader, no fog,
// lighting or stencil test acts on it, and it fills its quad (not points or lines).
bool PresentPassCopiesExactly()
{
    const GR_BackendRenderState& s = g_BackendRenderState;
    return g_pCurrentShader == nullptr && s.fogEnable == 0 && s.lightingEnable == 0 && s.stencilEnable == 0 &&
           s.fillMode != 1 && s.fillMode != 2;
}

// Either the window already holds the frame, or the back buffer texture is drawn over it as one
// quad. Both routes leave alpha blending on and the viewport covering the back buffer.
void GraphicsPresentBackBuffer()
{
    FlushVerts();
    if (WindowTarget_Texture() == g_pBackBufferTexture && PresentPassCopiesExactly()) {
        // The frame is in the window already. What the pass leaves behind stays the same.
        SetRenderState(RS_ALPHABLENDENABLE, 1);
        SetViewportAndScissor(0, 0, g_BackBufferWidth, g_BackBufferHeight);
        return;
    }
    // A new level with no colour or depth target stands for the window; the game's own targets
    // wait below it until the pop.
    PushRenderTarget();
    for (int slot = 0; slot < 4; ++slot)
        g_RenderTargetStack[g_RenderTargetDepth].colour[slot] = nullptr;
    g_RenderTargetStack[g_RenderTargetDepth].depth = nullptr;
    BindRenderTargets();
    float saved[3][16];
    GetMatrix(MATRIX_WORLD, saved[0]);
    GetMatrix(MATRIX_VIEW, saved[1]);
    GetMatrix(MATRIX_PROJECTION, saved[2]);
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SetMatrices(kIdentity, kIdentity, kIdentity);
    // Blending is turned off before the state is saved, so RestoreStateValues brings it back as
    // off; that is why it is switched on explicitly afterwards.
    SetRenderState(RS_ALPHABLENDENABLE, 0);
    SaveStateValues();
    SetRenderState(RS_COLORWRITEENABLE, 15);
    SetRenderState(RS_ALPHATESTENABLE, 0);
    SetRenderState(RS_CULLMODE, 0);
    SetRenderState(RS_ZTESTENABLE, 0);
    SetViewportAndScissor(0, 0, g_BackBufferWidth, g_BackBufferHeight);
    float* v = static_cast<float*>(AllocVerts(PRIM_TRIANGLESTRIP, g_pBackBufferTexture, 24, 4));
    // The texture's v = 0 goes to the top edge (y = 1) and v = 1 to the bottom, so the texture's
    // first row appears at the top of the window.
    WriteVertex24(v, 0.0f, 1.0f, 0xFFFFFFFFu, -1.0f, -1.0f, 0.0f);
    WriteVertex24(v + 6, 0.0f, 0.0f, 0xFFFFFFFFu, -1.0f, 1.0f, 0.0f);
    WriteVertex24(v + 12, 1.0f, 1.0f, 0xFFFFFFFFu, 1.0f, -1.0f, 0.0f);
    WriteVertex24(v + 18, 1.0f, 0.0f, 0xFFFFFFFFu, 1.0f, 1.0f, 0.0f);
    FlushVerts();
    SetMatrices(saved[0], saved[1], saved[2]);
    RestoreStateValues();
    SetRenderState(RS_ALPHABLENDENABLE, 1);
    SetViewportAndScissor(0, 0, g_BackBufferWidth, g_BackBufferHeight);
    PopRenderTarget();
}

void SetSwapInterval(int interval)
{
    if (interval == g_SwapIntervalSet)
        return;
    // Only an accepted interval is remembered, so a refused one is tried again at the next call.
    if (GL_SetSwapInterval(interval))
        g_SwapIntervalSet = interval;
}

} // namespace

void GraphicsResetVblankRing()
{
    g_SlowCount = 0;
    g_RingWrite = 0;
    g_RingRead = 0;
}

// Adds one wait and returns true if it caused the switch to sleep-based timing. A wait is slow
// when it exceeds the refresh period by more than a tenth: at 60 Hz, 16667 * 1.1 = about 18333
// microseconds.
bool GraphicsRecordVblankWait(int64_t wait)
{
    const float threshold = (1000000.0f / g_RefreshRate) * 1.1f;
    const int next = (g_RingWrite + 1) % kRingSize;
    // When the ring is full its oldest wait is dropped first, and taken off the slow count if it
    // was slow, so the count covers only the waits still held.
    if (next == g_RingRead) {
        if (static_cast<float>(g_SlowRing[g_RingRead]) > threshold)
            --g_SlowCount;
        g_RingRead = (g_RingRead + 1) % kRingSize;
    }
    g_SlowRing[g_RingWrite] = wait;
    if (static_cast<float>(wait) > threshold)
        ++g_SlowCount;
    g_RingWrite = next;
    if (g_SlowCount >= 10) {
        g_pDebugConsole->Printf("Vsync wait times out of bounds - reverting to sleep based timing\n");
        g_SleepTimingFallback = 1;
        GraphicsResetVblankRing();
        return true;
    }
    return false;
}

// Settles on the lower of the compositor rate and the mode rate. With 60 and 144, the mode first
// raises the rate to 144, then the last step brings it back to 60. Rates within 1 percent of each
// other count as the same.
void GraphicsUpdateRefreshRate(bool compositorKnown, float compositorRate, int modeFrequency)
{
    if (compositorKnown) {
        g_DwmRefreshRate = compositorRate;
        g_RefreshRate = compositorRate;
    }
    if (modeFrequency > 0) {
        const float f = static_cast<float>(modeFrequency);
        const float hi = std::max(f, g_RefreshRate);
        const float lo = std::min(f, g_RefreshRate);
        if (lo > 0.0f && hi / lo > 1.01f)
            g_RefreshRate = f;
    }
    if (!(g_DwmRefreshRate > g_RefreshRate))
        g_RefreshRate = g_DwmRefreshRate;
}

int GraphicsBeginScene()
{
    if (g_SceneBegun || !GraphicsHasDevice())
        return 0;
    BindDefaultTextures();
    WindowTarget_Enter(g_pBackBufferTexture);
    SetRenderTargetSlot(0, g_pBackBufferTexture);
    g_SceneBegun = 1;
    g_GraphicsHooks.debugTimingReset();
    return 1;
}

void GraphicsEndScene()
{
    if (!g_SceneBegun)
        return;
    // The overlay is drawn before the flush, so its queued vertices still belong to this frame.
    g_GraphicsHooks.debugOverlayDraw();
    if (GraphicsHasDevice()) {
        FlushVerts();
        BatchEndFrame();
        g_SceneBegun = 0;
    }
}

bool GraphicsPresent()
{
    if (g_ShowWindowPending) {
        const int times = (g_InitFlags & 0x4000) ? 1 : 10;
        for (int i = 0; i < times; ++i) {
            ShowMainWindow();
            PumpMessages();
        }
        g_ShowWindowPending = 0;
    }
    if (!GraphicsHasDevice())
        return true;
    GraphicsPresentBackBuffer();
    g_VsyncWaitTime = 0;
    // At a countdown of 1 both the wait and the swap are skipped, but the display checks below
    // still run.
    if (g_DisplayResetCountdown != 1) {
        int interval;
        g_VblankWaitPending = false;
        if (!g_SleepTimingSelected && !g_SleepTimingFallback) {
            const int64_t before = Timing_Time();
            g_PresentInProgress = true;
            const bool waited = GraphicsWaitForFrame();
            g_PresentInProgress = false;
            g_VsyncWaitTime = Timing_Time() - before;
            // A false result means the wait slept and wants the swap to finish the job, so
            // interval 1 is needed. With true, the interval is 0 only if g_VsyncInterval is 0.
            interval = (!waited || g_VsyncInterval != 0) ? 1 : 0;
        } else {
            interval = g_VsyncEnabled ? 1 : 0;
        }
        SetSwapInterval(interval);
        const int64_t swapStart = Timing_Time();
        const int64_t drawingWait = GL_SwapWindow(g_SwapChain);
        if (g_VblankWaitPending) {
            g_VblankWaitPending = false;
            // A driver that draws slowly is not a display whose blanks come late: its wait would
            // turn vertical-blank pacing off for good.
            const int64_t wait = Timing_Time() - swapStart - drawingWait;
            g_VsyncWaitTime += wait;
            GraphicsRecordVblankWait(wait);
            // The next frame is timed from the end of the swap, which replaces the earlier time
            // stored by GraphicsWaitForFrame.
            g_LastWaitEnd = Timing_Time();
        }
        int32_t reason = 0;
        if (GL_ContextLost(&reason)) {
            GraphicsDeviceLost();
            return true;
        }
        GR_CheckGLError("g_SwapChain->Present", __LINE__, __FILE__);
    }
    // Refresh rate: SDL reports the display mode; it serves as both sources here.
    const int frequency = MainWindow_GetRefreshRate();
    GraphicsUpdateRefreshRate(frequency > 0, static_cast<float>(frequency), frequency);
    // The first sighting of the window's monitor is not a move to another one.
    const int display = MainWindow_GetDisplayIndex();
    if (g_LastDisplay == kNoDisplaySeen) {
        g_LastDisplay = display;
    } else if (display != g_LastDisplay) {
        g_LastDisplay = display;
        // Slow waits measured on the old display say nothing about the new one, so vertical-blank
        // pacing gets a fresh start.
        g_SleepTimingFallback = 0;
        GraphicsResetVblankRing();
    }
    return true;
}

// Returns true when the frame is already due or vsync is off, and false when it slept or a display
// reset is at its last count. Also updates the pacing debt for the next call.
bool GraphicsWaitForFrame()
{
    const int64_t previous = g_LastWaitEnd;
    const int64_t now = Timing_Time();
    if (g_LastWaitEnd == -1)
        g_LastWaitEnd = now;
    const float refreshPeriod = 1000000.0f / g_RefreshRate;
    const int64_t framePeriod = static_cast<int64_t>(1000000.0f / static_cast<float>(g_PacingFps > 0 ? g_PacingFps : 60));
    bool result = true;
    if (g_DisplayResetCountdown == 1) {
        result = false;
    } else if (g_VsyncInterval < 1) {
        result = true;
    } else {
        const int64_t elapsed = now - g_LastWaitEnd;
        // A positive debt postpones the moment the frame counts as due, and a negative one brings
        // it forward.
        if (elapsed - g_PacingDebt >= framePeriod) {
            ++g_VsyncWaitCount;
            result = true;
        } else {
            // Stops 1500 microseconds early so the vertical blank is not missed. At 60 fps with
            // 10000 elapsed and no debt it sleeps 16666 - 1500 - 10000 = 5166; at 15500 elapsed
            // the result is -334, which the clamp turns into 0.
            int64_t sleep = static_cast<int64_t>(static_cast<float>(framePeriod - 1500 - elapsed + g_PacingDebt));
            sleep = std::clamp<int64_t>(sleep, 0, 1000000);
            // Deferred work uses up part of the time first, and only what it leaves over is slept.
            Timing_Sleep(g_GraphicsHooks.spendIdleTime(sleep), true);
            if (!GL_SetSwapInterval(1)) {
                g_pDebugConsole->Printf("Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
                g_SleepTimingFallback = 1;
                ++g_VsyncWaitCount;
                GraphicsResetVblankRing();
            } else {
                g_SwapIntervalSet = 1;
                // The swap that presents this frame waits for the vertical blank; a frame that
                // is not presented has no swap and waits out the margin left before it is due.
                if (g_PresentInProgress)
                    g_VblankWaitPending = true;
                else
                    Timing_Sleep(1500, true);
                ++g_VsyncWaitCount;
            }
            result = false;
        }
    }
    const int64_t end = Timing_Time();
    g_LastWaitEnd = end;
    if (previous != -1) {
        const int64_t limit = static_cast<int64_t>(refreshPeriod);
        // A frame that took 18000 microseconds against a period of 16666 adds -1334, so the next
        // wait is shorter. The limit of one refresh period keeps a long stall from causing a run
        // of rushed frames.
        g_PacingDebt = std::clamp<int64_t>(g_PacingDebt + framePeriod - (end - previous), -limit, limit);
    }
    return result;
}
