// The sprite and font built-ins called as the interpreter calls them: reading and changing
// sprites of the game data, the instances a changed sprite marks, nine-slice data, texture walks
// and fonts.
#include "Builtin_Calls.h"
#include "Instance_Fixture.h"
#include "support/Recording_Console.h"

#include "SpritesChunk.h"
#include "TexturePagesChunk.h"

#include "draw/Font_Class.h"
#include "draw/Font_Main.h"
#include "sprite/NineSlice_Data.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/Function_Math.h"

#include <optional>

namespace {

// Sprites 0 "ship" (16 x 8, origin 2, 3, two frames) and 1 "rock", shown by objects 0 and 1; the
// room holds two ships and a rock.
class ResourceSprites : public InstanceTest
{
protected:
    // The base fixture is set up first, then the game is described, loaded and its room started;
    // each test begins with that room current and all three instances active.
    void SetUp() override
    {
        InstanceTest::SetUp();
        tools::GameDataBuilder game;
        game.Header().roomOrder = {0};
        tools::SpriteSpec ship, rock;
        ship.name = "ship";
        ship.width = 16;
        ship.height = 8;
        ship.xOrigin = 2;
        ship.yOrigin = 3;
        ship.bboxRight = 15;
        ship.bboxBottom = 7;
        ship.playbackSpeed = 12;
        // Two entries of -1 make two frames without page entries, so sprite_get_number gives 2
        // while a sprite font cannot be built from the ship.
        ship.frames = {-1, -1};
        rock.name = "rock";
        rock.width = rock.height = 4;
        rock.frames = {-1};
        // The position in this list is the sprite's index: the objects below name the ship as 0
        // and the rock as 1, and the tests use the same numbers.
        game.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{ship, rock}));
        tools::ObjectDef shipObject, rockObject;
        shipObject.name = "o_ship";
        shipObject.sprite = 0;
        shipObject.solid = true;
        rockObject.name = "o_rock";
        rockObject.sprite = 1;
        AddObjects(game, {shipObject, rockObject});
        tools::RoomDef room;
        room.name = "r";
        // Each entry is x, y, object index and instance id; the tests look the instances up by
        // these ids.
        room.instances = {{10, 10, 0, 100001}, {20, 20, 0, 100002}, {30, 30, 1, 100003}};
        AddRooms(game, {room});
        ASSERT_EQ(Load(game), "");
        StartRoom(0);
    }
};

TEST_F(ResourceSprites, GettersOfASpriteAndOfAMissingOne)
{
    // Every getter is called with a second argument of 0, so one table serves those that take a
    // frame as well as those that take the sprite alone.
    struct Case
    {
        const char* name;
        // A missing sprite usually reads as -1, but sprite_exists and sprite_get_tpe answer 0, so
        // each row carries its own value.
        double ship, missing;
    } cases[] = {
        {"sprite_exists", 1, 0},          {"sprite_get_number", 2, -1},    {"sprite_get_width", 16, -1},
        {"sprite_get_height", 8, -1},     {"sprite_get_xoffset", 2, -1},   {"sprite_get_yoffset", 3, -1},
        {"sprite_get_bbox_mode", 0, -1},  {"sprite_get_bbox_right", 15, -1}, {"sprite_get_bbox_bottom", 7, -1},
        {"sprite_get_speed", 12, -1},     {"sprite_get_speed_type", 0, -1}, {"sprite_get_tpe", 0, 0},
    };
    RecordingConsole console;
    for (const Case& c : cases) {
        EXPECT_EQ(Real(c.name, {0, 0}), c.ship) << c.name;
        EXPECT_EQ(Real(c.name, {7, 0}), c.missing) << c.name;
    }
    EXPECT_EQ(Text("sprite_get_name", {0}), "ship");
    EXPECT_EQ(Text("sprite_get_name", {7}), "<undefined>");
    // Thirteen calls were made with id 7, twelve from the table and one for the name, yet just two
    // lines appear: most getters report a missing sprite by their return value alone.
    EXPECT_EQ(console.text, "Sprite id 7 not found\nSprite id 7 not found\n");
    // One call changes both the speed and its type; the type was 0 before, so reading 1 shows that
    // the third argument arrived.
    Real("sprite_set_speed", {0, 5.5, 1});
    EXPECT_EQ(Real("sprite_get_speed", {0}), 5.5);
    EXPECT_EQ(Real("sprite_get_speed_type", {0}), 1);
}

