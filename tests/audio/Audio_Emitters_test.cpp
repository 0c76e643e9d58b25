// Emitters and the listener over a hand-driven mixer: slots reused and the table grown, gains
// and pitches reaching their voices, ended voices dropped, the falloff models, and the listener's
// index and description.
#include "Voices_Fixture.h"

#include "audio/AL_Context.h"
#include "data/DS_Native.h"
#include "data/Support_Data_Structures.h"
#include "support/Recording_Console.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

using namespace ZqOpenAL;

namespace {

using AudioEmitters = VoicesTest;

// A ds map's entries, numbers written with %g.
std::map<std::string, std::string> MapEntries(int32_t index)
{
    std::map<std::string, std::string> values;
    // The index must name a live map; the caller checks that before it comes here.
    CDS_Map::Iterator it(DsMap_Find(index));
    while (DsMapEntry* entry = it.Next()) {
        // A null string marks an entry that is not text, and its number is then formatted in its
        // place. With %g a whole value has no decimals, so 1.0 reads as "1".
        const char* text = RValue_StringPtr(&entry->m_value);
        char number[40];
        std::snprintf(number, sizeof number, "%g", entry->m_value.val);
        values[RValue_StringOrEmpty(&entry->m_key)] = text != nullptr ? text : number;
    }
    return values;
}

TEST_F(AudioEmitters, FreedSlotIsReusedResetAndTheNinthCreateGrowsTheTable)
{
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Audio_CreateEmitter(), i);
    // Gain, position and mask are all moved off their defaults, so anything left in the slot would
    // show after its reuse.
    Audio_SetEmitterGain(1, 0.5f);
    Audio_SetEmitterPosition(1, 1, 2, 3);
    Audio_SetEmitterListenerMask(1, 6);
    Audio_FreeEmitter(1);
    EXPECT_FALSE(Audio_EmitterExists(1));
    // Changed between the free and the create, so a mask of 2 proves that the default is read when
    // the slot is taken again.
    Audio_SetDefaultListenerMask(2);
    EXPECT_EQ(Audio_CreateEmitter(), 1);
    EXPECT_FLOAT_EQ(Audio_GetEmitterGain(1), 1.0f);
    EXPECT_FLOAT_EQ(Audio_GetEmitterCoordinate(1, 0), 0.0f);
    EXPECT_EQ(Audio_GetEmitterListenerMask(1), 2u);
    // The table already has 8 slots for 3 emitters, so its length is its capacity, not the number
    // in use.
    EXPECT_EQ(g_AudioEmitters.Length(), 8);

    for (int32_t i = 3; i < 8; ++i)
        EXPECT_EQ(Audio_CreateEmitter(), i);
    // All 8 slots are taken, so the table doubles to 16 and the new emitter gets the first added
    // slot.
    EXPECT_EQ(Audio_CreateEmitter(), 8);
    EXPECT_EQ(g_AudioEmitters.Length(), 16);
    EXPECT_EQ(AudioEmitter_Count(), 9);
    // Ids outside the table answer the defaults.
    EXPECT_FLOAT_EQ(Audio_GetEmitterGain(99), 0.0f);
    EXPECT_FLOAT_EQ(Audio_GetEmitterPitch(-1), 1.0f);
    // Ids run from 0 to 15 after the growth, so 16 is the first outside. The answer is a fixed 1,
    // not the default mask of 2 set above.
    EXPECT_EQ(Audio_GetEmitterListenerMask(16), 1u);
}

