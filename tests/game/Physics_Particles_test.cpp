// Particles of a physics world: groups and their handles, the shapes they are filled from, the
// data copied into buffers, and particles falling onto a fixture.
#include "Physics_Fixture.h"

#include "core/CommandLine_Switches.h"
#include "data/Buffer_Table.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/Graphics_Vertex.h"
#include "gfx/Texture_Table.h"
#include "gfx/Vertex_Builder.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

class PhysicsParticlesTest : public PhysicsTest {
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        LoadGame(PhysicsPlayground());
        Run_StartGame();
        self = Inst(100003);
    }

    void TearDown() override
    {
        for (int32_t handle : buffers)
            Buffer_Delete(handle);
        PhysicsTest::TearDown();
    }

    double P(const char* name, std::vector<Arg> args = {}) { return Call(self, name, std::move(args)); }

    // A group of the box of half size (3, 3) pixels around (x, y), of category 7.
    double BoxGroup(double x, double y)
    {
        P("physics_particle_group_begin", {0, 0, x, y, 0, 0, 0, 0, 0xFF0000, 1, 1, 7});
        P("physics_particle_group_box", {3, 3});
        return P("physics_particle_group_end");
    }

    int32_t Buffer(int32_t size)
    {
        buffers.push_back(Buffer_Create(size, 0, 1));
        return buffers.back();
    }

    CInstance* self = nullptr;
    std::vector<int32_t> buffers;
};

} // namespace

TEST_F(PhysicsParticlesTest, GroupHandlesAreSlotsReusedLowestFirst)
{
    P("physics_particle_set_radius", {1});
    EXPECT_EQ(BoxGroup(100, 100), 0.0);
    EXPECT_EQ(BoxGroup(200, 100), 1.0);
    EXPECT_EQ(BoxGroup(300, 100), 2.0);
    EXPECT_EQ(Physics_CurrentWorld()->m_groupSlots.size(), 3u);
    const double perGroup = P("physics_particle_group_count", {1});
    EXPECT_EQ(perGroup, 25.0) << "a 6 x 6 pixel box on a lattice of 1.5 pixels, both edges on it";
    EXPECT_EQ(P("physics_particle_count"), 3 * perGroup);
    // A deleted group's particles are only marked: they go at the next step.
    P("physics_particle_group_delete", {1});
    EXPECT_EQ(P("physics_particle_group_count", {1}), 0.0);
    EXPECT_EQ(P("physics_particle_count"), 3 * perGroup);
    EXPECT_EQ(BoxGroup(400, 100), 1.0);
    P("physics_particle_group_join", {0, 2});
    EXPECT_EQ(P("physics_particle_group_count", {0}), 2 * perGroup);
    EXPECT_EQ(P("physics_particle_group_count", {2}), 0.0);
    EXPECT_NEAR(P("physics_particle_group_get_centre_x", {0}), 200.0, 1e-3);
    EXPECT_NEAR(P("physics_particle_group_get_x", {0}), 100.0, 1e-3) << "the definition's place";
    EXPECT_NEAR(P("physics_particle_group_get_mass", {0}), 2 * perGroup * 0.15 * 0.15, 1e-5);
    RunFrames(1);
    EXPECT_EQ(P("physics_particle_count"), 3 * perGroup);
    EXPECT_EQ(P("physics_particle_group_count", {0}), 2 * perGroup);
    EXPECT_EQ(P("physics_particle_group_count", {1}), perGroup);
}

