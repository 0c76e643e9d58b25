// A streaming channel's resources and its decoder's opening and closing.
#include "audio/Ogg_Channel.h"

#include <cstdlib>
#include <cstring>

#include "audio/AL_Api.h"
#include "audio/Audio_Sound.h"
#include "audio/Audio_Voices.h"

using namespace ZqOpenAL;

// Manages what a streaming channel owns: two mixer buffers, a block of two halves and the decoder.
// Make must run first, since the zeroed flags it leaves are what Free and CloseDecoder test before
// releasing anything. Open drops the previous decoder, then reads the sound's file or its bytes in
// memory. A Make that fails for want of the block still holds its mixer buffers until Free is
// called.
bool OggChannel_Make(SOggChannel* pChannel, int32_t sourceIndex, int32_t sourceId)
{
    std::memset(pChannel, 0, sizeof *pChannel);
    pChannel->sourceIndex = sourceIndex;
    pChannel->sourceId = sourceId;
    pChannel->gain = 1.0f;
    Audio_CheckError("SOggChannel before alGenBuffers");
    alGenBuffers(2, pChannel->buffers);
    if (Audio_CheckError("SOggChannel alGenBuffers") != 0)
        return false;
    pChannel->buffersMade = 1;
    pChannel->pBlock = static_cast<uint8_t*>(std::calloc(2, kOggBlockBytes));
    return pChannel->pBlock != nullptr;
}

void OggChannel_Free(SOggChannel* pChannel)
{
    OggChannel_CloseDecoder(pChannel);
    if (pChannel->buffersMade != 0)
        alDeleteBuffers(2, pChannel->buffers);
    // Cleared so that a second call does not delete the same ids again.
    pChannel->buffersMade = 0;
    std::free(pChannel->pBlock);
    pChannel->pBlock = nullptr;
}

bool OggChannel_Open(SOggChannel* pChannel, cAudio_Sound* pSound, SOggErrorText* pErrors)
{
    OggChannel_CloseDecoder(pChannel);
    if (pSound == nullptr)
        return false;
    if (pSound->m_streamed) {
        if (!Ogg_OpenFile(&pChannel->decoder, pSound->m_resolvedPath.c_str(), pErrors))
            return false;
    } else {
        // The decoder keeps the address of the channel's memory record as its data source, so the
        // channel must not move while the stream is open.
        const int error = Ogg_OpenMemory(&pChannel->decoder, &pChannel->memory, pSound->m_pOggData, pSound->m_oggSize);
        if (error != 0) {
            if (pErrors != nullptr)
                pErrors->Append("ov_open_callbacks error %d\n", error);
            return false;
        }
    }
    pChannel->decoderOpen = 1;
    pChannel->pInfo = ov_info(&pChannel->decoder, -1);
    return true;
}

void OggChannel_CloseDecoder(SOggChannel* pChannel)
{
    if (pChannel->decoderOpen != 0)
        ov_clear(&pChannel->decoder);
    pChannel->decoderOpen = 0;
    // The info belonged to the decoder just cleared.
    pChannel->pInfo = nullptr;
}

int32_t OggChannel_Channels(const SOggChannel* pChannel)
{
    return pChannel->pInfo != nullptr ? pChannel->pInfo->channels : 1;
}

int32_t OggChannel_Rate(const SOggChannel* pChannel)
{
    return pChannel->pInfo != nullptr ? static_cast<int32_t>(pChannel->pInfo->rate) : 0;
}

int32_t OggSource_Int(int32_t sourceId, int32_t parameter)
{
    int32_t value = 0;
    alGetSourcei(sourceId, parameter, &value);
    return value;
}

void OggSource_UnqueueAll(int32_t sourceId)
{
    // Read once, before the count shrinks. The source must be stopped, as a playing one gives up
    // only the buffers it has finished.
    const int32_t queued = OggSource_Int(sourceId, AL_BUFFERS_QUEUED);
    for (int32_t i = 0; i < queued; ++i) {
        int32_t id = 0;
        alSourceUnqueueBuffers(sourceId, 1, &id);
    }
}
