// Track evaluation in process: curve data of real and colour keys, parameter tracks with the
// creation rule, the image-speed integral, and values a node takes from its parent.
#include "Sequence_Fixture.h"
#include "support/Recording_Console.h"

#include "sequence/Track_Eval.h"
#include "sequence/Track_Eval_Node.h"

#include <utility>

namespace {

// Builders for tracks with a few keys, and a reader for their cached points. Both builders set the
// name before ResolveBuiltinName, which takes no argument and so has only the track itself to work
// from.
class TrackEvalTest : public SequenceTest
{
public:
    // A real track of that name with one key per (frame, value), each of length 1.
    static CSequenceRealTrack* Real(const char* name, std::initializer_list<std::pair<float, float>> keys,
                                    bool creation = false)
    {
        auto* track = new CSequenceRealTrack();
        track->m_pName = Sequence_CopyText(name);
        track->ResolveBuiltinName();
        track->m_isCreationTrack = creation ? 1 : 0;
        auto* store = GiveStore(track);
        // An empty list leaves a track with a store and no keys, for a test that adds its own key
        // of another length.
        for (auto [frame, value] : keys)
            AddKey(store, frame)->m_value = value;
        return track;
    }
    // One colour key at frame 0, of length 1. Alpha is the highest byte of the packed value, and
    // the lowest byte ends up in component 0 of a node's colour.
    static CSequenceColorTrack* Colour(const char* name, uint32_t colour)
    {
        auto* track = new CSequenceColorTrack();
        track->m_pName = Sequence_CopyText(name);
        track->ResolveBuiltinName();
        AddKey(GiveStore(track), 0, 1)->m_colour = colour;
        return track;
    }
    // Copies one row of the cached curve data into pairs that can be compared whole. A missing row
    // gives an empty list, so the comparison fails instead of reading through null.
    static std::vector<std::pair<float, float>> Points(CSequenceParameterTrack* track, int32_t row)
    {
        std::vector<std::pair<float, float>> points;
        if (const CurveDataRow* r = track->CurveRow(row))
            for (int32_t i = 0; i < r->count; ++i)
                points.emplace_back(r->points[i].x, r->points[i].y);
        return points;
    }
};

using PointList = std::vector<std::pair<float, float>>;

TEST_F(TrackEvalTest, RealAndColourKeysGiveTheirPoints)
{
    CSequenceRealTrack* track = Real("gain", {{0, 1}, {10, 3}});
    struct Case
    {
        int32_t interpolation;
        float x, want;
    };
    // With keys (0, 1) and (10, 3), interpolation 0 holds the last key passed, so 5 reads 1, while
    // 1 draws a straight line: 1 + (3 - 1) * 5 / 10 = 2. Outside the keys the nearest one counts,
    // so -4 reads 1 and 12 reads 3.
    for (const Case& c : {Case{0, 5, 1}, Case{1, 5, 2}, Case{1, -4, 1}, Case{1, 12, 3}, Case{0, 12, 3}}) {
        track->m_interpolation = c.interpolation;
        // No case expects this start value, so a call that returned true without writing would
        // still fail.
        float value = -100;
        ASSERT_TRUE(track->EvaluateAtTime(0, c.x, 20, &value));
        EXPECT_FLOAT_EQ(value, c.want) << "interpolation " << c.interpolation << " at " << c.x;
    }
    float value = 0;
    EXPECT_FALSE(track->EvaluateAtTime(1, 5, 20, &value)) << "no key on channel 1";

    // A key without a curve holds its value over its length; a colour key one frame less.
    CSequenceRealTrack* held = Real("gain", {});
    AddKey(static_cast<CKeyFrameStore<CRealTrackKey*>*>(held->m_pStore), 0, 10)->m_value = 2;
    ASSERT_TRUE(held->EvaluateAtTime(0, 3, 20, &value));
    EXPECT_EQ(Points(held, 0), (PointList{{0, 2}, {10, 2}}));
    auto* colour = new CSequenceColorTrack();
    AddKey(GiveStore(colour), 0, 10)->m_colour = 0x80FF0033u;
    uint32_t packed = 0;
    ASSERT_TRUE(colour->EvaluateAtTime(0, 3, 20, &packed));
    EXPECT_EQ(packed, 0x80FF0033u);
    // Row 1 carries the lowest byte, 0x33, scaled to the range 0 to 1. The second point is at 0 +
    // 10 - 1 = 9, where the real key above ends at 10.
    EXPECT_EQ(Points(colour, 1), (PointList{{0, 0x33 / 255.0f}, {9, 0x33 / 255.0f}}));

    // A key whose curve is in no table adds nothing, and says so.
    RecordingConsole console;
    CSequenceRealTrack* curved = Real("gain", {{0, 1}});
    static_cast<CRealTrackKey*>(curved->m_pStore->m_pKeyframes[0]->ChannelKey(0))->m_curve.m_curveIndex = 4242;
    EXPECT_FALSE(curved->EvaluateAtTime(0, 0, 20, &value));
    EXPECT_EQ(console.text, "Could not find anim curve.\n");

    // Adding a key later shows in the cached data.
    AddKey(static_cast<CKeyFrameStore<CRealTrackKey*>*>(track->m_pStore), 20)->m_value = 7;
    // The cases above already evaluated this track while its last key was at 10. Data kept from
    // then would read 3 at 25; the new key at 20 makes it 7.
    ASSERT_TRUE(track->EvaluateAtTime(0, 25, 30, &value));
    EXPECT_FLOAT_EQ(value, 7);
}

TEST_F(TrackEvalTest, CreationTracksApplyOnceAndTheLastTrackOfAnIdWins)
{
    auto* owner = new CSequenceGroupTrack();
    owner->AppendChild(Real("position", {{0, 5}}, true));
    owner->AppendChild(Real("origin", {{0, 3}}, true));
    auto* node = new TrackEvalNode(nullptr);
    EvaluateParameterTracks(1, 10, node, 0xFFFFFFFFu, owner);
    EXPECT_EQ(node->m_posX, 5);
    EXPECT_EQ(node->m_originX, 3);
    node->m_posX = 40; // a script moved it
    node->m_originX = 40;
    // Second pass over the same node and tracks. Both fields were set to 40 in between, so the one
    // that still reads 40 was left alone and the one that reads 3 was written again.
    EvaluateParameterTracks(2, 10, node, 0xFFFFFFFFu, owner);
    EXPECT_EQ(node->m_posX, 40) << "a creation track gives its value once";
    EXPECT_EQ(node->m_originX, 3) << "origin creation tracks always apply";
    EXPECT_TRUE(node->m_valueMask & (1u << PARAM_ORIGIN));

    auto* two = new CSequenceGroupTrack();
    two->AppendChild(Real("position", {{0, 1}}));
    // Same parameter, same owner: the later sibling overwrites the earlier one, so x ends as 2.
    two->AppendChild(Real("position", {{0, 2}}));
    two->AppendChild(Real("IMAGE_ANGLE", {{0, 30}}));
    auto* other = new TrackEvalNode(nullptr);
    EvaluateParameterTracks(0, 10, other, 0xFFFFFFFFu, two);
    EXPECT_EQ(other->m_posX, 2);
    EXPECT_EQ(other->m_rotation, 30);
}

TEST_F(TrackEvalTest, ImageSpeedIntegratesFromTheKeyAtTheHead)
{
    struct Case
    {
        std::initializer_list<std::pair<float, float>> speeds;
        int32_t interpolation;
        float head, want;
    };
    // The graphic key starts at 5, so the integral starts there and not at 0. A steady speed of 1
    // gives 12 - 5 = 7. A speed rising from 0 at 5 to 2 at 15 has reached 1 at the head of 10, so
    // the area is 5 * (0 + 1) / 2 = 2.5.
    for (const Case& c : {Case{{{0, 1}}, 0, 12, 7}, Case{{{5, 0}, {15, 2}}, 1, 10, 2.5f}}) {
        auto* graphic = new CSequenceGraphicTrack();
        AddKey(GiveStore(graphic), 5, 1, true);
        CSequenceRealTrack* speed = Real("image_speed", c.speeds);
        speed->m_interpolation = c.interpolation;
        graphic->AppendChild(speed);
        auto* node = new TrackEvalNode(nullptr);
        EvaluateParameterTracks(c.head, 30, node, 0xFFFFFFFFu, graphic);
        EXPECT_FLOAT_EQ(node->m_imagePosition, c.want);
        EXPECT_TRUE(node->m_scriptFlags & NODE_SCRIPT_IMAGE_SPEED);
    }
}

TEST_F(TrackEvalTest, NodesCombineWithTheirParentAndKeepValuesWhileTheHeadStays)
{
    CSequence* sequence = g_SequenceManager.NewSequence();
    sequence->m_length = 30;
    auto* parent = new CSequenceGroupTrack();
    parent->AppendChild(Colour("blend_multiply", 0xFF808080u));
    parent->AppendChild(Real("position", {{0, 10}}));
    auto* child = new CSequenceGroupTrack();
    child->AppendChild(Colour("blend_multiply", 0xFF0000FFu));
    parent->AppendChild(child);
    auto* plain = new CSequenceGroupTrack();
    parent->AppendChild(plain);
    sequence->AppendTrack(parent);
    CSequenceInstance* instance = g_SequenceManager.NewInstance();

    Matrix world;
    MatrixIdentity(world);
    // One step forwards from 0 to 1. Nodes follow the order of the tracks, so the coloured child
    // gives the first child node and the plain one its next sibling.
    g_SequenceManager.EvaluateTracks(nullptr, sequence, instance, &instance->m_pActiveNodes, instance, world, nullptr,
                                     sequence->m_pFirstTrack, 1, 0, 1, false);
    TrackEvalNode* top = instance->m_pActiveNodes;
    ASSERT_NE(top, nullptr);
    TrackEvalNode* own = top->m_pFirstChild;
    ASSERT_NE(own, nullptr);
    TrackEvalNode* inherited = own->m_pNext;
    ASSERT_NE(inherited, nullptr);
    const float half = 0x80 / 255.0f;
    // Parent and child multiply per component: half * 1 in component 0, half * 0 in component 1,
    // and 1 * 1 in alpha. The plain child has no colour track and shows the parent's half
    // unchanged.
    EXPECT_FLOAT_EQ(own->m_colourMultiply[0], half);
    EXPECT_FLOAT_EQ(own->m_colourMultiply[1], 0);
    EXPECT_FLOAT_EQ(own->m_colourMultiply[3], 1);
    EXPECT_FLOAT_EQ(inherited->m_colourMultiply[0], half);
    EXPECT_FLOAT_EQ(inherited->m_colourMultiply[2], half);
    EXPECT_FLOAT_EQ(top->m_transform[12], 10);
    EXPECT_EQ(world.m[12], 0) << "the world transform is restored";

    // The head did not move: the node keeps what a script wrote.
    own->m_colourMultiply[1] = 0.25f;
    // Head and previous head are both 1 here. Applying the tracks again would put component 1 back
    // to 0, so 0.25 shows that they were not applied.
    g_SequenceManager.EvaluateTracks(nullptr, sequence, instance, &instance->m_pActiveNodes, instance, world, nullptr,
                                     sequence->m_pFirstTrack, 1, 1, 1, false);
    EXPECT_FLOAT_EQ(own->m_colourMultiply[1], 0.25f);
}

} // namespace

