// The narrow phase of collisions: an instance's mask against a point, rectangle, segment, ellipse
// or another instance, on axis-aligned boxes (with and without pixel-aligned boxes) and on a
// rotated rectangle.
#include "game/Instance.h"
#include "game/Instance_Collision.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "game/Option_Main.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Tests instances that belong to no room or game. The fixture owns them, and each test makes its
// own sprites, so a result depends on mask, position, angle and the pixel alignment switch.
class InstanceCollisionTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The instances go first, while the sprites they refer to still exist. The alignment
        // switch is global and the first test leaves it on, so it has to be put back here.
        m_instances.clear();
        Sprite_Shutdown();
        g_PixelAlignedCollisions = false;
    }

    // A sprite whose mask box spans width x height pixels from the given origin.
    static int32_t MaskSprite(int width, int height, int originX, int originY, bool rotated)
    {
        // The box's far edges are stored inclusively, so a width of 10 gives 9. With precise off
        // no pixel mask is consulted, and rotated chooses between a test by the upright box and
        // one by the turned quad.
        const int32_t index = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Data(index);
        sprite->width = width;
        sprite->height = height;
        sprite->xOrigin = originX;
        sprite->yOrigin = originY;
        sprite->bbox[2] = float(width - 1);
        sprite->bbox[3] = float(height - 1);
        sprite->rotatedRect = rotated;
        sprite->frameCount = 1;
        sprite->precise = false;
        return index;
    }

    // Ids count up from 100001 in the order of creation. The vector holds owning pointers, so the
    // raw pointers returned earlier stay valid when it grows.
    CInstance* Make(float x, float y, int32_t sprite, float angle = 0)
    {
        // Object 3 does not exist: the instance stands alone, outside any tree.
        m_instances.push_back(std::make_unique<CInstance>(x, y, 100001 + int32_t(m_instances.size()), 3, false));
        CInstance* inst = m_instances.back().get();
        inst->SetSpriteIndex(sprite);
        inst->SetImageAngle(angle);
        return inst;
    }

    std::vector<std::unique_ptr<CInstance>> m_instances;
};

enum Shape { POINT, RECT, LINE, ELLIPSE, INSTANCE };

// One table row. The shape decides which of the four coordinates are read: a point and an instance
// use only a and b. The two answers are for pixel alignment off and on.
struct Row
{
    const char* what;
    Shape shape;
    float a, b, c, d; // the point (a, b), the shape's corners (a, b)-(c, d), or the other's position
    bool hit, hitPixelAligned;
};

bool Collides(CInstance* self, CInstance* other, const Row& row)
{
    switch (row.shape) {
    case POINT:
        return self->CollisionPoint(row.a, row.b, true);
    case RECT:
        return self->CollisionRectangle(row.a, row.b, row.c, row.d, true);
    case LINE:
        return self->CollisionLine(row.a, row.b, row.c, row.d, true);
    case ELLIPSE:
        return self->CollisionEllipse(row.a, row.b, row.c, row.d, true);
    case INSTANCE:
        // Moves the other instance and leaves it there. The next INSTANCE row sets its own
        // position, and callers may rely on the place to repeat the test from the other side.
        other->SetPosition(row.a, row.b);
        return self->CollisionInstance(other, true);
    }
    return false;
}

} // namespace

