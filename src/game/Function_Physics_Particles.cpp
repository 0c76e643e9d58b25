// The physics built-ins of particles and particle groups: creation, deletion, their settings, the
// data copied into buffers, and drawing them with a sprite.
#include "game/Function_Physics_Routines.h"

#include "data/Buffer_Class.h"
#include "data/Buffer_Table.h"
#include "data/Function_DS_Routines.h"
#include "data/Support_Data_Structures.h"
#include "game/Physics_Checks.h"
#include "game/Physics_World.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/Graphics_Vertex.h"
#include "gfx/Texture_Table.h"
#include "gfx/Vertex_Builder.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/Builtin_Args.h"
#include "vm/Value_Convert.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Multiplying degrees by this gives radians: 90 becomes about 1.5708. The drawing and group
// built-ins take degrees from scripts, while the cosine, sine and group definition here work in
// radians.
constexpr float kRadians = float(M_PI / 180.0);

// The world of a particle built-in; its message names the built-in as the family does.
CPhysicsWorld* World(const char* name)
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world)
        RuntimeError("%s() The current room does not have a physics world representation", name);
    // Null comes back after the error is raised, so callers test the pointer before they touch any
    // world state.
    return world;
}

// Splits a script colour from its lowest byte up, with red lowest: 0x336699 gives 0x99, 0x66 and
// 0x33, and the alpha is turned into a byte apart from them.
PhysicsParticleColour Colour(uint32_t colour, double alpha)
{
    return {uint8_t(colour & 0xFF), uint8_t((colour >> 8) & 0xFF), uint8_t((colour >> 16) & 0xFF),
            uint8_t(AlphaByte(float(alpha)))};
}

// A handle is an index into m_groupSlots. A handle out of range and one whose slot is empty both
// give null, so callers have one case to test.
PhysicsParticleGroup* Group(CPhysicsWorld* world, int32_t handle)
{
    return handle >= 0 && handle < int32_t(world->m_groupSlots.size()) ? world->m_groupSlots[size_t(handle)] : nullptr;
}

// ---- particles ----

PHYSICS_ROUTINE(F_ParticleCreate)
{
    // The failure value is set first, so each early return below leaves -1 for the script.
    RValue_SetReal(&result, -1.0);
    CPhysicsWorld* world = World("physics_particle_create");
    if (!world)
        return;
    PhysicsParticleDef def;
    def.flags = ZqGU32(args, 0);
    // Scripts speak in room units and the particle system in metres, so positions and velocities
    // are converted on the way in and converted back by ToRoom on the way out.
    def.position.Set(world->ToMetres(ZqGR(args, 1)), world->ToMetres(ZqGR(args, 2)));
    def.velocity.Set(world->ToMetres(ZqGR(args, 3)), world->ToMetres(ZqGR(args, 4)));
    def.colour = Colour(ZqGU32(args, 5), ZqGR(args, 6));
    // The user data doubles as the category that the category flags and drawing built-ins match
    // against.
    def.userData = ZqGI32(args, 7);
    // Both vectors are checked after conversion and before Create, so a refused value adds no
    // particle and the result stays -1.
    if (!Physics_CheckVector(def.position.x, def.position.y) || !Physics_CheckVector(def.velocity.x, def.velocity.y))
        return;
    RValue_SetReal(&result, world->m_particles.Create(def));
}

PHYSICS_ROUTINE(F_ParticleDelete)
{
    if (CPhysicsWorld* world = World("physics_particle_delete"))
        world->m_particles.Destroy(ZqGI32(args, 0));
}

// The shape is in metres and is placed at the given point without rotation. A circle or box is
// built around its own origin, so the point is its centre; polygon points are already world
// positions, so that caller passes zero.
void DeleteInShape(CPhysicsWorld* world, const b2Shape& shape, b2Vec2 at)
{
    b2Transform xf;
    xf.Set(at, 0.0f);
    world->m_particles.DestroyInShape(shape, xf);
}

PHYSICS_ROUTINE(F_ParticleDeleteRegionCircle)
{
    CPhysicsWorld* world = World("physics_particle_delete_region_circle");
    if (!world)
        return;
    b2CircleShape circle;
    circle.m_radius = world->ToMetres(ZqGR(args, 2));
    DeleteInShape(world, circle, b2Vec2(world->ToMetres(ZqGR(args, 0)), world->ToMetres(ZqGR(args, 1))));
}

