// Animation curves: sampling by type against an independent implementation of the formulas, the
// stamps that make a channel recompute, evaluation, and the script views of curves, channels and
// points.
#include "Sequence_Fixture.h"

#include "support/Recording_Console.h"
#include "vm/Error_Capture.h"

#include <functional>

#include <vector>

namespace {

// Builds curve channels from literal points and compares what they compute with tables of expected
// pairs, with hand-worked values and with the error texts of refused writes. MakeChannel fills a
// channel, AnimCurveChannel_GetPoints gives its sampled list and AnimCurveChannel_Evaluate reads a
// value between the pairs. The list is kept in the channel until a stamp shows a change, so the
// later tests alter points, channels and curves in a set order and look for the recomputation.
struct Pair
{
    double x, y;
};

// Worked out by a short independent implementation of the sampling formulas
// (tests/fixtures/anim_curves/curve_samples.py).
const Pair kBezierPairs[] = {
    {0, 0},           {0.09212963, 0.3009259}, {0.1703704, 0.6740741}, {0.2375, 1.075},     {0.2962963, 1.459259},
    {0.349537, 1.782407}, {0.4, 2},           {0.4652778, 1.916667},  {0.5555556, 1.4},   {0.6625, 0.65},
    {0.7777778, -0.1333333}, {0.8930556, -0.75}, {1, -1},
};
// Four points make three segments of 4 steps, and the last point closes the list: 3 * 4 + 1 = 13
// pairs. The first y is a rounding remainder instead of 0, well inside the 1e-5 that ExpectPairs
// allows.
const Pair kCatmullRomPairs[] = {
    {0, 8.940697e-08},  {0.0362722, 0.8538771}, {0.1140743, 2.566145}, {0.2098392, 4.245342}, {0.3, 5},
    {0.3976524, 3.904143}, {0.5, 1.5},        {0.6023476, -0.9041434}, {0.7, -2},          {0.7901608, -1.245341},
    {0.8859258, 0.4338545}, {0.9637278, 2.146123}, {1, 3},
};
// All values negative: the range is taken from the smallest positive float, not from the largest value.
const Pair kNegativeCatmullRomPairs[] = {
    {0, -4}, {0.1037554, -3.804308}, {0.3049377, -3.51119}, {0.5, -3.5}, {0.7048579, -4.256765}, {0.9018576, -5.375526},
    {1, -6},
};

// Handles are offsets from their own point, and default to zero for the types that don't use them.
// In the Bezier table the first segment has control points at x 0 + 0.2 and 0.4 - 0.1, so halfway
// along x is 0.375 * 0.2 + 0.375 * 0.3 + 0.125 * 0.4 = 0.2375, the fourth pair.
struct PointDef
{
    float x, value, inX = 0, inY = 0, outX = 0, outY = 0;
};

// Sets the fields directly instead of through the script properties. Points keep the order of
// defs; nothing here sorts them by x.
CAnimCurveChannel* MakeChannel(int32_t type, int32_t iterations, const std::vector<PointDef>& defs)
{
    auto* channel = new CAnimCurveChannel();
    channel->m_type = type;
    channel->m_iterations = iterations;
    std::vector<CCurvePoint*> points;
    for (const PointDef& d : defs) {
        auto* p = new CCurvePoint();
        p->m_x = d.x;
        p->m_value = d.value;
        p->m_inX = d.inX;
        p->m_inY = d.inY;
        p->m_outX = d.outX;
        p->m_outY = d.outY;
        points.push_back(p);
    }
    // The pointer array belongs to a local vector and is gone after the return, while tests read
    // m_pPoints later. This works only if SetPoints takes the pointers out of the array instead of
    // keeping its address.
    channel->SetPoints(points.data(), int32_t(points.size()));
    return channel;
}

// N comes from the size of the expected table, so adding a row to a table also raises the count
// that is demanded.
template <size_t N>
void ExpectPairs(CAnimCurveChannel* channel, const Pair (&expected)[N], const char* what)
{
    int32_t count = 0;
    const CurveSample* pairs = AnimCurveChannel_GetPoints(channel, &count);
    // A wrong count leaves this helper at once, before the loop could index past a shorter list.
    // The calling test still goes on.
    ASSERT_EQ(count, int32_t(N)) << what;
    for (size_t i = 0; i < N; ++i) {
        EXPECT_NEAR(pairs[i].x, expected[i].x, 1e-5) << what << " pair " << i;
        EXPECT_NEAR(pairs[i].y, expected[i].y, 1e-5) << what << " pair " << i;
    }
}

TEST_F(SequenceTest, ChannelsSampleTheirPointsByType)
{
    ExpectPairs(MakeChannel(CURVE_TYPE_BEZIER, 3,
                            {{0, 0, 0, 0, 0.2f, 0.5f}, {0.4f, 2, -0.1f, -0.3f, 0.1f, 0.4f}, {1, -1, -0.2f, 0, 0, 0}}),
                kBezierPairs, "Bezier");
    ExpectPairs(MakeChannel(CURVE_TYPE_CATMULL_ROM, 4, {{0, 0}, {0.3f, 5}, {0.7f, -2}, {1, 3}}), kCatmullRomPairs,
                "Catmull-Rom");
    ExpectPairs(MakeChannel(CURVE_TYPE_CATMULL_ROM, 3, {{0, -4}, {0.5f, -3.5f}, {1, -6}}), kNegativeCatmullRomPairs,
                "Catmull-Rom, all negative");

    // Bezier takes two steps per iteration: 2 segments * 2 * 16 + 1 = 65 pairs. Catmull-Rom takes
    // one: 2 * 16 + 1 = 33. Linear gives one pair per point, and so does the unknown type 7. With
    // 0 iterations the curved types are left with the closing point alone.
    const struct
    {
        int32_t type, iterations, points, pairs;
    } counts[] = {{CURVE_TYPE_BEZIER, 16, 3, 65}, {CURVE_TYPE_CATMULL_ROM, 16, 3, 33}, {CURVE_TYPE_LINEAR, 16, 3, 3},
                  {7, 16, 3, 3}, {CURVE_TYPE_CATMULL_ROM, 0, 3, 1}, {CURVE_TYPE_BEZIER, 0, 2, 1}};
    for (const auto& c : counts) {
        std::vector<PointDef> defs;
        // Spreads x evenly from 0 to 1 with y = i * i, so three points are (0, 0), (0.5, 1) and
        // (1, 4). A case needs at least two points, since one would divide 0 by 0.
        for (int32_t i = 0; i < c.points; ++i)
            defs.push_back({float(i) / float(c.points - 1), float(i * i)});
        int32_t count = 0;
        const CurveSample* pairs = AnimCurveChannel_GetPoints(MakeChannel(c.type, c.iterations, defs), &count);
        EXPECT_EQ(count, c.pairs) << "type " << c.type << ", iterations " << c.iterations;
        EXPECT_EQ(pairs[count - 1].x, 1.0f) << "the last point ends every list";
        // Catmull-Rom x never goes back and never passes the segment's end.
        for (int32_t i = 1; i < count; ++i)
            EXPECT_LE(pairs[i - 1].x, pairs[i].x);
    }
}

TEST_F(SequenceTest, TooFewPointsForACurvedTypeLeaveTheListEmptyWithAMessage)
{
    RecordingConsole console;
    for (int32_t type : {CURVE_TYPE_BEZIER, CURVE_TYPE_CATMULL_ROM}) {
        CAnimCurveChannel* channel = MakeChannel(type, 16, {{0.5f, 4}});
        // Starts at -1 so that a 0 afterwards shows the call wrote the count.
        int32_t count = -1;
        AnimCurveChannel_GetPoints(channel, &count);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(AnimCurveChannel_Evaluate(channel, 0.5f), 0.0f) << "no pair gives 0";
    }
    EXPECT_NE(console.text.find("Cannot evaluate bezier animation curve, a minimum of 2 points is required"),
              std::string::npos);
    EXPECT_NE(console.text.find("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required"),
              std::string::npos);
    // Linear has no minimum of two points: x 0.9 lies away from the only point at 0.5 and still
    // gets its value.
    EXPECT_EQ(AnimCurveChannel_Evaluate(MakeChannel(CURVE_TYPE_LINEAR, 16, {{0.5f, 4}}), 0.9f), 4.0f)
        << "one pair gives its y";
}

TEST_F(SequenceTest, EvaluationInterpolatesBetweenThePairsOfClampedX)
{
    CAnimCurveChannel* line = MakeChannel(CURVE_TYPE_LINEAR, 16, {{0, 0}, {1, 10}});
    // x is clamped to 0..1 before the lookup: -3 reads as 0 and gives 0, 7 reads as 1 and gives
    // 10.
    const struct
    {
        float x, y;
    } cases[] = {{0.5f, 5}, {-3, 0}, {7, 10}, {0, 0}, {1, 10}, {0.25f, 2.5f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(line, c.x), c.y) << c.x;
    // Two pairs at the same x give the first one's y there.
    CAnimCurveChannel* step = MakeChannel(CURVE_TYPE_LINEAR, 16, {{0, 1}, {0.5f, 2}, {0.5f, 8}});
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(step, 0.5f), 2.0f);
    // Halfway between (0, 1) and (0.5, 2), so the doubled x further on has no effect here.
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(step, 0.25f), 1.5f);
}

