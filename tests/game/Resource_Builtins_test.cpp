// The resource built-ins called as the interpreter calls them, over a builder-made game: asset
// names and tags, object types, paths, rooms and scripts.
#include "Builtin_Calls.h"
#include "support/Game_Data_Load.h"
#include "support/Recording_Console.h"

#include "BackgroundsChunk.h"
#include "GameDataBuilder.h"
#include "ObjectsChunk.h"
#include "PathsChunk.h"
#include "RoomsChunk.h"
#include "SpritesChunk.h"

#include "game/Object_Type.h"
#include "game/Path_Main.h"
#include "game/Tag_Manager.h"
#include "room/Background.h"
#include "game/Room.h"
#include "sprite/Sprite_Main.h"
#include "vm/Code_Function.h"
#include "vm/Function_Math.h"
#include "vm/Function_Table.h"
#include "vm/RefDynamicArrayOfRValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Objects 0 "shared", 1 "base" (Step), 2 "child" of base (Step); sprites "shared" and "ship"; rooms
// "shared" and "level"; the path "track" of three points; the background "tiles"; scripts "first"
// and "count".
class ResourceBuiltins : public ::testing::Test
{
protected:
    void SetUp() override { Load(2); }

    // Builds the game for one major version and loads it into the global tables. An asset's index
    // is its position in the vector given to its chunk, and the numbers in the tests rely on that
    // order. The fatal assertion at the end leaves only this function: after SetUp googletest
    // skips the test body, but a test that calls Load itself carries on.
    void Load(int major)
    {
        tools::GameDataBuilder game;
        game.Header().version[0] = major;
        // Only room 1, "level", is in the room order; room 0 can still be looked up by name and
        // index.
        game.Header().roomOrder = {1};
        // Scripts are numbered from 100000 in the order of their .script lines, so "first" is
        // 100000 and "count" is 100001.
        game.AddAssembly(".code main\n    pushi.e 1\n    popz.i\n.globalinit main\n"
                         ".code stepBase\n    exit.i\n.code stepChild\n    exit.i\n"
                         ".code first\n    exit.i\n.script first first\n"
                         ".code count\n    push.v builtin.argument_count\n    ret.v\n.script count count\n");
        tools::ObjectDef shared, base, child;
        shared.name = "shared";
        base.name = "base";
        base.events = {{3, 0, "stepBase"}};
        child.name = "child";
        // The parent is an index into the same vector of objects: 1 is "base".
        child.parent = 1;
        child.events = {{3, 0, "stepChild"}};
        game.AddChunk(std::make_unique<tools::ObjectsChunk>(std::vector<tools::ObjectDef>{shared, base, child}));
        tools::RoomDef roomShared, level;
        roomShared.name = "shared";
        level.name = "level";
        game.AddChunk(std::make_unique<tools::RoomsChunk>(std::vector<tools::RoomDef>{roomShared, level}));
        tools::PathDef track;
        track.name = "track";
        track.closed = false;
        // Each point is x, y and speed. The open path runs 100 to the right and then 100 down,
        // which gives the length of 200 that the path test expects.
        track.points = {{0, 0, 100}, {100, 0, 50}, {100, 100, 100}};
        game.AddChunk(std::make_unique<tools::PathsChunk>(std::vector<tools::PathDef>{track}));
        tools::BackgroundDef tiles;
        tiles.name = "tiles";
        if (major < 2)
            tiles.tilesetVersion = 1;
        game.AddChunk(std::make_unique<tools::BackgroundsChunk>(std::vector<tools::BackgroundDef>{tiles}));
        tools::SpriteSpec sharedSprite, ship;
        sharedSprite.name = "shared";
        ship.name = "ship";
        game.AddChunk(std::make_unique<tools::SpritesChunk>(
            std::vector<std::optional<tools::SpriteSpec>>{sharedSprite, ship}, major >= 2));
        // A tag entry is asset type, asset index and tags: here object 1 "base", then path 0
        // "track", then background 0 "tiles".
        game.AddTags({0, 1, {"enemy"}});
        game.AddTags({5, 0, {"enemy", "route"}});
        game.AddTags({9, 0, {"scenery"}});
        m_image = game.Build();
        const LoadOutcome outcome = LoadImage(m_image);
        ASSERT_TRUE(outcome.loaded) << outcome.error;
    }