TEST_F(PhysicsParticlesTest, GroupShapesFollowTheirBuiltins)
{
    // A definition without a shape makes a group, of no particles.
    EXPECT_EQ(P("physics_particle_group_end"), 0.0);
    EXPECT_EQ(P("physics_particle_group_count", {0}), 0.0);
    P("physics_particle_group_box", {0, 10});
    const auto* box = static_cast<const b2PolygonShape*>(Physics_CurrentWorld()->m_groupDef.shape.get());
    EXPECT_FLOAT_EQ(box->m_vertices[2].x, 0.1f);
    EXPECT_FLOAT_EQ(box->m_vertices[2].y, 1.0f);
    P("physics_particle_group_polygon");
    for (int i = 0; i < 9; ++i)
        P("physics_particle_group_add_point", {std::cos(i * 0.6) * 10, std::sin(i * 0.6) * 10});
    const auto* polygon = static_cast<const b2PolygonShape*>(Physics_CurrentWorld()->m_groupDef.shape.get());
    EXPECT_EQ(polygon->m_count, 8) << "a ninth point is ignored";
    // A polygon of two points makes no group and hands the kit nothing.
    P("physics_particle_group_polygon");
    P("physics_particle_group_add_point", {0, 0});
    P("physics_particle_group_add_point", {10, 0});
    EXPECT_EQ(P("physics_particle_group_end"), -1.0);
    EXPECT_EQ(P("physics_particle_count"), 0.0);
}

TEST_F(PhysicsParticlesTest, DataGoesIntoTheBufferAtItsPositionWhichStays)
{
    P("physics_particle_create", {0, 10, 20, 0, 0, 0x332211, 0.5, 3});
    P("physics_particle_create", {4, 30, 40, 0, 0, 0xFFFFFF, 1, 9});
    const int32_t handle = Buffer(64);
    IBuffer* buffer = Buffer_Get(handle);
    buffer->Seek(0, 4);
    P("physics_particle_get_data", {handle, 0x2 | 0x8});
    EXPECT_EQ(buffer->m_Cursor, 4);
    float f[2];
    uint32_t colour = 0;
    std::memcpy(f, buffer->m_pData + 4, 8);
    std::memcpy(&colour, buffer->m_pData + 12, 4);
    EXPECT_FLOAT_EQ(f[0], 10.0f);
    EXPECT_FLOAT_EQ(f[1], 20.0f);
    EXPECT_EQ(colour, 0x7F112233u);
    std::memcpy(f, buffer->m_pData + 16, 8);
    EXPECT_FLOAT_EQ(f[0], 30.0f);

    // One particle: its index must be one there is, and without flags nothing is asked for.
    buffer->Seek(0, 0);
    std::memset(buffer->m_pData, 0, 64);
    P("physics_particle_get_data_particle", {2, handle, 0x10});
    P("physics_particle_get_data_particle", {1, handle});
    EXPECT_EQ(buffer->m_pData[0], 0);
    P("physics_particle_get_data_particle", {1, handle, 0x10});
    EXPECT_EQ(buffer->m_pData[0], 9);
    EXPECT_EQ(ErrorOf(self, "physics_particle_get_data", {999, 1}), "Illegal Buffer Index");

    P("physics_particle_set_category_flags", {9, 0x40});
    EXPECT_EQ(Physics_CurrentWorld()->m_particles.m_flags, (std::vector<uint32_t>{0, 0x40}));
    P("physics_particle_set_category_flags", {0, 0x20});
    EXPECT_EQ(Physics_CurrentWorld()->m_particles.m_flags, (std::vector<uint32_t>{0x20, 0x20}));
    // Deleting marks the particle (the zombie bit shows in its flags); the next step removes it.
    P("physics_particle_delete_region_circle", {10, 20, 1});
    EXPECT_EQ(P("physics_particle_count"), 2.0);
    P("physics_particle_get_data_particle", {0, handle, 0x1});
    EXPECT_EQ(buffer->m_pData[0], 0x22);
    RunFrames(1);
    EXPECT_EQ(P("physics_particle_count"), 1.0);
}