TEST_F(ResourceSprites, ChangingAnOriginMarksEveryInstanceShowingTheSprite)
{
    CInstance* first = GetInstanceFromID(100001);
    CInstance* second = GetInstanceFromID(100002);
    CInstance* rock = GetInstanceFromID(100003);
    ASSERT_TRUE(first && second && rock);
    // The second ship is deactivated: it is marked too.
    InstanceChain_Unlink(g_pCurrentRoom->m_active, second);
    // The deactivation is done by hand in three steps: out of the active chain, flag set, onto the
    // deactivated chain. The built-in therefore has to search both chains to reach this ship.
    second->m_instFlags |= INST_DEACTIVATED;
    InstanceChain_Append(g_pCurrentRoom->m_deactivated, second);
    // Starting a room may leave boxes dirty, so the flag is cleared on all three; a flag seen
    // after the call was set by the call.
    for (CInstance* inst : {first, second, rock})
        inst->m_instFlags &= ~INST_BBOX_DIRTY;

    Real("sprite_set_offset", {0, 8, 4});
    EXPECT_EQ(Real("sprite_get_xoffset", {0}), 8);
    EXPECT_TRUE(first->m_instFlags & INST_BBOX_DIRTY);
    EXPECT_TRUE(second->m_instFlags & INST_BBOX_DIRTY);
    // The rock shows sprite 1, so a change to sprite 0 must leave it alone.
    EXPECT_FALSE(rock->m_instFlags & INST_BBOX_DIRTY);

    for (CInstance* inst : {first, second, rock})
        inst->m_instFlags &= ~INST_BBOX_DIRTY;
    // The roles are swapped: sprite 1 changes, so the rock is marked and the ship stays clear. The
    // flag is read after both calls, so this does not tell which of them set it.
    Real("sprite_set_bbox_mode", {1, 2});
    Real("sprite_set_bbox", {1, 1, 1, 2, 2});
    EXPECT_EQ(Real("sprite_get_bbox_right", {1}), 2);
    EXPECT_FALSE(first->m_instFlags & INST_BBOX_DIRTY);
    EXPECT_TRUE(rock->m_instFlags & INST_BBOX_DIRTY);
}

