// The mixer's context, sources and buffers: the property table, recycling and the error latch.
#include <functional>

#include "Mixer_Fixture.h"

using namespace ZqOpenAL;

namespace {

// Checks the mixer's source and buffer calls as a caller sees them: which values come back, which
// calls are refused, and with which error. The cases sit in one table of named lambdas that a
// single test runs in order on one context, so sources and buffers left by a case are still there
// for the next. Each case therefore works from the ids it was just given. Most never mix, so the
// source state they check is what the calls alone produce.
const int16_t kSilence[64] = {};

} // namespace

TEST_F(MixerByHand, SourcesAndBuffersBehaveAsTheTableSays)
{
    struct Case
    {
        const char* what;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"a deleted source comes back with its id, state, buffer and properties",
         [&] {
             const int32_t id = NewSource();
             const int32_t buffer = NewBuffer(AL_FORMAT_MONO16, kSilence, sizeof kSilence, 48000);
             alSourcei(id, AL_BUFFER, buffer);
             alSourcei(id, AL_LOOPING, 1);
             alSourcef(id, AL_PITCH, 2.0f);
             alSourcePlay(id);
             alDeleteSources(1, &id);
             EXPECT_EQ(Source(id), nullptr);
             // The freed source is handed out again before a new id is made, and nothing on it is
             // reset: it is still playing, looping and at pitch 2. Code that generates a source
             // must set every property it relies on.
             EXPECT_EQ(NewSource(), id);
             EXPECT_EQ(SourceInt(id, AL_SOURCE_STATE), AL_PLAYING);
             EXPECT_EQ(SourceInt(id, AL_LOOPING), 1);
             EXPECT_EQ(SourceInt(id, AL_BUFFER), 1);
             float pitch = 0;
             alGetSourcef(id, AL_PITCH, &pitch);
             EXPECT_EQ(pitch, 2.0f);
             // The one recycled source is now taken, so this one is made new and numbered one
             // higher.
             EXPECT_EQ(NewSource(), id + 1);
         }},
        {"AL_BUFFER reads 1 with a buffer and 0 without, never the id",
         [&] {
             const int32_t id = NewSource();
             NewBuffer(AL_FORMAT_MONO16, kSilence, sizeof kSilence, 48000);
             const int32_t buffer = NewBuffer(AL_FORMAT_MONO16, kSilence, sizeof kSilence, 48000);
             // With an id of 1, a returned id and the answer "has a buffer" would look the same.
             // The extra buffer made above pushes this id past 1.
             ASSERT_GT(buffer, 1);
             EXPECT_EQ(SourceInt(id, AL_BUFFER), 0);
             alSourcei(id, AL_BUFFER, buffer);
             EXPECT_EQ(SourceInt(id, AL_BUFFER), 1);
             alSourcei(id, AL_BUFFER, 0);
             EXPECT_EQ(SourceInt(id, AL_BUFFER), 0);
         }},
        {"AL_GAIN reads the gain of the last mixed period",
         [&] {
             const int32_t id = NewSource();
             alSourcei(id, AL_BUFFER, NewBuffer(AL_FORMAT_MONO16, kSilence, sizeof kSilence, 48000));
             alSourcei(id, AL_LOOPING, 1);
             alSourcePlay(id);
             alSourcef(id, AL_GAIN, 0.5f);
             float gain = 0;
             alGetSourcef(id, AL_GAIN, &gain);
             // The new gain of 0.5 is stored but not yet readable, because no period has been
             // mixed since it was set. Mixing 16 frames below is what makes it show.
             EXPECT_EQ(gain, 1.0f);
             Mix16(16);
             alGetSourcef(id, AL_GAIN, &gain);
             EXPECT_EQ(gain, 0.5f);
         }},
        {"AL_PITCH 0 is stored as 0.001 and -1 is refused",
         [&] {
             const int32_t id = NewSource();
             float pitch = 0;
             alSourcef(id, AL_PITCH, 0.0f);
             EXPECT_EQ(alGetError(), AL_NO_ERROR);
             alGetSourcef(id, AL_PITCH, &pitch);
             EXPECT_EQ(pitch, 0.001f);
             alSourcef(id, AL_PITCH, -1.0f);
             EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
             alGetSourcef(id, AL_PITCH, &pitch);
             // Zero is raised to 0.001 without an error, while a negative pitch raises one and
             // leaves the stored value alone.
             EXPECT_EQ(pitch, 0.001f);
         }},
        {"3 bytes of 16-bit mono are not a whole number of frames",
         [&] {
             int32_t id = 0;
             alGenBuffers(1, &id);
             // A 16-bit mono frame is 2 bytes, so 3 bytes leave half a frame over.
             alBufferData(id, AL_FORMAT_MONO16, kSilence, 3, 48000);
             EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
             // Eight bytes would be one whole frame of four 16-bit channels, so the size is not at
             // fault here, only the format.
             alBufferData(id, AL_FORMAT_QUAD16, kSilence, 8, 48000);
             EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
             alBufferData(id + 1000, AL_FORMAT_MONO16, kSilence, 4, 48000);
             EXPECT_EQ(alGetError(), AL_INVALID_NAME);
             // The refused calls above leave the buffer usable: it now takes two stereo frames of
             // 4 bytes each.
             alBufferData(id, AL_FORMAT_STEREO16, kSilence, 8, 22050);
             int32_t value = 0;
             alGetBufferi(id, AL_BITS, &value);
             EXPECT_EQ(value, 16);
             alGetBufferi(id, AL_CHANNELS, &value);
             EXPECT_EQ(value, 2);
             alGetBufferi(id, AL_FREQUENCY, &value);
             EXPECT_EQ(value, 22050);
         }},
        {"unqueueing 2 with 1 processed is refused and unqueues nothing",
         [&] {
             const int32_t id = NewSource();
             const int32_t buffers[2] = {NewBuffer(AL_FORMAT_MONO16, kSilence, 8, 48000),
                                         NewBuffer(AL_FORMAT_MONO16, kSilence, 8, 48000)};
             alSourceQueueBuffers(id, 2, buffers);
             // Nothing is mixed in this case, so the count is set by hand, as if the first buffer
             // had played out.
             Source(id)->buffersProcessed = 1;
             int32_t out[2] = {-1, -1};
             alSourceUnqueueBuffers(id, 2, out);
             EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
             // The -1 put there beforehand is still in place, so a refused call writes no ids at
             // all.
             EXPECT_EQ(out[0], -1);
             EXPECT_EQ(SourceInt(id, AL_BUFFERS_QUEUED), 2);
             alSourceUnqueueBuffers(id, 1, out);
             EXPECT_EQ(out[0], buffers[0]);
             EXPECT_EQ(SourceInt(id, AL_BUFFERS_QUEUED), 1);
             // Unqueueing lowers both counts together: queued goes from 2 to 1 and processed from
             // 1 to 0.
             EXPECT_EQ(SourceInt(id, AL_BUFFERS_PROCESSED), 0);
         }},
        {"alGetError answers the last error once",
         [&] {
             alSourcef(NewSource(), AL_GAIN, -1.0f);
             // The later call decides what is latched, whatever the gain call before it left
             // there.
             alSourcei(NewSource(), 0x7777, 0);
             EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
             EXPECT_EQ(alGetError(), AL_NO_ERROR);
             float out = 0;
             alGetSourcef(99999, AL_GAIN, &out);
             EXPECT_EQ(alGetError(), AL_INVALID_NAME);
             // Reading the error clears what alGetError returns next, but lastError keeps the
             // code.
             EXPECT_EQ(context->lastError, AL_INVALID_NAME);
         }},
        {"AL_SEC_OFFSET without a buffer changes nothing and raises nothing",
         [&] {
             const int32_t id = NewSource();
             alSourcef(id, AL_SEC_OFFSET, 2.0f);
             EXPECT_EQ(alGetError(), AL_NO_ERROR);
             EXPECT_EQ(Source(id)->offset, 0u);
             // A rate of 10 frames a second keeps the sum easy: 2.5 seconds is frame 25, inside
             // the 64 frames of the buffer.
             alSourcei(id, AL_BUFFER, NewBuffer(AL_FORMAT_MONO16, kSilence, sizeof kSilence, 10));
             alSourcef(id, AL_SEC_OFFSET, 2.5f);
             EXPECT_EQ(Source(id)->offset, 25u);
         }},
        {"a buffer a source holds cannot be deleted, and AL_BUFFER is refused while playing",
         [&] {
             const int32_t id = NewSource();
             const int32_t buffer = NewBuffer(AL_FORMAT_MONO16, kSilence, sizeof kSilence, 48000);
             alSourcei(id, AL_BUFFER, buffer);
             alSourcePlay(id);
             // The refusal leaves the buffer attached, which is why deleting it is refused next.
             // It takes a stop, then a detach, then the delete, in that order.
             alSourcei(id, AL_BUFFER, 0);
             EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
             alDeleteBuffers(1, &buffer);
             EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
             EXPECT_TRUE(alIsBuffer(buffer));
             alSourceStop(id);
             alSourcei(id, AL_BUFFER, 0);
             alDeleteBuffers(1, &buffer);
             EXPECT_EQ(alGetError(), AL_NO_ERROR);
             EXPECT_FALSE(alIsBuffer(buffer));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
        // Empties the latch, so an error left by one case cannot fail the next one that expects
        // AL_NO_ERROR.
        alGetError();
    }
}
