// The built-in function registry: ids by registration order, lookups, replacement, growth, and
// the families' registration with its not-yet-built bodies.
#include "support/Game_Data_Load.h"

#include "GameDataBuilder.h"
#include "core/CommandLine_Switches.h"
#include "game/Game_Header.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/GC_Main.h"
#include "vm/GC_Object.h"
#include "vm/Variable_Builtin.h"
#include "vm/Function_Table.h"
#include "vm/RuntimeError.h"
#include "vm/RValue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

void First(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 1); }
void Second(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 2); }

class FunctionRegistry : public testing::Test
{
protected:
    // Clearing the registry first makes ids start at 0 in each test. The global object and the
    // variable name tables of the process are put aside here, because a game load installs its own
    // and TearDown has to hand the earlier ones back.
    void SetUp() override
    {
        Function_Clear();
        m_global = g_pGlobalObject;
        m_names = Variable_DetachTables();
    }
    // A load leaves registries and name tables behind; later tests of this program expect them as
    // a fresh process has them.
    void TearDown() override
    {
        // The loaded game is ended before the saved name tables are attached again, so the
        // collection that EndLoadedGame runs happens while the test's own tables are still in
        // place.
        Function_Clear();
        FreeBuiltinVariables();
        g_NewCodeFormat = true;
        EndLoadedGame();
        g_pGlobalObject = m_global;
        Variable_AttachTables(m_names);
    }

    // A loaded global object and its container are roots of every collection until the collector
    // lets them go, as it does when a game ends; a second load would leave the first one's behind.
    void EndLoadedGame()
    {
        // The global object is still the one SetUp saw, so no game was loaded and there is nothing
        // to let go. This also makes a second call harmless, since the last line puts that pointer
        // back.
        if (g_pGlobalObject == m_global)
            return;
        GC_Finish();
        // The collection has to run with the collector on and headless mode off, whatever values
        // the load left in the two flags. Both get their previous values back afterwards, so a
        // second load in the same test sees them unchanged.
        const bool enabled = g_GCEnabled, headless = g_Headless;
        g_GCEnabled = true;
        g_Headless = false;
        GC_Collect();
        g_GCEnabled = enabled;
        g_Headless = headless;
        g_pGlobalObject = m_global;
    }

    // The global object from before the test. EndLoadedGame compares against it to tell whether a
    // load replaced it.
    ZqObjectBase* m_global = nullptr;
    VariableTables* m_names = nullptr;
};

// The second alpha neither replaces the first nor takes over its name: lookup still answers 0, the
// id of the first registration, and beta keeps 1.
TEST_F(FunctionRegistry, IdsFollowRegistrationAndTheFirstOfTwoNamesWins)
{
    Function_Add("alpha", First, 2);
    Function_Add("beta", Second, -1);
    Function_Add("alpha", Second, 0);
    // 7 is no id that was registered, so each value read below must have been written by the
    // lookup. A failed lookup writes too: the 0 found for alpha becomes -1 after the search for
    // Alpha.
    int32_t id = 7;
    EXPECT_TRUE(Function_Find("beta", &id));
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(Function_Find("alpha", &id));
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(Function_Find("Alpha", &id)) << "names compare case-sensitively";
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(Function_Find("", &id));
    EXPECT_FALSE(Function_Find(nullptr, &id));
    EXPECT_EQ(id, -1);
}

// With one registration only id 0 has a count of its own. The ids 100000 and 499999 answer -1, the
// same value a built-in such as beta is registered with, while a negative id and the first id past
// the table (1 here) answer -100.
TEST_F(FunctionRegistry, ArgumentCountsBySpace)
{
    Function_Add("alpha", First, 2);
    EXPECT_EQ(Function_GetArgCount(0), 2);
    EXPECT_EQ(Function_GetArgCount(100000), -1);
    EXPECT_EQ(Function_GetArgCount(499999), -1);
    EXPECT_EQ(Function_GetArgCount(-5), -100);
    EXPECT_EQ(Function_GetArgCount(g_BuiltinCount), -100);
}