PHYSICS_ROUTINE(F_ParticleDeleteRegionBox)
{
    CPhysicsWorld* world = World("physics_particle_delete_region_box");
    if (!world)
        return;
    // These are half sizes: arguments of 10 and 5 cover an area 20 wide and 10 high in room units,
    // centred on the first two arguments.
    const float hx = world->ToMetres(ZqGR(args, 2)), hy = world->ToMetres(ZqGR(args, 3));
    // The same four corners that SetAsBox makes, built by hand so that they can be checked before
    // the shape exists.
    const b2Vec2 corners[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    if (!Physics_CheckPolygon(corners, 4))
        return;
    b2PolygonShape box;
    box.SetAsBox(hx, hy);
    DeleteInShape(world, box, b2Vec2(world->ToMetres(ZqGR(args, 0)), world->ToMetres(ZqGR(args, 1))));
}

PHYSICS_ROUTINE(F_ParticleDeleteRegionPoly)
{
    CPhysicsWorld* world = World("physics_particle_delete_region_poly");
    if (!world)
        return;
    CDS_List* list = DsList_Get(ZqGI32(args, 0));
    // The list holds x and y in turn, so fewer than two values cannot give even one point.
    if (!list || list->Size() < 2)
        return;
    b2Vec2 points[b2_maxPolygonVertices];
    // Whole pairs are counted, so a list of 7 values gives 3 points and the last value is ignored.
    // The cap keeps the loop inside the fixed array; pairs beyond it are dropped.
    const int32_t n = std::min(list->Size() / 2, int32_t(b2_maxPolygonVertices));
    for (int32_t i = 0; i < n; ++i)
        points[i].Set(world->ToMetres(RValue_ToReal(list->GetPtr(2 * i))), world->ToMetres(RValue_ToReal(list->GetPtr(2 * i + 1))));
    // The check has to come before Set, which in Box2D asserts on a point count or outline it
    // cannot use.
    if (!Physics_CheckPolygon(points, n))
        return;
    b2PolygonShape polygon;
    polygon.Set(points, n);
    DeleteInShape(world, polygon, b2Vec2(0.0f, 0.0f));
}

PHYSICS_ROUTINE(F_ParticleSetFlags)
{
    CPhysicsWorld* world = World("physics_particle_set_flags");
    const int32_t index = ZqGI32(args, 0);
    // An index outside the live particles is ignored. The new value replaces the particle's whole
    // flag word, so flags that should remain must be passed again.
    if (world && index >= 0 && index < world->m_particles.Count())
        world->m_particles.m_flags[size_t(index)] = ZqGU32(args, 1);
}

// Gives one flag word to all particles of a category, replacing what they had. Category 0 means
// every particle, so those whose user data is 0 cannot be picked on their own.
PHYSICS_ROUTINE(F_ParticleSetCategoryFlags)
{
    CPhysicsWorld* world = World("physics_particle_set_category_flags");
    if (!world)
        return;
    const int32_t category = ZqGI32(args, 0);
    const uint32_t flags = ZqGU32(args, 1);
    CPhysicsParticles& p = world->m_particles;
    for (int32_t i = 0; i < p.Count(); ++i)
        if (category == 0 || p.m_userData[size_t(i)] == category)
            p.m_flags[size_t(i)] = flags;
}

PHYSICS_ROUTINE(F_ParticleCount)
{
    // Lets a script tell a room without a physics world, -1, from a world that has no particles,
    // 0.
    RValue_SetReal(&result, -1.0);
    if (CPhysicsWorld* world = World("physics_particle_count"))
        RValue_SetReal(&result, world->m_particles.Count());
}

// ---- settings ----

enum class Setting { MaxCount, Radius, Density, Damping, GravityScale };

// Shared body of the five getters. The radius is the one setting kept in metres and so converted
// to room units; the others are returned as stored. The name serves only the message for a missing
// world.
void GetSetting(RValue& result, const char* name, Setting which)
{
    RValue_SetReal(&result, -1.0);
    CPhysicsWorld* world = World(name);
    if (!world)
        return;
    const CPhysicsParticles& p = world->m_particles;
    const double value = which == Setting::MaxCount  ? double(p.MaxCount())
                         : which == Setting::Radius  ? world->ToRoom(p.Radius())
                         : which == Setting::Density ? p.Density()
                         : which == Setting::Damping ? p.Damping()
                                                     : p.GravityScale();
    RValue_SetReal(&result, value);
}

// Shared body of the five setters. The argument is first read as a float and must be finite
// whichever setting is meant; the count and the radius then read it again in the form they need. A
// refused value leaves the old setting in place.
void SetSetting(const RValue* args, const char* name, Setting which)
{
    CPhysicsWorld* world = World(name);
    if (!world)
        return;
    CPhysicsParticles& p = world->m_particles;
    const float value = ZqGF(args, 0);
    if (!Physics_CheckFinite(value))
        return;
    switch (which) {
    case Setting::MaxCount: {
        // 0 lifts the limit; a limit below the particles there are is the kit's failed check.
        const int32_t count = ZqGI32(args, 0);
        // With 50 particles alive, 0 and 50 pass this test, while 49 and negative numbers do not.
        if (Physics_Check(count == 0 || (count > 0 && count >= p.Count()), L"m_count <= count"))
            p.SetMaxCount(count);
        break;
    }
    case Setting::Radius: {
        // The solver divides by the diameter and its square: both must stay finite and above 0.
        const float radius = world->ToMetres(ZqGR(args, 0));
        const float diameter = 2.0f * radius;
        // The square is tested as well as the radius because a float can fail there first: a
        // diameter of 1e-30 squares to 0 and one of 1e20 squares to infinity, and both are
        // ignored.
        if (radius > 0.0f && std::isfinite(diameter * diameter) && diameter * diameter > 0.0f)
            p.SetRadius(radius);
        break;
    }
    case Setting::Density:
        if (value > 0.0f)
            p.SetDensity(value);
        break;
    // Damping and gravity scale have no range test beyond being finite, so zero and negative
    // values are passed on.
    case Setting::Damping: p.SetDamping(value); break;
    case Setting::GravityScale: p.SetGravityScale(value); break;
    }
}

PHYSICS_ROUTINE(F_ParticleGetMaxCount) { GetSetting(result, "physics_particle_max_count", Setting::MaxCount); }
PHYSICS_ROUTINE(F_ParticleGetRadius) { GetSetting(result, "physics_particle_radius", Setting::Radius); }
PHYSICS_ROUTINE(F_ParticleGetDensity) { GetSetting(result, "physics_particle_density", Setting::Density); }
PHYSICS_ROUTINE(F_ParticleGetDamping) { GetSetting(result, "physics_particle_damping", Setting::Damping); }
PHYSICS_ROUTINE(F_ParticleGetGravityScale)
{
    GetSetting(result, "physics_particle_gravity_scale", Setting::GravityScale);
}
PHYSICS_ROUTINE(F_ParticleSetMaxCount) { SetSetting(args, "physics_particle_set_max_count", Setting::MaxCount); }
PHYSICS_ROUTINE(F_ParticleSetRadius) { SetSetting(args, "physics_particle_set_radius", Setting::Radius); }
PHYSICS_ROUTINE(F_ParticleSetDensity) { SetSetting(args, "physics_particle_set_density", Setting::Density); }
PHYSICS_ROUTINE(F_ParticleSetDamping) { SetSetting(args, "physics_particle_set_damping", Setting::Damping); }
PHYSICS_ROUTINE(F_ParticleSetGravityScale)
{
    SetSetting(args, "physics_particle_set_gravity_scale", Setting::GravityScale);
}

// ---- data into buffers ----

// Writes the particles [start, end) field by field at the buffer's position, which it keeps.
void WriteData(RValue& result, CPhysicsWorld* world, int32_t bufferHandle, uint32_t flags, int32_t start, int32_t end)
{
    RValue_SetReal(&result, -1.0);
    IBuffer* buffer = Buffer_Get(bufferHandle);
    if (!buffer) {
        RuntimeError("Illegal Buffer Index");
        return;
    }
    CPhysicsParticles& p = world->m_particles;
    // The range must start at a living particle and may end one past the last. An empty range
    // inside the limits writes nothing, and with no particles at all even start 0 is refused.
    if (start < 0 || start >= p.Count() || end < start || end > p.Count())
        return;
    // Comes before the loop, which indexes m_colours; without the colour bit the loop never reads
    // that array.
    if (flags & 0x8)
        p.RequestColours();
    const int32_t at = buffer->m_Cursor;
    RValue v;
    // One value object is refilled for each number written, so a field costs no new object.
    const auto put = [&](int type, double value) {
        RValue_SetReal(&v, value);
        buffer->Write(type, &v);
    };
    // Each particle's fields follow one another in fixed order: flags, position, velocity, colour,
    // user data. A field whose bit is clear is left out without a gap, so the record length
    // depends on the mask: 0x3 writes flags, x and y per particle. Whoever reads the buffer must
    // use the same mask and order.
    for (int32_t i = start; i < end; ++i) {
        const size_t k = size_t(i);
        if (flags & 0x1)
            put(5, p.m_flags[k]);
        if (flags & 0x2) {
            put(8, world->ToRoom(p.m_positions[k].x));
            put(8, world->ToRoom(p.m_positions[k].y));
        }
        if (flags & 0x4) {
            put(8, world->ToRoom(p.m_velocities[k].x));
            put(8, world->ToRoom(p.m_velocities[k].y));
        }
        if (flags & 0x8) {
            const PhysicsParticleColour& c = p.m_colours[k];
            // Red sits above blue here, the reverse of the vertex colour in F_ParticleDraw. Alpha
            // 255 with red 1, green 2 and blue 3 is written as 0xFF010203, but drawn as
            // 0xFF030201.
            put(5, double(uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b));
        }
        if (flags & 0x10)
            put(6, p.m_userData[k]);
    }
    // The writes move the cursor on, so it is put back for a script to read from the first
    // particle's data at once.
    buffer->Seek(0, at);
}

PHYSICS_ROUTINE(F_ParticleGetData)
{
    RValue_SetReal(&result, -1.0);
    // Passes the whole range, from 0 to the particle count; the buffer is checked inside
    // WriteData.
    if (CPhysicsWorld* world = World("physics_particle_data"))
        WriteData(result, world, ZqGI32(args, 0), ZqGU32(args, 1), 0, world->m_particles.Count());
}

PHYSICS_ROUTINE(F_ParticleGetDataParticle)
{
    RValue_SetReal(&result, -1.0);
    CPhysicsWorld* world = World("physics_particle_get_data_particle");
    if (!world)
        return;
    // The index comes first and the buffer second. Index 7 becomes the range from 7 up to but not
    // including 8, and WriteData turns away an index that names no particle.
    const int32_t index = ZqGI32(args, 0);
    // Registered with two arguments: without the flags nothing is asked for.
    const uint32_t flags = argc >= 3 ? ZqGU32(args, 2) : 0u;
    // The largest index has none after it; it names no particle anyway, and is refused as such.
    WriteData(result, world, ZqGI32(args, 1), flags, index, index < INT32_MAX ? index + 1 : index);
}

// ---- drawing ----

struct DrawFrame
{
    GR_Texture* texture = nullptr;
    const TexturePageEntry* entry = nullptr;
    // Texture coordinates of the left, top, right and bottom edges on the texture page.
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    // The sprite's origin measured from the top left of the picture as stored on the page.
    float originX = 0, originY = 0;
    float width = 1, height = 1; // target size, at least 1
};

// Finds the page, texture coordinates and size of one sprite frame. All tests come before the
// first write to out, so a false return leaves it as it was.
bool FindFrame(int32_t spriteIndex, int32_t subimage, DrawFrame& out)
{
    const CSprite* sprite = Sprite_Data(spriteIndex);
    if (!sprite || sprite->frameCount <= 0)
        return false;
    // Subimages wrap round in both directions. The remainder keeps the sign in C++, so with 4
    // frames 9 gives 1, while -1 gives -1 and needs the correction below to become 3.
    int32_t frame = subimage % sprite->frameCount;
    if (frame < 0)
        frame += sprite->frameCount;
    const TexturePageEntry* entry = sprite->FrameEntry(frame);
    // The page must be known to exist before its entry is read for the texel sizes below.
    if (!entry || !TextureExists(entry->tp))
        return false;
    const TextureEntry* page = TextureGetEntry(entry->tp);
    out.texture = TextureGet(entry->tp);
    out.entry = entry;
    // Scales page pixels to texture coordinates: an x of 64 with a texelWidth of 1/256 gives 0.25.
    out.u0 = float(entry->x) * page->texelWidth;
    out.v0 = float(entry->y) * page->texelHeight;
    out.u1 = float(entry->x + entry->w) * page->texelWidth;
    out.v1 = float(entry->y + entry->h) * page->texelHeight;
    // The stored picture may begin some way into the sprite, so that offset is taken off the
    // origin: an origin of 16 and an offset of 4 leave 12, and the quad starts 12 to the left of
    // the particle.
    out.originX = float(sprite->xOrigin - entry->xoffset);
    out.originY = float(sprite->yOrigin - entry->yoffset);
    // The drawn size comes from the crop size, the texture coordinates from w and h. Where the two
    // differ, the picture is stretched to the crop size.
    out.width = entry->cropWidth ? float(entry->cropWidth) : 1.0f;
    out.height = entry->cropHeight ? float(entry->cropHeight) : 1.0f;
    return true;
}

// A particle without flags passes any type mask; otherwise one shared bit is enough. Flags 0x6
// pass mask 0x4 but not 0x1. The category must match too, unless it is 0.
bool Drawn(const CPhysicsParticles& p, size_t i, uint32_t typeMask, int32_t category)
{
    return (p.m_flags[i] == 0 || (p.m_flags[i] & typeMask) != 0) && (category == 0 || p.m_userData[i] == category);
}

// One quad: corners (left, top), (right, top), (right, bottom), (left, bottom) in room units.
void Quad(GR_Vertex24* v, const DrawFrame& f, const float cx[4], const float cy[4], uint32_t colour)
{
    // The texture corners run in the same order as cx and cy, so one index picks both.
    const float u[4] = {f.u0, f.u1, f.u1, f.u0};
    const float w[4] = {f.v0, f.v0, f.v1, f.v1};
    // Two triangles that share the diagonal from corner 0 to corner 2.
    static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        const int c = kOrder[i];
        v[i] = GR_Vertex24{u[c], w[c], colour, cx[c], cy[c], g_CurrentDepth};
    }
}

