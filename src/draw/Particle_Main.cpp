// The type, system and emitter tables, the systems' layer elements and their passage between
// rooms.
#include "draw/Particle_Main.h"

#include "draw/Particle_Effects.h"

#include "core/Console.h"
#include "core/Game_Data_Reader.h"
#include "room/Layer.h"
#include "game/Room.h"
#include "room/Room_Layers.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Owns the particle types, systems and emitters, which callers know by index; a freed slot becomes
// null and is reused, so other indices stay valid. With version 2 data a system is also tied to an
// element in a layer of the current room, by elementId on one side and m_systemID on the other.
// ParticleSystems_RoomEnd removes the elements and notes layer names, and
// ParticleSystems_RoomStart attaches the surviving systems in the next room, so the two must run
// in that order. Depth changes are queued and take effect on layers in
// ParticleSystem_ProcessDepthChanges.
std::vector<CParticleType*> s_types;
std::vector<CParticleSystem*> s_systems;
int32_t s_emitterTotal = 0;
// System indices whose depth changed since the last processing, each listed once.
std::vector<int32_t> s_pendingDepth;
// Per system index, the name of the layer the system stood on when the last room ended.
std::vector<std::string> s_layerNames;
// Runs parallel to s_layerNames and tells a layer with an empty name from no remembered layer.
std::vector<bool> s_hasLayerName;

// Takes the first empty slot and grows the table when there is none: a table of A, null, C answers
// 1. ParticleSystem_Create predicts this choice, so the two searches must stay alike.
template <typename T> int32_t TakeSlot(std::vector<T*>& table, T* record)
{
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == nullptr) {
            table[i] = record;
            return int32_t(i);
        }
    table.push_back(record);
    return int32_t(table.size() - 1);
}

// Answers null for a negative index, one past the end and a freed slot alike, so callers need a
// single test.
template <typename T> T* Lookup(const std::vector<T*>& table, int32_t index)
{
    return index >= 0 && size_t(index) < table.size() ? table[size_t(index)] : nullptr;
}

// May answer a destroyed emitter, whose record stays in place; callers that need a live one test
// exists as well.
CParticleEmitter* EmitterAt(int32_t system, int32_t emitter)
{
    CParticleSystem* ps = Lookup(s_systems, system);
    if (!ps || emitter < 0 || size_t(emitter) >= ps->emitters.size())
        return nullptr;
    return ps->emitters[size_t(emitter)];
}

// The count has to follow the vector, because drawing uses it as the bound of its walk.
void FreeParticles(CParticleSystem* ps)
{
    for (CParticle* p : ps->particles)
        delete p;
    ps->particles.clear();
    ps->particles.shrink_to_fit();
    ps->count = 0;
}

// ---- layer elements: only version-2 game data draws systems through the room's layers ----

void DestroyElement(CParticleSystem* ps)
{
    if (ps->elementId != -1 && g_pCurrentRoom)
        DestroyLayerElement(g_pCurrentRoom, ps->elementId, true, false);
    // Cleared even when there is no room to remove the element from, so a second call does nothing
    // and RoomStart sees the system as unattached.
    ps->elementId = -1;
}

CLayerParticleElement* NewElement(int32_t system)
{
    CLayerParticleElement* e = NewParticleSystemElement();
    e->m_systemID = system;
    return e;
}

// Adds an element holding the system to the first dynamic layer of the depth, made when missing.
int32_t AttachAtDepth(int32_t system, int32_t depth)
{
    if (!g_pCurrentRoom)
        return -1;
    CLayerParticleElement* e = NewElement(system);
    const int32_t id = AddElementAtDepth(g_pCurrentRoom, depth, e, true, true);
    // A failed add leaves the element in no layer, so it is released here.
    if (id == -1)
        ReleaseLayerElement(e);
    return id;
}

// The layer must belong to the current room, which is where the element is added.
int32_t AttachToLayer(int32_t system, CLayer* layer)
{
    CLayerParticleElement* e = NewElement(system);
    const int32_t id = AddElementToLayer(g_pCurrentRoom, layer, e, true);
    if (id == -1)
        ReleaseLayerElement(e);
    return id;
}

