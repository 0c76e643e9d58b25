// The layer, element and camera built-ins called as the interpreter calls them, the per-step
// layer animation.
#include "room/Layer_Builtins_Fixture.h"
#include "support/Recording_Console.h"

namespace {

TEST_F(LayerBuiltins, CountMessagesNameTheirBuiltInOrQuoteIt)
{
    struct Case
    {
        const char* name;
        int argc;
        const char* message;
    } cases[] = {
        {"layer_tile_alpha", 1, "\"layer_tile_alpha\"() - wrong number of arguments"},
        {"layer_tile_get_x", 2, "\"layer_tile_get_x\"() - wrong number of arguments"},
        {"layer_tile_region", 2, "layer_tile_region() - wrong number of arguments"},
        {"layer_tile_get_region", 0, "layer_tile_get_region() - wrong number of arguments"},
        {"layer_tile_exists", 3, "layer_tile_exists() - takes one or two parameters"},
        {"layer_background_change", 1, "layer_background_sprite() - wrong number of arguments"},
        {"layer_background_get_xscale", 0, "layer_background_get_xscale() - wrong number of arguments"},
        {"layer_sequence_get_instance", 0, "layer_sequence_get_sequence() - wrong number of arguments"},
        {"layer_sequence_headpos", 1, "layer_sequence_headpos() - wrong number of arguments"},
        {"layer_sprite_x", 3, "layer_sprite_x() - wrong number of arguments"},
        {"layer_get_name", 0, "layer_get_name() - takes a layer name or ID"},
        {"layer_get_all_elements", 2, "layer_get_all_elements() - takes one argument"},
        {"layer_get_element_type", 0, "layer_get_element_type() - takes a single parameter"},
        {"layer_element_move", 1, "layer_element_move() - takes two parameters"},
        {"layer_depth", 1, "layer_depth() - wrong number of parameters"},
        {"layer_create", 0, "layer_create() - must have at least 1 argument"},
        {"layer_get_all", 1, "layer_get_all() - doesn't take any arguments"},
        {"layer_force_draw_depth", 1, "layer_force_draw_depth() - takes two parameters"},
        {"camera_create_view", 3, "camera_create_view() - must have at least 4 arguments"},
        {"camera_get_view_x", 0, "camera_get_view_x() - wrong number of arguments"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.name, std::vector<Arg>(size_t(c.argc), Arg(0))), c.message) << c.name;

    // camera_create with an argument raises its message and makes no camera.
    const double first = Real("camera_create", {});
    EXPECT_EQ(ErrorOf("camera_create", {1}), "camera_create() - doesn't take any arguments");
    EXPECT_EQ(Real("camera_create", {}), first + 1);
}

TEST_F(LayerBuiltins, MissesStayQuietOrWriteTheirLine)
{
    RecordingConsole console;
    const double sprite = Real("layer_sprite_create", {"Things", 0, 0, 0});
    // Getters of another kind's element give their presets; missing layers and ids, their lines.
    EXPECT_EQ(Real("layer_sprite_get_xscale", {9999}), 1);
    EXPECT_EQ(Real("layer_tile_get_region", {sprite}), -1);
    EXPECT_EQ(Real("layer_instance_get_instance", {sprite}), -4);
    EXPECT_EQ(Real("layer_get_name", {9999}), -1);
    EXPECT_EQ(Real("layer_sprite_exists", {"Nowhere", sprite}), 0);
    EXPECT_EQ(console.text, "");
    EXPECT_EQ(Real("layer_get_depth", {"Nowhere"}), -1);
    EXPECT_EQ(Real("layer_get_element_layer", {9999}), -1);
    EXPECT_EQ(Real("layer_tile_create", {"Nowhere", 0, 0, 0, 0, 0, 1, 1}), -1);
    EXPECT_EQ(console.text, "layer_get_depth() - layer not found in current room\n"
                            "layer_get_element_layer() - can't find specified element\n"
                            "layer_tile_create() - could not find specified layer in current room\n");
    EXPECT_EQ(ErrorOf("layer_sprite_create", {"Nowhere", 0, 0, 0}),
              "layer_sprite_create() - could not find specified layer in current room\n");
    // Destroying by the wrong kind's built-in destroys any element of that id.
    Real("layer_background_destroy", {sprite});
    EXPECT_EQ(Element(sprite), nullptr);
}

TEST_F(LayerBuiltins, ElementsMoveBetweenLayersAndTheTargetRoomTakesNewOnes)
{
    const double sprite = Real("layer_sprite_create", {"Things", 0, 0, 0});
    Real("layer_element_move", {sprite, 2});
    EXPECT_EQ(Real("layer_get_element_layer", {sprite}), 2);
    // A dynamic layer emptied by a move stays.
    const double dynamicId = Real("layer_create", {5});
    GetLayerFromID(m_room, int32_t(dynamicId))->m_dynamic = true;
    Real("layer_element_move", {sprite, dynamicId});
    Real("layer_element_move", {sprite, 1});
    EXPECT_NE(GetLayerFromID(m_room, int32_t(dynamicId)), nullptr);

    // While room 1 is the target, elements go into its template and are found there.
    Real("layer_set_target_room", {1});
    const double there = Real("layer_sprite_create", {"Things", 3, 4, 0});
    EXPECT_EQ(Real("layer_sprite_get_x", {there}), 3);
    EXPECT_EQ(Real("layer_get_target_room", {}), 1);
    Real("layer_reset_target_room", {});
    EXPECT_EQ(Element(there), nullptr);
}

TEST_F(LayerBuiltins, EachStepScrollsLayersAndAnimatesElements)
{
    // An invisible layer scrolls too: 2 pixels a step, 60 steps.
    Real("layer_hspeed", {"Hidden", 2});
    // Per second: sprite speed 15 x image speed 1 / 60 = 0.25 a step; 3.9 wraps to 0.15 in one.
    const double sprite = Real("layer_sprite_create", {"Things", 0, 0, 0});
    Real("layer_sprite_index", {sprite, 3.9});
    // Per frame, speed -1 from index 0: one correction to n - 1.
    const double background = Real("layer_background_create", {"Things", 0});
    Real("layer_background_index", {background, 0});
    Real("layer_background_speed", {background, -1});
    static_cast<CLayerBackgroundElement*>(Element(background))->m_pBackground->speedType = 1;
    // 10 tileset frames a second over 4 frames a tile; the others have no animation data.
    const double animated = Real("layer_tilemap_create", {"Things", 0, 0, 0, 1, 1});
    const double bare = Real("layer_tilemap_create", {"Things", 0, 0, 1, 1, 1});
    const double timeless = Real("layer_tilemap_create", {"Things", 0, 0, 2, 1, 1});
    static_cast<CLayerTilemapElement*>(Element(bare))->m_frame = 1.5f;
    static_cast<CLayerTilemapElement*>(Element(timeless))->m_frame = 1.5f;
    m_room->m_backgrounds[0].hspeed = 3.0f;

    UpdateLayerElements(m_room);
    m_room->ScrollBackgrounds();
    EXPECT_NEAR(Real("layer_sprite_get_index", {sprite}), 0.15, 1e-5);
    EXPECT_EQ(Real("layer_background_get_index", {background}), 3);
    EXPECT_NEAR(Real("tilemap_get_frame", {animated}), 1.0 / 6.0, 1e-6);
    for (int step = 1; step < 60; ++step)
        UpdateLayerElements(m_room);
    m_room->ScrollBackgrounds();
    EXPECT_EQ(Real("layer_get_x", {"Hidden"}), 120);
    // 60 steps of 1/6 make 10 frames: 2 after wrapping by 4.
    EXPECT_NEAR(Real("tilemap_get_frame", {animated}), 2.0, 1e-4);
    EXPECT_EQ(Real("tilemap_get_frame", {bare}), 1.5);
    EXPECT_EQ(Real("tilemap_get_frame", {timeless}), 1.5);
    EXPECT_EQ(m_room->m_backgrounds[0].x, 6.0f);
}


} // namespace
