/*
 * Keeps the table of object types, hashed by index into chains, together with each type's event
 * map, parent and child links, and lists of instances. Events flow down the parent chain: entries
 * are inherited first, collision entries are then widened to the descendants of the other object,
 * and the per-event index lists and collision pairs are built last from the finished maps. A map
 * entry may point at an event that another type defines, so CEvent::owner decides who frees it,
 * and borrowed entries must leave the maps before their definer is deleted. Instances flow up:
 * each is listed under its exact type and in the inclusive lists of that type and its ancestors.
 */
#include "game/Object_Type.h"

#include "core/Memory_Manager.h"
#include "game/Instance.h"
#include "core/Console.h"
#include "core/Timing.h"
#include "vm/Code_Entry.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <unordered_set>

int32_t g_ObjectTypeCount = 0;
int32_t g_InternalObjectIndex = -1;
bool g_AnyManagedObject = false;

namespace {

constexpr int kBuckets = 512;

// Picks the chain by the low nine bits of the index, so 1 and 513 share chain 1 and a lookup must
// still compare m_index. The mask works only while kBuckets is a power of two.
std::vector<CObjectType*>& Bucket(int32_t index)
{
    static std::vector<CObjectType*> buckets[kBuckets];
    return buckets[uint32_t(index) & (kBuckets - 1)];
}

// Rows of the per-event lists: subtypes listed per event type.
int SubtypeRows(int32_t type)
{
    switch (type) {
    case EVENT_CREATE:
    case EVENT_DESTROY:
    case EVENT_PRECREATE:
        return 1;
    case EVENT_ALARM:
        return 13;
    case EVENT_STEP:
        return 17;
    case EVENT_KEYBOARD:
    case EVENT_MOUSE:
    case EVENT_OTHER:
    case EVENT_KEYPRESS:
    case EVENT_KEYRELEASE:
    case EVENT_GESTURE:
        return 129;
    case EVENT_DRAW:
        return 78;
    default:
        return 0;
    }
}

std::vector<int32_t> s_eventLists[EVENT_TYPE_COUNT][256];
// Each pair holds the lower index first, sorted and without duplicates. Pairs are carried over
// from one rebuild to the next until FreeEventObjectLists empties them.
std::vector<std::pair<int32_t, int32_t>> s_collisionPairs;

int64_t NowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Enters the event in x's map under the key of each descendant of other, with the CEvent itself
// shared and its owner unchanged.
void AddCollisionEventForDescendants(CObjectType* x, CEvent* event, CObjectType* other)
{
    for (const auto& [index, child] : other->m_children) {
        const int64_t key = EventKey(EVENT_COLLISION, index);
        // A nearer entry wins, and its subtree is left to it. If x handles 3 and also 3's child 5,
        // then 5's child 7 gets the event for 5, not the one for 3.
        if (x->m_events.count(key))
            continue;
        x->m_events[key] = event;
        AddCollisionEventForDescendants(x, event, child);
    }
}

void ExpandCollisionEvents(CObjectType* x)
{
    if (x->m_flags & OBJT_COLLISIONS_WIDENED)
        return;
    // Marked first: a parent cycle cannot be loaded, but a type is never expanded twice.
    x->m_flags |= OBJT_COLLISIONS_WIDENED;
    // The parent goes first because its widened entries are copied into x at the end.
    if (x->m_pParent)
        ExpandCollisionEvents(x->m_pParent);
    // The pairs are gathered before the map changes: entries inserted during the walk could
    // otherwise be visited by it and widened in their turn.
    std::vector<std::pair<CEvent*, CObjectType*>> pairs;
    for (const auto& [key, event] : x->m_events) {
        if (int32_t(key >> 32) != EVENT_COLLISION)
            continue;
        // The low half of the key is the other object's index and the high half the event type:
        // EventKey(4, 7) is 0x400000007.
        CObjectType* other = GetObjectTypeFromIndex(int32_t(uint32_t(key)));
        if (other && !other->m_children.empty())
            pairs.emplace_back(event, other);
    }
    for (auto& [event, other] : pairs)
        AddCollisionEventForDescendants(x, event, other);
    // Takes over the parent's collision entries only where x still has none, so x's own widened
    // events come before the parent's. Entries whose other object does not exist are left behind.
    if (CObjectType* parent = x->m_pParent) {
        for (const auto& [key, event] : parent->m_events) {
            if (int32_t(key >> 32) == EVENT_COLLISION && ObjectExists(int32_t(uint32_t(key))) && !x->m_events.count(key))
                x->m_events[key] = event;
        }
    }
}

// Marks both sides of each collision event and, when physics is in use, records their index pairs.
// It reads the finished maps, so inheritance and widening must be done by then.
void CreateColPairs()
{
    const int64_t start = NowMicros();
    bool physics = g_AnyManagedObject;
    for (CObjectType* type : ObjectTypes_InTableOrder())
        physics = physics || type->m_usesPhysics;
    int withCollisions = 0;
    // Seeded with the earlier pairs, so a rebuild adds to them and never drops one.
    std::set<std::pair<int32_t, int32_t>> pairs(s_collisionPairs.begin(), s_collisionPairs.end());
    for (int32_t i = 0; i < g_ObjectTypeCount; ++i) {
        CObjectType* type = GetObjectTypeFromIndex(i);
        // Indices below the count can have gaps, since Object_Delete does not lower
        // g_ObjectTypeCount.
        if (!type)
            continue;
        bool any = false;
        for (const auto& [key, event] : type->m_events) {
            if (int32_t(key >> 32) != EVENT_COLLISION)
                continue;
            any = true;
            type->m_flags |= OBJT_COLLISION_EVENTS;
            const int32_t otherIndex = int32_t(uint32_t(key));
            if (CObjectType* other = GetObjectTypeFromIndex(otherIndex)) {
                other->m_flags |= OBJT_COLLISION_EVENTS;
                if (physics)
                    pairs.insert({std::min(i, otherIndex), std::max(i, otherIndex)});
            }
        }
        if (any && physics)
            ++withCollisions;
    }
    s_collisionPairs.assign(pairs.begin(), pairs.end());
    const int64_t micros = NowMicros() - start;
    g_pErrorConsole->Printf(
        "CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d resizes %d final size %d\n",
        double(micros / 1000) / 1000.0, static_cast<long long>(micros), g_ObjectTypeCount, 0, withCollisions, 0,
        static_cast<int>(s_collisionPairs.size()));
}

} // namespace

