#include "gfx/Gfx_StandIns.h"

#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_TextureDraw.h"
#include "gfx/Surface_Access.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>



// STAND-IN: the profiler brackets timed samples while it is on.
void ProfilerBeginSample(int nameId, int category)
{
    (void)nameId;
    (void)category;
}

// STAND-IN: see ProfilerBeginSample.
void ProfilerEndSample() {}

// STAND-IN: the least of the surfaces that the room draw needs (the application surface and view
// surfaces): records with their render-target textures (the room draw keeps the application
// surface's id and size), a stretched draw, and a target stack that
// saves the viewport, view area and matrices. The surface code replaces it with the full map,
// the camera-aware stack and the runtime errors of the surface built-ins.
namespace {

struct StandInSurface
{
    int32_t texture, width, height;
};
std::map<int32_t, StandInSurface> s_surfaces;
int32_t s_nextSurfaceId = 0;

struct StandInTargetEntry
{
    int32_t viewport[4];
    GR_ViewArea view;
    float matrices[2][16];
    uint8_t culling;
    int32_t target;
    bool pushedDevice;
};
std::vector<StandInTargetEntry> s_targetStack;
int32_t s_surfaceTarget = -1;

void ReleaseSurfaceTexture(StandInSurface& surface)
{
    if (surface.texture >= 0)
        TextureFree(surface.texture);
    surface.texture = -1;
}

bool MakeSurfaceTexture(int32_t id, StandInSurface& surface, int32_t width, int32_t height)
{
    const int index = width > 0 && height > 0 && width <= MAX_TEXTURE_SIDE && height <= MAX_TEXTURE_SIDE
                          ? TextureCreate(width, height, true, 0, 4)
                          : -1;
    if (index < 0 || TextureGet(index) == nullptr)
        return false;
    surface = StandInSurface{index, width, height};
    return true;
}

} // namespace

bool g_CreatingApplicationSurface = false;

bool SurfaceExists(int32_t id)
{
    return s_surfaces.count(id) != 0;
}

int32_t SurfaceGetWidth(int32_t id)
{
    auto it = s_surfaces.find(id);
    return it == s_surfaces.end() ? -1 : it->second.width;
}

int32_t SurfaceGetHeight(int32_t id)
{
    auto it = s_surfaces.find(id);
    return it == s_surfaces.end() ? -1 : it->second.height;
}

int32_t SurfaceGetTexture(int32_t id)
{
    auto it = s_surfaces.find(id);
    return it == s_surfaces.end() ? -1 : it->second.texture;
}

int32_t SurfaceCreate(int32_t width, int32_t height, int32_t id)
{
    if (id < 0) {
        id = s_nextSurfaceId;
        while (s_surfaces.count(id))
            ++id;
        s_nextSurfaceId = id + 1;
        s_surfaces[id] = StandInSurface{-1, 0, 0};
    } else if (!s_surfaces.count(id)) {
        return -1;
    }
    if (!MakeSurfaceTexture(id, s_surfaces[id], width, height)) {
        s_surfaces.erase(id);
        return -1;
    }
    return id;
}

void SurfaceFree(int32_t id, bool force)
{
    (void)force; // the room draw, the only caller, frees the application surface itself
    auto it = s_surfaces.find(id);
    if (it == s_surfaces.end())
        return;
    FlushVerts();
    if (s_surfaceTarget == id)
        SurfaceResetTarget();
    ReleaseSurfaceTexture(it->second);
    s_surfaces.erase(id);
}

bool SurfaceResize(int32_t id, int32_t width, int32_t height)
{
    auto it = s_surfaces.find(id);
    if (it == s_surfaces.end())
        return false;
    FlushVerts();
    ReleaseSurfaceTexture(it->second);
    it->second = StandInSurface{-1, 0, 0};
    if (!MakeSurfaceTexture(id, it->second, width, height)) {
        s_surfaces.erase(it);
        return false;
    }
    return true;
}

void SurfaceFreeAll()
{
    while (!s_targetStack.empty())
        SurfaceResetTarget();
    for (auto& [id, surface] : s_surfaces)
        ReleaseSurfaceTexture(surface);
    s_surfaces.clear();
}

bool SurfaceDrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha)
{
    auto it = s_surfaces.find(id);
    if (it == s_surfaces.end())
        return false;
    const StandInSurface& surface = it->second;
    if (width <= 0.0f || height <= 0.0f || surface.width <= 0 || surface.height <= 0)
        return true;
    return TextureDraw(surface.texture, 0.0f, 0.0f, x, y, width / float(surface.width), height / float(surface.height),
                       0.0f, colour, alpha);
}