// Hands the quads to the open batch in chunks the batch can take.
void Submit(const DrawFrame& f, const std::vector<GR_Vertex24>& verts)
{
    // Rounding down to a multiple of 6 keeps a quad from being split between two allocations: 1000
    // becomes 996. The floor of 6 matters because a chunk of 0 would never advance the loop.
    const size_t chunk = size_t(std::max(6, GetMaxBatchVerts() / 6 * 6));
    for (size_t at = 0; at < verts.size(); at += chunk) {
        const size_t n = std::min(chunk, verts.size() - at);
        auto* out = static_cast<GR_Vertex24*>(AllocVerts(PRIM_TRIANGLELIST, f.texture, int32_t(sizeof(GR_Vertex24)), int(n)));
        // If no space is given, the remaining quads are dropped; chunks already copied stay in the
        // batch.
        if (!out)
            return;
        std::copy_n(verts.begin() + std::ptrdiff_t(at), n, out);
    }
}

// Draws every particle the type mask and category pick; place gives a particle's corners (left
// top, right top, right bottom, left bottom) and its vertex colour.
template <typename Place> void DrawPicked(RValue* args, Place place)
{
    CPhysicsWorld* world = World("physics_particles_draw");
    DrawFrame f;
    // Both drawing built-ins share their first four arguments: type mask, category, sprite and
    // subimage. Without a world or a usable frame nothing is drawn.
    if (!world || !FindFrame(ZqGI32(args, 2), ZqGI32(args, 3), f))
        return;
    const uint32_t mask = ZqGU32(args, 0);
    const int32_t category = ZqGI32(args, 1);
    CPhysicsParticles& p = world->m_particles;
    // Needed for both callers, since the loop passes each picked particle's colour to place even
    // when place ignores it.
    p.RequestColours();
    std::vector<GR_Vertex24> verts;
    for (size_t i = 0; i < size_t(p.Count()); ++i) {
        if (!Drawn(p, i, mask, category))
            continue;
        float cx[4], cy[4];
        const uint32_t colour = place(f, p.m_colours[i], float(world->ToRoom(p.m_positions[i].x)), float(world->ToRoom(p.m_positions[i].y)), cx, cy);
        verts.resize(verts.size() + 6);
        // The address is taken after the resize, because growing the vector can move its storage.
        Quad(&verts[verts.size() - 6], f, cx, cy, colour);
    }
    Submit(f, verts);
}