TEST_F(AudioEmitters, GainReachesVoicesAtTheTickAndPitchAtOnce)
{
    const int32_t sound = AddSound(48000);
    Audio_SetSoundPitch(sound, 1.5);
    const int32_t emitter = Audio_CreateEmitter();
    const int32_t handle = Audio_PlaySound(emitter, sound, 0, 1);
    EXPECT_FLOAT_EQ(VoiceFloat(handle, AL_PITCH), 1.5f);

    Audio_SetEmitterGain(emitter, -1.0f);
    // NAN compares false with everything, so a plain test for below zero would let it through;
    // both bad gains must leave the old 1.0.
    Audio_SetEmitterGain(emitter, NAN);
    EXPECT_FLOAT_EQ(Audio_GetEmitterGain(emitter), 1.0f);
    Audio_SetEmitterGain(emitter, 0.0f);
    // The emitter already holds 0, but the source keeps its gain until the tick passes it on.
    EXPECT_FLOAT_EQ(SourceGain(handle), 1.0f);
    Audio_Tick();
    EXPECT_FLOAT_EQ(SourceGain(handle), 0.0f);

    Audio_SetEmitterPitch(emitter, 2.0f);
    // The sound's and the emitter's pitch multiply, 1.5 * 2.0 = 3.0, and no tick lies between the
    // call and the check.
    EXPECT_FLOAT_EQ(VoiceFloat(handle, AL_PITCH), 3.0f);
}

TEST_F(AudioEmitters, VoicesFollowTheEmitterAndAnEndedOneLeavesItsSlot)
{
    const int32_t sound = AddSound(1600);
    const int32_t emitter = Audio_CreateEmitter();
    Audio_Tick();
    const int32_t first = Audio_PlaySound(emitter, sound, 0, 1);
    CEmitter* pEmitter = Audio_GetEmitter(emitter);
    ASSERT_EQ(pEmitter->m_voices.Length(), 1);
    EXPECT_EQ(pEmitter->m_voices[0], Voice(first));

    Audio_SetEmitterPosition(emitter, 4, 5, 6);
    Audio_Tick();
    EXPECT_FLOAT_EQ(AL_FindSource(context, Audio_VoiceSource(Voice(first)))->position[2], 6.0f);

    // Two periods carry the mixer past the 1600 samples. The voice is then over for the mixer, and
    // the tick that follows clears the emitter's slot.
    Period();
    Period();
    Audio_Tick();
    // The slot is emptied, not removed, so the list keeps its length and the next play fills the
    // same slot. The voice's own link back to the emitter is cleared as well.
    EXPECT_EQ(pEmitter->m_voices[0], nullptr);
    EXPECT_FALSE(Voice(first)->m_active);
    EXPECT_EQ(Voice(first)->m_pEmitter, nullptr);

    const int32_t second = Audio_PlaySound(emitter, sound, 0, 1);
    EXPECT_EQ(pEmitter->m_voices.Length(), 1);
    EXPECT_EQ(pEmitter->m_voices[0], Voice(second));
}

TEST_F(AudioEmitters, PlaysOnMissingOrFreeEmittersAreRefused)
{
    const int32_t sound = AddSound(48000);
    RecordingConsole console;
    EXPECT_EQ(Audio_PlaySound(0, sound, 0, 1), -1);
    Audio_CreateEmitter();
    Audio_FreeEmitter(0);
    EXPECT_EQ(Audio_PlaySound(0, sound, 0, 1), -1);
    EXPECT_EQ(Audio_PlaySound(3, sound, 0, 1), -1);
    // Three refusals leave two messages, so one of the two plays on emitter 0 is refused silently.
    EXPECT_EQ(console.text, "Audio_PlaySound Attempting to play sound on inactive emitter 0\n"
                            "Audio_PlaySound Attempting to play sound on inactive emitter 3\n");
}

TEST_F(AudioEmitters, UnknownFalloffModelGivesPositionalPlaysModelMinusOne)
{
    const int32_t sound = AddSound(48000);
    RecordingConsole console;
    // The unknown model is stored in spite of the message, which is why each positional play below
    // reports it again and gets -1.
    Audio_SetFalloffModel(9);
    EXPECT_EQ(console.text, "Attempting to set audio falloff to unknown model\n");
    const int32_t at = Audio_PlaySoundAt(sound, 0, 0, 0, 1, 10, 1, 0, 1);
    EXPECT_EQ(VoiceInt(at, AL_DISTANCE_MODEL), -1);
    const int32_t emitter = Audio_CreateEmitter();
    EXPECT_EQ(VoiceInt(Audio_PlaySound(emitter, sound, 0, 1), AL_DISTANCE_MODEL), -1);
    EXPECT_EQ(console.text, "Attempting to set audio falloff to unknown model\n"
                            "Audio falloff is an unknown model\nAudio falloff is an unknown model\n");
    // A known model restores normal plays without anything else being reset.
    Audio_SetFalloffModel(3);
    EXPECT_EQ(VoiceInt(Audio_PlaySoundAt(sound, 0, 0, 0, 1, 10, 1, 0, 1), AL_DISTANCE_MODEL), AL_LINEAR_DISTANCE);
}