TEST_F(SequenceTest, AChannelRecomputesOnceAfterAPointChanges)
{
    CAnimCurveChannel* channel = MakeChannel(CURVE_TYPE_LINEAR, 16, {{0, 0}, {1, 10}});
    // The first evaluation fills m_pComputed; the pointer taken next would mean nothing before it.
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(channel, 0.5f), 5.0f);
    const CurveSample* first = channel->m_pComputed;
    channel->m_pComputed[0].y = -100; // a recomputation would overwrite it
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(channel, 0.0f), -100.0f) << "nothing changed: no recomputation";
    EXPECT_EQ(channel->m_pComputed, first);

    // A write through the script property must mark the point as changed. The next evaluation then
    // rebuilds the list, which also wipes the planted -100: halfway from 0 to 20 is 10.
    Write(channel->m_pPoints[1], "value", Num(20));
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(channel, 0.5f), 10.0f);
    channel->m_pComputed[0].y = -100;
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(channel, 0.0f), -100.0f) << "recomputed once only";

    // A curve holding the channel sees the change through its own stamp.
    CAnimCurve* curve = AnimCurve_Create();
    curve->SetChannels(&channel, 1);
    // The result is dropped. The call is made for its effect on m_changeStamp, which is read next
    // as the baseline for the two checks below.
    curve->ChangedSinceStamp(0);
    const int32_t stamp = curve->m_changeStamp;
    EXPECT_FALSE(curve->ChangedSinceStamp(stamp));
    // The change is two levels down, in a point of a channel of the curve, and the curve itself is
    // not touched.
    channel->m_pPoints[0]->BumpStamp();
    EXPECT_TRUE(curve->ChangedSinceStamp(stamp));
}

