// Paths: computed points and lengths, positions along a path, the transforms, the path table,
// the PATH chunk (and how a damaged one is refused), and drawing a path into the batch.
#include "support/Game_Data_Load.h"
#include "support/Sample_Programs.h"
#include "game/Game_Data_Test_Util.h"
#include "game/Path_Smooth_Cases.h"

#include "GameDataBuilder.h"
#include "PathsChunk.h"
#include "game/Path_Main.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/Graphics_Vertex.h"
#include "gfx/Vertex_Builder.h"
#include "vm/RuntimeError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct Position
{
    float x, y, speed;
};

// Returns the three out-parameters of PathGetPosition as one value, so a case can hold its
// expected result in the same form.
Position At(CPath& path, float t)
{
    Position p{};
    PathGetPosition(&path, t, &p.x, &p.y, &p.speed);
    return p;
}

// Writes the settings into the fields directly, past the setters, so a test can use a kind of 7 or
// a precision of -1 that the setters would not let through. They go in before the points because
// each PathAddPoint recomputes the path with the settings it finds.
CPath Made(int kind, bool closed, int precision, const std::vector<PathPoint>& points)
{
    CPath path;
    path.kind = kind;
    path.closed = closed;
    path.precision = precision;
    for (const PathPoint& p : points)
        PathAddPoint(&path, p.x, p.y, p.speed);
    return path;
}

// Two legs of 100 at a right angle: 200 long when open, and closing it adds a side of sqrt(20000),
// about 141.42.
const std::vector<PathPoint> kTriangle = {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}};

TEST(Path, ComputedPointsAndLengths)
{
    struct Case
    {
        const char* what;
        int kind;
        bool closed;
        int precision;
        std::vector<PathPoint> points;
        size_t computed;
        float length;
    };
    const float diagonal = float(std::sqrt(20000.0));
    // A closed straight path repeats its first point at the end, so one point computes to 2 and
    // three compute to 4. An open smooth path keeps its two ends and puts the curve between them.
    // Precision 0 gives no curve points, which leaves the straight line from (0, 0) to (100, 100);
    // a closed smooth path has no ends to fall back on and stays empty.
    const Case cases[] = {
        {"empty", 0, true, 4, {}, 0, 0.0f},
        {"one point, closed, straight", 0, true, 4, {{5, 5, 100}}, 2, 0.0f},
        {"straight closed triangle", 0, true, 4, kTriangle, 4, 200.0f + diagonal},
        {"straight open triangle", 0, false, 4, kTriangle, 3, 200.0f},
        {"a kind other than 0 and 1 is straight", 7, false, 4, kTriangle, 3, 200.0f},
        {"smooth open, two points: no curve", 1, false, 4, {{0, 0, 100}, {100, 0, 100}}, 2, 100.0f},
        {"smooth open, precision 0: only the ends", 1, false, 0, kTriangle, 2, diagonal},
        {"smooth closed, precision 0: nothing to close on", 1, true, 0, kTriangle, 0, 0.0f},
        {"smooth open, precision 1: one middle point", 1, false, 1, kTriangle, 3, 0.0f},
    };
    for (const Case& c : cases) {
        CPath path = Made(c.kind, c.closed, c.precision, c.points);
        ASSERT_EQ(path.computed.size(), c.computed) << c.what;
        // A length of 0 in the table skips this comparison, as for the curve with one middle
        // point.
        if (c.length > 0.0f) {
            EXPECT_NEAR(PathGetLength(&path), c.length, 1e-3) << c.what;
        }
        // Each computed point carries its distance from the start in l, so the first has 0 and the
        // last the whole length. An empty list has no front or back to look at.
        if (!path.computed.empty()) {
            EXPECT_EQ(path.computed.front().l, 0.0f) << c.what;
            EXPECT_EQ(path.computed.back().l, path.length) << c.what;
        }
    }
    // A precision from the game data outside 0..8 refines no deeper than 8, however long the legs.
    CPath huge = Made(1, false, -1, {{0, 0, 100}, {1e30f, 0, 100}, {1e30f, 1e30f, 100}});
    // One corner halved to depth n gives 2^n - 1 curve points: 1 at depth 1 and 255 at depth 8.
    // The two ends make it 257.
    EXPECT_EQ(huge.computed.size(), 2u + 255u);
    CPath closed = Made(0, true, 4, kTriangle);
    EXPECT_EQ(closed.computed.back().x, 0.0f);
    EXPECT_EQ(closed.computed.back().y, 0.0f);
    // The middle of the curve from (50, 0) to (100, 50) about (100, 0).
    CPath smooth = Made(1, false, 1, kTriangle);
    // The middle of a quadratic curve is a quarter of each end plus half the corner: x = 12.5 + 50
    // + 25 = 87.5 and y = 0 + 0 + 12.5 = 12.5.
    EXPECT_FLOAT_EQ(smooth.computed[1].x, 87.5f);
    EXPECT_FLOAT_EQ(smooth.computed[1].y, 12.5f);
}