namespace {

TEST_F(TrackEvalTest, NestedSequencesPlayInsideTheirKeyOnly)
{
    CSequence* nested = g_SequenceManager.NewSequence();
    nested->m_length = 100;
    nested->m_playbackSpeed = 60;
    auto* moved = new CSequenceGroupTrack();
    // A straight line from (0, 0) to (100, 100), so the x of the inner node reads directly as the
    // head of the nested sequence.
    CSequenceRealTrack* position = Real("position", {{0, 0}, {100, 100}});
    position->m_interpolation = 1;
    moved->AppendChild(position);
    nested->AppendTrack(moved);

    CSequence* outer = g_SequenceManager.NewSequence();
    outer->m_length = 30;
    outer->m_playbackSpeed = 30; // per second, so the nested one runs twice as fast
    auto* track = new CSequenceSequenceTrack();
    AddKey(GiveStore(track), 10, 10)->m_sequenceIndex = nested->m_index;
    outer->AppendTrack(track);
    CSequenceInstance* instance = g_SequenceManager.NewInstance();

    struct Case
    {
        float head, previous;
        bool plays;
        float want;
    };
    // Inside the key the nested head is (head - 10) * 60 / 30: 15.7 gives 11.4 and 14 gives 8. At
    // 9.9 the key has not begun. The cases share one instance, so the second must drop what the
    // first started, and the third, played backwards, must bring it back.
    for (const Case& c : {Case{15.7f, 14.7f, true, 5.7f * 2}, Case{9.9f, 8.9f, false, 0}, Case{14.0f, 15.0f, true, 8}}) {
        Matrix world;
        MatrixIdentity(world);
        g_SequenceManager.EvaluateTracks(nullptr, outer, instance, &instance->m_pActiveNodes, instance, world, nullptr,
                                         outer->m_pFirstTrack, c.head, c.previous, c.head < c.previous ? -1 : 1,
                                         false);
        TrackEvalNode* node = instance->m_pActiveNodes;
        ASSERT_NE(node, nullptr);
        SCOPED_TRACE(testing::Message() << "head " << c.head);
        EXPECT_EQ(node->m_pNestedSequence != nullptr, c.plays);
        if (c.plays) {
            ASSERT_NE(node->m_pFirstChild, nullptr);
            EXPECT_NEAR(node->m_pFirstChild->m_posX, c.want, 1e-3f);
        }
    }
}

} // namespace

