// The audio family's registration: its 96 built-ins keep their order (compiled code calls them by
// id) and their argument counts.
#include "audio/Function_Sound.h"
#include "vm/Code_Function.h"

#include <gtest/gtest.h>

#include <cstring>

// Registers the audio built-ins into an emptied function table and looks up ten of them by id, the
// first and last among them. A built-in inserted, removed or moved shifts the ids after it, which
// shows up here as a wrong name.
TEST(SoundRegistration, NamesKeepTheirOrderAndCounts)
{
    // Ids follow registration order, so anything registered earlier would move the audio family
    // away from 0.
    Function_Clear();
    Function_Sound_Init();
    struct Entry
    {
        int32_t id;
        const char* name;
        int32_t count;
    } const entries[] = {
        {0, "MCI_command", 1},
        {9, "audio_play_sound", 3},
        {11, "audio_play_sound_at", 9},
        {40, "audio_emitter_get_gain", 1},
        {47, "audio_emitter_get_vz", 1},
        {69, "audio_free_play_queue", 0},
        {81, "audio_get_listener_info", 0},
        {86, "audio_start_sync_group", 1},
        {89, "audio_stop_sync_group", 1},
        {95, "audio_debug", 1},
    };
    for (const Entry& e : entries) {
        const char* name = nullptr;
        TRoutine routine = nullptr;
        // No entry expects -2, so a lookup that leaves the count unset fails.
        int32_t count = -2;
        Function_GetByIndex(e.id, &name, &routine, &count);
        ASSERT_NE(name, nullptr) << e.id;
        EXPECT_STREQ(name, e.name) << e.id;
        EXPECT_EQ(count, e.count) << e.name;
        EXPECT_NE(routine, nullptr) << e.name;
    }
    const char* past = nullptr;
    TRoutine routine = nullptr;
    int32_t count = 0;
    // Ids 0 to 95 are taken, so 96 must yield no name.
    Function_GetByIndex(96, &past, &routine, &count);
    EXPECT_EQ(past, nullptr);
}
