// Whole Ogg sounds: decoding into a mixer buffer against the reference decoder, with the video
// codecs' floating-point Vorbis library loaded into the same process; reading a stream's format;
// and the decoder's reads and seeks over bytes in memory.
#include "Mixer_Fixture.h"
#include "Ogg_Fixture.h"

#include <link.h>

#include "audio/AL_Context.h"
#include "audio/Ogg_Audio.h"
#include "audio/Ogg_Decoder.h"
#include "support/Recording_Console.h"

// Decodes Ogg sounds made by the fixture and checks three layers: whole sounds turned into mixer
// buffers, the rate, channels and length read from a stream, and the callbacks through which the
// decoder reads memory. The function declared here belongs to the video codec library, and calling
// it makes sure that library is in use in this process. Sounds point straight into the bytes of
// their OggFile, which MakeOgg keeps for the whole run. Decoded buffers are looked up in the
// fixture's context.
extern "C" unsigned avcodec_version(void);

namespace {

// The loader calls this for each loaded object. It only ever sets the caller's flag to true, so
// the flag must start as false. Matching part of the name also finds versioned files, but not
// libvorbisfile or libvorbisenc.
int FindLoaded(dl_phdr_info* pInfo, size_t, void* pFound)
{
    if (pInfo->dlpi_name != nullptr && std::strstr(pInfo->dlpi_name, "libvorbis.so") != nullptr)
        *static_cast<bool*>(pFound) = true;
    // Zero lets the walk go on to the next object.
    return 0;
}

class OggDecode : public MixerByHand
{
};

TEST_F(OggDecode, WholeSoundEqualsTheReferenceDecoderBesideTheVideoCodecs)
{
    // The process holds the floating-point library under the same function names.
    ASSERT_GT(avcodec_version(), 0u);
    bool vorbisLoaded = false;
    dl_iterate_phdr(FindLoaded, &vorbisLoaded);
    // Without that library in the process, the comparison below would prove nothing about two
    // decoders sharing function names, so the test ends here.
    ASSERT_TRUE(vorbisLoaded);

    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        // MakeOgg keeps its files by name alone, so the channel count has to be part of the name.
        // Otherwise the second round would get the mono file back.
        const OggFile& file = MakeOgg("whole" + std::to_string(channels), channels, 22050, 30000);
        auto sound = OggSound(file, false);
        sound->m_compressed = false;
        sound->m_decompressOnLoad = true;
        RecordingConsole console;
        const uint32_t id = DecompressOgg(sound.get());
        ASSERT_NE(id, 0u);
        ZqOpenAL::alBufferSetOwned(static_cast<int32_t>(id));
        EXPECT_NE(console.text.find("Decoding ogg " + file.path + " ...\n"), std::string::npos);
        EXPECT_EQ(console.text.find("unexpected"), std::string::npos) << console.text;
        const ZqOpenAL::ALbuffer* pBuffer = ZqOpenAL::AL_FindBuffer(context, static_cast<int32_t>(id));
        ASSERT_NE(pBuffer, nullptr);
        EXPECT_EQ(pBuffer->format, channels == 1 ? ZqOpenAL::AL_FORMAT_MONO16 : ZqOpenAL::AL_FORMAT_STEREO16);
        EXPECT_EQ(pBuffer->frequency, 22050);
        // The reference is counted in samples of 2 bytes. A wrong size has to end the test here,
        // because the comparison reads that many samples from the buffer.
        ASSERT_EQ(static_cast<size_t>(pBuffer->size), file.pcm.size() * 2);
        // Two decoders may round differently, so samples may differ by up to 2, and -1 means that
        // none differ by more.
        EXPECT_EQ(FirstMismatch(reinterpret_cast<const int16_t*>(pBuffer->pData), file.pcm.data(), file.pcm.size(), 2), -1);
        ZqOpenAL::alDeleteBuffers(1, reinterpret_cast<const int32_t*>(&id));
    }
}

