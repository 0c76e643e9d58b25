#pragma once
// One streaming channel: the decoder of one Ogg sound, the 16 KB halves it decodes into and the two
// mixer buffers that play them on one mixer source. Voices use it on an "OggThread"; sync groups
// use it for their members (without a source).
#include <cstdint>

#include "audio/Ogg_Decoder.h"

class cAudio_Sound;
struct CNoise;

// Channel states.
constexpr int32_t kOggIdle = 0;
constexpr int32_t kOggOpening = 1;
constexpr int32_t kOggOpened = 2;
constexpr int32_t kOggPlaying = 3;
constexpr int32_t kOggLooping = 4;
constexpr int32_t kOggDataEnded = 5;

// Request bits; a stop replaces the whole byte.
constexpr uint8_t kOggRequestPlay = 0x01;
constexpr uint8_t kOggRequestLoop = 0x02;
constexpr uint8_t kOggRequestPause = 0x04;
constexpr uint8_t kOggRequestStop = 0x08;
constexpr uint8_t kOggRequestSeek = 0x10;

struct SOggChannel
{
    OggVorbis_File decoder;
    vorbis_info* pInfo;                 // of the open stream
    uint8_t* pBlock;                    // two halves of kOggBlockBytes
    int32_t nextHalf;
    int32_t buffers[2];
    int32_t sourceId;                   // -1 in a sync group
    int32_t sourceIndex;                // -1 in a sync group
    cAudio_Sound* pSound;
    CNoise* pVoice;
    SOggMemory memory;                  // an in-memory sound's bytes and read position
    int32_t state;
    uint8_t loop;
    int32_t startPosition;              // milliseconds
    uint8_t buffersMade;
    uint8_t active;                     // from a play request until the channel has finished
    uint8_t request;
    uint8_t decoderOpen;
    cAudio_Sound* pRequestedSound;
    CNoise* pRequestedVoice;
    uint32_t playMask;
    int32_t blocksPlayed;               // buffers finished since the channel started
    int32_t seekTargetMs;
    float seekTargetSeconds;
    float gain;                         // sync groups: the gain at the end of the last block
    int64_t position;                   // sync groups: samples decoded, and the stream's length
    int64_t length;
};

// Gives the channel its block, its two mixer buffers and its source; false when the mixer has no
// buffers to give.
bool OggChannel_Make(SOggChannel* pChannel, int32_t sourceIndex, int32_t sourceId);
// Frees the decoder, the block and the mixer buffers.
void OggChannel_Free(SOggChannel* pChannel);

// Opens the sound's stream: its file when it streams, else its bytes in memory. Failures go to the
// errors ("ov_open_callbacks error %d\n" for bytes in memory).
bool OggChannel_Open(SOggChannel* pChannel, cAudio_Sound* pSound, SOggErrorText* pErrors);
// Clears the decoder when one is open.
void OggChannel_CloseDecoder(SOggChannel* pChannel);
// The channels and rate of the open stream (1 and 0 when none is open).
int32_t OggChannel_Channels(const SOggChannel* pChannel);
int32_t OggChannel_Rate(const SOggChannel* pChannel);

// A source's integer property (0 when it cannot be read).
int32_t OggSource_Int(int32_t sourceId, int32_t parameter);
// Takes every queued buffer off a stopped source.
void OggSource_UnqueueAll(int32_t sourceId);

// The half that the next decode fills.
inline uint8_t* OggChannel_NextHalf(SOggChannel* pChannel) { return pChannel->pBlock + pChannel->nextHalf * kOggBlockBytes; }