// Against a separate model of the subdivision (path_model.py), in single precision.
TEST(Path, SmoothPathsMatchTheModel)
{
    for (const SmoothCase& c : kSmoothCases) {
        std::vector<PathPoint> points;
        // The points lie flat as x, y and speed, hence the step of 3. Adding 2 to the index, and
        // not subtracting it from the unsigned size, keeps the test right for an empty list and
        // skips an incomplete group.
        for (size_t i = 0; i + 2 < c.points.size(); i += 3)
            points.push_back({c.points[i], c.points[i + 1], c.points[i + 2]});
        CPath path = Made(PATH_SMOOTH, c.closed, c.precision, points);
        const std::string what = std::to_string(points.size()) + " points, precision " + std::to_string(c.precision) +
                                 (c.closed ? ", closed" : ", open");
        // This has to stop the test on a mismatch, because the samples below index into the
        // computed points.
        ASSERT_EQ(int(path.computed.size()), c.computed) << what;
        // The length sums the rounding of each segment, so it gets a wider tolerance than a single
        // point.
        EXPECT_NEAR(path.length, c.length, 1e-2) << what;
        // Samples come in fours: the index of a computed point, then its expected x, y and speed.
        for (size_t s = 0; s + 3 < c.samples.size(); s += 4) {
            const PathComputedPoint& p = path.computed[size_t(c.samples[s])];
            EXPECT_NEAR(p.x, c.samples[s + 1], 1e-3) << what << ", point " << c.samples[s];
            EXPECT_NEAR(p.y, c.samples[s + 2], 1e-3) << what << ", point " << c.samples[s];
            EXPECT_NEAR(p.speed, c.samples[s + 3], 1e-3) << what << ", point " << c.samples[s];
        }
    }
}

TEST(Path, PositionsAlongAPath)
{
    CPath empty;
    // The two speeds differ so that their blending shows: a quarter of the way along, the speed is
    // 50 + 0.25 * 100 = 75.
    CPath line = Made(0, false, 4, {{0, 0, 50}, {100, 0, 150}});
    CPath point = Made(0, false, 4, {{7, 8, 30}});
    // Closed, this is 400 units round. At 0.375 the position is 150 units along, 50 down the
    // second side at (100, 50); at 0.875 it is 350 units along, on the closing side at (0, 50).
    CPath square = Made(0, true, 4, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}});
    // A repeated point makes a segment of length 0 that a position never lands inside.
    CPath repeated = Made(0, false, 4, {{0, 0, 100}, {50, 0, 100}, {50, 0, 200}, {100, 0, 100}});
    struct Case
    {
        CPath* path;
        float t;
        Position expected;
    };
    // Fractions outside 0..1 are held to the ends, so -1 gives the first point and 2 the last. An
    // empty path answers (0, 0) with speed 100, and a path of one point answers that point.
    const Case cases[] = {
        {&empty, 0.5f, {0, 0, 100}},     {&line, 0.5f, {50, 0, 100}},     {&line, -1.0f, {0, 0, 50}},
        {&line, 2.0f, {100, 0, 150}},    {&line, 0.25f, {25, 0, 75}},     {&point, 0.7f, {7, 8, 30}},
        {&square, 0.375f, {100, 50, 100}}, {&square, 1.0f, {0, 0, 100}},   {&square, 0.875f, {0, 50, 100}},
        {&repeated, 0.5f, {50, 0, 200}},
    };
    for (const Case& c : cases) {
        const Position p = At(*c.path, c.t);
        EXPECT_NEAR(p.x, c.expected.x, 1e-3) << "t " << c.t;
        EXPECT_NEAR(p.y, c.expected.y, 1e-3) << "t " << c.t;
        EXPECT_NEAR(p.speed, c.expected.speed, 1e-3) << "t " << c.t;
    }
    EXPECT_FLOAT_EQ(PathGetX(&line, 0.5f), 50.0f);
    EXPECT_FLOAT_EQ(PathGetSpeed(&line, 1.0f), 150.0f);
}