    // Empties the global tables that Load filled, so that the next Load starts afresh. The version
    // 1 test also calls it by hand between two loads, so it runs twice there.
    void TearDown() override
    {
        Room_Shutdown();
        Tags_Reset();
        PathFreeAll();
        Background_FreeAll();
        FreeEventObjectLists();
        FreeObjectTypes();
        Sprite_Shutdown();
    }

    // The built image is a member, so its bytes last as long as the fixture and not just for the
    // call to Load.
    std::vector<uint8_t> m_image;
};

TEST_F(ResourceBuiltins, NamesAreFoundInTheTablesOrder)
{
    // The types seen here are 0 object, 1 sprite, 3 room, 5 path, 6 script and 9 background; -1
    // means that nothing was found. "Level" finds nothing because the case of letters counts.
    struct Case
    {
        const char* name;
        double index, type;
    } cases[] = {
        {"shared", 0, 0}, // an object before a sprite and a room of the same name
        {"ship", 1, 1},
        {"child", 2, 0},  {"level", 1, 3},  {"track", 0, 5}, {"tiles", 0, 9},
        {"first", 100000, 6}, {"count", 100001, 6}, {"Level", -1, -1}, {"", -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Real("asset_get_index", {c.name}), c.index) << c.name;
        // The object, sprite and room called "shared" all have index 0, so it is the type that
        // shows which table answered.
        EXPECT_EQ(Real("asset_get_type", {c.name}), c.type) << c.name;
    }
}

TEST_F(ResourceBuiltins, TagsOfAssetsByNameOrByIndexAndType)
{
    // A name finds its asset without a type, while an index needs one, as in the next call, where
    // 0 and 9 mean background 0.
    EXPECT_EQ(ItemsOf("asset_get_tags", {"track"}), (Items{"enemy", "route"}));
    EXPECT_EQ(ItemsOf("asset_get_tags", {0, 9}), (Items{"scenery"}));
    EXPECT_EQ(ItemsOf("asset_get_tags", {"level"}), Items{});
    EXPECT_EQ(Real("asset_add_tags", {"level", "boss"}), 1);
    // Adding a tag the asset already has changes nothing and returns 0, where the first call
    // returned 1.
    EXPECT_EQ(Real("asset_add_tags", {"level", "boss"}), 0);
    // With an index, the type comes last, after the tags: this asks about object 1, "base".
    EXPECT_EQ(Real("asset_has_tags", {1, "enemy", 0}), 1);
    EXPECT_EQ(Real("asset_has_tags", {"track", "enemy"}), 1);
    EXPECT_EQ(Real("asset_has_any_tag", {"base", "route"}), 0);
    // Both "base" and "track" carry "enemy", but type 5 keeps only paths, which leaves index 0.
    EXPECT_EQ(ItemsOf("tag_get_asset_ids", {"enemy", 5}), Items{"0"});
    // Without a type the search covers assets of different kinds. The order of the names is left
    // open, so each is looked for on its own.
    const Items named = ItemsOf("tag_get_assets", {"enemy"});
    EXPECT_EQ(named.size(), 2u);
    EXPECT_NE(std::find(named.begin(), named.end(), "base"), named.end());
    EXPECT_NE(std::find(named.begin(), named.end(), "track"), named.end());
    // Removing "route" leaves "track" with "enemy", so the clear that follows still has a tag to
    // remove and returns 1.
    EXPECT_EQ(Real("asset_remove_tags", {"track", "route"}), 1);
    EXPECT_EQ(Real("asset_clear_tags", {"track"}), 1);
    EXPECT_EQ(ItemsOf("asset_get_tags", {"track"}), Items{});
}