namespace {

TEST(TrackEvalPlacement, MirroringTransformsFlipAScale)
{
    struct Case
    {
        float m0, m1, m4, m5, nodeRotation;
        float angle, scaleX, scaleY;
    };
    // The sign of m0 * m5 - m1 * m4 tells a mirror from a turn: it is -1, -1 and 1 here. In the
    // second row a turn by -90 gives the axes (0, 1) and (-1, 0), and the scale of -1 on x flips
    // the first to (0, -1), which is the matrix given.
    const Case cases[] = {
        {1, 0, 0, -1, 0, 0, 1, -1},    // mirrors y; the angle is the node's
        {0, -1, -1, 0, 0, -90, -1, 1}, // mirrors, turned 90 against the node's 0
        {0, -1, 1, 0, 0, 90, 1, 1},    // a plain turn
    };
    for (const Case& c : cases) {
        Matrix world;
        MatrixIdentity(world);
        world.m[0] = c.m0, world.m[1] = c.m1, world.m[4] = c.m4, world.m[5] = c.m5;
        world.m[12] = 3, world.m[13] = 4;
        const Placement p = TrackEval_Decompose(world, c.nodeRotation);
        SCOPED_TRACE(testing::Message() << c.m0 << " " << c.m1 << " " << c.m4 << " " << c.m5);
        EXPECT_NEAR(p.angle, c.angle, 1e-4f);
        EXPECT_FLOAT_EQ(p.scaleX, c.scaleX);
        EXPECT_FLOAT_EQ(p.scaleY, c.scaleY);
        EXPECT_EQ(p.x, 3);
        EXPECT_EQ(p.y, 4);
    }
}

} // namespace