TEST(Path, PointEditsSettersAndTheirLimits)
{
    CPath path = Made(0, false, 4, {{0, 0, 100}, {10, 0, 100}});
    PathInsertPoint(&path, 3, 1, 1, 1);  // beyond the count: nothing
    // A negative position, and a change or delete at index 2, one past the last point, are ignored
    // as well, so the count stays at 2.
    PathInsertPoint(&path, -1, 1, 1, 1);
    PathChangePoint(&path, 2, 1, 1, 1);
    PathDeletePoint(&path, 2);
    EXPECT_EQ(PathGetNumber(&path), 2);
    PathInsertPoint(&path, 1, 5, 5, 100);
    EXPECT_EQ(PathGetPoint(&path, 1).y, 5.0f);
    // The result is the index of the new point: three points were there, so the fourth gets 3.
    EXPECT_EQ(PathAddPoint(&path, 20, 0, 100), 3);
    PathDeletePoint(&path, 1);
    // With (5, 5) gone the points are (0, 0), (10, 0) and (20, 0).
    EXPECT_FLOAT_EQ(PathGetLength(&path), 20.0f) << "every edit recomputes";
    // Reading outside the path does not fail; it gives (0, 0) with speed 1, unlike the speed of
    // 100 that a position on an empty path has.
    const PathPoint outside = PathGetPoint(&path, 9);
    EXPECT_EQ(outside.x, 0.0f);
    EXPECT_EQ(outside.y, 0.0f);
    EXPECT_EQ(outside.speed, 1.0f);

    PathSetKind(&path, 5);
    EXPECT_EQ(PathGetKind(&path), 0);
    PathSetKind(&path, -1);
    EXPECT_EQ(PathGetKind(&path), 0);
    // The precision is clamped to 0..8 where it is set, so 12 becomes 8 and -3 becomes 0.
    PathSetPrecision(&path, 12);
    EXPECT_EQ(PathGetPrecision(&path), 8);
    PathSetPrecision(&path, -3);
    EXPECT_EQ(PathGetPrecision(&path), 0);
    PathSetClosed(&path, true);
    // Closing adds the way back from (20, 0) to (0, 0), another 20 units, without a point being
    // edited.
    EXPECT_FLOAT_EQ(PathGetLength(&path), 40.0f);

    // Source and destination are the same list. An append that looked at the growing count while
    // it copied would never reach the end; three points must become exactly six.
    PathAppend(&path, &path);
    EXPECT_EQ(PathGetNumber(&path), 6) << "a path appended to itself doubles";
    PathClear(&path);
    EXPECT_EQ(PathGetNumber(&path), 0);
    EXPECT_EQ(PathGetLength(&path), 0.0f);
    EXPECT_TRUE(PathGetClosed(&path)) << "clearing keeps the settings";
}

