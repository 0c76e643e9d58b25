#pragma once
// What every Ogg Vorbis reader shares: the decoder over compressed bytes held in memory, the
// decoder over a stream file named by its UTF-8 path, one 16 KB block read from either, and the
// message text that a background decoder keeps for the main thread to print.
#include <cstdint>

#include <tremor/ivorbisfile.h>

class Mutex;

// Holds an "OggMutex" for a scope (nothing for none).
class OggHeld
{
public:
    explicit OggHeld(Mutex* pLock);
    ~OggHeld();
    OggHeld(const OggHeld&) = delete;
    OggHeld& operator=(const OggHeld&) = delete;

private:
    Mutex* m_pLock;
};

// The bytes of a block that streams and sync groups decode ahead of playback.
constexpr int32_t kOggBlockBytes = 16384;

// Compressed bytes read in place, and where the decoder reads next.
struct SOggMemory
{
    const uint8_t* pData;
    int32_t size;
    int32_t position;
};

// The decoder's read, seek, close and tell over an SOggMemory (the data source).
extern const ov_callbacks g_OggMemoryCallbacks;

// Messages of a background decoder, kept until the main thread prints them. Every write takes
// the owner's lock, so the main thread can print and clear the text while the decoder runs.
struct SOggErrorText
{
    char text[2048];
    uint8_t hasText;
    Mutex* pLock;

    // Appends one message, cut at 255 characters, while the text has room for all of it.
    void Append(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes the prefix (when there is one) and the text to the diagnostics console, then clears
    // the text; nothing when there is no text.
    void Print(const char* prefix);
};

// Opens the decoder over bytes in memory, reading from the start; 0 or the decoder's error.
int Ogg_OpenMemory(OggVorbis_File* pDecoder, SOggMemory* pMemory, const uint8_t* pData, int32_t size);
// Opens a stream file; the decoder then owns the file. A file that cannot be opened appends
// "Could not open Ogg file %s\n" and one the decoder refuses "ov_open error %d\n" to the errors,
// when there are any.
bool Ogg_OpenFile(OggVorbis_File* pDecoder, const char* pPath, SOggErrorText* pErrors);

// How a looping read goes on at the end of the stream.
enum class OggRewind
{
    None,        // the block ends with what it has
    ToStart,     // back to the first byte (streams)
    ToPosition,  // to the decoder's position modulo the stream's length (sync groups)
};

// Reads up to kOggBlockBytes of 16-bit samples into pBlock; answers the bytes read. A decoder
// error appends "ov_read error: %d\n" and the block then holds nothing (0).
int32_t Ogg_ReadBlock(OggVorbis_File* pDecoder, uint8_t* pBlock, OggRewind rewind, int64_t length, SOggErrorText* pErrors);

// The mixer format of 16-bit samples with that many channels.
int32_t Ogg_MixerFormat(int32_t channels);