// A 10 x 10 mask at the origin: the box is 0..10 (exclusive edges), or 0..9 inclusive with
// pixel-aligned boxes.
TEST_F(InstanceCollisionTest, AxisAlignedMasksMeetShapesByTheirBoxesAndPixelCentres)
{
    const int32_t square = MaskSprite(10, 10, 0, 0, false);
    CInstance* self = Make(0, 0, square);
    CInstance* other = Make(50, 50, square);
    // Corners may come in either order, as in the row from 9.9 to 9.4. The segment past the corner
    // has a bounding box that overlaps the mask, yet it passes about 3.5 from (0, 0). The ellipse
    // from 8 to 20 has centre 14 and radius 6: the corner (10, 10) is about 5.7 away and is hit,
    // while the pixel-aligned corner (9, 9) is about 7.1 away and is missed.
    const Row rows[] = {
        {"point on the left edge", POINT, 0, 5, 0, 0, true, true},
        {"point on the right edge", POINT, 10, 5, 0, 0, false, false},
        {"point inside the last column", POINT, 9.5f, 5, 0, 0, true, true},
        {"rectangle touching the right edge", RECT, 10, 0, 20, 10, false, false},
        {"rectangle overlapping 9.6..10: no pixel centre", RECT, 9.6f, 0, 20, 10, false, true},
        {"rectangle overlapping 9.4..9.9: the centre 9.5", RECT, 9.9f, 0, 9.4f, 10, true, true},
        {"instance touching the right edge", INSTANCE, 10, 0, 0, 0, false, false},
        {"instance overlapping 9.6..10", INSTANCE, 9.6f, 0, 0, 0, false, false},
        {"instance overlapping 9.4..10", INSTANCE, 9.4f, 0, 0, 0, true, true},
        {"segment across the middle", LINE, -5, 5, 20, 5, true, true},
        {"segment along the right edge", LINE, 10, -5, 10, 20, false, false},
        {"segment along the left edge", LINE, 0, 20, 0, -5, true, true},
        {"segment past the corner", LINE, -10, 5, 5, -10, false, false},
        {"one-pixel-thin ellipse: as its rectangle", ELLIPSE, 9.6f, 0, 9.6f, 10, false, true},
        {"ellipse reaching the box's corner", ELLIPSE, 8, 8, 20, 20, true, false},
        {"ellipse over the corner, the corner outside", ELLIPSE, 9, 9, 21, 21, false, false},
        {"ellipse about a point inside", ELLIPSE, 3, 3, 7, 7, true, true},
    };
    for (bool pixelAligned : {false, true}) {
        g_PixelAlignedCollisions = pixelAligned;
        for (const Row& row : rows) {
            // The box is cached, and the switch changes how it is computed. Without marking both
            // boxes dirty, the second pass could still use boxes from the first.
            self->m_instFlags |= INST_BBOX_DIRTY;
            other->m_instFlags |= INST_BBOX_DIRTY;
            EXPECT_EQ(Collides(self, other, row), pixelAligned ? row.hitPixelAligned : row.hit)
                << row.what << (pixelAligned ? ", pixel-aligned" : "");
        }
    }
}

TEST_F(InstanceCollisionTest, DeadDeferredAndMasklessInstancesMeetNothing)
{
    const int32_t square = MaskSprite(10, 10, 0, 0, false);
    CInstance* self = Make(0, 0, square);
    CInstance* other = Make(5, 5, square);
    // Establishes that the two squares do meet, at 5 to 10 on both axes, so that each miss below
    // can be put down to the flag or to the empty sprite.
    EXPECT_TRUE(self->CollisionInstance(other, true));
    EXPECT_FALSE(self->CollisionInstance(self, true));
    // Each flag is tested alone and cleared again at the end of its turn. The instance pair is
    // tried from both sides, because the flag must count on the instance being tested against as
    // well.
    for (uint32_t flag : {INST_DEAD, INST_DESTROY_DEFERRED}) {
        self->m_instFlags |= flag;
        EXPECT_FALSE(self->CollisionPoint(5, 5, true)) << flag;
        EXPECT_FALSE(self->CollisionRectangle(0, 0, 10, 10, true)) << flag;
        EXPECT_FALSE(self->CollisionLine(0, 5, 10, 5, true)) << flag;
        EXPECT_FALSE(self->CollisionEllipse(0, 0, 10, 10, true)) << flag;
        EXPECT_FALSE(self->CollisionInstance(other, true)) << flag;
        EXPECT_FALSE(other->CollisionInstance(self, true)) << flag;
        self->m_instFlags &= ~flag;
    }
    // Both instances share this sprite, so both lose their mask at once. The flags are clear again
    // by now, which leaves the missing frame as the only reason for a miss.
    Sprite_Data(square)->frameCount = 0;
    EXPECT_FALSE(self->CollisionPoint(5, 5, true));
    EXPECT_FALSE(self->CollisionInstance(other, true));
}