PHYSICS_ROUTINE(F_ParticleDraw)
{
    DrawPicked(args, [](const DrawFrame& f, const PhysicsParticleColour& c, float px, float py, float* cx, float* cy) {
        // The sprite's origin lands on the particle: at x 100, with an origin of 12 and a width of
        // 32, the quad spans 88 to 120.
        const float left = px - f.originX, top = py - f.originY;
        const float x[4] = {left, left + f.width, left + f.width, left};
        const float y[4] = {top, top, top + f.height, top + f.height};
        std::copy_n(x, 4, cx);
        std::copy_n(y, 4, cy);
        // Packs the particle's own colour with red in the lowest byte, as the vertices carry it.
        return uint32_t(c.a) << 24 | uint32_t(c.b) << 16 | uint32_t(c.g) << 8 | c.r;
    });
}

// Draws with one scale, angle, colour and alpha for all picked particles, in place of each
// particle's own colour. These are worked out once, before the loop over the particles.
PHYSICS_ROUTINE(F_ParticleDrawExt)
{
    const float xs = ZqGF(args, 4), ys = ZqGF(args, 5);
    const float theta = ZqGF(args, 6) * kRadians;
    // The script colour already has red lowest, as the vertices do, so it needs no reordering; the
    // mask clears the top byte for the alpha.
    const uint32_t colour = (ZqGU32(args, 7) & 0xFFFFFF) | AlphaByte(float(ZqGR(args, 8))) << 24;
    const float c = std::cos(theta), sn = std::sin(theta);
    // Angles under 0.001 radians, about 0.06 degrees, count as unrotated, so the corners are then
    // plain offsets.
    const bool rotated = std::fabs(theta) >= 0.001f;
    DrawPicked(args, [&](const DrawFrame& f, const PhysicsParticleColour&, float px, float py, float* cx, float* cy) {
        // Scaling is about the origin: an origin of 12, a width of 32 and a scale of 2 give -24 to
        // 40. A negative scale mirrors the picture.
        const float left = -f.originX * xs, right = left + f.width * xs;
        const float top = -f.originY * ys, bottom = top + f.height * ys;
        const float ox[4] = {left, right, right, left}, oy[4] = {top, top, bottom, bottom};
        for (int k = 0; k < 4; ++k) {
            // Positive angles turn counter-clockwise on screen, where y grows downwards: at 90
            // degrees a corner 10 to the right of the particle moves to 10 above it.
            cx[k] = rotated ? px + ox[k] * c + oy[k] * sn : px + ox[k];
            cy[k] = rotated ? py - ox[k] * sn + oy[k] * c : py + oy[k];
        }
        return colour;
    });
}