TEST_F(ResourceBuiltins, AnArrayOfTagsUsesOnlyItsStrings)
{
    Result tags;
    RValue_SetUndefined(&tags.value);
    CreateRealArray(&tags.value, 2, 7.0, 8.0);
    RValue text;
    RValue_SetUndefined(&text);
    RValue_SetString(&text, "route");
    ArrayPushValue(&tags.value, &text);
    // The local value is freed before the call, so from here on the test reaches the string only
    // through the array.
    RValue_Free(&text);
    TRoutine has = Function_Implemented("asset_has_tags");
    RValue args[2];
    RValue_SetUndefined(&args[0]);
    RValue_SetString(&args[0], "track");
    args[1] = tags.value;
    Result r;
    has(r.value, nullptr, nullptr, 2, args);
    // Only the name is freed by hand; the array stays with tags, which held it before the call.
    RValue_Free(&args[0]);
    // The numbers 7 and 8 are passed over, which leaves "route", a tag that "track" has.
    EXPECT_EQ(r.Real(), 1);
}

TEST_F(ResourceBuiltins, TagMisuse)
{
    // An index alone does not say which table it belongs to, so a number without a type is an
    // error in these four calls.
    EXPECT_EQ(ErrorOf("asset_has_tags", {1, "enemy"}), "asset_has_tag() - asset type argument is required");
    EXPECT_EQ(ErrorOf("asset_add_tags", {1, "enemy"}), "asset_add_tags() - asset type argument is required");
    EXPECT_EQ(ErrorOf("asset_clear_tags", {1}), "asset_clear_tags() - asset type argument is required");
    EXPECT_EQ(ErrorOf("asset_get_tags", {1}), "asset_get_tags() - asset type argument is required");
    EXPECT_EQ(ErrorOf("asset_get_tags", {}), "asset_get_tags() - wrong number of arguments");
    EXPECT_EQ(ErrorOf("asset_has_any_tag", {"base"}), "asset_has_any_tag() - wrong number of arguments");
    EXPECT_EQ(ErrorOf("tag_get_assets", {"a", "b"}), "tag_get_assets() - wrong number of arguments");
    // Tags of the wrong kind are not an error: the call prints a message and returns an empty
    // array or 0. The console collects both messages in order, and their parameter numbers count
    // from 1.
    RecordingConsole console;
    EXPECT_EQ(ItemsOf("tag_get_assets", {5}), Items{});
    EXPECT_EQ(Real("asset_add_tags", {"level", 3}), 0);
    EXPECT_EQ(console.text, "tag_get_assets: parameter 1 should be string or array of strings\n"
                            "asset_add_tags: parameter 2 should be string or array of strings\n");
}

TEST_F(ResourceBuiltins, ParentsRefuseCyclesAndMissingTypesAndKeepTheirEvents)
{
    // Object 2 already has 1 as its parent, so making 2 the parent of 1 would close a loop. The
    // two refused calls must leave both parents as they were, which the next checks confirm.
    EXPECT_EQ(ErrorOf("object_set_parent", {1, 2}), "Creating a cycle in the parent relation.");
    EXPECT_EQ(ErrorOf("object_set_parent", {2, 40}), "Setting a non-existing parent.");
    EXPECT_EQ(Real("object_get_parent", {1}), -1);
    EXPECT_EQ(Real("object_get_parent", {2}), 1);
    // The owner is the object whose event is found: 2 here, since "child" defines its own Step
    // over that of "base".
    EXPECT_EQ(GetObjectEvent(GetObjectTypeFromIndex(2), 3, 0)->owner, 2);

    // Re-parented under "shared", the child's descendants-to-be and its Step list follow.
    Real("object_set_parent", {1, 0});
    // Ancestry follows the whole chain, 2 to 1 to 0, and an object is not its own ancestor.
    EXPECT_EQ(Real("object_is_ancestor", {2, 0}), 1);
    EXPECT_EQ(Real("object_is_ancestor", {2, 2}), 0);
    // A negative index such as -5 takes the parent away, and it reads back as -1 and not as the
    // number given.
    Real("object_set_parent", {2, -5});
    EXPECT_EQ(Real("object_get_parent", {2}), -1);
    EXPECT_EQ(Real("object_is_ancestor", {2, 1}), 0);
}