// A 20 x 10 rotated-rectangle mask about its centre, at (100, 100) turned by 30 degrees. Its box
// is about 88.8..111.2 by 90.7..109.3; every miss below lies inside that box, so the quad decides.
// The answers were taken from a general geometry library once, away from touching edges; the
// ellipse rows follow the scaled-circle rule, which tries the quad's own axes only.
TEST_F(InstanceCollisionTest, ARotatedRectangleMaskIsTestedByItsQuad)
{
    // With the origin in the middle, the half extents are 10 and 5. Turned by 30 degrees, the box
    // reaches 10 * 0.866 + 5 * 0.5 = 11.2 sideways and 10 * 0.5 + 5 * 0.866 = 9.3 up and down from
    // (100, 100).
    const int32_t bar = MaskSprite(20, 10, 10, 5, true);
    CInstance* self = Make(100, 100, bar, 30);
    CInstance* other = Make(0, 0, bar);
    // Adds the other instance's angle, which a Row does not hold. It matters for INSTANCE rows
    // only.
    struct Oriented
    {
        Row row;
        float otherAngle;
    };
    // The bar's long axis rises to the right. The point (106, 103) shows how the quad decides: it
    // lies 3.7 along the long axis, within 10, but 6 * 0.5 + 3 * 0.866 = 5.6 across it, beyond the
    // half height of 5, so it is a miss.
    const Oriented rows[] = {
        {{"point at the centre", POINT, 100, 100, 0, 0, true, true}, 0},
        {{"point inside, lower left", POINT, 95, 104, 0, 0, true, true}, 0},
        {{"point inside, upper right", POINT, 104, 96, 0, 0, true, true}, 0},
        {{"point in the box's upper right corner", POINT, 110, 92, 0, 0, false, false}, 0},
        {{"point in the box's lower left corner", POINT, 91, 108, 0, 0, false, false}, 0},
        {{"point in the box's lower right corner", POINT, 108, 105, 0, 0, false, false}, 0},
        {{"point beside the lower edge", POINT, 106, 103, 0, 0, false, false}, 0},
        {{"rectangle over the centre", RECT, 95, 95, 105, 105, true, true}, 0},
        {{"rectangle over the right corner", RECT, 109, 96, 112, 98, true, true}, 0},
        {{"rectangle over the lower left edge", RECT, 90, 105, 93, 108, true, true}, 0},
        {{"rectangle in the box's lower right corner", RECT, 108, 107, 112, 110, false, false}, 0},
        {{"rectangle in the box's upper left corner", RECT, 88, 90, 91, 93, false, false}, 0},
        {{"segment along the diagonal", LINE, 85, 90, 115, 110, true, true}, 0},
        {{"segment across the upper right edge", LINE, 104, 90.8f, 111, 97, true, true}, 0},
        {{"vertical segment through the left corner", LINE, 90, 80, 90, 120, true, true}, 0},
        {{"segment in the box's upper left corner", LINE, 85, 90, 95, 91, false, false}, 0},
        {{"segment across the box's upper left corner", LINE, 86, 95, 95, 88, false, false}, 0},
        {{"circle over the upper right edge", ELLIPSE, 106, 88, 112, 94, true, true}, 0},
        {{"ellipse over the left corner", ELLIPSE, 84, 96, 92, 100, true, true}, 0},
        {{"circle in the box's lower right corner", ELLIPSE, 108, 104, 114, 110, false, false}, 0},
        {{"ellipse beside the lower edge", ELLIPSE, 104, 104, 112, 108, false, false}, 0},
        {{"unturned bar over the right corner", INSTANCE, 118, 100, 0, 0, true, true}, 0},
        {{"unturned bar past the upper right edge", INSTANCE, 121, 92, 0, 0, false, false}, 0},
        {{"bar turned the other way, below", INSTANCE, 100, 111, 0, 0, true, true}, -30},
        {{"steep bar over the left corner", INSTANCE, 82, 108, 0, 0, true, true}, 60},
    };
    for (const Oriented& o : rows) {
        other->SetImageAngle(o.otherAngle);
        // Pixel alignment stays off throughout this test, so only the hit column is compared.
        EXPECT_EQ(Collides(self, other, o.row), o.row.hit) << o.row.what;
        // The test is the same from either side.
        if (o.row.shape == INSTANCE) {
            // Collides has already put the other instance at the row's position and the angle was
            // set before that, so swapping the two repeats the same arrangement.
            EXPECT_EQ(other->CollisionInstance(self, true), o.row.hit) << o.row.what << ", reversed";
        }
    }
}