TEST_F(PhysicsParticlesTest, ParticlesFallAndStopOnAFixture)
{
    // The ground's box spans 0 to 32 across and 300 to 332 down. A lone particle of the default
    // radius (5 pixels) lands and bobs less than a diameter above it, as the kit's does: at frame
    // 90 the kit has it at 28.8578 m falling back at 0.6103 m/s.
    EXPECT_EQ(P("physics_particle_get_radius"), 5.0);
    const double index = P("physics_particle_create", {0, 16, 250, 0, 0, 0, 1, 0});
    RunFrames(90);
    const CPhysicsParticles& particles = Physics_CurrentWorld()->m_particles;
    const b2Vec2 p = particles.m_positions[size_t(index)];
    EXPECT_NEAR(p.y, 28.8578f, 1e-3f);
    EXPECT_NEAR(particles.m_velocities[size_t(index)].y, 0.6103f, 1e-3f);
    EXPECT_NEAR(p.x / 0.1f, 16.0f, 1e-3f);
    RunFrames(150);
    EXPECT_GT(particles.m_positions[size_t(index)].y, 29.0f);
    EXPECT_LT(particles.m_positions[size_t(index)].y, 30.0f);
}

// Water at rest on a thin floor (0.4 pixels) between two walls, its particles' radius changed by
// the built-in while they lie there: none falls through the floor, for a larger radius or a
// smaller one.
TEST_F(PhysicsParticlesTest, WaterStaysOnItsFloorWhenTheGameChangesTheRadius)
{
    // Far to the right of the room's boxes.
    const auto box = [&](double x, double y, double halfWidth, double halfHeight) {
        const double fixture = P("physics_fixture_create");
        P("physics_fixture_set_box_shape", {fixture, halfWidth, halfHeight});
        P("physics_fixture_bind_ext", {fixture, 100004, x - 400, y - 100});
        P("physics_fixture_delete", {fixture});
    };
    box(1020, 60.2, 15, 0.2); // the floor's top at 60
    box(1007.5, 40, 2.5, 25);
    box(1032.5, 40, 2.5, 25);
    for (double radius : {1.0, 0.25}) {
        SCOPED_TRACE(radius);
        P("physics_particle_set_radius", {0.4});
        P("physics_particle_group_begin", {0, 0, 1020, 52, 0, 0, 0, 0, 0xFF0000, 1, 1, 0});
        P("physics_particle_group_box", {9.75, 8});
        const double water = P("physics_particle_group_end");
        RunFrames(120);
        P("physics_particle_set_radius", {radius});
        RunFrames(180);
        // The larger water overflows the walls; what falls outside them is not counted.
        int below = 0;
        for (const b2Vec2& p : Physics_CurrentWorld()->m_particles.m_positions)
            below += p.y > 6.0f && p.x > 101.0f && p.x < 103.0f;
        EXPECT_EQ(below, 0);
        P("physics_particle_group_delete", {water});
        RunFrames(1);
    }
}

TEST_F(PhysicsParticlesTest, WithoutAWorldEachBuiltinNamesItself)
{
    CPhysicsWorld* world = g_pCurrentRoom->m_pPhysicsWorld;
    g_pCurrentRoom->m_pPhysicsWorld = nullptr;
    EXPECT_EQ(ErrorOf(self, "physics_particle_count", {}),
              "physics_particle_count() The current room does not have a physics world representation");
    EXPECT_EQ(ErrorOf(self, "physics_particle_draw", {0, 0, 0, 0}),
              "physics_particles_draw() The current room does not have a physics world representation");
    EXPECT_EQ(ErrorOf(self, "physics_particle_get_radius", {}),
              "physics_particle_radius() The current room does not have a physics world representation");
    g_SuppressErrors = true;
    EXPECT_EQ(P("physics_particle_count"), -1.0);
    g_SuppressErrors = false;
    g_pCurrentRoom->m_pPhysicsWorld = world;
}

