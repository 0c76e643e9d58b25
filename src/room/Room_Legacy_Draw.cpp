// Rooms without layers (older game data): legacy backgrounds behind, then instances, legacy tiles
// and particle systems merged by depth, then the foreground backgrounds.
#include "room/Room_Draw.h"

#include "game/Instance.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Vertex_Builder.h"
#include "room/Background.h"
#include "game/Room.h"

#include <algorithm>

namespace {

// Stands for no particle depth left, far below any depth a room would use.
constexpr float NO_PARTICLES = -1e9f;
// Depths at or below this count as finished, so the loops need no exact match with the value
// above: -16000 is still drawn, -1e9 ends the particles.
constexpr float PARTICLES_END = -1e8f;
// Caps the draw depth of merged items below the 12000 used for the rear backgrounds. An instance
// at depth 15000 keeps its place in the order but is drawn at 11000.
constexpr float MERGED_DEPTH_LIMIT = 11000.0f;

float HighestParticleDepth()
{
    return g_RoomParticleHooks.highestDepth ? g_RoomParticleHooks.highestDepth() : NO_PARTICLES;
}

// The next particle depth, strictly below the last one.
float NextParticleDepth(float depth)
{
    const float next = g_RoomParticleHooks.nextDepthBelow ? g_RoomParticleHooks.nextDepthBelow(depth) : NO_PARTICLES;
    // A hook that answers with the same or a higher depth would keep the merge loops running
    // forever, so such an answer ends the particles instead.
    return next < depth ? next : NO_PARTICLES;
}

void DrawParticlesAt(float depth)
{
    if (g_RoomParticleHooks.drawAtDepth)
        g_RoomParticleHooks.drawAtDepth(depth);
}

// Draws one of the two groups, rear or foreground, so DrawLegacyRoom calls it once for each. Array
// order decides which background covers another.
void DrawBackgrounds(const CRoom* room, const GR_Bounds& rect, bool foreground)
{
    for (const RoomBackground& b : room->m_backgrounds) {
        if (!b.visible || b.foreground != foreground || !BackgroundExists(b.index))
            continue;
        // The visible rectangle is passed as a corner and a size, not as two corners.
        GetBackground(b.index)->DrawTiled(b.x, b.y, b.xscale, b.yscale, b.htiled, b.vtiled, rect.left, rect.top,
                                          rect.right - rect.left, rect.bottom - rect.top, uint32_t(b.blend), b.alpha);
    }
}

// The next instance, walking towards the head, that draws.
CInstance* DrawableFrom(CInstance* inst)
{
    while (inst && !InstanceDrawable(inst))
        inst = inst->m_pPrevDepth;
    return inst;
}

// Returns tiles.size() when no visible tile is left, which the merge takes as the end of the
// tiles.
size_t VisibleTileFrom(const std::vector<RoomTile>& tiles, size_t i)
{
    while (i < tiles.size() && !tiles[i].visible)
        ++i;
    return i;
}

void DrawLegacyTile(const GR_Bounds& rect, const RoomTile& t)
{
    if (!BackgroundExists(t.background))
        return;
    // The test uses the scaled size: a tile 16 wide at xscale 2 is checked as 32 wide.
    if (!TileInView(rect, t.x, t.y, float(t.width) * t.xscale, float(t.height) * t.yscale))
        return;
    GetBackground(t.background)
        ->DrawPart(float(t.sourceX), float(t.sourceY), float(t.width), float(t.height), t.x, t.y, t.xscale, t.yscale,
                   uint32_t(t.blend), t.alpha);
}

} // namespace

// Orders tiles from the highest depth to the lowest, which DrawLegacyDepthMerge needs because it
// only walks forward. The sort is stable, so tiles of equal depth keep their order and go on
// overlapping the same way.
void CRoom::SortTiles()
{
    auto deeperFirst = [](const RoomTile& a, const RoomTile& b) { return a.depth > b.depth; };
    if (std::is_sorted(m_tiles.begin(), m_tiles.end(), deeperFirst))
        return;
    std::stable_sort(m_tiles.begin(), m_tiles.end(), deeperFirst);
}