TEST_F(ResourceBuiltins, ClearingAChildsOwnEventLetsItsParentsShowThrough)
{
    Real("object_event_clear", {2, 3, 0});
    const CEvent* step = GetObjectEvent(GetObjectTypeFromIndex(2), 3, 0);
    ASSERT_NE(step, nullptr);
    // The lookup for object 2 now ends at its parent, so the owner is 1. Object 2 stays in the
    // Step list all the same, because an inherited event runs for it too.
    EXPECT_EQ(step->owner, 1);
    EXPECT_EQ(EventObjectList(3, 0), (std::vector<int32_t>{1, 2}));
    // Clearing what the parent defines leaves neither with a Step event.
    Real("object_event_clear", {1, 3, 0});
    EXPECT_EQ(GetObjectEvent(GetObjectTypeFromIndex(2), 3, 0), nullptr);
    EXPECT_TRUE(EventObjectList(3, 0).empty());
    // An inherited event is not the object's own: nothing to clear.
    Real("object_event_clear", {2, 3, 0});
}

TEST_F(ResourceBuiltins, ObjectTypesMadeDeletedAndReadWhenMissing)
{
    const double first = Real("object_add", {});
    EXPECT_EQ(Real("object_add", {}), first + 1);
    // A new object is named after its index, so two made in a row get different names.
    EXPECT_EQ(Text("object_get_name", {first}), "__ZqInternalObject__" + std::to_string(int(first)));
    EXPECT_EQ(Text("object_get_name", {first + 1}), "__ZqInternalObject__" + std::to_string(int(first) + 1));
    Real("object_set_solid", {first, 1});
    Real("object_set_visible", {first, 0});
    EXPECT_EQ(Real("object_get_solid", {first}), 1);
    EXPECT_EQ(Real("object_get_visible", {first}), 0);
    // The game has sprites 0 and 1 only; the number 4 is still stored and read back.
    Real("object_set_sprite", {first, 4});
    EXPECT_EQ(Real("object_get_sprite", {first}), 4);
    EXPECT_EQ(Real("object_delete", {first}), 1);
    // Deleting twice is an error, while the getters below accept the missing index and return a
    // default: -1 where they give an index, 0 where they give a yes or no.
    EXPECT_EQ(ErrorOf("object_delete", {first}), "Trying to delete non-existing object.");
    for (const char* getter : {"object_get_sprite", "object_get_mask", "object_get_parent"})
        EXPECT_EQ(Real(getter, {first}), -1) << getter;
    for (const char* getter : {"object_get_solid", "object_get_visible", "object_get_persistent", "object_get_physics",
                               "object_exists"})
        EXPECT_EQ(Real(getter, {first}), 0) << getter;
    EXPECT_EQ(Text("object_get_name", {first}), "<undefined>");
}