TEST_F(OggDecode, BytesThatAreNotAStreamGiveNoBuffer)
{
    const OggFile& file = MakeOgg("whole2", 2, 22050, 30000);
    // The first 200 bytes hold the start of a real stream but not all of its headers, so opening
    // begins well and then fails.
    const std::string headOnly = file.bytes.substr(0, 200);
    const std::string garbage(4000, 'x');
    struct Case
    {
        const char* name;
        const std::string* pBytes;
    } cases[] = {{"garbage", &garbage}, {"cut inside the headers", &headOnly}, {"no bytes", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cAudio_Sound sound;
        sound.m_fileName = "broken.ogg";
        sound.m_pOggData = c.pBytes != nullptr ? reinterpret_cast<const uint8_t*>(c.pBytes->data()) : nullptr;
        sound.m_oggSize = c.pBytes != nullptr ? static_cast<int32_t>(c.pBytes->size()) : 0;
        RecordingConsole console;
        EXPECT_EQ(DecompressOgg(&sound), 0u);
        // The message is expected in every case, even for a sound with no bytes at all.
        EXPECT_NE(console.text.find("opening ogg stream for broken.ogg\n"), std::string::npos) << console.text;
    }
}

TEST_F(OggDecode, StreamWithoutSamplesTakesTheAllocationFailurePath)
{
    // With no frames to encode, the file has complete headers but no samples. Opening succeeds,
    // and the failure comes later, when a buffer of 0 bytes is asked for.
    const OggFile& file = MakeOgg("empty", 2, 44100, 0);
    auto sound = OggSound(file, false);
    // Replaces the temporary path that OggSound puts in the name, so the message has a fixed text.
    sound->m_fileName = "empty.ogg";
    RecordingConsole console;
    EXPECT_EQ(DecompressOgg(sound.get()), 0u);
    EXPECT_NE(console.text.find("ERROR: failed to allocate buffer of 0 bytes for sound empty.ogg\n"), std::string::npos)
        << console.text;
}

TEST_F(OggDecode, StreamInfoOfBytesAndOfFiles)
{
    const OggFile& file = MakeOgg("info", 2, 32000, 16000);
    // The same file is read once from memory and once through its path, and both must agree. The
    // length is 16000 / 32000 = 0.5 seconds.
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed);
        auto sound = OggSound(file, streamed);
        OggReadStreamInfo(sound.get());
        EXPECT_EQ(sound->m_sampleRate, 32000);
        EXPECT_EQ(sound->m_channels, 2);
        EXPECT_FLOAT_EQ(sound->m_length, 0.5f);
    }
    // Stream files are named by UTF-8 paths.
    const std::filesystem::path named = ogg_fixture::Folder() / "musique \xC3\xA9t\xC3\xA9 \xE2\x99\xAA.ogg";
    // The folder lasts as long as the process, so a repeated run finds the earlier copy, and
    // without this option the copy would throw.
    std::filesystem::copy_file(file.path, named, std::filesystem::copy_options::overwrite_existing);
    cAudio_Sound utf8;
    utf8.m_streamed = true;
    utf8.m_resolvedPath = named.string();
    OggReadStreamInfo(&utf8);
    EXPECT_EQ(utf8.m_sampleRate, 32000);
    cAudio_Sound missing;
    missing.m_fileName = "no_such_music.ogg";
    missing.m_streamed = true;
    RecordingConsole console;
    OggReadStreamInfo(&missing);
    // Only the start of the message is compared, since the place named after "at" is left open.
    EXPECT_EQ(console.text.rfind("can't find file for no_such_music.ogg at ", 0), 0u) << console.text;
    EXPECT_EQ(missing.m_sampleRate, 0);
}

TEST(OggMemory, SeeksAsStdioDoesAndStopsAtTheEnds)
{
    const uint8_t bytes[100] = {};
    struct Case
    {
        int whence;
        int64_t offset;
        int result;
        int32_t position;
    } cases[] = {
        {SEEK_SET, 40, 0, 40},  {SEEK_CUR, 15, 0, 55},   {SEEK_END, 0, 0, 100}, {SEEK_END, -30, 0, 70},
        {SEEK_SET, 150, -1, 100}, {SEEK_CUR, -500, -1, 0}, {99, 0, -1, 10},
    };
    // A seek beyond either end fails but still moves to that end: 150 goes to 100, and 40 - 500
    // goes to 0. An unknown whence fails and leaves the position at 10.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.whence << " " << c.offset);
        SOggMemory memory{bytes, 100, c.whence == SEEK_CUR ? 40 : 10};
        EXPECT_EQ(g_OggMemoryCallbacks.seek_func(&memory, c.offset, c.whence), c.result);
        EXPECT_EQ(memory.position, c.position);
        EXPECT_EQ(g_OggMemoryCallbacks.tell_func(&memory), c.position);
    }
    SOggMemory memory{bytes, 100, 90};
    uint8_t out[64];
    // Ten bytes are left of the 64 asked for. The result counts bytes, not whole items of 4, and
    // the next read returns 0 for the end.
    EXPECT_EQ(g_OggMemoryCallbacks.read_func(out, 4, 16, &memory), 10u);
    EXPECT_EQ(g_OggMemoryCallbacks.read_func(out, 4, 16, &memory), 0u);
}

} // namespace