// The element of a new system: -2 when the layer cannot be had (no system is made then).
int32_t MakeElement(int32_t system, int32_t layerId, float* depth)
{
    // Without a layer the system goes to depth 0. The answer there may be -1, which still lets the
    // system be made, just without an element.
    if (layerId == -1)
        return AttachAtDepth(system, 0);
    CRoom* target = GetLayerTargetRoom();
    CLayer* layer = GetLayerFromID(target, layerId);
    if (!layer)
        return -2;
    // Layer functions may be aimed at a room other than the current one. The element cannot go
    // there now, so the system is attached to the current room at depth 0 and *depth is left
    // alone.
    if (target != g_pCurrentRoom)
        return AttachAtDepth(system, 0);
    const int32_t id = AttachToLayer(system, layer);
    if (id == -1)
        return -2;
    *depth = float(layer->m_depth);
    return id;
}

// The emitter total counts live emitters over every system, so each one deleted leaves it.
void DeleteEmitters(CParticleSystem* ps)
{
    for (CParticleEmitter* e : ps->emitters) {
        // An emitter destroyed earlier has already left the total, though its record is still here
        // to be deleted.
        if (e->exists)
            --s_emitterTotal;
        delete e;
    }
    ps->emitters.clear();
    ps->emitters.shrink_to_fit();
}

// Leaves elementId and destroyAtRoomEnd untouched, so callers deal with the layer side themselves.
void ResetSystem(CParticleSystem* ps)
{
    FreeParticles(ps);
    DeleteEmitters(ps);
    ps->oldToNew = true;
    ps->depth = 0.0f;
    ps->x = ps->y = 0.0f;
    ps->automaticUpdate = true;
    ps->automaticDraw = true;
}

// The caller must have checked that the slot is filled. The element is removed while the record
// still holds its id.
void FreeSystemRecord(int32_t system)
{
    CParticleSystem* ps = s_systems[size_t(system)];
    ResetSystem(ps);
    if (g_IsVersion2Data) {
        DestroyElement(ps);
        ps->destroyAtRoomEnd = false;
    }
    delete ps;
    s_systems[size_t(system)] = nullptr;
}

} // namespace

// ---- types ----

int32_t ParticleType_Create()
{
    auto* t = new CParticleType{};
    const int32_t index = TakeSlot(s_types, t);
    // Zeroed memory is not a usable type: it would name sprite 0 and have no size, scale or life.
    ParticleType_Clear(index);
    return index;
}

void ParticleType_Clear(int32_t type)
{
    CParticleType* t = Lookup(s_types, type);
    if (!t)
        return;
    // The additive flag and the last three colour words survive a clear.
    const bool additive = t->additive;
    int32_t keep[3] = {t->colour[3], t->colour[4], t->colour[5]};
    *t = CParticleType{};
    // No sprite, so the type's shape is drawn.
    t->sprite = -1;
    t->animate = true;
    t->sizeMin = t->sizeMax = 1.0f;
    t->xscale = t->yscale = 1.0f;
    t->lifeMin = t->lifeMax = 100;
    t->gravDir = 270.0f;
    t->colour[0] = t->colour[1] = t->colour[2] = 0xFFFFFF;
    std::copy(keep, keep + 3, t->colour + 3);
    t->alpha1 = t->alpha2 = t->alpha3 = 1.0f;
    t->additive = additive;
}

void ParticleType_Destroy(int32_t type)
{
    CParticleType* t = Lookup(s_types, type);
    if (!t)
        return;
    delete t;
    s_types[size_t(type)] = nullptr;
}

bool ParticleType_Exists(int32_t type) { return Lookup(s_types, type) != nullptr; }

CParticleType* ParticleType_Get(int32_t type) { return Lookup(s_types, type); }

void ParticleType_DestroyAll()
{
    for (CParticleType* t : s_types)
        delete t;
    s_types.clear();
    s_types.shrink_to_fit();
    // Otherwise the effects would go on using indices that are empty or belong to someone else's
    // types.
    Effect_ForgetTypes();
}

// Counts live types; the table itself may hold freed slots.
int32_t ParticleType_Count()
{
    return int32_t(std::count_if(s_types.begin(), s_types.end(), [](CParticleType* t) { return t != nullptr; }));
}

// ---- systems ----

int32_t ParticleSystem_Create(int32_t layerId, bool persistent)
{
    // The element holds the index the system is about to take.
    int32_t slot = 0;
    // Must find the slot that TakeSlot takes below, and nothing in between may claim one, or the
    // element would name the wrong system.
    while (size_t(slot) < s_systems.size() && s_systems[size_t(slot)] != nullptr)
        ++slot;
    float depth = 0.0f;
    int32_t element = -1;
    if (g_IsVersion2Data) {
        element = MakeElement(slot, layerId, &depth);
        // The element is tried before the record exists, so a failure leaves nothing to undo.
        if (element == -2)
            return -1;
    }
    auto* ps = new CParticleSystem{};
    ps->elementId = -1;
    ResetSystem(ps);
    if (g_IsVersion2Data) {
        ps->elementId = element;
        ps->destroyAtRoomEnd = !persistent;
        // With layerId -1 the depth stays 0, matching the layer that was asked for.
        if (layerId != -1)
            ps->depth = depth;
    }
    return TakeSlot(s_systems, ps);
}

// Empties the system and restores its defaults while its index stays valid. With reattach it also
// returns to depth 0, where a new system stands.
void ParticleSystem_Clear(int32_t system, bool reattach)
{
    CParticleSystem* ps = Lookup(s_systems, system);
    if (!ps)
        return;
    ResetSystem(ps);
    if (!reattach || !g_IsVersion2Data)
        return;
    CLayer* layer = nullptr;
    CLayerElement* e = g_pCurrentRoom ? GetLayerElementFromID(g_pCurrentRoom, ps->elementId, &layer) : nullptr;
    // Already on a layer of depth 0, so it keeps its element and its place there.
    if (e && layer && layer->m_depth == 0)
        return;
    DestroyElement(ps);
    ps->elementId = AttachAtDepth(system, 0);
}

void ParticleSystem_Destroy(int32_t system)
{
    if (Lookup(s_systems, system))
        FreeSystemRecord(system);
}

void ParticleSystem_DestroyAll()
{
    for (size_t i = 0; i < s_systems.size(); ++i)
        if (s_systems[i])
            FreeSystemRecord(int32_t(i));
    s_systems.clear();
    s_systems.shrink_to_fit();
    // A depth change still queued names a system that is gone; a later one may take its index.
    s_pendingDepth.clear();
    Effect_ForgetSystems();
}

bool ParticleSystem_Exists(int32_t system) { return Lookup(s_systems, system) != nullptr; }

CParticleSystem* ParticleSystem_Get(int32_t system) { return Lookup(s_systems, system); }

int32_t ParticleSystem_SlotCount() { return int32_t(s_systems.size()); }

int32_t ParticleSystem_Count()
{
    return int32_t(std::count_if(s_systems.begin(), s_systems.end(), [](CParticleSystem* s) { return s != nullptr; }));
}

// Emitters, position and settings are kept.
void ParticleSystem_ClearParticles(int32_t system)
{
    if (CParticleSystem* ps = Lookup(s_systems, system))
        FreeParticles(ps);
}

int32_t ParticleSystem_ParticleCount(int32_t system)
{
    CParticleSystem* ps = Lookup(s_systems, system);
    return ps ? ps->count : 0;
}

void ParticleSystem_SetDrawOrder(int32_t system, bool oldToNew)
{
    if (CParticleSystem* ps = Lookup(s_systems, system))
        ps->oldToNew = oldToNew;
}

void ParticleSystem_SetPosition(int32_t system, float x, float y)
{
    if (CParticleSystem* ps = Lookup(s_systems, system)) {
        ps->x = x;
        ps->y = y;
    }
}

void ParticleSystem_SetAutoUpdate(int32_t system, bool on)
{
    if (CParticleSystem* ps = Lookup(s_systems, system))
        ps->automaticUpdate = on;
}

void ParticleSystem_SetAutoDraw(int32_t system, bool on)
{
    if (CParticleSystem* ps = Lookup(s_systems, system))
        ps->automaticDraw = on;
}