// ---- groups ----

constexpr const char kGroupNames[][48] = {"physics_particle_group_begin",
                                          "physics_particle_group_circle",
                                          "physics_particle_group_box",
                                          "physics_particle_group_polygon",
                                          "physics_particle_group_add_point",
                                          "physics_particle_group_end"};

// Starts the group definition that the world holds. Scripts go on with a circle, box or polygon
// call, add points if it is a polygon, and finish with F_GroupEnd, which makes the group. There is
// one definition per world, so two groups cannot be described side by side.
PHYSICS_ROUTINE(F_GroupBegin)
{
    CPhysicsWorld* world = World(kGroupNames[0]);
    if (!world)
        return;
    PhysicsParticleGroupDef& def = world->m_groupDef;
    def.flags = ZqGU32(args, 0);
    def.groupFlags = ZqGU32(args, 1);
    def.position.Set(world->ToMetres(ZqGR(args, 2)), world->ToMetres(ZqGR(args, 3)));
    def.angle = -ZqGF(args, 4) * kRadians;
    def.linearVelocity.Set(world->ToMetres(ZqGR(args, 5)), world->ToMetres(ZqGR(args, 6)));
    def.angularVelocity = ZqGF(args, 7) * kRadians;
    def.colour = Colour(ZqGU32(args, 8), ZqGR(args, 9));
    def.strength = ZqGF(args, 10);
    def.userData = ZqGI32(args, 11);
    def.destroyAutomatically = true;
}