// Adds at the tail in constant time without looking for duplicates, so an instance appended twice
// has two nodes.
void InstanceList::Append(CInstance* inst)
{
    auto* node = new InstanceListNode{inst, last, nullptr};
    if (last)
        last->next = node;
    else
        first = node;
    last = node;
    ++count;
}

// Searches from the head and unlinks the first node that holds inst; an instance that is not
// listed changes nothing.
void InstanceList::Remove(CInstance* inst)
{
    for (InstanceListNode* node = first; node; node = node->next) {
        if (node->inst != inst)
            continue;
        (node->prev ? node->prev->next : first) = node->next;
        (node->next ? node->next->prev : last) = node->prev;
        delete node;
        --count;
        return;
    }
}

// Frees the nodes only; the instances and their pointers to the type are left as they are.
void InstanceList::Clear()
{
    while (first) {
        InstanceListNode* next = first->next;
        delete first;
        first = next;
    }
    last = nullptr;
    count = 0;
}

namespace {

// Every object type that exists. An instance can outlive its type (destroyed and awaiting the sweep,
// deactivated, or kept by a persistent room when the types are freed): its release then must leave
// the freed type alone.
std::unordered_set<const CObjectType*>& LiveTypes()
{
    static std::unordered_set<const CObjectType*> live;
    return live;
}

} // namespace

CObjectType::CObjectType()
{
    LiveTypes().insert(this);
}

CObjectType::~CObjectType()
{
    LiveTypes().erase(this);
    m_instances.Clear();
    m_inclusiveInstances.Clear();
    // Inherited entries share their definer's event: the table drops them from every type
    // before any type is deleted, so what is left here is the type's own (a widened collision
    // event stands under several keys).
    std::set<CEvent*> own;
    for (auto& [key, event] : m_events)
        own.insert(event);
    for (CEvent* event : m_clearedEvents)
        own.insert(event);
    for (CEvent* event : own) {
        delete event->code;
        delete event;
    }
    MM_FREE(m_pName);
}

// Yields null for a negative or unknown index, which lets callers pass a parent index of -1
// directly.
CObjectType* GetObjectTypeFromIndex(int32_t index)
{
    if (index < 0)
        return nullptr;
    for (CObjectType* type : Bucket(index))
        if (type->m_index == index)
            return type;
    return nullptr;
}

bool ObjectExists(int32_t index)
{
    return GetObjectTypeFromIndex(index) != nullptr;
}

// The text belongs to the type, so the pointer must not be kept beyond the type's deletion. A
// missing type gives "<undefined>", a type without a name an empty string.
const char* ObjectGetName(int32_t index)
{
    CObjectType* type = GetObjectTypeFromIndex(index);
    return type ? (type->m_pName ? type->m_pName : "") : "<undefined>";
}