TEST_F(ResourceBuiltins, PathsEditedAndRead)
{
    EXPECT_EQ(Real("path_get_number", {0}), 3);
    // Point 10 lies past the three points of the path. Reading it is not an error: its speed reads
    // as 1 and its x as 0.
    EXPECT_EQ(Real("path_get_point_speed", {0, 10}), 1);
    EXPECT_EQ(Real("path_get_point_x", {0, 10}), 0);
    EXPECT_EQ(Real("path_get_point_x", {0, 1}), 100);
    EXPECT_EQ(Real("path_get_length", {0}), 200);
    // Position 0.75 of a length of 200 is 150 along the path: 100 for the first segment and 50
    // down the second, which is the point 100, 50.
    EXPECT_EQ(Real("path_get_x", {0, 0.75}), 100);
    EXPECT_EQ(Real("path_get_y", {0, 0.75}), 50);
    const double made = Real("path_add", {});
    EXPECT_EQ(Text("path_get_name", {made}), "__newpath" + std::to_string(int(made)));
    // The new path gets one point, and appending "track" adds its three, which makes four.
    Real("path_add_point", {made, 10, 20, 30});
    Real("path_append", {made, 0});
    EXPECT_EQ(Real("path_get_number", {made}), 4);
    // The insert at 0 makes five points and moves the old first point to 1, where the change turns
    // it into 5, 6. Deleting point 4 takes off the last one, so four remain and point 1 has y 6.
    Real("path_insert_point", {made, 0, 1, 2, 3});
    Real("path_change_point", {made, 1, 5, 6, 7});
    Real("path_delete_point", {made, 4});
    EXPECT_EQ(Real("path_get_number", {made}), 4);
    EXPECT_EQ(Real("path_get_point_y", {made, 1}), 6);
    // The shift adds 1 to each coordinate, so the x of the inserted point goes from 1 to 2.
    Real("path_shift", {made, 1, 1});
    EXPECT_EQ(Real("path_get_point_x", {made, 0}), 2);
    Real("path_set_kind", {made, 1});
    Real("path_set_closed", {made, 0});
    EXPECT_EQ(Real("path_get_kind", {made}), 1);
    EXPECT_EQ(Real("path_get_closed", {made}), 0);
    Real("path_clear_points", {made});
    EXPECT_EQ(Real("path_get_number", {made}), 0);
    const double copy = Real("path_duplicate", {0});
    EXPECT_EQ(Real("path_get_number", {copy}), 3);
    EXPECT_EQ(Real("path_delete", {copy}), 1);

    // The index of the deleted copy now stands for a missing path. Append has a different message
    // for each side, so it is tried with the copy as target and then as source.
    EXPECT_EQ(ErrorOf("path_delete", {copy}), "Trying to delete non-existing path.");
    EXPECT_EQ(ErrorOf("path_duplicate", {copy}), "Trying to duplicate non-existing path.");
    EXPECT_EQ(ErrorOf("path_append", {copy, 0}), "Appending to non-existing path.");
    EXPECT_EQ(ErrorOf("path_append", {0, copy}), "Appending a non-existing path.");
    EXPECT_EQ(Text("path_get_name", {copy}), "<undefined>");
    const double missing = 100;
    EXPECT_EQ(ErrorOf("path_assign", {missing, 0}), "Error assigning a path.");
    // Unlike the editing calls, the getters raise no error for a missing path; path_get_closed
    // returns 0 where these return -1.
    for (const char* getter : {"path_get_length", "path_get_kind", "path_get_precision", "path_get_number"})
        EXPECT_EQ(Real(getter, {missing}), -1) << getter;
    EXPECT_EQ(Real("path_get_point_x", {missing, 0}), -1);
    EXPECT_EQ(Real("path_get_closed", {missing}), 0);
}

TEST_F(ResourceBuiltins, RoomsViewsAndTheInstancesTheyStartWith)
{
    // View 8 is past the last view and room 7 does not exist; both read as five zeros and not as
    // an error.
    EXPECT_EQ(ItemsOf("room_get_viewport", {0, 8}), (Items{"0", "0", "0", "0", "0"}));
    EXPECT_EQ(ItemsOf("room_get_viewport", {7, 0}), (Items{"0", "0", "0", "0", "0"}));
    // After the room and the view come the five values that room_get_viewport returns in the same
    // order.
    Real("room_set_viewport", {1, 2, 1, 10, 20, 300, 200});
    EXPECT_EQ(ItemsOf("room_get_viewport", {1, 2}), (Items{"1", "10", "20", "300", "200"}));
    EXPECT_EQ(Real("room_get_camera", {1, 8}), -1);
    Real("room_set_camera", {1, 3, 12});
    EXPECT_EQ(Real("room_get_camera", {1, 3}), 12);

    CRoom* level = Room_Data(1);
    // The count is taken before the adds, so the check below holds whatever number of instances
    // the room starts with.
    const size_t placed = level->m_instanceEntries.size();
    const double a = Real("room_instance_add", {1, 5.5, 6, 2});
    // Ids are handed out one after another, so the second instance gets the next number.
    EXPECT_EQ(Real("room_instance_add", {1, 7, 8, 2}), a + 1);
    ASSERT_EQ(level->m_instanceEntries.size(), placed + 2);
    EXPECT_EQ(level->m_instanceEntries.back().objectIndex, 2);
    Real("room_instance_clear", {1});
    EXPECT_TRUE(level->m_instanceEntries.empty());
    // Adding to a missing room returns -1 in place of an id.
    EXPECT_EQ(Real("room_instance_add", {9, 0, 0, 2}), -1);

    Real("room_set_caption", {1, "Level one"});
    EXPECT_STREQ(level->m_pCaption, "Level one");
    const double added = Real("room_add", {});
    EXPECT_EQ(Text("room_get_name", {added}), "__newroom" + std::to_string(int(added)));
    // A missing source makes room_duplicate return -1, while room_assign raises an error for a
    // missing room.
    EXPECT_EQ(Real("room_duplicate", {40}), -1);
    EXPECT_EQ(ErrorOf("room_assign", {40, 0}), "Error assigning a room.");
}