PHYSICS_ROUTINE(F_GroupCircle)
{
    if (CPhysicsWorld* world = World(kGroupNames[1])) {
        auto circle = std::make_unique<b2CircleShape>();
        // The sign is dropped, so radii of -8 and 8 describe the same circle. Storing the shape
        // below frees whichever one the definition held before.
        circle->m_radius = std::fabs(world->ToMetres(ZqGR(args, 0)));
        world->m_groupDef.shape = std::move(circle);
    }
}

PHYSICS_ROUTINE(F_GroupBox)
{
    if (CPhysicsWorld* world = World(kGroupNames[2])) {
        const double hx = ZqGR(args, 0), hy = ZqGR(args, 1);
        auto box = std::make_unique<b2PolygonShape>();
        // SetAsBox takes half sizes. A size of exactly 0 is replaced by 1 room unit before
        // conversion, so the box does not collapse to a line or a point.
        box->SetAsBox(world->ToMetres(hx == 0.0 ? 1.0 : hx), world->ToMetres(hy == 0.0 ? 1.0 : hy));
        world->m_groupDef.shape = std::move(box);
    }
}

PHYSICS_ROUTINE(F_GroupPolygon)
{
    // Begins a polygon without vertices for F_GroupAddPoint to fill. Calling it again discards the
    // points gathered so far.
    if (CPhysicsWorld* world = World(kGroupNames[3]))
        world->m_groupDef.shape = std::make_unique<b2PolygonShape>();
}

PHYSICS_ROUTINE(F_GroupAddPoint)
{
    CPhysicsWorld* world = World(kGroupNames[4]);
    // The type test protects the cast below: a point given with no shape, or after a circle, is
    // ignored.
    if (!world || !world->m_groupDef.shape || world->m_groupDef.shape->GetType() != b2Shape::e_polygon)
        return;
    auto* polygon = static_cast<b2PolygonShape*>(world->m_groupDef.shape.get());
    // m_vertices is a fixed array, so points past its capacity are ignored.
    if (polygon->m_count >= b2_maxPolygonVertices)
        return;
    // The vertex is put straight into the shape. Normals and centroid are not worked out until
    // F_GroupEnd calls Set with all the points.
    polygon->m_vertices[polygon->m_count++].Set(world->ToMetres(ZqGR(args, 0)), world->ToMetres(ZqGR(args, 1)));
}