TEST_F(FunctionRegistry, ReplaceKeepsTheIndexAndAnUnknownNameChangesNothing)
{
    Function_Add("alpha", First, 2);
    Function_Replace("alpha", Second);
    // No gamma was registered, so this call must add no record either; the count of 1 at the end
    // of the test shows that.
    Function_Replace("gamma", First);
    const char* name = nullptr;
    TRoutine routine = nullptr;
    int32_t count = 0;
    Function_GetByIndex(0, &name, &routine, &count);
    EXPECT_STREQ(name, "alpha");
    EXPECT_EQ(routine, &Second);
    EXPECT_EQ(count, 2);
    // The variable gets a known text so that a write by the call for index 1, one past the only
    // record, would show.
    name = "preset";
    Function_GetByIndex(1, &name, &routine, &count);
    EXPECT_STREQ(name, "preset") << "an index out of range writes nothing";
    EXPECT_EQ(g_BuiltinCount, 1);
}

TEST_F(FunctionRegistry, The501stRegistrationGrowsTheTableAndKeepsEveryRecord)
{
    // The name is a temporary string that is gone after each call, so the lookups below work only
    // because the registry keeps its own copy of the text. The argument count equals the index,
    // which lets the record at 499 prove that its count moved along when the table grew to 1000.
    for (int i = 0; i < 501; ++i)
        Function_Add(("f" + std::to_string(i)).c_str(), First, i);
    EXPECT_EQ(g_BuiltinCapacity, 1000);
    int32_t id = -1;
    EXPECT_TRUE(Function_Find("f0", &id));
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(Function_Find("f500", &id));
    EXPECT_EQ(id, 500);
    EXPECT_EQ(Function_GetArgCount(499), 499);
}

// A game loaded with the given window flags; every family registers in the first pass.
void LoadGameWithWindowFlags(uint32_t flags)
{
    tools::GameDataBuilder game;
    game.Header().windowFlags = flags;
    std::vector<uint8_t> image = game.Build();
    LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;
}

TEST_F(FunctionRegistry, CamerasComeFirstThenTheFamiliesInOrder)
{
    LoadGameWithWindowFlags(2);
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("camera_create", &id));
    EXPECT_EQ(id, 0);
    int32_t game = -1;
    int32_t math = -1;
    int32_t multiplayer = -1;
    ASSERT_TRUE(Function_Find("move_random", &game));
    ASSERT_TRUE(Function_Find("is_bool", &math));
    ASSERT_TRUE(Function_Find("rollback_sync_on_frame", &multiplayer));
    // Positions are compared rather than fixed here: Game comes after the cameras, Math after
    // Game. The exact places are checked through kFamilies.
    EXPECT_LT(0, game);
    EXPECT_LT(game, math);
    EXPECT_EQ(multiplayer, g_BuiltinCount - 1) << "the multiplayer family is registered last";
    EXPECT_GT(g_BuiltinCount, 2000);
}

// Three registrations go, external_call among them, and all three lie before window_handle: an id
// of 1000 for it would become 997, and the total drops by the same 3.
TEST_F(FunctionRegistry, LeavingOutTheExternalCallsShiftsTheLaterIds)
{
    LoadGameWithWindowFlags(2);
    int32_t before = -1;
    int32_t external = -1;
    ASSERT_TRUE(Function_Find("window_handle", &before));
    ASSERT_TRUE(Function_Find("external_call", &external));
    const int32_t count = g_BuiltinCount;

    // The first game must be let go before the second load replaces the global object. The
    // registry is not cleared here, so the count expected below holds only if the load itself
    // starts the registry afresh.
    EndLoadedGame();
    LoadGameWithWindowFlags(2 | WINDOW_FLAG_NO_EXTERNAL_CALLS);
    EXPECT_TRUE(g_NoExternalCalls);
    int32_t after = -1;
    EXPECT_FALSE(Function_Find("external_call", &external));
    ASSERT_TRUE(Function_Find("window_handle", &after));
    EXPECT_EQ(after, before - 3);
    EXPECT_EQ(g_BuiltinCount, count - 3);
}

