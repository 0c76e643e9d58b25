// Sequence elements on layers, over the sequence manager's instances.
#include "room/Layer_Builtins_Fixture.h"
#include "support/Recording_Console.h"

#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Manager.h"

namespace {

TEST_F(LayerBuiltins, SequenceElementsSteerTheirInstancesPlayhead)
{
    CSequence* made = g_SequenceManager.NewSequence();
    made->m_pName = Sequence_CopyText("walk");
    made->m_length = 10.0f;
    const int32_t walk = made->m_index;
    const double element = Real("layer_sequence_create", {"Things", 1, 2, "walk"});
    auto* e = static_cast<CLayerSequenceElement*>(Element(element));
    ASSERT_NE(e, nullptr);
    CSequenceInstance* inst = SequenceInstance_Data(e->m_instanceIndex);
    ASSERT_NE(inst, nullptr);

    struct Case
    {
        double position, head;
    } heads[] = {{-5, 0}, {4.5, 4.5}, {50, 10}};
    for (const Case& c : heads) {
        Real("layer_sequence_headpos", {element, c.position});
        EXPECT_EQ(Real("layer_sequence_get_headpos", {element}), c.head) << c.position;
    }
    Real("layer_sequence_headdir", {element, 0});
    EXPECT_EQ(Real("layer_sequence_get_headdir", {element}), 1);
    Real("layer_sequence_headdir", {element, -0.25});
    EXPECT_EQ(Real("layer_sequence_get_headdir", {element}), -1);

    // A finished sequence plays again from its length minus 1 backward, from 0 forward.
    inst->m_finished = true;
    Real("layer_sequence_play", {element});
    EXPECT_EQ(Real("layer_sequence_get_headpos", {element}), 9);
    EXPECT_EQ(Real("layer_sequence_is_finished", {element}), 0);
    inst->m_finished = true;
    Real("layer_sequence_headdir", {element, 1});
    Real("layer_sequence_play", {element});
    EXPECT_EQ(Real("layer_sequence_get_headpos", {element}), 0);

    // The element's setters on a sprite element write their line and change nothing.
    RecordingConsole console;
    const double sprite = Real("layer_sprite_create", {"Things", 7, 0, 0});
    Real("layer_sequence_x", {sprite, 5});
    EXPECT_EQ(console.text, "layer_sequence_x() - invalid sequence element specified");
    EXPECT_EQ(Real("layer_sequence_get_x", {sprite}), -1);
    EXPECT_EQ(Real("layer_sprite_get_x", {sprite}), 7);
    Real("layer_sequence_x", {element, 5});
    EXPECT_EQ(e->m_overrides, 0x4000u);

    // The sequence plays while an element of the room plays it.
    const double second = Real("layer_sequence_create", {"Hidden", 0, 0, walk});
    EXPECT_EQ(Real("sequence_instance_exists", {walk}), 1);
    Real("layer_sequence_destroy", {element});
    EXPECT_EQ(Real("sequence_instance_exists", {walk}), 1);
    Real("layer_sequence_destroy", {second});
    EXPECT_EQ(Real("sequence_instance_exists", {walk}), 0);
    EXPECT_EQ(ErrorOf("layer_sequence_create", {"Things", 0, 0, "missing"}),
              "layer_sequence_create() - couldn't find specified sequence\n");

    // In a template no instance is made until the room starts.
    Real("layer_set_target_room", {1});
    const double waiting = Real("layer_sequence_create", {"Things", 0, 0, walk});
    EXPECT_EQ(Real("layer_sequence_get_instance", {waiting}), -1);
    EXPECT_EQ(Real("layer_sequence_get_headdir", {waiting}), 1);
}

} // namespace
