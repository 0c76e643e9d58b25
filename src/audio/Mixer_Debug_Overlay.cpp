// The mixer's page of the debug overlay: one line per source with its buffer, queue counts,
// gain, buffer name and offset, and a box per queued buffer with a marker at the play position.
#include <algorithm>

#include "audio/AL_Context.h"
#include "audio/Audio_Debug.h"
#include "audio/Audio_Voices.h"
#include "game/Debug_Text.h"

using namespace ZqOpenAL;

namespace {

constexpr uint32_t kOutline = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kYellow = 0xFF00FFFF;
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kBlue = 0xFFFF0000;
constexpr float kLeft = 10.0f;
constexpr float kTop = 100.0f;
constexpr float kBoxWidth = 100.0f;
constexpr float kBoxPitch = 105.0f;

uint32_t StateColour(int32_t state)
{
    if (state == AL_PAUSED)
        return kYellow;
    return state == AL_STOPPED ? kRed : kWhite;
}

void DrawQueue(const ALsource* pSource, float x, float y, float lineHeight, uint32_t colour)
{
    for (const ALbuffer* pBuffer = pSource->pQueueHead; pBuffer != nullptr; pBuffer = pBuffer->pQueueNext, x += kBoxPitch) {
        DebugRect_Draw(x, y, kBoxWidth, lineHeight, colour);
        DebugText_DrawOutlined(x + 40.0f, y, kOutline, kBlue, "%d", pBuffer->id);
        if (pBuffer == pSource->pBuffer && pBuffer->frameCount > 0) {
            const float at = static_cast<float>(pSource->offset) / static_cast<float>(pBuffer->frameCount) * kBoxWidth;
            DebugRect_Draw(x + at, y, 1.0f, lineHeight, kBlue);
        }
    }
}

} // namespace

void AudioDebugOverlay()
{
    ContextLock held;
    const ALCcontext_struct* pContext = held.Context();
    if (pContext == nullptr)
        return;
    const float h = static_cast<float>(g_DebugLineHeight);
    const float a = static_cast<float>(DebugText_Width("MMM"));
    const float b = static_cast<float>(DebugText_Width("MMMMM"));
    const float c = static_cast<float>(DebugText_Width("MMMMMMMM"));
    DebugText_DrawOutlined(kLeft, kTop, kOutline, kWhite, "Audio Debug!");
    DebugText_DrawOutlined(kLeft, kTop + h, kOutline, kWhite, "Active Sources");
    float y = kTop + 2.0f * h;
    for (const ALsource* pSource = pContext->pSourceHead; pSource != nullptr; pSource = pSource->pNext) {
        if (pSource->state == AL_INITIAL)
            continue;
        const uint32_t colour = StateColour(pSource->state);
        // The buffer is named only while the front end's voice on this source holds a sound.
        const ALbuffer* pShown = Audio_VoiceIsActive(pSource->id - 1) ? pSource->pBuffer : nullptr;
        DebugText_DrawOutlined(kLeft, y, kOutline, colour, "%d", pSource->id);
        DebugText_DrawOutlined(kLeft + a, y, kOutline, colour, "%d", pShown != nullptr ? pShown->id : -1);
        DebugText_DrawOutlined(kLeft + 2 * a, y, kOutline, colour, "%d", pSource->buffersProcessed);
        DebugText_DrawOutlined(kLeft + 3 * a, y, kOutline, colour, "%d", pSource->buffersQueued);
        DebugText_DrawOutlined(kLeft + 4 * a, y, kOutline, colour, "%d", static_cast<int>(std::clamp(pSource->mixedGain * 65536.0f, -2.0e9f, 2.0e9f)));
        DebugText_DrawOutlined(kLeft + 4 * a + b, y, kOutline, colour, "%-10s",
                               pShown != nullptr && pShown->pName != nullptr ? pShown->pName : "none");
        DebugText_DrawOutlined(kLeft + 4 * a + b + 2 * c, y, kOutline, colour, "%08x", pSource->offset);
        DrawQueue(pSource, kLeft + 4 * a + b + 3 * c, y, h, colour);
        y += h;
    }
}