// Each family's first and last name and its size, in registration order: a name added, lost or
// moved inside a family shifts every later id, and shows here as the family where it happened.
struct FamilyBounds
{
    // A label for the failure message only; it is not compared with anything in the registry.
    const char* family;
    const char* first;
    const char* last;
    int32_t count;
};

// The order of the rows matters, since a family's first id is the sum of the counts above it: the
// cameras take 0 to 46, Game 47 to 145, and Math starts at 146. All counts together give 2410, so
// a built-in added to a family changes its row and the total checked in the test below.
constexpr FamilyBounds kFamilies[] = {
    {"cameras and views", "camera_create", "view_set_surface_id", 47},
    {"Game", "move_random", "rectangle_in_circle", 99},
    {"Math", "is_bool", "weak_ref_any_alive", 138},
    {"Graphic", "display_get_width", "draw_get_swf_aa_level", 254},
    {"File", "file_bin_open", "load_csv", 64},
    {"Resource", "sprite_exists", "asset_clear_tags", 206},
    {"Interaction", "show_message", "gesture_get_tap_count", 68},
    {"3D", "matrix_get", "draw_get_lighting", 100},
    {"Particle", "part_type_create", "effect_clear", 61},
    {"Misc", "event_inherited", "extension_get_option_value", 95},
    {"Time", "time_source_create", "time_bpm_to_seconds", 19},
    {"DS", "ds_set_precision", "ds_grid_sort", 136},
    {"Sound", "MCI_command", "audio_debug", 96},
    {"Physics", "physics_world_create", "physics_particle_set_gravity_scale", 98},
    {"Gamepad", "gamepad_is_supported", "gamepad_get_option", 29},
    {"Buffers", "buffer_create", "buffer_decompress", 41},
    {"vertex buffers", "vertex_create_buffer", "vertex_create_buffer_from_buffer_ext", 23},
    {"Networking", "network_create_socket", "network_set_config", 17},
    {"Shaders", "shader_set", "texture_get_texel_height", 17},
    {"vertex formats", "vertex_format_begin", "vertex_format_add_custom", 11},
    {"Orvo", "Orvo_AddVirtualKey", "switch_mask_profanity", 514},
    {"language", "@@NewTQLObject@@", "@@CopyStatic@@", 27},
    {"Windows 8 and UWP", "win8_livetile_tile_notification", "uwp_device_touchscreen_available", 54},
    {"layers", "layer_get_id", "sequence_instance_exists", 183},
    {"Multiplayer", "rollback_define_player", "rollback_sync_on_frame", 13},
};

TEST_F(FunctionRegistry, EveryFamilyHoldsItsPlaceAndSize)
{
    LoadGameWithWindowFlags(2);
    int32_t id = 0;
    for (const FamilyBounds& family : kFamilies) {
        SCOPED_TRACE(family.family);
        // Stops the test before the two reads below could go past the registered records when a
        // count in the table is too large.
        ASSERT_LE(id + family.count, g_BuiltinCount);
        EXPECT_STREQ(g_BuiltinFunctions[id].m_name, family.first);
        EXPECT_STREQ(g_BuiltinFunctions[id + family.count - 1].m_name, family.last);
        id += family.count;
    }
    EXPECT_EQ(id, g_BuiltinCount) << "nothing is registered after the last family";
    EXPECT_EQ(g_BuiltinCount, 2410);
    // Two built-ins read more arguments than they are registered with; the counts stay as registered.
    const std::pair<const char*, int32_t> shortRegistered[] = {{"draw_roundrect_ext", 5}, {"draw_roundrect_colour_ext", 7},
                                                               {"draw_roundrect_color_ext", 7}};
    for (const auto& [name, count] : shortRegistered) {
        // -2 differs from every count expected here, so a name that is not registered fails
        // instead of passing by chance.
        int32_t found = -2;
        for (int32_t i = 0; i < g_BuiltinCount; ++i)
            if (std::string(g_BuiltinFunctions[i].m_name) == name)
                found = g_BuiltinFunctions[i].m_argumentCount;
        EXPECT_EQ(found, count) << name;
    }
}

