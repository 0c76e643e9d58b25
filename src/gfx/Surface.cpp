// Surface records and their render-target textures.
#include "gfx/Surface.h"

#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"
#include "vm/RuntimeError.h"

#include <map>

namespace {

// The id the application surface has while there is none.
constexpr int32_t kNoApplicationSurface = int32_t(0xFEEEDEADu);

// Owns each surface record, keyed by id. A std::map keeps a SurfaceEntry pointer valid while other
// ids come and go; only erasing that id or clearing the map ends it.
std::map<int32_t, SurfaceEntry> s_Surfaces;

bool IsApplicationSurface(int32_t id)
{
    return g_SurfaceHooks.applicationSurface != nullptr && *g_SurfaceHooks.applicationSurface == id;
}

// Either pointer may be unset on its own, as the hook table starts out all null, so each is tested
// separately.
void SetApplicationSize(int32_t width, int32_t height)
{
    if (g_SurfaceHooks.applicationWidth != nullptr)
        *g_SurfaceHooks.applicationWidth = width;
    if (g_SurfaceHooks.applicationHeight != nullptr)
        *g_SurfaceHooks.applicationHeight = height;
}

// Gives the record a new render-target texture; on failure the record leaves the map.
bool MakeTexture(int32_t id, SurfaceEntry& surface, int32_t width, int32_t height)
{
    // A side the device cannot hold would fail inside the texture code; refuse it here.
    const int index = width > 0 && height > 0 && width <= MAX_TEXTURE_SIDE && height <= MAX_TEXTURE_SIDE
                          ? TextureCreate(width, height, true, 0, 4)
                          : -1;
    // An index whose entry has no texture counts as a failure too, and is freed so that the table
    // slot does not leak.
    if (index < 0 || TextureGet(index) == nullptr) {
        if (index >= 0)
            TextureFree(index);
        // The stored size drops to 1 by 1, so size queries for the application surface stop
        // reporting a texture that is gone.
        if (IsApplicationSurface(id))
            SetApplicationSize(1, 1);
        // This destroys the record that the surface parameter refers to; after false, callers must
        // not touch it.
        s_Surfaces.erase(id);
        return false;
    }
    surface.texture = index;
    surface.width = width;
    surface.height = height;
    if (IsApplicationSurface(id))
        SetApplicationSize(width, height);
    return true;
}

} // namespace

int32_t g_NextSurfaceId = 0;
bool g_SurfaceDepthEnabled = true;
bool g_CreatingApplicationSurface = false;
SurfaceHooks g_SurfaceHooks = {};

int32_t SurfaceCreate(int32_t width, int32_t height, int32_t id)
{
    // A negative id asks for a new record. With the next id at 3 and surfaces 3 and 4 alive, the
    // loop settles on 5 and the next search starts at 6.
    if (id < 0) {
        id = g_NextSurfaceId;
        while (s_Surfaces.count(id) != 0)
            ++id;
        g_NextSurfaceId = id + 1;
        s_Surfaces[id] = SurfaceEntry{id, 0, 0, 0};
    }
    auto it = s_Surfaces.find(id);
    if (it == s_Surfaces.end())
        return -1;
    // For an existing id the old texture index is simply overwritten, so its texture has to be
    // released beforehand.
    return MakeTexture(id, it->second, width, height) ? id : -1;
}

bool SurfaceExists(int32_t id)
{
    return s_Surfaces.count(id) != 0;
}

SurfaceEntry* SurfaceGet(int32_t id)
{
    auto it = s_Surfaces.find(id);
    return it == s_Surfaces.end() ? nullptr : &it->second;
}

// The application surface answers from its stored size, even when its record is missing.
int32_t SurfaceGetWidth(int32_t id)
{
    if (IsApplicationSurface(id) && g_SurfaceHooks.applicationWidth != nullptr)
        return *g_SurfaceHooks.applicationWidth;
    const SurfaceEntry* surface = SurfaceGet(id);
    return surface != nullptr ? surface->width : -1;
}

int32_t SurfaceGetHeight(int32_t id)
{
    if (IsApplicationSurface(id) && g_SurfaceHooks.applicationHeight != nullptr)
        return *g_SurfaceHooks.applicationHeight;
    const SurfaceEntry* surface = SurfaceGet(id);
    return surface != nullptr ? surface->height : -1;
}

int32_t SurfaceGetTexture(int32_t id)
{
    const SurfaceEntry* surface = SurfaceGet(id);
    return surface != nullptr ? surface->texture : -1;
}

// The returned record still holds the freed index. The caller must erase the record, as
// SurfaceFree does, or overwrite the index, as SurfaceResize does, or it could be freed twice.
SurfaceEntry* SurfaceReleaseTexture(int32_t id)
{
    SurfaceEntry* surface = SurfaceGet(id);
    if (surface == nullptr)
        return nullptr;
    // Targets are left while the texture still exists, since the reset may flush vertices and pop
    // the device's target.
    SurfaceLeaveTargets(id);
    if (surface->texture >= 0)
        TextureFree(surface->texture);
    return surface;
}

void SurfaceFree(int32_t id, bool force)
{
    if (IsApplicationSurface(id) && !force)
        return;
    if (!SurfaceExists(id))
        return;
    // Queued vertices may still sample this texture, so they are drawn before it goes.
    FlushVerts();
    SurfaceReleaseTexture(id);
    s_Surfaces.erase(id);
}

void SurfaceFreeAll()
{
    // Records stay in the map until the loop ends, because erasing the current one would
    // invalidate the iterator.
    for (auto& [id, surface] : s_Surfaces) {
        SurfaceLeaveTargets(id);
        if (surface.texture >= 0)
            TextureFree(surface.texture);
    }
    s_Surfaces.clear();
    if (g_SurfaceHooks.applicationSurface != nullptr)
        *g_SurfaceHooks.applicationSurface = kNoApplicationSurface;
}

bool SurfaceResize(int32_t id, int32_t width, int32_t height)
{
    if (SurfaceIsOnStack(id)) {
        RuntimeError("Surface in use via surface_set_target(). It can not be resized until it has been removed from the "
                     "surface stack.");
        return false;
    }
    FlushVerts();
    SurfaceEntry* surface = SurfaceReleaseTexture(id);
    if (surface == nullptr)
        return false;
    // Marks the record as having no texture before a new one is tried. If that fails, MakeTexture
    // erases the record and the id stops existing.
    surface->texture = -1;
    surface->width = surface->height = 0;
    if (IsApplicationSurface(id))
        SetApplicationSize(1, 1);
    return MakeTexture(id, *surface, width, height);
}

int32_t Surface_Count()
{
    return int32_t(s_Surfaces.size());
}

void Surface_ForEach(const std::function<void(const SurfaceEntry&)>& visit)
{
    for (const auto& [id, surface] : s_Surfaces)
        visit(surface);
}