PHYSICS_ROUTINE(F_GroupEnd)
{
    RValue_SetReal(&result, -1.0);
    CPhysicsWorld* world = World(kGroupNames[5]);
    if (!world)
        return;
    PhysicsParticleGroupDef& def = world->m_groupDef;
    // Boxes come through here as well, since SetAsBox also makes a polygon shape.
    if (def.shape && def.shape->GetType() == b2Shape::e_polygon) {
        auto* polygon = static_cast<b2PolygonShape*>(def.shape.get());
        // A copy, because Set rewrites the vertex array that these points come from.
        const std::vector<b2Vec2> points(polygon->m_vertices, polygon->m_vertices + polygon->m_count);
        // A polygon the kit would refuse makes no group.
        if (!Physics_CheckPolygon(points.data(), int32_t(points.size())))
            return;
        polygon->Set(points.data(), int32_t(points.size()));
    }
    // The numbers are tested here rather than in F_GroupBegin, so a bad argument there shows up as
    // a result of -1 from this call.
    if (!Physics_CheckVector(def.position.x, def.position.y) || !Physics_CheckFinite(def.angle) ||
        !Physics_CheckVector(def.linearVelocity.x, def.linearVelocity.y) || !Physics_CheckFinite(def.angularVelocity) ||
        !Physics_CheckFinite(def.strength))
        return;
    // A definition without a shape, or one nothing fits in, still makes a group, of no particles.
    PhysicsParticleGroup* group = world->m_particles.CreateGroup(def);
    if (!group)
        return;
    std::vector<PhysicsParticleGroup*>& slots = world->m_groupSlots;
    // The lowest empty slot is used first, so the handle of a joined or deleted group can later
    // name a new one.
    auto free = std::find(slots.begin(), slots.end(), nullptr);
    if (free == slots.end()) {
        const size_t old = slots.size();
        // Grows by about half, and from nothing: sizes run 0, 1, 3, 6, 10. The added slots are
        // null and so count as free.
        slots.resize((old * 3 + 3) / 2, nullptr);
        // resize can invalidate the iterator, so it is made again from the old size, the index of
        // the first new slot.
        free = slots.begin() + std::ptrdiff_t(old);
    }
    *free = group;
    RValue_SetReal(&result, double(free - slots.begin()));
}

PHYSICS_ROUTINE(F_GroupJoin)
{
    CPhysicsWorld* world = World("physics_particle_group_join");
    if (!world)
        return;
    const int32_t to = ZqGI32(args, 0), from = ZqGI32(args, 1);
    PhysicsParticleGroup* a = Group(world, to);
    PhysicsParticleGroup* b = Group(world, from);
    // Both handles must name groups, and joining a group to itself is refused.
    if (!a || !b || a == b)
        return;
    world->m_particles.JoinGroups(a, b);
    // The first handle goes on naming the joined group. The second is emptied so that it does not
    // keep pointing at a group merged into another.
    world->m_groupSlots[size_t(from)] = nullptr;
}

PHYSICS_ROUTINE(F_GroupDelete)
{
    CPhysicsWorld* world = World("physics_particle_group_delete");
    const int32_t handle = ZqGI32(args, 0);
    // Without a world the group is null too, so the one test below also covers the uses of world
    // after it.
    PhysicsParticleGroup* group = world ? Group(world, handle) : nullptr;
    if (!group)
        return;
    world->m_particles.DestroyGroup(group);
    // The slot is cleared along with the group; otherwise the handle would still lead to the
    // destroyed one.
    world->m_groupSlots[size_t(handle)] = nullptr;
}

PHYSICS_ROUTINE(F_GroupGetData)
{
    RValue_SetReal(&result, -1.0);
    CPhysicsWorld* world = World("physics_particle_group_get_data");
    if (!world)
        return;
    // A group's particles lie side by side in the particle arrays, from first up to but not
    // including last, so the range goes to WriteData as it is.
    if (const PhysicsParticleGroup* group = Group(world, ZqGI32(args, 0)))
        WriteData(result, world, ZqGI32(args, 1), ZqGU32(args, 2), group->first, group->last);
}

// The group readings: each a number of the group, 0 for a free handle.
enum class Reading { Count, Mass, Inertia, CentreX, CentreY, VelX, VelY, AngVel, X, Y, Angle, Flags };

// Works out one reading. Positions and velocities are converted to room units and angles to
// degrees, so pi/2 reads as 90; mass and inertia stay in the physics world's units.
double Read(const CPhysicsWorld& world, const PhysicsParticleGroup& g, Reading which)
{
    // Wrapped in a lambda so that the statistics are worked out just for the readings that use
    // them; count, transform and flags come straight from the group.
    const auto stats = [&] { return world.m_particles.Statistics(g); };
    switch (which) {
    case Reading::Count: return g.Count();
    case Reading::Mass: return stats().mass;
    case Reading::Inertia: return stats().inertia;
    case Reading::CentreX: return world.ToRoom(stats().centre.x);
    case Reading::CentreY: return world.ToRoom(stats().centre.y);
    case Reading::VelX: return world.ToRoom(stats().velocity.x);
    case Reading::VelY: return world.ToRoom(stats().velocity.y);
    case Reading::AngVel: return stats().angularVelocity * 180.0 / M_PI;
    case Reading::X: return world.ToRoom(g.transform.p.x);
    case Reading::Y: return world.ToRoom(g.transform.p.y);
    case Reading::Angle: return g.transform.q.GetAngle() * 180.0 / M_PI;
    case Reading::Flags: return g.groupFlags;
    }
    return 0.0;
}