void DrawLegacyRoom(const GR_Bounds& rect)
{
    CRoom* room = g_pCurrentRoom;
    if (!room)
        return;
    SetDrawDepth(12000.0f);
    DrawBackgrounds(room, rect, false);
    // Tiles, or a room without active instances, need the full merge. Otherwise instances are
    // merged with particles if there are any, and with neither tiles nor particles the plain walk
    // from tail to head is enough.
    if (!room->m_tiles.empty() || !room->m_active.head) {
        DrawLegacyDepthMerge(rect);
    } else if (HighestParticleDepth() > NO_PARTICLES) {
        DrawLegacyInstancesParticles(rect);
    } else {
        for (CInstance* inst = DrawableFrom(room->m_active.tail); inst;) {
            // The link is read before drawing, so the walk does not depend on the instance after
            // its drawing has run.
            CInstance* prev = inst->m_pPrevDepth;
            DrawInstanceDefault(inst);
            inst = DrawableFrom(prev);
        }
    }
    SetDrawDepth(-12000.0f);
    DrawBackgrounds(room, rect, true);
    SetDrawDepth(-13000.0f);
}

// Merges three sequences that each run from high depth to low: instances from the tail, sorted
// tiles, and particle depths. Each round draws the deepest front item and advances only that
// sequence.
void DrawLegacyDepthMerge(const GR_Bounds& rect)
{
    CRoom* room = g_pCurrentRoom;
    if (!room)
        return;
    const std::vector<RoomTile>& tiles = room->m_tiles;
    CInstance* inst = DrawableFrom(room->m_active.tail);
    size_t tile = VisibleTileFrom(tiles, 0);
    float particle = HighestParticleDepth();
    for (;;) {
        const bool haveInst = inst != nullptr, haveTile = tile < tiles.size(), haveParticle = particle > PARTICLES_END;
        if (!haveInst && !haveTile && !haveParticle)
            break;
        const float d = haveInst ? inst->i_depth : 0.0f;
        const float t = haveTile ? tiles[tile].depth : 0.0f;
        // Ties are settled by these comparisons. With an instance, a tile and a particle system
        // all at 100, the instance is drawn first, then the particles, then the tile on top.
        if (haveParticle && (!haveInst || particle > d) && (!haveTile || particle >= t)) {
            SetDrawDepth(std::min(particle, MERGED_DEPTH_LIMIT));
            DrawParticlesAt(particle);
            particle = NextParticleDepth(particle);
        } else if (haveTile && (!haveInst || t > d)) {
            SetDrawDepth(std::min(t, MERGED_DEPTH_LIMIT));
            DrawLegacyTile(rect, tiles[tile]);
            tile = VisibleTileFrom(tiles, tile + 1);
        } else {
            SetDrawDepth(std::min(d, MERGED_DEPTH_LIMIT));
            CInstance* prev = inst->m_pPrevDepth;
            DrawInstanceDefault(inst);
            inst = DrawableFrom(prev);
        }
    }
    // Submits the vertices still waiting, so they do not mix with what is drawn after the merge.
    FlushVerts();
}

// The merge without tiles. Unlike DrawLegacyDepthMerge it sets no draw depth per item.
void DrawLegacyInstancesParticles(const GR_Bounds& rect)
{
    (void)rect;
    CRoom* room = g_pCurrentRoom;
    if (!room)
        return;
    CInstance* inst = DrawableFrom(room->m_active.tail);
    float particle = HighestParticleDepth();
    while (inst || particle > PARTICLES_END) {
        // An instance goes first on equal depth, as in the full merge, and the remaining instances
        // follow without comparison once the particles have ended.
        if (inst && (particle <= PARTICLES_END || particle <= inst->i_depth)) {
            CInstance* prev = inst->m_pPrevDepth;
            DrawInstanceDefault(inst);
            inst = DrawableFrom(prev);
        } else {
            DrawParticlesAt(particle);
            particle = NextParticleDepth(particle);
        }
    }
}
