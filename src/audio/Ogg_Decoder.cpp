// The decoder's sources (bytes in memory, stream files), block reads with their rewinds, and the
// background decoders' message text.
#include "audio/Ogg_Decoder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "audio/AL_Constants.h"
#include "core/Console.h"
#include "core/Mutex.h"

using namespace ZqOpenAL;

namespace {

// Feeds the decoder from bytes in memory or from a stdio file, reads blocks of samples from
// either, and gathers error text for later printing. The memory callbacks share one SOggMemory,
// which must live as long as the decoder reads from it and whose position stays between 0 and its
// size. Ogg_ReadBlock can rewind in the middle of a block, so a loop leaves no gap in the samples.
// Append and Print work on one text under its lock.
constexpr size_t kMessageLimit = 255;

size_t MemoryRead(void* pOut, size_t size, size_t count, void* pSource)
{
    SOggMemory* pMemory = static_cast<SOggMemory*>(pSource);
    const size_t left = static_cast<size_t>(pMemory->size - pMemory->position);
    size_t wanted = size * count;
    // Dividing back shows whether the product wrapped around; if so, all the remaining bytes are
    // offered.
    if (size != 0 && wanted / size != count)
        wanted = left;
    const size_t n = wanted < left ? wanted : left;
    if (n > 0)
        std::memcpy(pOut, pMemory->pData + pMemory->position, n);
    pMemory->position += static_cast<int32_t>(n);
    // Counts bytes, which equals the item count that fread would give when the item size is 1.
    return n;
}

int MemorySeek(void* pSource, ogg_int64_t offset, int whence)
{
    SOggMemory* pMemory = static_cast<SOggMemory*>(pSource);
    int64_t at = 0;
    switch (whence) {
    case SEEK_SET: at = offset; break;
    case SEEK_CUR: at = pMemory->position + offset; break;
    // As stdio means it: relative to the end. The decoder only ever passes 0.
    case SEEK_END: at = pMemory->size + offset; break;
    default: return -1;
    }
    // The end itself is a valid position. With 100 bytes, a seek to 100 succeeds and the next read
    // gives 0; a seek to 101 fails and leaves the position at 100, so the subtraction in
    // MemoryRead cannot go negative.
    if (at < 0 || at > pMemory->size) {
        pMemory->position = at < 0 ? 0 : pMemory->size;
        return -1;
    }
    pMemory->position = static_cast<int32_t>(at);
    return 0;
}

// The bytes belong to the caller, so there is nothing to release.
int MemoryClose(void*) { return 0; }

long MemoryTell(void* pSource) { return static_cast<SOggMemory*>(pSource)->position; }

} // namespace

OggHeld::OggHeld(Mutex* pLock) : m_pLock(pLock)
{
    if (m_pLock != nullptr)
        m_pLock->Enter();
}

OggHeld::~OggHeld()
{
    if (m_pLock != nullptr)
        m_pLock->Leave();
}

const ov_callbacks g_OggMemoryCallbacks = {MemoryRead, MemorySeek, MemoryClose, MemoryTell};

void SOggErrorText::Append(const char* format, ...)
{
    char message[kMessageLimit + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // Taken only after formatting, which keeps the time under the lock short.
    OggHeld held(pLock);
    const size_t used = std::strlen(text);
    const size_t length = std::strlen(message);
    // Leaves a byte for the terminator: after 2000 characters a message of 47 still fits, while
    // one of 48 is dropped whole.
    if (used + length >= sizeof text)
        return;
    std::memcpy(text + used, message, length + 1);
    hasText = 1;
}

void SOggErrorText::Print(const char* prefix)
{
    OggHeld held(pLock);
    if (hasText == 0)
        return;
    if (prefix != nullptr)
        g_pDebugConsole->Printf("%s%s", prefix, text);
    else
        g_pDebugConsole->Printf("%s", text);
    text[0] = '\0';
    hasText = 0;
}

int Ogg_OpenMemory(OggVorbis_File* pDecoder, SOggMemory* pMemory, const uint8_t* pData, int32_t size)
{
    pMemory->pData = pData;
    // Missing data or a negative size becomes an empty source, so the decoder meets the end at
    // once and never reads through the pointer.
    pMemory->size = pData != nullptr && size > 0 ? size : 0;
    pMemory->position = 0;
    return ov_open_callbacks(pMemory, pDecoder, nullptr, 0, g_OggMemoryCallbacks);
}

bool Ogg_OpenFile(OggVorbis_File* pDecoder, const char* pPath, SOggErrorText* pErrors)
{
    FILE* pFile = pPath != nullptr ? std::fopen(pPath, "rb") : nullptr;
    if (pFile == nullptr) {
        if (pErrors != nullptr)
            pErrors->Append("Could not open Ogg file %s\n", pPath != nullptr ? pPath : "");
        return false;
    }
    const int error = ov_open(pFile, pDecoder, nullptr, 0);
    if (error != 0) {
        // ov_open takes the file over only when it succeeds, so a refused file is closed here.
        std::fclose(pFile);
        if (pErrors != nullptr)
            pErrors->Append("ov_open error %d\n", error);
        return false;
    }
    return true;
}

int32_t Ogg_ReadBlock(OggVorbis_File* pDecoder, uint8_t* pBlock, OggRewind rewind, int64_t length, SOggErrorText* pErrors)
{
    int32_t got = 0;
    // A rewind that is followed at once by another end of stream has nothing to loop over.
    bool rewoundWithoutData = false;
    while (got < kOggBlockBytes) {
        int section = 0;
        const long n = ov_read(pDecoder, reinterpret_cast<char*>(pBlock + got), kOggBlockBytes - got, &section);
        if (n < 0) {
            if (pErrors != nullptr)
                pErrors->Append("ov_read error: %d\n", static_cast<int>(n));
            // Samples already decoded into this block are given up too.
            return 0;
        }
        if (n > 0) {
            got += static_cast<int32_t>(n);
            rewoundWithoutData = false;
            continue;
        }
        if (rewind == OggRewind::None || rewoundWithoutData)
            break;
        rewoundWithoutData = true;
        if (rewind == OggRewind::ToStart) {
            const int error = ov_raw_seek(pDecoder, 0);
            if (error != 0) {
                if (pErrors != nullptr)
                    pErrors->Append("ov_raw_seek error %d\n", error);
                break;
            }
        } else {
            // At the end of a 1000-sample stream the position is 1000: a length of 1000 goes back
            // to 0, a length of 800 to sample 200.
            const int64_t at = length > 0 ? ov_pcm_tell(pDecoder) % length : 0;
            const int error = ov_pcm_seek(pDecoder, at);
            if (error != 0) {
                if (pErrors != nullptr)
                    pErrors->Append("ov_pcm_seek error %d\n", error);
                // Unlike a failed read, a failed rewind still hands back the bytes decoded before
                // it.
                break;
            }
        }
    }
    return got;
}

int32_t Ogg_MixerFormat(int32_t channels) { return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }
