/*
 * Gives layers their effect instances, steps those instances and lends out temporary surfaces.
 * Attaching stores an instance in the layer and notes the layer's id in its room's effect list;
 * stepping, calling methods by name and resetting all go through that list. g_EffectsManager holds
 * the shared state: the internal instance, the surface pool, the frame counter and the flag that
 * makes the set-up run once. Effects_Step advances the counter, which also decides when an idle
 * pool surface is freed. Effects_Reset has to release things before Effects_Forget clears the
 * records of them.
 */
#include "room/Layer_Effects.h"

#include "core/Console.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "game/Room.h"
#include "gfx/Surface.h"
#include "room/Effect_Descriptions.h"
#include "room/Effect_Instance.h"
#include "room/Layer.h"
#include "room/Room_Layers.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Object.h"

#include <cstring>
#include <string>

namespace {

bool NamesEffect(const char* name)
{
    return name && (std::strncmp(name, "effect_", 7) == 0 || std::strncmp(name, "filter_", 7) == 0);
}

void SetSingleLayer(EffectInstance* instance, bool single)
{
    // The parameter takes a pointer to values and a count, so the flag is passed as an array of
    // one byte.
    const uint8_t flag = single ? 1 : 0;
    instance->SetParameter("tqAffectsSingleLayerOnly", EFFECT_PARAM_BOOL, 1, &flag);
}

void Attach(CRoom* room, CLayer* layer, EffectInstance* instance)
{
    RValue value;
    value.v64 = 0;
    value.pObj = instance;
    value.flags = 0;
    value.kind = VALUE_OBJECT;
    layer->SetEffect(value);
    // The room's list is how ForEffectLayers finds the layer; an effect set without this entry
    // would be neither stepped nor cleared by Effects_Reset.
    room->AddEffectLayer(layer->m_id);
}

// Each layer of the room's effect list that still exists.
template <typename Fn> void ForEffectLayers(CRoom* room, Fn&& fn)
{
    if (!room)
        return;
    // The list holds ids, not pointers, so the entry of a destroyed layer simply finds nothing.
    for (int32_t i = 0; i < room->m_effectLayers.count; ++i)
        if (CLayer* layer = GetLayerFromID(room, room->m_effectLayers.items[i]))
            fn(layer);
}

void DropInternalInstance()
{
    CInstance* inst = g_EffectsManager.m_pInternalInstance;
    // The global is cleared before the instance leaves the container, so the manager no longer
    // refers to it by then.
    g_EffectsManager.m_pInternalInstance = nullptr;
    if (inst)
        GCContainerRemove(AsObject(inst));
}

} // namespace

CInstance* Effects_InternalInstance()
{
    if (!g_EffectsManager.m_pInternalInstance) {
        g_EffectsManager.m_pInternalInstance = NewInstanceObject(0.0f, 0.0f, 0, g_InternalObjectIndex, false);
        // DropInternalInstance undoes this registration and must be used while the container is
        // still valid.
        GCContainerAdd(AsObject(g_EffectsManager.m_pInternalInstance));
    }
    return g_EffectsManager.m_pInternalInstance;
}

void Effects_InitLayerEffects()
{
    if (g_EffectsManager.m_layersInitialised)
        return;
    // A leftover instance is replaced before any effect is created, since constructor scripts run
    // on it.
    DropInternalInstance();
    Effects_InternalInstance();
    for (int32_t r = 0; r < Room_Number(); ++r) {
        CRoom* room = Room_Data(r);
        if (!room)
            continue;
        for (CLayer* layer = room->m_layersHead; layer; layer = layer->m_pNext) {
            if (!layer->m_pEffectParams && NamesEffect(layer->m_pName))
                g_EffectsManager.FindDescription(("_" + std::string(layer->m_pName)).c_str());
            Effects_AttachLayerEffect(room, layer);
        }
    }
    g_EffectsManager.m_layersInitialised = true;
}

void Effects_AttachLayerEffect(CRoom* room, CLayer* layer)
{
    if (!room || !layer)
        return;
    // Effect data takes precedence over the layer's name and replaces an effect the layer already
    // has. The name is used only without such data, and only while the layer's effect is
    // undefined.
    if (const LayerEffectParams* params = layer->m_pEffectParams) {
        EffectInstance* instance = EffectInstance_Create(params->effectName);
        if (!instance)
            return;
        Attach(room, layer, instance);
        for (int32_t i = 0; i < params->count; ++i) {
            const LayerEffectParam& p = params->params[i];
            instance->SetParameter(p.name, p.type, p.count, p.values);
        }
        SetSingleLayer(instance, params->affectsSingleLayer);
        return;
    }
    if (!NamesEffect(layer->m_pName) || RValue_Kind(&layer->m_effect) != VALUE_UNDEFINED)
        return;
    // The effect's name is the layer's with an underscore in front: a layer called "filter_x" asks
    // for "_filter_x".
    EffectInstance* instance = EffectInstance_Create(("_" + std::string(layer->m_pName)).c_str());
    if (!instance)
        return;
    Attach(room, layer, instance);
    SetSingleLayer(instance, false);
}

void Effects_Step(CRoom* room)
{
    if (!room)
        room = g_pCurrentRoom;
    EffectsManager& fx = g_EffectsManager;
    ForEffectLayers(room, [&](CLayer* layer) {
        // The draw code tests m_effectEnabled, so a changed request takes hold here, once per
        // step, and applies to invisible layers too.
        layer->m_effectEnabled = layer->m_effectRequested;
        EffectInstance* instance = EffectInstance_FromValue(&layer->m_effect);
        // The counter does not move until the pass is over, so an instance reached through two
        // layers is stepped only for the first.
        if (!layer->m_visible || !layer->m_effectRequested || !instance || instance->m_lastStepFrame == fx.m_frameCounter)
            return;
        instance->m_lastStepFrame = fx.m_frameCounter;
        FilterHost_CallMethod(instance->m_pHost, "step", 0, nullptr);
    });
    // Surfaces unused in this and the previous frame, or lost meanwhile, go.
    std::vector<TempSurface>& pool = fx.m_tempSurfaces;
    for (size_t i = 0; i < pool.size();) {
        TempSurface& entry = pool[i];
        // A surface released at count 10 is kept when the step runs at 10 and 11 and freed at 12,
        // where the difference is 2. One in use stays however old, unless the surface itself is
        // gone.
        const bool recent = entry.inUse || fx.m_frameCounter - entry.releaseFrame <= 1;
        if (recent && SurfaceExists(entry.surface)) {
            ++i;
            continue;
        }
        SurfaceFree(entry.surface, false);
        // The last entry fills the gap and i stays put, so the moved entry is checked next. Order
        // in the pool has no meaning.
        entry = pool.back();
        pool.pop_back();
    }
    ++fx.m_frameCounter;
}

void Layers_CallEffectMethod(const char* name, CRoom* room, bool visibleOnly)
{
    if (!room)
        room = g_pCurrentRoom;
    ForEffectLayers(room, [&](CLayer* layer) {
        if (visibleOnly && !layer->m_visible)
            return;
        if (EffectInstance* instance = EffectInstance_FromValue(&layer->m_effect))
            FilterHost_CallMethod(instance->m_pHost, name, 0, nullptr);
    });
}

void Effects_Reset()
{
    RValue undefined;
    RValue_SetUndefined(&undefined);
    for (int32_t r = 0; r < Room_Number(); ++r) {
        CRoom* room = Room_Data(r);
        if (!room)
            continue;
        // The effects are cleared through the list, so this must come before the list itself is
        // emptied.
        ForEffectLayers(room, [&](CLayer* layer) { layer->SetEffect(undefined); });
        room->ClearEffectLayers();
    }
    // The instance and the surfaces must be released before Effects_Forget, which only drops the
    // records and would leave both behind.
    DropInternalInstance();
    for (TempSurface& entry : g_EffectsManager.m_tempSurfaces)
        SurfaceFree(entry.surface, false);
    Effects_Forget();
}

void Effects_Forget()
{
    g_EffectsManager.m_pInternalInstance = nullptr;
    // Swapping with an empty vector gives up the pool's memory as well as its entries, without
    // freeing any surface.
    std::vector<TempSurface>().swap(g_EffectsManager.m_tempSurfaces);
    g_EffectsManager.m_layersInitialised = false;
}

int32_t TempSurface_Acquire(int32_t width, int32_t height)
{
    // Only an exact match in size is reused, and a surface lost meanwhile is passed over;
    // otherwise the pool grows by one. The caller holds the surface until TempSurface_Release.
    for (TempSurface& entry : g_EffectsManager.m_tempSurfaces)
        if (!entry.inUse && entry.width == width && entry.height == height && SurfaceExists(entry.surface)) {
            entry.inUse = true;
            return entry.surface;
        }
    TempSurface entry;
    entry.width = width;
    entry.height = height;
    entry.surface = SurfaceCreate(width, height, -1);
    entry.inUse = true;
    g_EffectsManager.m_tempSurfaces.push_back(entry);
    return entry.surface;
}

void TempSurface_Release(int32_t surface)
{
    for (TempSurface& entry : g_EffectsManager.m_tempSurfaces) {
        if (entry.surface != surface)
            continue;
        if (entry.inUse) {
            entry.inUse = false;
            // The surface stays in the pool for reuse; the frame noted here lets Effects_Step free
            // it later. An id not in the pool is ignored.
            entry.releaseFrame = g_EffectsManager.m_frameCounter;
        } else {
            g_pDebugConsole->Printf("Trying to release temp surface %d which isn't in use\n", int(surface));
        }
    }
}