// ---- script views ----

TEST_F(SequenceTest, ScriptViewsReadAndWriteCurvesChannelsAndPoints)
{
    CAnimCurve* curve = AnimCurve_Create();
    CAnimCurveChannel* a = MakeChannel(CURVE_TYPE_LINEAR, 16, {{0, 0}, {1, 10}});
    CAnimCurveChannel* b = MakeChannel(CURVE_TYPE_LINEAR, 16, {{0, 1}});
    EXPECT_STREQ(curve->m_class, "AnimationCurve");
    EXPECT_STREQ(a->m_class, "AnimationCurveChannel");
    EXPECT_STREQ(a->m_pPoints[0]->m_class, "CurvePoint");

    // A curve made without a name reads as an empty string in script, not as undefined.
    RValue name = Read(curve, "name");
    EXPECT_STREQ(RValue_GetString(&name), "");
    RValue_Free(&name);
    Write(curve, "name", Str("wave"));
    EXPECT_STREQ(curve->m_pName, "wave");

    const int32_t stamp = curve->m_changeStamp;
    Write(curve, "channels", ArrayOf({a, b}));
    ASSERT_EQ(curve->m_channelCount, 2);
    EXPECT_EQ(curve->m_pChannels[1], b);
    EXPECT_GT(curve->m_changeStamp, stamp);
    RValue channels = Read(curve, "channels");
    ASSERT_EQ(RValue_Kind(&channels), VALUE_ARRAY);
    EXPECT_EQ(channels.pArray->m_length, 2);
    EXPECT_EQ(channels.pArray->m_elements[0].pObj, a);
    RValue_Free(&channels);
    // With an index the property gives that one element instead of the whole array.
    RValue second = Read(curve, "channels", 1);
    EXPECT_EQ(second.pObj, b);

    // Two points make one segment, so 4 iterations of Catmull-Rom give 4 + 1 = 5 pairs below.
    Write(a, "iterations", Num(4));
    Write(a, "type", Num(CURVE_TYPE_CATMULL_ROM));
    EXPECT_EQ(a->m_iterations, 4);
    int32_t count = 0;
    AnimCurveChannel_GetPoints(a, &count);
    EXPECT_EQ(count, 5) << "a type write empties the computed list";
    // 0.125 is exact in a float, so the exact comparison with the double read back holds.
    Write(a->m_pPoints[0], "posx", Num(0.125));
    RValue posx = Read(a->m_pPoints[0], "posx");
    EXPECT_EQ(posx.val, 0.125);

    // The two channels now share the same point objects. b is still linear and ends on (1, 10),
    // hence 10 at x 1.
    Write(b, "points", ArrayOf({a->m_pPoints[0], a->m_pPoints[1]}));
    EXPECT_EQ(b->m_pointCount, 2);
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(b, 1.0f), 10.0f);
    Write(b, "points", Num(3)); // not an array: ignored
    EXPECT_EQ(b->m_pointCount, 2);

    // The accesses are wrapped in functions so that they run inside RuntimeErrorOf, which hands
    // back the error text. In the mixed array entry 0 is valid and entry 1 is not, so the whole
    // array has to be checked before the curve is changed.
    const struct
    {
        std::function<void()> write;
        const char* message;
    } errors[] = {
        {[&] { Write(curve, "channels", ArrayOf({a}), 0); },
         "Can't currently set an individual element of the channels property"},
        {[&] { Write(b, "points", ArrayOf({a}), 1); }, "Can't currently set an individual element of the points property"},
        {[&] { Write(curve, "channels", ArrayOf({a, curve})); },
         "Entry 1 in array passed to channels property is not an animation curve channel"},
        {[&] { Write(b, "points", ArrayOf({b})); }, "Entry 0 in array passed to points property is not a point"},
        {[&] { Read(curve, "channels", 2); }, "Trying to access entry 2 in an array with 2 elements"},
        {[&] { Read(a->m_pPoints[0], "value", 0); }, "trying to index a property which is not an array"},
    };
    for (const auto& e : errors)
        EXPECT_NE(RuntimeErrorOf(e.write).find(e.message), std::string::npos) << e.message;
    EXPECT_EQ(curve->m_channelCount, 2) << "a refused write changes nothing";
    EXPECT_EQ(b->m_pointCount, 2);
}

} // namespace