TEST_F(FunctionRegistry, OnlyOneNameIsRegisteredTwice)
{
    LoadGameWithWindowFlags(2);
    std::set<std::string> seen;
    std::vector<std::string> twice;
    // A name goes into the list once for every repeat after its first record, so a third
    // registration of the same name would fail the comparison as well.
    for (int32_t i = 0; i < g_BuiltinCount; ++i)
        if (!seen.insert(g_BuiltinFunctions[i].m_name).second)
            twice.push_back(g_BuiltinFunctions[i].m_name);
    EXPECT_EQ(twice, std::vector<std::string>{"psn_account_id_for_pad"});
}

TEST_F(FunctionRegistry, OlderGameDataLeavesOutTheVersion2Builtins)
{
    tools::GameDataBuilder game;
    game.Header().windowFlags = 2;
    game.Header().version[0] = 1;
    std::vector<uint8_t> image = game.Build();
    LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    int32_t id = -1;
    EXPECT_FALSE(Function_Find("part_system_create_layer", &id));
    ASSERT_TRUE(Function_Find("part_particles_create", &id));
    int32_t first = -1;
    ASSERT_TRUE(Function_Find("part_type_create", &first));
    // The distance from the first name of the family is measured, not the id itself, so the result
    // does not depend on how many built-ins the families before it register for this version.
    EXPECT_EQ(id - first, 42) << "the three layer rows of the particle family are gone";
}

TEST_F(FunctionRegistry, ParticleBuiltinsTakeTheirArgumentCounts)
{
    LoadGameWithWindowFlags(2);
    // One digit per name of the particle family, in registration order.
    const std::string counts = std::string("011125533335563") + "377234" + "377234" + "2342" + "01112232211" + "212" +
                               "56611" + "12122844" + "550";
    int32_t first = -1;
    ASSERT_TRUE(Function_Find("part_type_create", &first));
    // Keeps the string in step with the Particle row of kFamilies, which also says 61; a digit
    // left out would shift every later comparison.
    ASSERT_EQ(counts.size(), 61u);
    for (size_t i = 0; i < counts.size(); ++i) {
        SCOPED_TRACE(g_BuiltinFunctions[first + int32_t(i)].m_name);
        // The digit at index 5 is '5', so the sixth name must take 5 arguments. One character per
        // name can express 0 to 9 only; a built-in registered with -1 or with ten arguments would
        // need another form.
        EXPECT_EQ(g_BuiltinFunctions[first + int32_t(i)].m_argumentCount, counts[i] - '0');
        EXPECT_NE(g_BuiltinFunctions[first + int32_t(i)].m_routine, nullptr);
        // A registered routine alone does not show that a built-in is built, because an unbuilt
        // one also has a routine, which raises an error. Only the lookup by name tells the two
        // apart.
        EXPECT_NE(Function_Implemented(g_BuiltinFunctions[first + int32_t(i)].m_name), nullptr);
    }
}