TEST_F(ResourceSprites, NineSlicesMadeAttachedAndRemoved)
{
    Result made;
    CallInto(made, "sprite_get_nineslice", {0});
    ASSERT_EQ(RValue_Kind(&made.value), uint32_t(VALUE_OBJECT));
    // The getter hands out the very object the sprite holds, not a copy, so a script that changes
    // the struct changes the sprite's data.
    EXPECT_EQ(made.value.pObj, Sprite_Data(0)->nineSlice);
    EXPECT_EQ(made.value.pObj->m_kind, OBJECT_KIND_NINESLICE);

    RecordingConsole console;
    Result plain;
    RValue_NewStruct(&plain.value);
    // The setter is called through its routine so that a struct can be placed directly in the
    // argument array.
    TRoutine set = Function_Implemented("sprite_set_nineslice");
    RValue args[2];
    RValue_SetReal(&args[0], 0);
    // The argument refers to the same struct as plain, which stays in scope for the whole test.
    args[1] = plain.value;
    Result r;
    set(r.value, nullptr, nullptr, 2, args);
    EXPECT_EQ(Sprite_Data(0)->nineSlice, made.value.pObj) << "a struct that is no nine-slice changes nothing";
    EXPECT_EQ(console.text,
              "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");

    // A struct from sprite_nineslice_create has the right kind, so it replaces the first one; the
    // sprite again holds the same object that was passed.
    Result fresh;
    CallInto(fresh, "sprite_nineslice_create", {});
    args[1] = fresh.value;
    set(r.value, nullptr, nullptr, 2, args);
    EXPECT_EQ(Sprite_Data(0)->nineSlice, fresh.value.pObj);
    // Passing -1 in place of a struct detaches the data and leaves a null pointer.
    Real("sprite_set_nineslice", {0, -1});
    EXPECT_EQ(Sprite_Data(0)->nineSlice, nullptr);

    EXPECT_EQ(ErrorOf("sprite_get_nineslice", {0, 1}),
              "Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
    EXPECT_EQ(ErrorOf("sprite_set_nineslice", {0}),
              "Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
    // A wrong argument count is an error, while a missing sprite only gives -1.
    EXPECT_EQ(Real("sprite_get_nineslice", {9}), -1);
}

TEST_F(ResourceSprites, PrefetchingStopsAtTheFirstVectorSprite)
{
    // The kind is switched on the loaded sprite itself, which is enough for the built-ins to treat
    // the rock as a vector sprite.
    Sprite_Data(1)->kind = SPRITE_KIND_VECTOR;
    Result list;
    CreateRealArray(&list.value, 4, 0.0, 9.0, 1.0, 0.0);
    TRoutine prefetch = Function_Implemented("sprite_prefetch_multi");
    RecordingConsole console;
    Result r;
    // The walk over 0, 9, 1, 0 accepts the ship silently, reports 9 and goes on, then meets the
    // vector sprite 1 and returns -1. An unknown id alone does not end it.
    prefetch(r.value, nullptr, nullptr, 1, &list.value);
    EXPECT_EQ(r.Real(), -1);
    EXPECT_EQ(console.text, "sprite_prefetch_multi: Sprite id 9 not found\n"
                            "sprite_prefetch_multi: not supported for vector sprites (sprite id 1)\n");
    // The recorded text accumulates, so it is emptied before the next exact comparison.
    console.text.clear();
    EXPECT_EQ(Real("sprite_prefetch", {0}), 0);
    EXPECT_EQ(Real("sprite_flush", {1}), -1);
    EXPECT_EQ(Real("sprite_prefetch_multi", {3}), -1);
    EXPECT_EQ(console.text, "sprite_flush: not supported for vector sprites (sprite id 1)\n"
                            "sprite_prefetch_multi: parameter should be array of sprite indices\n");
    // A vector sprite is a runtime error here, whereas prefetching and flushing only print a line
    // and return -1.
    EXPECT_EQ(ErrorOf("sprite_collision_mask", {1, 0, 0, 0, 0, 0, 0, 0, 0}),
              "sprite_collision_mask: not supported for vector sprites");
}

TEST_F(ResourceSprites, SpritesDeletedOnce)
{
    EXPECT_EQ(Real("sprite_delete", {1}), 1);
    // The slot is empty after the first call, so a second delete finds no sprite and returns -1
    // without raising an error.
    EXPECT_EQ(Real("sprite_delete", {1}), -1);
    EXPECT_EQ(Real("sprite_exists", {1}), 0);
}

TEST_F(ResourceSprites, FontsReadWhenPresentAndDefaultsWhenMissing)
{
    auto* font = new CFontTQ();
    font->m_name = "Serif";
    font->m_size = 14;
    font->m_bold = true;
    font->m_first = 40;
    font->m_last = 90;
    font->m_valid = true;
    // The font is handed to the font table here; the test never deletes the pointer itself and
    // reaches the font by index from now on.
    const double index = Font_Append(font);
    ASSERT_GE(index, 0);
    EXPECT_EQ(Text("font_get_fontname", {index}), "Serif");
    // The two names differ: font_get_fontname gives the face stored in m_name, while font_get_name
    // gives the entry's name built from its index, such as "__newfont0" for index 0.
    EXPECT_EQ(Text("font_get_name", {index}), "__newfont" + std::to_string(int(index)));
    EXPECT_EQ(Real("font_get_size", {index}), 14);
    EXPECT_EQ(Real("font_get_bold", {index}), 1);
    EXPECT_EQ(Real("font_get_italic", {index}), 0);
    EXPECT_EQ(Real("font_get_first", {index}), 40);
    EXPECT_EQ(Real("font_get_last", {index}), 90);
    EXPECT_EQ(Real("font_delete", {index}), 1);
    // Unlike sprite_delete, a second font_delete raises an error.
    EXPECT_EQ(ErrorOf("font_delete", {index}), "Trying to delete non-existing font.");
    EXPECT_EQ(Real("font_exists", {index}), 0);
    // The getters do not raise one for a deleted font: size and bold fall back to 0, the character
    // range to -1 and the face name to an empty string.
    EXPECT_EQ(Real("font_get_size", {index}), 0);
    EXPECT_EQ(Real("font_get_first", {index}), -1);
    EXPECT_EQ(Real("font_get_last", {index}), -1);
    EXPECT_EQ(Real("font_get_bold", {index}), 0);
    EXPECT_EQ(Text("font_get_fontname", {index}), "");

    Real("font_add_enable_aa", {0});
    EXPECT_EQ(Real("font_add_get_enable_aa", {}), 0);
    Real("font_add_enable_aa", {1});
    EXPECT_EQ(Real("font_add_get_enable_aa", {}), 1);
    Font_Shutdown();
}

TEST_F(ResourceSprites, SpriteFontsNeedTheirSpriteAndFont)
{
    EXPECT_EQ(ErrorOf("font_add_sprite", {7, 32, 1, 0}), "Trying to create font from non-existing sprite.");
    EXPECT_EQ(ErrorOf("font_add_sprite_ext", {7, "ab", 1, 0}), "Trying to create font from non-existing sprite.");
    // The font comes first in the replace calls: font 3 does not exist, though sprite 0 does.
    EXPECT_EQ(ErrorOf("font_replace_sprite", {3, 0, 32, 1, 0}), "Trying to replace non-existing font.");
    // The ship's frames have no page entries: no font is made of it.
    EXPECT_EQ(Real("font_add_sprite", {0, 32, 1, 0}), -1);
    auto* font = new CFontTQ();
    font->m_valid = true;
    const double index = Font_Append(font);
    EXPECT_EQ(ErrorOf("font_replace_sprite_ext", {index, 7, "ab", 1, 0}),
              "Trying to replace font from non-existing sprite.");
    // Unlike the add call above, replacing from the frameless ship returns 0, and the font's entry
    // still exists afterwards.
    EXPECT_EQ(Real("font_replace_sprite", {index, 0, 32, 1, 0}), 0);
    EXPECT_EQ(Real("font_exists", {index}), 1);
    Font_Shutdown();
}

TEST_F(ResourceSprites, UnknownTextureGroupsAndTextures)
{
    RecordingConsole console;
    // The list queries answer an unknown group with an empty array and print nothing, which the
    // empty console confirms.
    EXPECT_EQ(ItemsOf("texturegroup_get_sprites", {"nothing"}), Items{});
    EXPECT_EQ(ItemsOf("texturegroup_get_textures", {"nothing"}), Items{});
    EXPECT_EQ(console.text, "");
    EXPECT_EQ(Real("texture_is_ready", {"nothing"}), 0);
    EXPECT_EQ(Real("texture_prefetch", {"nothing"}), -1);
    // A string names a group and a number names a texture; an unknown group is reported on the
    // console, an unknown texture only by the return value.
    EXPECT_EQ(Real("texture_is_ready", {99999}), 0);
    EXPECT_EQ(Real("texture_flush", {99999}), -1);
    EXPECT_EQ(console.text, "texture_is_ready(): Texture group nothing not found\n"
                            "texture_prefetch(): Texture group nothing not found\n");
    EXPECT_EQ(ErrorOf("texturegroup_get_fonts", {}), "texturegroup_get_fonts() - needs the name of the texture group");
}

} // namespace