TEST(Path, TransformsWorkAboutTheBoxCentre)
{
    // The box of (0, 0), (100, 0), (100, 50) has its centre at (50, 25).
    const std::vector<PathPoint> points = {{0, 0, 1}, {100, 0, 2}, {100, 50, 3}};
    struct Case
    {
        const char* what;
        void (*change)(CPath*);
        std::vector<PathPoint> expected;
    };
    // Rescaling works on the distance from the centre: x = 50 + (0 - 50) * 2 = -50 and y = 25 + (0
    // - 25) * 0.5 = 12.5. The quarter turn takes an offset (dx, dy) to (dy, -dx), so (-50, -25)
    // becomes (-25, 50), which is the point (25, 75). The shift simply adds and needs no centre.
    const Case cases[] = {
        {"shift", [](CPath* p) { PathShift(p, 5, -5); }, {{5, -5, 1}, {105, -5, 2}, {105, 45, 3}}},
        {"rescale", [](CPath* p) { PathRescale(p, 2, 0.5f); }, {{-50, 12.5f, 1}, {150, 12.5f, 2}, {150, 37.5f, 3}}},
        {"rotate 90", [](CPath* p) { PathRotate(p, 90); }, {{25, 75, 1}, {25, -25, 2}, {75, -25, 3}}},
        {"mirror", [](CPath* p) { PathMirror(p); }, {{100, 0, 1}, {0, 0, 2}, {0, 50, 3}}},
        {"flip", [](CPath* p) { PathFlip(p); }, {{0, 50, 1}, {100, 50, 2}, {100, 0, 3}}},
        {"reverse", [](CPath* p) { PathReverse(p); }, {{100, 50, 3}, {100, 0, 2}, {0, 0, 1}}},
    };
    for (const Case& c : cases) {
        CPath path = Made(0, false, 4, points);
        c.change(&path);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const PathPoint p = PathGetPoint(&path, int32_t(i));
            EXPECT_NEAR(p.x, c.expected[i].x, 1e-3) << c.what << " point " << i;
            EXPECT_NEAR(p.y, c.expected[i].y, 1e-3) << c.what << " point " << i;
            // The speeds 1, 2 and 3 label the points. No transform calculates with them, so they
            // compare exactly, and only the reverse changes their order.
            EXPECT_EQ(p.speed, c.expected[i].speed) << c.what << " point " << i;
        }
        // A straight path's first computed point is its first point, so a transform that moved the
        // points but left the old computed list behind would fail here.
        EXPECT_EQ(path.computed.front().x, PathGetPoint(&path, 0).x) << c.what << " recomputes";
    }
}

// The path table is global. Each test starts from an empty one, which is why the ids below can be
// written as plain numbers from 0, and frees its paths at the end.
class PathTable : public testing::Test
{
protected:
    void SetUp() override { PathResetTable(); }
    void TearDown() override { PathFreeAll(); }
};

TEST_F(PathTable, SlotsNamesAndCopies)
{
    EXPECT_EQ(PathAdd(), 0);
    EXPECT_EQ(PathAdd(), 1);
    // A new path is named after its slot number, and the name disappears with the path.
    EXPECT_STREQ(PathGetName(1), "__newpath1");
    PathAddPoint(PathGet(0), 0, 0, 100);
    PathAddPoint(PathGet(0), 30, 40, 100);
    PathSetClosed(PathGet(0), false);

    EXPECT_TRUE(PathDelete(1));
    EXPECT_FALSE(PathDelete(1));
    EXPECT_FALSE(PathExists(1));
    EXPECT_STREQ(PathGetName(1), "<undefined>");
    EXPECT_EQ(PathDuplicate(1), -1);
    EXPECT_EQ(PathCount(), 2) << "a failed duplicate adds no slot";
    EXPECT_EQ(PathAdd(), 2) << "a deleted slot is not reused";
    // PathCount includes deleted slots, PathCountUsed only those that hold a path. Of the slots 0,
    // 1 and 2 the middle one is empty, so the used count is 2.
    EXPECT_EQ(PathCountUsed(), 2);

    // The duplicate takes over points and settings but is a separate object with a name of its
    // own. The 50 is the distance from (0, 0) to (30, 40).
    const int copy = PathDuplicate(0);
    EXPECT_EQ(copy, 3);
    EXPECT_STREQ(PathGetName(copy), "__newpath3");
    EXPECT_FLOAT_EQ(PathGetLength(PathGet(copy)), 50.0f);
    EXPECT_FALSE(PathGetClosed(PathGet(copy)));
    EXPECT_NE(PathGet(copy), PathGet(0));

    EXPECT_EQ(PathFind("__newpath3"), 3);
    EXPECT_EQ(PathFind("__NEWPATH3"), -1);
    EXPECT_EQ(PathFind("__newpath1"), -1) << "an empty slot has no name";

    EXPECT_TRUE(PathAssign(1, 0)) << "an empty slot in range takes a new path";
    EXPECT_STREQ(PathGetName(1), "__newpath1");
    EXPECT_FLOAT_EQ(PathGetLength(PathGet(1)), 50.0f);
    // An index out of range, as destination or as source, only returns false. Assigning a path to
    // itself raises an error instead.
    EXPECT_FALSE(PathAssign(9, 0));
    EXPECT_FALSE(PathAssign(0, 9));
    EXPECT_THROW(PathAssign(0, 0), ZqTQLException);
    EXPECT_EQ(PathGet(-1), nullptr);
    EXPECT_EQ(PathGet(99), nullptr);
}