// Drawing needs no device here: the quads stay in the open batch, where they are read back.
TEST_F(PhysicsParticlesTest, ParticlesAreDrawnAsQuadsOfTheSpritesFrame)
{
    alignas(16) static char fakeTexture[256];
    const int page = TextureAddExisting(reinterpret_cast<GR_Texture*>(fakeTexture), 64, 64);
    TexturePageEntry entry{16, 0, 16, 8, 2, 1, 12, 6, 16, 8, int16_t(page)};
    TexturePageEntry* frames[1] = {&entry};
    CSprite* sprite = Sprite_Data(0);
    sprite->frames = frames;
    sprite->xOrigin = 8;
    sprite->yOrigin = 4;

    P("physics_particle_create", {0, 100, 50, 0, 0, 0x0000FF, 1, 0});
    P("physics_particle_create", {4, 200, 50, 0, 0, 0x00FF00, 1, 0});
    P("physics_particle_create", {8, 300, 50, 0, 0, 0xFF0000, 1, 0});
    FlushVerts();
    g_VertexBatch.used = 0;
    // A particle without flags is drawn whatever the mask.
    P("physics_particle_draw", {4, 0, 0, 1});
    ASSERT_EQ(g_VertexBatch.used, 12);
    const auto* v = reinterpret_cast<const GR_Vertex24*>(g_VertexBatch.buffer);
    EXPECT_FLOAT_EQ(v[0].x, 100.0f + 2.0f - 8.0f);
    EXPECT_FLOAT_EQ(v[0].y, 50.0f + 1.0f - 4.0f);
    EXPECT_FLOAT_EQ(v[2].x - v[0].x, 12.0f);
    EXPECT_FLOAT_EQ(v[2].y - v[0].y, 6.0f);
    EXPECT_FLOAT_EQ(v[0].u, 0.25f);
    EXPECT_FLOAT_EQ(v[2].v, 0.125f);
    EXPECT_EQ(v[0].colour, 0xFF0000FFu);
    EXPECT_FLOAT_EQ(v[6].x, 200.0f + 2.0f - 8.0f);

    // Thousands of quads reach the batch in pieces it can hold.
    for (int i = 0; i < 3000; ++i)
        P("physics_particle_create", {0, i, 0, 0, 0, 0, 1, 0});
    g_VertexBatch.used = 0;
    FlushVerts();
    const int before = g_AllocVertsCount;
    P("physics_particle_draw_ext", {0, 0, 0, 0, 2, 2, 0, 0xFFFFFF, 0.5});
    EXPECT_EQ(g_AllocVertsCount - before, 2);
    EXPECT_EQ(g_VertexBatch.used, 3001 * 6) << "the two with flags are not asked for";
    g_VertexBatch.used = 0;
    sprite->frames = nullptr;
    TextureGetUsedEntry(page)->pTexture = nullptr;
    TextureFree(page);
}