bool SurfaceSetTarget(int slot, int32_t id)
{
    if (slot != 0 || !GraphicsHasDevice())
        return false;
    auto it = s_surfaces.find(id);
    if (it == s_surfaces.end() || TextureGet(it->second.texture) == nullptr)
        return false;
    FlushVerts();
    StandInTargetEntry entry{};
    std::copy(g_Viewport, g_Viewport + 4, entry.viewport);
    entry.view = g_ViewArea;
    GetMatrix(MATRIX_VIEW, entry.matrices[0]);
    GetMatrix(MATRIX_PROJECTION, entry.matrices[1]);
    entry.culling = g_CullingDisabled;
    entry.target = s_surfaceTarget;
    if (id != s_surfaceTarget) {
        if (!PushRenderTarget())
            return false;
        entry.pushedDevice = true;
        SetRenderTargetSlot(0, TextureGet(it->second.texture));
        SetViewport(0, 0, it->second.width, it->second.height);
        SetViewArea(0.0f, 0.0f, float(it->second.width), float(it->second.height), 0.0f);
        s_surfaceTarget = id;
    }
    s_targetStack.push_back(entry);
    SetMatricesDirty();
    return true;
}

bool SurfaceResetTarget()
{
    if (s_targetStack.empty())
        return false;
    const StandInTargetEntry entry = s_targetStack.back();
    s_targetStack.pop_back();
    s_surfaceTarget = entry.target;
    g_CullingDisabled = entry.culling;
    if (entry.pushedDevice) {
        FlushVerts();
        PopRenderTarget();
        SetViewport(entry.viewport[0], entry.viewport[1], entry.viewport[2], entry.viewport[3]);
        g_ViewArea = entry.view;
        SetViewBounds(entry.view.x, entry.view.y, entry.view.width, entry.view.height, entry.view.angle);
        SetMatrices(nullptr, entry.matrices[0], entry.matrices[1]);
        SetMatricesDirty();
    }
    return true;
}

int32_t SurfaceStackCount()
{
    return int32_t(s_targetStack.size());
}

// STAND-IN: the surface built-ins own this switch (surface_depth_disable); surfaces get a depth
// buffer until a script turns it off.
bool g_SurfaceDepthEnabled = true;

// STAND-IN: skeleton sprites report their atlas pages; no sprite has a skeleton yet.
int SkeletonSprite_AtlasPageCount(int sprite)
{
    (void)sprite;
    return 0;
}

// STAND-IN: see SkeletonSprite_AtlasPageCount.
int SkeletonSprite_GetAtlasTexture(int sprite, int page)
{
    (void)sprite;
    (void)page;
    return -1;
}

// STAND-IN: the shader code keeps the current game shader; none exists yet.
CShader* g_pCurrentShader = nullptr;

// STAND-IN: see g_pCurrentShader.
void ShaderMakeCurrent(CShader* shader)
{
    g_pCurrentShader = shader;
}

// STAND-IN: the shader code releases and remakes its programs across device loss.
void ReleaseShaderObjects() {}

// STAND-IN: see ReleaseShaderObjects.
void RestoreShaderObjects() {}

// STAND-IN: the vertex-format registry; no format is registered yet.
const VertexFormat* VertexFormat_Find(int32_t id)
{
    (void)id;
    return nullptr;
}

// STAND-IN: the vertex buffers of scripts release their device buffers.
void VertexBuffers_ReleaseDeviceBuffers() {}

// STAND-IN: the vertex builder points vertex_position to vertex_freeze at their release-mode
// writers (release) or back at the validating ones; no vertex writer is built yet.
void VertexBuilder_SelectWriters(bool release)
{
    (void)release;
}

namespace {

int32_t VertexStride(int32_t format)
{
    const VertexFormat* found = VertexFormat_Find(format);
    return found != nullptr ? found->byteSize : 0;
}

// Buffers read and write surface pixels and copy script vertex buffers through these.
const bool s_BufferHooksInstalled =
    (g_BufferGraphicsHooks = BufferGraphicsHooks{SurfaceExists, SurfaceGetWidth, SurfaceGetHeight, Surface_ReadPixels,
                                                 Surface_WritePixels, VertexBuffer_Get, VertexStride},
     true);

} // namespace