void ParticleSystem_SetDepth(int32_t system, float depth)
{
    CParticleSystem* ps = Lookup(s_systems, system);
    if (!ps)
        return;
    // The new depth counts at once for drawing by depth; the layer element follows when the queue
    // is processed. Since the depth is read only then, a system set to 10 and then 20 moves once,
    // to 20.
    ps->depth = depth;
    if (std::find(s_pendingDepth.begin(), s_pendingDepth.end(), system) == s_pendingDepth.end()) {
        if (s_pendingDepth.capacity() == 0)
            s_pendingDepth.reserve(32);
        s_pendingDepth.push_back(system);
    }
}

void ParticleSystem_MoveToDepthLayer(int32_t system)
{
    CParticleSystem* ps = Lookup(s_systems, system);
    if (!ps || !g_IsVersion2Data)
        return;
    DestroyElement(ps);
    // Layers have whole depths, so the fraction is dropped: 99.9 goes to a layer at 99.
    ps->elementId = AttachAtDepth(system, int32_t(ps->depth));
}

void ParticleSystem_ProcessDepthChanges()
{
    // A move may queue nothing further, but read the list afresh all the same.
    for (size_t i = 0; i < s_pendingDepth.size(); ++i)
        ParticleSystem_MoveToDepthLayer(s_pendingDepth[i]);
    // Systems destroyed while queued were skipped by the lookup in the move; their entries go here
    // too.
    s_pendingDepth.clear();
}

const std::vector<int32_t>& ParticleSystem_PendingDepthChanges() { return s_pendingDepth; }

int32_t ParticleSystem_GetLayer(int32_t system)
{
    CParticleSystem* ps = Lookup(s_systems, system);
    if (!ps || !g_pCurrentRoom)
        return -1;
    CLayer* layer = nullptr;
    CLayerElement* e = GetLayerElementFromID(g_pCurrentRoom, ps->elementId, &layer);
    // A system without an element, as with older game data, answers -1.
    return e && layer ? layer->m_id : -1;
}

void ParticleSystem_SetLayer(int32_t system, int32_t layerId)
{
    CParticleSystem* ps = Lookup(s_systems, system);
    if (!ps || !g_IsVersion2Data)
        return;
    // The old element goes before the new layer is looked up. If that lookup fails, the system has
    // no element until it is moved or the next room starts.
    DestroyElement(ps);
    CRoom* target = GetLayerTargetRoom();
    if (!target || target != g_pCurrentRoom)
        return;
    CLayer* layer = GetLayerFromID(target, layerId);
    if (!layer)
        return;
    ps->elementId = AttachToLayer(system, layer);
    // The depth follows the layer, so attaching again by depth later lands at the same level.
    if (ps->elementId != -1)
        ps->depth = float(layer->m_depth);
}

void ParticleSystems_RoomEnd()
{
    if (!g_IsVersion2Data)
        return;
    // Starts afresh for all slots, so no name from an earlier room is carried over.
    s_layerNames.assign(s_systems.size(), std::string());
    s_hasLayerName.assign(s_systems.size(), false);
    for (size_t i = 0; i < s_systems.size(); ++i) {
        CParticleSystem* ps = s_systems[i];
        if (!ps)
            continue;
        CLayer* layer = nullptr;
        if (ps->elementId != -1 && g_pCurrentRoom)
            GetLayerElementFromID(g_pCurrentRoom, ps->elementId, &layer);
        // Dynamic layers are not remembered by name; their systems return by depth instead.
        if (layer && !layer->m_dynamic && layer->m_pName) {
            s_layerNames[i] = layer->m_pName;
            s_hasLayerName[i] = true;
        }
        DestroyElement(ps);
        // Comes after the element is gone. The slot is now free, and a system made later at this
        // index must not inherit the layer name.
        if (ps->destroyAtRoomEnd) {
            FreeSystemRecord(int32_t(i));
            s_hasLayerName[i] = false;
        }
    }
}

void ParticleSystems_RoomStart()
{
    if (!g_IsVersion2Data)
        return;
    // Systems made since the last room ended, or before any did, have no entry yet.
    if (s_layerNames.size() < s_systems.size()) {
        s_layerNames.resize(s_systems.size());
        s_hasLayerName.resize(s_systems.size(), false);
    }
    for (size_t i = 0; i < s_systems.size(); ++i) {
        CParticleSystem* ps = s_systems[i];
        // A system that already has an element, for instance one created in the new room, is left
        // where it is.
        if (!ps || ps->elementId != -1 || !g_pCurrentRoom)
            continue;
        const int32_t depth = int32_t(ps->depth);
        if (s_hasLayerName[i]) {
            CLayer* layer = GetLayerFromName(g_pCurrentRoom, s_layerNames[i].c_str());
            // The new room has no layer of that name, so one is made at the system's depth.
            if (!layer)
                layer = CreateLayer(g_pCurrentRoom, depth, s_layerNames[i].c_str());
            ps->elementId = AttachToLayer(int32_t(i), layer);
        }
        // Reached by systems without a remembered layer and by those whose attachment by name
        // failed.
        if (ps->elementId == -1)
            ps->elementId = AttachAtDepth(int32_t(i), depth);
    }
    s_layerNames.clear();
    s_hasLayerName.clear();
}

// ---- emitters ----

int32_t ParticleEmitter_Create(int32_t system)
{
    CParticleSystem* ps = Lookup(s_systems, system);
    if (!ps)
        return -1;
    size_t slot = 0;
    // Unlike the other tables, emitter slots are never null; a free one holds a record with exists
    // false.
    while (slot < ps->emitters.size() && ps->emitters[slot]->exists)
        ++slot;
    auto* e = new CParticleEmitter{};
    e->exists = true;
    if (slot < ps->emitters.size()) {
        // A fresh record replaces the dead one, so no region or stream setting survives from it.
        delete ps->emitters[slot];
        ps->emitters[slot] = e;
    } else {
        ps->emitters.push_back(e);
    }
    ++s_emitterTotal;
    return int32_t(slot);
}

void ParticleEmitter_Destroy(int32_t system, int32_t emitter)
{
    CParticleEmitter* e = EmitterAt(system, emitter);
    if (e && e->exists) {
        // The record stays so that the indices of the other emitters hold; ParticleEmitter_Create
        // reuses the slot.
        e->exists = false;
        --s_emitterTotal;
    }
}

void ParticleEmitter_DestroyAll(int32_t system)
{
    if (CParticleSystem* ps = Lookup(s_systems, system))
        DeleteEmitters(ps);
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter)
{
    CParticleEmitter* e = EmitterAt(system, emitter);
    return e && e->exists;
}

void ParticleEmitter_Clear(int32_t system, int32_t emitter)
{
    CParticleEmitter* e = EmitterAt(system, emitter);
    // Zeroes the region and stream but keeps the emitter alive, so the total does not change. The
    // values are given in the order of the fields, with exists first.
    if (e && e->exists)
        *e = CParticleEmitter{true, 0, 0, 0, 0, 0, 0, 0, 0};
}

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution)
{
    CParticleEmitter* e = EmitterAt(system, emitter);
    if (!e || !e->exists)
        return;
    // The bounds are stored as given, without putting minimum and maximum in order.
    e->xmin = xmin;
    e->xmax = xmax;
    e->ymin = ymin;
    e->ymax = ymax;
    e->shape = shape;
    e->distribution = distribution;
}

// Reports a missing system or emitter on the console, where the other emitter functions stay
// silent.
void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number)
{
    if (!Lookup(s_systems, system)) {
        g_pDebugConsole->Printf("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    CParticleEmitter* e = EmitterAt(system, emitter);
    if (!e) {
        g_pDebugConsole->Printf("part_emitter_stream :: specified emitter does not exist\n");
        return;
    }
    e->type = type;
    e->number = number;
}

int32_t ParticleEmitter_Count() { return s_emitterTotal; }

// ---- the engine ----

void Particles_Reset()
{
    // Destroying the types and systems also makes the effects forget theirs, so the next effect
    // builds them again.
    ParticleType_DestroyAll();
    ParticleSystem_DestroyAll();
    Particles_ForgetShapeImages();
}

// Goes further than Particles_Reset: it also frees the textures and the memory of the depth queue.
void Particles_Shutdown()
{
    ParticleType_DestroyAll();
    ParticleSystem_DestroyAll();
    s_pendingDepth.clear();
    s_pendingDepth.shrink_to_fit();
    s_layerNames.clear();
    s_hasLayerName.clear();
    Particles_ForgetShapeImages();
    Particles_FreeTextures();
}