TEST_F(ResourceBuiltins, ScriptNamesAndArgumentChecks)
{
    EXPECT_EQ(Text("script_get_name", {100000}), "first");
    EXPECT_EQ(Text("script_get_name", {100001}), "count");
    EXPECT_EQ(Text("script_get_name", {100002}), "<undefined>");
    EXPECT_EQ(Text("script_get_name", {-1}), "<undefined>");
    int32_t id = -1;
    // Numbers below 100000 can name built-in functions, so the id found in the function table
    // gives back the function's own name. An unused one such as 99999 reads "<unknown>", where a
    // missing script reads "<undefined>".
    ASSERT_TRUE(Function_Find("sprite_exists", &id));
    EXPECT_EQ(Text("script_get_name", {double(id)}), "sprite_exists");
    EXPECT_EQ(Text("script_get_name", {99999}), "<unknown>");
    EXPECT_EQ(Real("script_exists", {100001}), 1);
    // A script also answers to its plain index: 1 means the same script as 100001. With two
    // scripts, 2 is the first index that fails.
    EXPECT_EQ(Real("script_exists", {1}), 1);
    EXPECT_EQ(Real("script_exists", {2}), 0);
    EXPECT_EQ(ErrorOf("script_execute", {100009}), "Trying to execute non-existing script.");

    Result three;
    CreateRealArray(&three.value, 3, 1.0, 2.0, 3.0);
    RValue args[3];
    RValue_SetReal(&args[0], 100001);
    args[1] = three.value;
    RValue_SetReal(&args[2], 4);
    TRoutine ext = Function_Implemented("script_execute_ext");
    // The arguments are the script, the array and the offset of the first element to pass. The
    // upper bound in the message is the array's length, 3, so offset 4 is refused.
    EXPECT_EQ(RuntimeErrorOf([&] { Result r; ext(r.value, nullptr, nullptr, 3, args); }),
              "array base offset 4 is out of range 0..3");
    EXPECT_EQ(ErrorOf("script_execute_ext", {100001, 5}), "script_execute_ext : argument 2 is not an array");
    // With an offset given, the range check speaks before the check for an array, and the number 5
    // counts as an array of length 0.
    EXPECT_EQ(ErrorOf("script_execute_ext", {100001, 5, 1}), "array base offset 1 is out of range 0..0");
}

TEST_F(ResourceBuiltins, OlderGameDataNamesBackgroundsAndLeavesOutTheNewerGroups)
{
    // SetUp has already loaded a version 2 game, so its tables are emptied before the version 1
    // game is loaded.
    TearDown();
    Load(1);
    // The same background is type 4 here and type 9 in version 2 data.
    EXPECT_EQ(Real("asset_get_type", {"tiles"}), 4);
    EXPECT_EQ(ErrorOf("object_event_add", {}), "");
    const char* const kNames[] = {
#include "Resource_Names_Version1.inc"
    };
    int32_t first = -1;
    ASSERT_TRUE(Function_Find("sprite_exists", &first));
    // The names must sit in the function table in exactly this order, one after another from
    // sprite_exists, because each is compared by its distance from that entry.
    for (size_t i = 0; i < std::size(kNames); ++i)
        EXPECT_STREQ(g_BuiltinFunctions[first + int32_t(i)].m_name, kNames[i]) << i;
    // Pins the length of the list, since a shortened list would still pass the loop above.
    EXPECT_EQ(std::size(kNames), 144u);
    int32_t id = -1;
    // These names must not be registered at all for version 1 data; room_get_viewport is one that
    // the version 2 tests above do call.
    EXPECT_FALSE(Function_Find("fx_create", &id));
    EXPECT_FALSE(Function_Find("sequence_create", &id));
    EXPECT_FALSE(Function_Find("room_get_viewport", &id));
}

} // namespace
