// The mixer's page of the debug overlay: one line per source with its buffer, queue counts,
// gain, buffer name and offset, and a box per queued buffer with a marker at the play position.
#include <algorithm>

#include "audio/AL_Context.h"
#include "audio/Audio_Debug.h"
#include "audio/Audio_Voices.h"
#include "game/Debug_Text.h"

using namespace ZqOpenAL;

namespace {

// Red fills the lowest byte and blue the third, so yellow, which is red plus green, comes out as
// 0xFF00FFFF.
constexpr uint32_t kYellow = 0xFF00FFFF;
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kBlue = 0xFFFF0000;

// Playing sources get the plain text colour; the overlay skips AL_INITIAL before it asks.
uint32_t StateColour(int32_t state)
{
    if (state == AL_PAUSED)
        return kYellow;
    return state == AL_STOPPED ? kRed : kAudioDebugWhite;
}

// Walks the links stored in the buffers themselves, so the caller must hold the context lock. A
// source whose single buffer was set outside the queue has no head and draws no box.
void DrawQueue(const ALsource* pSource, float x, float y, float lineHeight, uint32_t colour)
{
    for (const ALbuffer* pBuffer = pSource->pQueueHead; pBuffer != nullptr; pBuffer = pBuffer->pQueueNext, x += kAudioDebugBoxPitch) {
        DebugRect_Draw(x, y, kAudioDebugBoxWidth, lineHeight, colour);
        DebugText_DrawOutlined(x + 40.0f, y, kAudioDebugOutline, kBlue, "%d", pBuffer->id);
        // The frame count test keeps the division below from dividing by zero. Offset 500 in a
        // buffer of 2000 frames puts the marker a quarter of the way along the box.
        if (pBuffer == pSource->pBuffer && pBuffer->frameCount > 0) {
            const float at = static_cast<float>(pSource->offset) / static_cast<float>(pBuffer->frameCount) * kAudioDebugBoxWidth;
            DebugRect_Draw(x + at, y, 1.0f, lineHeight, kBlue);
        }
    }
}

} // namespace

void AudioDebugOverlay()
{
    // Held until the last line is drawn: the mix and the advance take the same lock, so no offset
    // or queue link changes during the walk.
    ContextLock held;
    const ALCcontext_struct* pContext = held.Context();
    if (pContext == nullptr)
        return;
    const float h = static_cast<float>(g_DebugLineHeight);
    const float a = static_cast<float>(DebugText_Width("MMM"));
    const float b = static_cast<float>(DebugText_Width("MMMMM"));
    const float c = static_cast<float>(DebugText_Width("MMMMMMMM"));
    DebugText_DrawOutlined(kAudioDebugLeft, kAudioDebugTop, kAudioDebugOutline, kAudioDebugWhite, "Audio Debug!");
    DebugText_DrawOutlined(kAudioDebugLeft, kAudioDebugTop + h, kAudioDebugOutline, kAudioDebugWhite, "Active Sources");
    float y = kAudioDebugTop + 2.0f * h;
    for (const ALsource* pSource = pContext->pSourceHead; pSource != nullptr; pSource = pSource->pNext) {
        if (pSource->state == AL_INITIAL)
            continue;
        const uint32_t colour = StateColour(pSource->state);
        // The buffer is named only while the front end's voice on this source holds a sound.
        const ALbuffer* pShown = Audio_VoiceIsActive(pSource->id - 1) ? pSource->pBuffer : nullptr;
        DebugText_DrawOutlined(kAudioDebugLeft, y, kAudioDebugOutline, colour, "%d", pSource->id);
        // -1 stands for no buffer to name, as "none" does in the name column.
        DebugText_DrawOutlined(kAudioDebugLeft + a, y, kAudioDebugOutline, colour, "%d", pShown != nullptr ? pShown->id : -1);
        DebugText_DrawOutlined(kAudioDebugLeft + 2 * a, y, kAudioDebugOutline, colour, "%d", pSource->buffersProcessed);
        DebugText_DrawOutlined(kAudioDebugLeft + 3 * a, y, kAudioDebugOutline, colour, "%d", pSource->buffersQueued);
        // Shown as fixed point with 16 fraction bits, so a gain of 0.5 reads 32768. The clamp
        // keeps the product within the range of int, outside which the cast is undefined.
        DebugText_DrawOutlined(kAudioDebugLeft + 4 * a, y, kAudioDebugOutline, colour, "%d", static_cast<int>(std::clamp(pSource->mixedGain * 65536.0f, -2.0e9f, 2.0e9f)));
        DebugText_DrawOutlined(kAudioDebugLeft + 4 * a + b, y, kAudioDebugOutline, colour, "%-10s",
                               pShown != nullptr && pShown->pName != nullptr ? pShown->pName : "none");
        DebugText_DrawOutlined(kAudioDebugLeft + 4 * a + b + 2 * c, y, kAudioDebugOutline, colour, "%08x", pSource->offset);
        DrawQueue(pSource, kAudioDebugLeft + 4 * a + b + 3 * c, y, h, colour);
        // Only drawn sources reach this, so the skipped ones leave no empty row.
        y += h;
    }
}