// Inputs that would break the solver are refused (or clamped) with the old value kept; none
// crashes, hangs or takes unbounded memory, and a step afterwards leaves every particle finite.
TEST_F(PhysicsParticlesTest, BadInputIsRefusedAndTheSolverStaysFinite)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Row
    {
        const char* name;
        std::vector<Arg> args;
        const char* getter;
        double expected; // what the getter reads afterwards
    };
    const Row rows[] = {
        {"physics_particle_set_radius", {0}, "physics_particle_get_radius", 5},
        {"physics_particle_set_radius", {-2}, "physics_particle_get_radius", 5},
        {"physics_particle_set_radius", {nan}, "physics_particle_get_radius", 5},
        {"physics_particle_set_radius", {inf}, "physics_particle_get_radius", 5},
        {"physics_particle_set_radius", {1e20}, "physics_particle_get_radius", 5}, // its square overflows
        {"physics_particle_set_density", {0}, "physics_particle_get_density", 1},
        {"physics_particle_set_density", {-1}, "physics_particle_get_density", 1},
        {"physics_particle_set_max_count", {-1}, "physics_particle_get_max_count", 0},
        {"physics_particle_set_max_count", {nan}, "physics_particle_get_max_count", 0},
    };
    for (const Row& row : rows) {
        P(row.name, row.args);
        EXPECT_EQ(P(row.getter), row.expected) << row.name;
    }
    // Places and speeds must be finite.
    EXPECT_EQ(P("physics_particle_create", {0, nan, 0, 0, 0, 0, 1, 0}), -1.0);
    EXPECT_EQ(P("physics_particle_create", {0, 0, 0, inf, 0, 0, 1, 0}), -1.0);
    P("physics_particle_group_begin", {0, 0, inf, 0, 0, 0, 0, 0, 0, 1, 1, 0});
    P("physics_particle_group_box", {10, 10});
    EXPECT_EQ(P("physics_particle_group_end"), -1.0);
    EXPECT_EQ(P("physics_particle_count"), 0.0);

    // A maximum below the particles there are is the kit's failed check (raised in debug mode);
    // 0 lifts the limit.
    for (int i = 0; i < 3; ++i)
        P("physics_particle_create", {0, 100 + 20 * i, 100, 0, 0, 0, 1, 0});
    P("physics_particle_set_max_count", {2});
    EXPECT_EQ(P("physics_particle_get_max_count"), 0.0);
    g_PhysicsChecksToErrorReport = true;
    EXPECT_EQ(ErrorOf(self, "physics_particle_set_max_count", {1}).substr(0, 16), "m_count <= count");
    g_PhysicsChecksToErrorReport = false;
    P("physics_particle_set_max_count", {4});
    EXPECT_EQ(P("physics_particle_create", {0, 200, 100, 0, 0, 0, 1, 0}), 3.0);
    EXPECT_EQ(P("physics_particle_create", {0, 220, 100, 0, 0, 0, 1, 0}), -1.0);
    P("physics_particle_set_max_count", {0});
    EXPECT_EQ(P("physics_particle_create", {0, 220, 100, 0, 0, 0, 1, 0}), 4.0);

    // Deleting outside the particles there are does nothing.
    P("physics_particle_delete", {5});
    P("physics_particle_delete", {-1});
    P("physics_particle_set_flags", {99, 2});
    EXPECT_EQ(P("physics_particle_count"), 5.0);

    // A lattice of more than 4,096 steps a side makes no group; one of a million particles is made.
    P("physics_particle_set_radius", {1});
    P("physics_particle_group_begin", {0, 0, 1000, 1000, 0, 0, 0, 0, 0, 1, 1, 0});
    P("physics_particle_group_box", {4000, 10});
    EXPECT_EQ(P("physics_particle_group_end"), -1.0);
    P("physics_particle_group_box", {750, 750});
    const double million = P("physics_particle_group_end");
    ASSERT_GE(million, 0.0);
    EXPECT_NEAR(P("physics_particle_group_count", {million}), 1e6, 3000.0);
    P("physics_particle_group_delete", {million});
    RunFrames(1);
    EXPECT_EQ(P("physics_particle_count"), 5.0);

    // A radius far larger than the room: everything lies in one cell and still steps.
    P("physics_particle_set_radius", {1e12});
    RunFrames(2);
    for (const b2Vec2& p : Physics_CurrentWorld()->m_particles.m_positions)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

// Values that are not numbers or lie far out of range are clamped or refused before anything
// converts them to an integer (the sanitizer build stops on such a conversion).
TEST_F(PhysicsParticlesTest, OutOfRangeValuesAreClampedOrRefusedBeforeTheyAreConverted)
{
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    const int32_t handle = Buffer(64);
    // Alphas: a particle's, a group's, and the drawing's.
    const double particle = P("physics_particle_create", {0, 10, 20, 0, 0, 0x332211, nan, 0});
    ASSERT_EQ(particle, 0.0);
    EXPECT_EQ(Physics_CurrentWorld()->m_particles.m_colours[0].a, 0);
    for (double alpha : {nan, 2.55e32, -inf}) {
        P("physics_particle_group_begin", {0, 0, 100, 100, 0, 0, 0, 0, 0xFF0000, alpha, 1, 0});
        P("physics_particle_group_box", {3, 3});
        EXPECT_GE(P("physics_particle_group_end"), 0.0) << alpha;
        P("physics_particle_draw_ext", {0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, alpha});
    }
    EXPECT_EQ(Physics_CurrentWorld()->m_particles.m_colours.back().a, 0) << "-inf";
    // The largest index has no index after it.
    EXPECT_EQ(P("physics_particle_get_data_particle", {2147483647.0, handle, 0xF}), -1.0);
    EXPECT_EQ(P("physics_particle_get_data_particle", {-2147483648.0, handle, 0xF}), -1.0);
    // A strength that is not a number makes no group; a finite one, however large, does.
    const double before = P("physics_particle_count");
    P("physics_particle_group_begin", {double(PARTICLE_SPRING), 0, 200, 100, 0, 0, 0, 0, 0, 1, nan, 0});
    P("physics_particle_group_box", {6, 6});
    EXPECT_EQ(P("physics_particle_group_end"), -1.0);
    EXPECT_EQ(P("physics_particle_count"), before);
    P("physics_particle_group_begin", {double(PARTICLE_SPRING), 0, 200, 100, 0, 0, 0, 0, 0, 1, inf, 0});
    EXPECT_EQ(P("physics_particle_group_end"), -1.0);
    P("physics_particle_group_begin", {double(PARTICLE_SPRING), 0, 200, 100, 0, 0, 0, 0, 0, 1, 1e30, 0});
    EXPECT_GE(P("physics_particle_group_end"), 0.0);
}