// Returns a copy of the pointers, so callers can change the table while they walk it. The order is
// by bucket, not by index: types 0, 1 and 512 come out as 0, 512, 1.
std::vector<CObjectType*> ObjectTypes_InTableOrder()
{
    std::vector<CObjectType*> all;
    for (int b = 0; b < kBuckets; ++b)
        for (CObjectType* type : Bucket(b))
            all.push_back(type);
    return all;
}

int32_t FindObjectByName(const char* name)
{
    if (!name)
        return -1;
    // With duplicate names the first in table order is found.
    for (CObjectType* type : ObjectTypes_InTableOrder())
        if (type->m_pName && std::strcmp(type->m_pName, name) == 0)
            return type->m_index;
    return -1;
}

// Finds inherited and widened entries as well as the type's own; ObjectType_FindOwnEvent tells
// them apart by owner.
CEvent* GetObjectEvent(CObjectType* type, int32_t eventType, int32_t subtype)
{
    if (!type)
        return nullptr;
    auto it = type->m_events.find(EventKey(eventType, subtype));
    return it == type->m_events.end() ? nullptr : it->second;
}

bool HasObjectEvent(CObjectType* type, int32_t eventType, int32_t subtype)
{
    return GetObjectEvent(type, eventType, subtype) != nullptr;
}

// A widened collision event keeps its definer as owner, so it is also found here under the index
// of a descendant of the other object.
CEvent* ObjectType_FindOwnEvent(CObjectType* type, int32_t eventType, int32_t subtype)
{
    CEvent* event = GetObjectEvent(type, eventType, subtype);
    return event && event->owner == type->m_index ? event : nullptr;
}

// Climbs by m_parentIndex and looks each parent up again, so a parent that no longer exists ends
// the walk. The type does not count as its own ancestor.
bool ObjectIsAncestor(CObjectType* type, int32_t index)
{
    // The chain is bounded by the table: a cycle is refused at load, but a chain made later
    // (object_set_parent) must not hang a lookup either.
    int steps = g_ObjectTypeCount + 1;
    for (CObjectType* a = type ? GetObjectTypeFromIndex(type->m_parentIndex) : nullptr; a && steps-- > 0;
         a = GetObjectTypeFromIndex(a->m_parentIndex)) {
        if (a->m_index == index)
            return true;
    }
    return false;
}

bool ObjectIsOrDescends(CObjectType* type, int32_t index)
{
    return type && (type->m_index == index || ObjectIsAncestor(type, index));
}

// Climbs by m_pParent, the links that ObjectRemoveInstance follows too. If they changed in between
// without the lists being moved, nodes would stay behind in the old ancestors;
// ObjectType_SetParent does that move.
void ObjectAddInstance(CObjectType* type, CInstance* inst)
{
    if (!type)
        return;
    type->m_instances.Append(inst);
    int steps = g_ObjectTypeCount + 1;
    for (CObjectType* t = type; t && steps-- > 0; t = t->m_pParent)
        t->m_inclusiveInstances.Append(inst);
}

void ObjectRemoveInstance(CObjectType* type, CInstance* inst)
{
    // The set is asked about the pointer value alone, so this test has to stay ahead of the first
    // access to a member.
    if (!type || !LiveTypes().contains(type))
        return;
    type->m_instances.Remove(inst);
    int steps = g_ObjectTypeCount + 1;
    for (CObjectType* t = type; t && steps-- > 0; t = t->m_pParent)
        t->m_inclusiveInstances.Remove(inst);
}

void ObjectClearInstanceLists()
{
    for (CObjectType* type : ObjectTypes_InTableOrder()) {
        type->m_instances.Clear();
        type->m_inclusiveInstances.Clear();
    }
}

// Walks from the nearest ancestor upwards, and emplace never replaces an entry, so the nearest
// definition wins. If 5 descends from 3 and 3 from 1, and both 3 and 1 define a create event, 5
// without its own gets the one from 3.
void ObjectType_Inherit(CObjectType* type)
{
    int steps = g_ObjectTypeCount + 1;
    for (CObjectType* a = GetObjectTypeFromIndex(type->m_parentIndex); a && a != type && steps-- > 0;
         a = GetObjectTypeFromIndex(a->m_parentIndex)) {
        for (const auto& [key, event] : a->m_events)
            type->m_events.emplace(key, event);
    }
}

// Judges by owner, so widened copies of the type's own collision events stay. It reads the events
// themselves, which must therefore not have been freed yet.
void ObjectType_DropInherited(CObjectType* type)
{
    for (auto it = type->m_events.begin(); it != type->m_events.end();) {
        if (it->second->owner != type->m_index)
            it = type->m_events.erase(it);
        else
            ++it;
    }
}