#include "core/Frame_Timer.h"
#include "game/Room.h"
#include "room/Layer.h"
#include "room/Room_Layers.h"

namespace {

TEST_F(TrackEvalTest, TheUpdateMovesHeadsBySpeedAndSkipsPausedInstances)
{
    CSequence* sequence = g_SequenceManager.NewSequence();
    sequence->m_length = 10;
    sequence->m_playbackSpeed = 30; // per second
    sequence->m_loopMode = 0;
    // An empty group track is enough to give an instance a node, which the check on the paused one
    // needs.
    sequence->AppendTrack(new CSequenceGroupTrack());
    // The timer's rate is global, so it is kept here and put back at the end for the tests that
    // follow.
    const double fps = g_FrameTimer.GetFPS();
    g_FrameTimer.SetFPS(60);
    auto* room = new CRoom();
    CLayer* layer = CreateLayer(room, 0, "sequences");
    CLayerSequenceElement* playing = NewSequenceElement();
    CLayerSequenceElement* paused = NewSequenceElement();
    for (CLayerSequenceElement* e : {playing, paused}) {
        e->m_sequenceIndex = sequence->m_index;
        AddElementToLayer(room, layer, e, true);
    }
    CSequenceInstance* moving = SequenceInstance_Data(playing->m_instanceIndex);
    CSequenceInstance* held = SequenceInstance_Data(paused->m_instanceIndex);
    ASSERT_NE(moving, nullptr);
    ASSERT_NE(held, nullptr);
    held->m_paused = true;

    g_SequenceManager.UpdateElements(room);
    // 30 frames per second at 60 updates per second moves the head 30 / 60 = 0.5 per update.
    EXPECT_FLOAT_EQ(moving->m_headPosition, 0.5f);
    EXPECT_TRUE(held->m_started) << "a paused instance starts at its first update";
    EXPECT_NE(held->m_pActiveNodes, nullptr) << "and is evaluated once";
    EXPECT_EQ(held->m_headPosition, 0);
    // Together with the first update this makes 31 steps of 0.5, or 15.5, which is past the
    // length. The head must stop at exactly 10.
    for (int i = 0; i < 30; ++i)
        g_SequenceManager.UpdateElements(room);
    EXPECT_EQ(moving->m_headPosition, 10);
    EXPECT_TRUE(moving->m_finished) << "play once ends at the length";
    EXPECT_EQ(held->m_headPosition, 0);

    g_FrameTimer.SetFPS(fps);
    for (CLayerSequenceElement* e : {playing, paused})
        RemoveLayerElement(room, layer, e, false);
    delete room;
}

} // namespace