// The debug view's shape bit draws each particle as an outline of its radius in its own colour;
// without colours every particle is white. Other bits draw no particles. The particles come last,
// so the last particle's outline is the line strip left in the open batch (the renderer's offset
// of half a pixel on each side moves it by one).
TEST_F(PhysicsParticlesTest, TheDebugViewDrawsParticlesWithTheShapes)
{
    const auto draw = [](uint32_t flags) {
        FlushVerts();
        g_VertexBatch.used = 0;
        Call(Inst(100003), "physics_world_draw_debug", {double(flags)});
        const auto* v = reinterpret_cast<const GR_Vertex16*>(g_VertexBatch.buffer);
        std::vector<GR_Vertex16> verts(v, v + g_VertexBatch.used);
        g_VertexBatch.used = 0;
        return verts;
    };
    const size_t ring = size_t(g_CirclePrecision + 1);
    // The ring's middle and its radius across, from its vertices.
    const auto measure = [&](const GR_Vertex16* r, float& cx, float& cy, float& across) {
        float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
        for (size_t i = 0; i < ring; ++i) {
            left = std::min(left, r[i].x);
            right = std::max(right, r[i].x);
            top = std::min(top, r[i].y);
            bottom = std::max(bottom, r[i].y);
        }
        cx = (left + right) / 2;
        cy = (top + bottom) / 2;
        across = (right - left) / 2;
    };
    P("physics_particle_set_radius", {2});
    P("physics_particle_create", {0, 100, 50, 0, 0, 0, 0, 0});
    std::vector<GR_Vertex16> v = draw(0x1);
    ASSERT_GE(v.size(), ring);
    float cx, cy, across;
    measure(v.data() + v.size() - ring, cx, cy, across);
    EXPECT_NEAR(cx, 101.0f, 0.01f);
    EXPECT_NEAR(cy, 51.0f, 0.01f);
    EXPECT_NEAR(across, 2.0f, 0.1f);
    EXPECT_EQ(v.back().colour & 0xFFFFFF, 0xFFFFFFu) << "no particle was given a colour";
    for (const GR_Vertex16& vertex : draw(0x2 | 0x4))
        EXPECT_GT(std::hypot(vertex.x - 100.0f, vertex.y - 50.0f), 3.0f) << "only the shape bit draws particles";

    P("physics_particle_create", {0, 200, 50, 0, 0, 0x0000FF, 1, 0});
    v = draw(0x1);
    ASSERT_GE(v.size(), ring);
    measure(v.data() + v.size() - ring, cx, cy, across);
    EXPECT_NEAR(cx, 201.0f, 0.01f);
    EXPECT_EQ(v.back().colour & 0xFFFFFF, 0x0000FFu);
    // Once any particle has a colour, one given none draws in its bytes: black.
    P("physics_particle_create", {0, 300, 50, 0, 0, 0, 0, 0});
    v = draw(0x1);
    ASSERT_GE(v.size(), ring);
    EXPECT_EQ(v.back().colour & 0xFFFFFF, 0x000000u);
}