namespace {

// The type and its descendants, each after its parent.
void CollectFamily(CObjectType* type, std::vector<CObjectType*>& out)
{
    // Bounded like the ancestor walks: a family holds at most every type once.
    if (out.size() > size_t(g_ObjectTypeCount))
        return;
    out.push_back(type);
    for (const auto& [index, child] : type->m_children)
        if (child != type)
            CollectFamily(child, out);
}

void ForInclusiveInstances(CObjectType* type, void (*apply)(InstanceList&, CInstance*), CObjectType* from)
{
    // Copied first, so that changing the ancestors' lists cannot disturb the walk over this one.
    std::vector<CInstance*> instances;
    for (InstanceListNode* node = type->m_inclusiveInstances.first; node; node = node->next)
        instances.push_back(node->inst);
    int steps = g_ObjectTypeCount + 1;
    for (CObjectType* a = from; a && steps-- > 0; a = a->m_pParent)
        for (CInstance* inst : instances)
            apply(a->m_inclusiveInstances, inst);
}

} // namespace

// Moves links and instance lists only; the event maps keep the old inheritance until
// ObjectType_Reinherit runs.
void ObjectType_SetParent(CObjectType* type, int32_t parentIndex)
{
    // Must run while m_pParent still leads to the old ancestors. The type's own inclusive list is
    // not touched: when 5 moves from parent 2 to 3, its instances leave the list of 2 and join the
    // end of that of 3.
    ForInclusiveInstances(type, [](InstanceList& list, CInstance* inst) { list.Remove(inst); }, type->m_pParent);
    if (type->m_pParent)
        type->m_pParent->m_children.erase(type->m_index);
    CObjectType* parent = GetObjectTypeFromIndex(parentIndex);
    type->m_pParent = parent;
    type->m_parentIndex = parent ? parentIndex : -1;
    if (parent)
        parent->m_children[type->m_index] = type;
    ForInclusiveInstances(type, [](InstanceList& list, CInstance* inst) { list.Append(inst); }, parent);
}

void ObjectType_Reinherit(CObjectType* type)
{
    std::vector<CObjectType*> family;
    CollectFamily(type, family);
    // Parents come before children, because a child copies from its ancestors' maps and would pick
    // up stale entries from a parent not yet refreshed.
    for (CObjectType* t : family) {
        ObjectType_DropInherited(t);
        ObjectType_Inherit(t);
        // Without this the expansion below would return at once for the family; types whose bit
        // stays set are passed over.
        t->m_flags &= ~OBJT_COLLISIONS_WIDENED;
    }
    ObjectTypes_ExpandCollisionEvents();
    BuildEventObjectLists();
}

// Afterwards an ancestor's event can take the freed key: if 5 clears its create event and its
// parent 2 has one, 5 inherits that of 2. Clearing a collision event through one widened key
// removes it under all of them.
bool ObjectType_ClearOwnEvent(CObjectType* type, int32_t eventType, int32_t subtype)
{
    CEvent* event = ObjectType_FindOwnEvent(type, eventType, subtype);
    if (!event)
        return false;
    std::vector<CObjectType*> family;
    CollectFamily(type, family);
    // A widened collision event stands under several keys: every one of them goes.
    for (CObjectType* t : family)
        for (auto it = t->m_events.begin(); it != t->m_events.end();)
            it = it->second == event ? t->m_events.erase(it) : std::next(it);
    // The destructor frees it from here, as no map leads to it any more.
    type->m_clearedEvents.push_back(event);
    ObjectType_Reinherit(type);
    return true;
}

// m_index must be set beforehand and stay fixed, since it selects the chain. The count is left to
// the caller.
void ObjectTypes_Add(CObjectType* type)
{
    Bucket(type->m_index).push_back(type);
}

int32_t CreateInternalObject()
{
    auto* type = new CObjectType();
    // The current count serves as the new index and is raised on return, so with seven types
    // counted the new one is number 7.
    type->m_index = g_ObjectTypeCount;
    const std::string name = "__ZqInternalObject__" + std::to_string(type->m_index);
    // Comes from MM_ALLOC because the destructor releases the name with MM_FREE; the extra byte
    // holds the terminator.
    type->m_pName = static_cast<char*>(MM_ALLOC(name.size() + 1, false));
    std::memcpy(type->m_pName, name.c_str(), name.size() + 1);
    ObjectTypes_Add(type);
    return g_ObjectTypeCount++;
}