// One instance per reading, each with the signature the routine table needs, so the twelve
// readings share this body.
template <Reading Which> void GroupReading(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Indexed by the value of Which, so the names must stay in the order of Reading; a reading
    // added in one place needs its name at the same position here.
    static constexpr const char* kNames[] = {
        "physics_particle_group_count",       "physics_particle_group_get_mass",
        "physics_particle_group_get_inertia", "physics_particle_group_get_centre_x",
        "physics_particle_group_get_centre_y", "physics_particle_group_get_vel_x",
        "physics_particle_group_get_vel_y",   "physics_particle_group_get_ang_vel",
        "physics_particle_group_get_x",       "physics_particle_group_get_y",
        "physics_particle_group_get_angle",   "physics_particle_get_group_flags"};
    RValue_SetReal(&result, -1.0);
    CPhysicsWorld* world = World(kNames[int(Which)]);
    if (!world)
        return;
    const PhysicsParticleGroup* group = Group(world, ZqGI32(args, 0));
    // A result of -1 therefore means there is no physics world, while a handle without a group
    // reads as 0.
    RValue_SetReal(&result, group ? Read(*world, *group, Which) : 0.0);
}

PHYSICS_ROUTINE(F_GroupSetFlags)
{
    CPhysicsWorld* world = World("physics_particle_set_group_flags");
    // Replaces the group's own flag word, which is separate from the flags of its particles.
    if (PhysicsParticleGroup* group = world ? Group(world, ZqGI32(args, 0)) : nullptr)
        group->groupFlags = ZqGU32(args, 1);
}

// Pairs each script name with its routine. The routines sit in an unnamed namespace, so this table
// is how they are reached from outside; a new one needs a row here.
constexpr BuiltinRoutine kRoutines[] = {
    {"physics_particle_create", F_ParticleCreate},
    {"physics_particle_delete", F_ParticleDelete},
    {"physics_particle_delete_region_circle", F_ParticleDeleteRegionCircle},
    {"physics_particle_delete_region_box", F_ParticleDeleteRegionBox},
    {"physics_particle_delete_region_poly", F_ParticleDeleteRegionPoly},
    {"physics_particle_set_flags", F_ParticleSetFlags},
    {"physics_particle_set_category_flags", F_ParticleSetCategoryFlags},
    {"physics_particle_draw", F_ParticleDraw},
    {"physics_particle_draw_ext", F_ParticleDrawExt},
    {"physics_particle_count", F_ParticleCount},
    {"physics_particle_get_data", F_ParticleGetData},
    {"physics_particle_get_data_particle", F_ParticleGetDataParticle},
    {"physics_particle_group_begin", F_GroupBegin},
    {"physics_particle_group_circle", F_GroupCircle},
    {"physics_particle_group_box", F_GroupBox},
    {"physics_particle_group_polygon", F_GroupPolygon},
    {"physics_particle_group_add_point", F_GroupAddPoint},
    {"physics_particle_group_end", F_GroupEnd},
    {"physics_particle_group_join", F_GroupJoin},
    {"physics_particle_group_delete", F_GroupDelete},
    {"physics_particle_group_count", GroupReading<Reading::Count>},
    {"physics_particle_group_get_data", F_GroupGetData},
    {"physics_particle_group_get_mass", GroupReading<Reading::Mass>},
    {"physics_particle_group_get_inertia", GroupReading<Reading::Inertia>},
    {"physics_particle_group_get_centre_x", GroupReading<Reading::CentreX>},
    {"physics_particle_group_get_centre_y", GroupReading<Reading::CentreY>},
    {"physics_particle_group_get_vel_x", GroupReading<Reading::VelX>},
    {"physics_particle_group_get_vel_y", GroupReading<Reading::VelY>},
    {"physics_particle_group_get_ang_vel", GroupReading<Reading::AngVel>},
    {"physics_particle_group_get_x", GroupReading<Reading::X>},
    {"physics_particle_group_get_y", GroupReading<Reading::Y>},
    {"physics_particle_group_get_angle", GroupReading<Reading::Angle>},
    {"physics_particle_set_group_flags", F_GroupSetFlags},
    {"physics_particle_get_group_flags", GroupReading<Reading::Flags>},
    {"physics_particle_get_max_count", F_ParticleGetMaxCount},
    {"physics_particle_get_radius", F_ParticleGetRadius},
    {"physics_particle_get_density", F_ParticleGetDensity},
    {"physics_particle_get_damping", F_ParticleGetDamping},
    {"physics_particle_get_gravity_scale", F_ParticleGetGravityScale},
    {"physics_particle_set_max_count", F_ParticleSetMaxCount},
    {"physics_particle_set_radius", F_ParticleSetRadius},
    {"physics_particle_set_density", F_ParticleSetDensity},
    {"physics_particle_set_damping", F_ParticleSetDamping},
    {"physics_particle_set_gravity_scale", F_ParticleSetGravityScale},
};

} // namespace

// Hands out the table, which has static storage and so lasts for the whole run.
BuiltinRoutines PhysicsParticleRoutines() { return kRoutines; }