TEST_F(PathTable, DrawingPutsOneVertexEveryFourUnitsAndSplitsALongStrip)
{
    // Vertices left over from earlier drawing would be counted below, so the shared batch is
    // emptied first. The allocation counter keeps running, so only its differences are compared.
    FlushVerts();
    g_VertexBatch.used = 0;
    const int before = g_AllocVertsCount;
    const int index = PathAdd();
    CPath* path = PathGet(index);
    PathSetClosed(path, false);
    PathAddPoint(path, 10, 10, 100);
    PathAddPoint(path, 11, 10, 100);
    PathDraw(path, 0, 0, true);
    EXPECT_EQ(g_AllocVertsCount, before) << "under 2 units draws nothing";

    SetDrawColour(0xFF00FF00u);
    // One vertex per 4 units gives 40 / 4 = 10, at the fractions 0, 0.1 and so on up to 0.9. The
    // last argument false moves the path's start to the given place, so (10, 10) lands on (100,
    // 200) and the last vertex is 36 units further, at 136.
    PathChangePoint(path, 1, 50, 10, 100); // length 40: ten vertices
    PathDraw(path, 100, 200, false);
    ASSERT_EQ(g_VertexBatch.type, PRIM_LINESTRIP);
    ASSERT_EQ(g_VertexBatch.used, 10);
    const auto* v = reinterpret_cast<const GR_Vertex16*>(g_VertexBatch.buffer);
    EXPECT_FLOAT_EQ(v[0].x, 100.0f);
    EXPECT_FLOAT_EQ(v[0].y, 200.0f);
    EXPECT_NEAR(v[9].x, 136.0f, 1e-3) << "the last vertex lies at 9/10";
    EXPECT_EQ(v[0].colour, g_DrawColour);
    EXPECT_EQ(v[0].z, g_CurrentDepth);

    // 70000 units: 17500 vertices, more than one batch holds.
    PathChangePoint(path, 1, 70010, 10, 100);
    const int allocs = g_AllocVertsCount;
    PathDraw(path, 0, 0, true);
    EXPECT_EQ(g_AllocVertsCount - allocs, 2);
    const int first = GetMaxBatchVerts();
    // The second piece begins with a copy of the first one's last vertex, because two separate
    // line strips would leave a gap. That copy is the extra 1: with room for 10000 in a batch,
    // 7501 would follow.
    ASSERT_EQ(g_VertexBatch.used, 17500 - first + 1);
    v = reinterpret_cast<const GR_Vertex16*>(g_VertexBatch.buffer);
    // The fractions grow by 1/17500 in single precision, as the drawing counts them.
    std::vector<float> fractions(1, 0.0f);
    // Adding 1/17500 over and over in single precision drifts away from i / 17500. The exact
    // comparisons below hold only if the expected fractions are summed in the same way.
    for (int i = 1; i < 17500; ++i)
        fractions.push_back(fractions.back() + 1.0f / 17500.0f);
    EXPECT_EQ(v[0].x, PathGetX(path, fractions[size_t(first - 1)])) << "the second piece starts at the first one's end";
    EXPECT_EQ(v[g_VertexBatch.used - 1].x, PathGetX(path, fractions.back()));
    // The last vertex is one step of 4 units short of the end, near 70006, and the summed
    // fractions move it a little more, hence the wide tolerance.
    EXPECT_NEAR(v[g_VertexBatch.used - 1].x, 70010.0f, 20.0f);
    FlushVerts();
}