TEST_F(AudioEmitters, LinearClampedFalloffHalvesTheLevelHalfwayToTheMaximum)
{
    const int32_t sound = AddSound(48000);
    Audio_SetFalloffModel(4);
    const int32_t emitter = Audio_CreateEmitter();
    // With reference 1, maximum 10 and factor 1, the level at 5.5 is 1 - (5.5 - 1) / (10 - 1) =
    // 0.5.
    Audio_SetEmitterFalloff(emitter, 1, 10, 1);
    int16_t levels[2] = {};
    const float distances[2] = {1.0f, 5.5f};
    for (int i = 0; i < 2; ++i) {
        Audio_SetEmitterPosition(emitter, 0, 0, distances[i]);
        // The tick hands the new position on before the play, so the voice is mixed at this
        // distance from its start.
        Audio_Tick();
        Audio_PlaySound(emitter, sound, 0, 1);
        Period();
        // The first period is discarded and the last sample of the second is taken, well away from
        // the start of the voice.
        levels[i] = Period().back();
        // Without this the first voice would still be in the mix when the second level is read.
        Audio_StopAll(true);
    }
    // Guards the division below, and fails if nothing was heard at the near distance.
    ASSERT_NE(levels[0], 0);
    EXPECT_NEAR(double(levels[1]) / levels[0], 0.5, 0.01);
}

TEST_F(AudioEmitters, NewPoolLeavesNoEmitterHoldingAnOldVoice)
{
    const int32_t emitter = Audio_CreateEmitter();
    const int32_t handle = Audio_PlaySound(emitter, AddSound(48000), 0, 1);
    // A streamed voice's hard stop leaves it to the streamer, so it is still listed.
    Voice(handle)->m_oggVoice = true;
    alSourceStop(Audio_VoiceSource(Voice(handle)));
    Audio_SetChannelCount(12);
    // The slot must be empty before the next tick, which would otherwise follow a pointer into the
    // replaced pool.
    EXPECT_EQ(Audio_GetEmitter(emitter)->m_voices[0], nullptr);
    Audio_Tick();
    // This is the test's second play, so 400002 shows that handles go on counting across the new
    // pool.
    EXPECT_EQ(Audio_PlaySound(emitter, AddSound(100), 0, 1), 400002);
}

TEST_F(AudioEmitters, OnlyListenerZeroExists)
{
    Audio_SetListenerPosition(1, 5, 5, 5);
    EXPECT_FLOAT_EQ(g_pAudioListener->m_position[0], 0.0f);
    Audio_SetListenerPosition(0, 5, 6, 7);
    // The position waits behind this flag; the tick copies it to the context and clears the flag.
    EXPECT_EQ(g_pAudioListener->m_changed, 1);
    Audio_Tick();
    EXPECT_EQ(g_pAudioListener->m_changed, 0);
    EXPECT_FLOAT_EQ(context->listenerPosition[2], 7.0f);
    // The listener is a global, so it is moved back to the origin and the change is ticked
    // through.
    Audio_SetListenerPosition(0, 0, 0, 0);
    Audio_Tick();

    EXPECT_EQ(Audio_GetListenerInfo(1), -1);
    const int32_t info = Audio_GetListenerInfo(0);
    ASSERT_NE(DsMap_Find(info), nullptr);
    // The map is compared as a whole, so a missing or an extra key fails as well as a wrong value.
    EXPECT_EQ(MapEntries(info), (std::map<std::string, std::string>{{"name", "default"}, {"mask", "1"}, {"index", "0"}}));
    // The description is a new map that belongs to the caller, who has to destroy it.
    DsMap_Destroy(info);
}

} // namespace
