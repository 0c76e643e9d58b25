// Slots of the run-time sound tables, and the voices that play their records.
#include "audio/Audio_Runtime_Sounds.h"

#include "audio/Audio_Sound.h"
#include "audio/Audio_Voices.h"

int32_t Audio_TakeSlot(cOwningArrayDelete<cAudio_Sound*>& table, int32_t grow)
{
    int32_t slot = 0;
    while (slot < table.Length() && table[slot] != nullptr)
        ++slot;
    if (slot == table.Length())
        table.SetLength(table.Length() + grow);
    table[slot] = new cAudio_Sound();
    return slot;
}

void Audio_StopVoicesOfSound(int32_t id)
{
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i)
        if (CNoise* pVoice = g_AudioVoices[i]; pVoice != nullptr && pVoice->m_soundId == id)
            Audio_StopVoice(pVoice, true);
}