// The PATH chunk, built by the game-data builder; damaged copies patched from it.
std::vector<uint8_t> GameWithPaths()
{
    tools::GameDataBuilder game;
    game.AddAssembly(kSampleProgram);
    std::vector<tools::PathDef> paths(3);
    paths[0].name = "pth_line";
    paths[0].closed = false;
    paths[0].points = {{0, 0, 100}, {30, 40, 50}};
    paths[1].present = false;
    paths[2].name = "pth_round";
    paths[2].kind = 1;
    paths[2].precision = 2;
    paths[2].points = {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}};
    game.AddChunk(std::make_unique<tools::PathsChunk>(paths));
    return game.Build();
}

TEST_F(PathTable, ThePathChunkLoads)
{
    std::vector<uint8_t> image = GameWithPaths();
    LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    EXPECT_EQ(PathCount(), 3);
    EXPECT_FALSE(PathExists(1));
    EXPECT_EQ(PathFind("pth_round"), 2);
    CPath* line = PathGet(0);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(PathGetName(0), "pth_line");
    EXPECT_FALSE(PathGetClosed(line));
    EXPECT_FLOAT_EQ(PathGetLength(line), 50.0f);
    // The speed at the end is that of the last point, 50, not the 100 of the first.
    EXPECT_FLOAT_EQ(PathGetSpeed(line, 1.0f), 50.0f);
    CPath* round = PathGet(2);
    EXPECT_EQ(PathGetKind(round), 1);
    EXPECT_EQ(PathGetPrecision(round), 2);
    EXPECT_EQ(PathGetNumber(round), 4);
    EXPECT_GT(round->computed.size(), 4u) << "computed as a smooth path";
    EXPECT_EQ(PathAdd(), 3) << "run-time paths follow the loaded ones";
}

// Each case spoils one 32-bit value of a good image and expects the load to report it. The image
// is built anew every time, so the damage does not add up.
TEST_F(PathTable, ADamagedPathChunkIsRefused)
{
    struct Case
    {
        const char* what;
        size_t word;    // offset from the first entry
        uint32_t value;
        bool inTable;   // patch the slot's offset instead
        const char* expected;
    };
    // The word member is in bytes, since it is added to the entry's position in the image: 0 is
    // the name offset and 16 the point count. The value 0x7FFFFFF0 stays positive as a signed
    // number and so tests the upper bound, while 0xFFFFFFFF reads as -1 and tests the lower one.
    const Case cases[] = {
        {"entry beyond the file", 0, 0x7FFFFFF0u, true, "path entry"},
        {"name offset 0", 0, 0, false, "path 0 has no name"},
        {"name beyond the file", 0, 0x7FFFFFF0u, false, "path name"},
        {"point count past the chunk", 16, 1000000, false, "path 0 point count 1000000 runs past the end"},
        {"negative point count", 16, 0xFFFFFFFFu, false, "path 0 point count -1"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = GameWithPaths();
        const size_t payload = ChunkPayload(image, "PATH");
        ASSERT_NE(payload, 0u);
        // The payload begins with the slot count, followed by one offset per slot, so payload + 4
        // belongs to slot 0. The offset counts from the start of the image and can be used as an
        // index directly.
        const size_t entry = WordAt(image, payload + 4);
        if (c.inTable)
            SetWord(image, payload + 4, c.value);
        else
            SetWord(image, entry + c.word, c.value);
        LoadOutcome outcome = LoadImage(image);
        EXPECT_NE(outcome.error.find(c.expected), std::string::npos) << c.what << ": " << outcome.error;
    }
    std::vector<uint8_t> image = GameWithPaths();
    SetWord(image, ChunkPayload(image, "PATH"), 0x10000000u);
    EXPECT_NE(LoadImage(image).error.find("path list"), std::string::npos) << "a count past the chunk";
}

} // namespace