TEST_F(FunctionRegistry, AnUnbuiltBuiltinRaisesAnErrorNamingIt)
{
    LoadGameWithWindowFlags(2);
    // Whichever built-in is still without a routine; the registry names it in its error.
    int32_t id = -1;
    // The loop condition ends the search at the first match, so id is the lowest unbuilt id, or
    // stays -1 when there is none.
    for (int32_t i = 0; i < g_BuiltinCount && id < 0; ++i)
        if (Function_Implemented(g_BuiltinFunctions[i].m_name) == nullptr)
            id = i;
    if (id < 0)
        GTEST_SKIP() << "every registered built-in has its routine";
    RValue result;
    RValue_SetUndefined(&result);
    try {
        // The call passes no instances and no arguments, so the routine has to raise its error
        // without reading them.
        g_BuiltinFunctions[id].m_routine(result, nullptr, nullptr, 0, nullptr);
        ADD_FAILURE() << "no error raised";
    } catch (const ZqTQLException& error) {
        EXPECT_EQ(std::string(error.what()), std::string(g_BuiltinFunctions[id].m_name) + " is not available in this build");
    }
}

TEST_F(FunctionRegistry, EveryBuiltRoutineIsRegisteredUnderItsName)
{
    LoadGameWithWindowFlags(2);
    std::set<std::string> builtNames;
    for (size_t i = 0; i < Function_ImplementedCount(); ++i)
        builtNames.insert(Function_ImplementedName(i));
    size_t registeredBuilt = 0;
    for (int32_t i = 0; i < g_BuiltinCount; ++i) {
        TRoutine listed = Function_Implemented(g_BuiltinFunctions[i].m_name);
        // A record counts as built when the routine listed for its name is the registered one, or
        // when the name is among the built names although the lookup by name gives no routine.
        if (listed == g_BuiltinFunctions[i].m_routine ||
            (listed == nullptr && builtNames.count(g_BuiltinFunctions[i].m_name) != 0))
            ++registeredBuilt;
    }
    for (size_t i = 0; i < Function_ImplementedCount(); ++i) {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(Function_ImplementedName(i), &id)) << Function_ImplementedName(i);
    }
    // At least, not exactly: a name registered twice can be counted at both of its records.
    EXPECT_GE(registeredBuilt, Function_ImplementedCount());
    for (const char* name : Function_UnplacedRoutines())
        ADD_FAILURE() << name << " has a routine but no entry in its family's name table";
    std::printf("built-ins registered: %d, built: %zu\n", g_BuiltinCount, Function_ImplementedCount());
}

TEST_F(FunctionRegistry, ALongBuiltinNameIsKeptWhole)
{
    const std::string longest = "switch_irsensor_moment_config_set_preprocess_intensity_threshold";
    ASSERT_EQ(longest.size(), 64u);
    // A game that calls it: the loader resolves the call by the whole name.
    tools::GameDataBuilder game;
    game.Header().windowFlags = 2;
    game.AddAssembly(".code main\n    call.i " + longest + ", 0\n    popz.v\n");
    std::vector<uint8_t> image = game.Build();
    LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;

    int32_t id = -1;
    ASSERT_TRUE(Function_Find(longest.c_str(), &id));
    const char* name = nullptr;
    TRoutine routine = nullptr;
    int32_t count = 0;
    Function_GetByIndex(id, &name, &routine, &count);
    EXPECT_EQ(name, longest);
    EXPECT_EQ(count, -1);
    // The first 63 characters must not match, which they would if names were cut at that length on
    // registration or compared only that far.
    EXPECT_FALSE(Function_Find(longest.substr(0, 63).c_str(), &id)) << "no name is cut to a shorter one";
    // It runs its own routine: the fixed answer of another platform's built-in.
    RValue result;
    RValue_SetUndefined(&result);
    routine(result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(RValue_Kind(&result), VALUE_REAL);
    EXPECT_EQ(result.val, -1);

    // A name far longer than any built-in's, added after the load, takes the next free id, which
    // is the last one in the table.
    const std::string longer(300, 'x');
    Function_Add(longer.c_str(), First, 1);
    ASSERT_TRUE(Function_Find(longer.c_str(), &id));
    EXPECT_EQ(id, g_BuiltinCount - 1);
}

} // namespace