namespace {

// An instance outlives its type when it is destroyed but not yet swept, or when its type is deleted
// under it; its release would then walk a freed type's lists. Unlinks every listed instance from
// `type` (and its ancestors' inclusive lists) and clears the instance's pointers to it.
void DetachInstances(CObjectType* type)
{
    // Takes the head each time and ends only because ObjectRemoveInstance shortens the list, which
    // requires the type to be in LiveTypes still. It therefore has to run before the delete.
    while (type->m_instances.first) {
        CInstance* inst = type->m_instances.first->inst;
        ObjectRemoveInstance(type, inst);
        if (inst->m_pObject == type)
            inst->m_pObject = nullptr;
        if (inst->m_pPreviousObject == type)
            inst->m_pPreviousObject = nullptr;
    }
}

} // namespace

// Cuts the references to the type before freeing it. The count stays as it was, so the index
// becomes a gap that loops over indices must skip.
void Object_Delete(int32_t index)
{
    // The destructor frees the events this type defines, so the other maps have to lose them
    // first.
    for (CObjectType* type : ObjectTypes_InTableOrder()) {
        if (type->m_index == index)
            continue;
        for (auto it = type->m_events.begin(); it != type->m_events.end();)
            it = it->second->owner == index ? type->m_events.erase(it) : std::next(it);
    }
    std::vector<CObjectType*>& bucket = Bucket(index);
    for (auto it = bucket.begin(); it != bucket.end(); ++it) {
        if ((*it)->m_index == index) {
            CObjectType* type = *it;
            DetachInstances(type);
            bucket.erase(it);
            if (type->m_pParent)
                type->m_pParent->m_children.erase(index);
            for (auto& [childIndex, child] : type->m_children)
                child->m_pParent = nullptr;
            delete type;
            return;
        }
    }
}

void FreeObjectTypes()
{
    // Every type goes, so an instance keeps no type at all: one whose change of object is still
    // pending is listed only under its previous type yet points at the new one too.
    for (CObjectType* type : ObjectTypes_InTableOrder()) {
        for (InstanceListNode* node = type->m_instances.first; node; node = node->next)
            node->inst->m_pObject = node->inst->m_pPreviousObject = nullptr;
        type->m_instances.Clear();
        type->m_inclusiveInstances.Clear();
    }
    // A separate pass over all types before the first delete: the owner test reads the events, and
    // an event inherited by 5 from 2 would otherwise be deleted by both.
    for (CObjectType* type : ObjectTypes_InTableOrder())
        ObjectType_DropInherited(type);
    for (int b = 0; b < kBuckets; ++b) {
        for (CObjectType* type : Bucket(b))
            delete type;
        Bucket(b).clear();
    }
    g_ObjectTypeCount = 0;
    g_InternalObjectIndex = -1;
    g_AnyManagedObject = false;
}

// Returns the row itself, which BuildEventObjectLists refills in place, so a rebuild invalidates
// iterators into it. Alarms have 13 rows: subtypes 0 to 12 have a list, 13 yields the empty one.
const std::vector<int32_t>& EventObjectList(int32_t type, int32_t subtype)
{
    static const std::vector<int32_t> empty;
    if (type < 0 || type >= EVENT_TYPE_COUNT || subtype < 0 || subtype >= SubtypeRows(type))
        return empty;
    return s_eventLists[type][subtype];
}

// Refills each row in ascending object index, counting inherited events as well. It has to run
// again after the event maps change, as ObjectType_Reinherit does.
void BuildEventObjectLists()
{
    for (int32_t type = 0; type < EVENT_TYPE_COUNT; ++type) {
        const int rows = type == EVENT_COLLISION ? 0 : SubtypeRows(type);
        for (int32_t sub = 0; sub < rows; ++sub) {
            std::vector<int32_t>& row = s_eventLists[type][sub];
            row.clear();
            for (int32_t i = 0; i < g_ObjectTypeCount; ++i)
                if (HasObjectEvent(GetObjectTypeFromIndex(i), type, sub))
                    row.push_back(i);
        }
    }
    CreateColPairs();
}

void FreeEventObjectLists()
{
    for (auto& rows : s_eventLists)
        for (auto& row : rows)
            std::vector<int32_t>().swap(row);
    s_collisionPairs.clear();
}

const std::vector<std::pair<int32_t, int32_t>>& CollisionPairs()
{
    return s_collisionPairs;
}

// Widening the collision events of every type, after inheritance (the loader calls it).
void ObjectTypes_ExpandCollisionEvents()
{
    // The table order does not matter, as each type expands its parent first and the flag stops a
    // second pass. The child links of all types must already be in place.
    for (CObjectType* type : ObjectTypes_InTableOrder())
        ExpandCollisionEvents(type);
}
