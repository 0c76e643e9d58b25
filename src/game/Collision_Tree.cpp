/*
 * Keeps instance boxes in a spatial tree, with two linked lists of instances waiting for work: one
 * for entries to be refiled, one for the collision-event pass. A move only queues an instance; the
 * refresh before a search recomputes its box and refiles its entry. While a search runs the tree
 * must not change, so box changes are queued as well. The in-tree flag on an instance has to agree
 * with the tree, since inserts and removals are decided by it.
 */
#include "game/Collision_Tree.h"

#include "game/Instance_Collision.h"
#include "game/Object_Type.h"
#include "game/Rollback_State.h"
#include "game/Room.h"

#include <cassert>

CollisionTree* g_CollisionTree = nullptr;
// Each list threads through its own link member, so an instance can be in both at once.
InstanceLinkList g_CollisionMovedList(&CInstance::m_movedLink);
InstanceLinkList g_CollisionEventList(&CInstance::m_eventLink);
bool g_CollisionAllQueried = false;
// An instance with one of these flags is not entered by a query; rollback mode adds the managed
// flag.
uint32_t g_CollisionExcludeFlags = INST_DEAD | INST_DEACTIVATED | INST_IN_COLLISION_TREE | INST_DESTROY_DEFERRED;

namespace {

// Searches in progress; the tree must not change under them.
int s_searching = 0;

struct SearchScope
{
    // A counter rather than a flag, so a search started from another's callback does not end the
    // outer one's protection.
    SearchScope() { ++s_searching; }
    ~SearchScope() { --s_searching; }
    SearchScope(const SearchScope&) = delete;
    SearchScope& operator=(const SearchScope&) = delete;
};

CollisionTree* Tree()
{
    if (g_CollisionTree == nullptr)
        g_CollisionTree = new CollisionTree();
    return g_CollisionTree;
}

uint32_t TypeFlags(const CInstance* inst)
{
    return inst->m_pObject != nullptr ? inst->m_pObject->m_flags : 0;
}

bool TakesPart(const CInstance* inst)
{
    // Solid instances count whatever their type, which lets the solid place test rely on the tree
    // alone.
    return (TypeFlags(inst) & (OBJT_COLLISION_EVENTS | OBJT_COLLISION_QUERIED)) || (inst->m_instFlags & INST_SOLID);
}

// The entry may be stored under a box the instance no longer has: the tree's whole cover finds it.
void RemoveEntry(CInstance* inst, const float box[4])
{
    if (g_CollisionTree == nullptr)
        return;
    // The given box usually finds the entry without searching the whole tree.
    if (g_CollisionTree->Remove(&box[0], &box[2], inst))
        return;
    const CollisionTree::Rect cover = g_CollisionTree->Cover();
    g_CollisionTree->Remove(cover.min, cover.max, inst);
}

// Moves an entry to the instance's current box.
void Reinsert(CInstance* inst, const float previous[4])
{
    if (inst->m_instFlags & INST_IN_COLLISION_TREE)
        RemoveEntry(inst, previous);
    Collision_Insert(inst);
}


} // namespace

void InstanceLinkList::PushFront(CInstance* inst)
{
    // An instance already queued moves to the front instead of being linked twice, which keeps the
    // count right.
    if (Contains(inst)) {
        if (head == inst)
            return;
        Unlink(inst);
    }
    InstanceLink& l = inst->*link;
    l.prev = nullptr;
    l.next = head;
    l.list = this;
    if (head != nullptr)
        (head->*link).prev = inst;
    head = inst;
    ++count;
}

void InstanceLinkList::Unlink(CInstance* inst)
{
    InstanceLink& l = inst->*link;
    // Unlinking an instance that is not in this list does nothing, so callers need not check.
    if (l.list != this)
        return;
    if (l.prev != nullptr)
        (l.prev->*link).next = l.next;
    else
        head = l.next;
    if (l.next != nullptr)
        (l.next->*link).prev = l.prev;
    // Clearing the link also clears its list pointer, which is what marks the instance as out of
    // the list.
    l = InstanceLink();
    --count;
}

CInstance* InstanceLinkList::PopFront()
{
    CInstance* inst = head;
    if (inst != nullptr)
        Unlink(inst);
    return inst;
}

void InstanceLinkList::Clear()
{
    while (PopFront() != nullptr) {
    }
}

bool Collision_Qualifies(const CInstance* inst)
{
    // Comes before the other tests, so in rollback mode even a solid managed instance stays out of
    // the tree.
    if ((inst->m_instFlags & INST_MANAGED) && g_RollbackMode)
        return false;
    return g_CollisionAllQueried || TakesPart(inst);
}

void Collision_AddInstance(CInstance* inst)
{
    Tree();
    inst->ComputeBoundingBox(true);
    Collision_QueueEventCheck(inst);
}

void Collision_MarkMoved(CInstance* inst)
{
    if (!TakesPart(inst))
        return;
    g_CollisionMovedList.PushFront(inst);
    Collision_QueueEventCheck(inst);
}

void Collision_QueueEventCheck(CInstance* inst)
{
    if (TypeFlags(inst) & OBJT_COLLISION_EVENTS)
        g_CollisionEventList.PushFront(inst);
}

void Collision_BoundsChanged(CInstance* inst, const float previous[4])
{
    const bool inTree = (inst->m_instFlags & INST_IN_COLLISION_TREE) != 0;
    // An instance that is not live is not entered, but one still in the tree has its entry kept in
    // step with its box.
    if ((!inTree && (inst->m_instFlags & INST_NOT_LIVE)) || !Collision_Qualifies(inst))
        return;
    if (s_searching > 0) {
        // The update before the tree's next use moves the entry, found then through the cover.
        g_CollisionMovedList.PushFront(inst);
        return;
    }
    Reinsert(inst, previous);
}

void Collision_Insert(CInstance* inst)
{
    assert(s_searching == 0);
    // The entry is filed under the box of this moment; if the box changes later, removal needs the
    // old one or falls back to the cover.
    Tree()->Insert(&inst->i_bbox[0], &inst->i_bbox[2], inst);
    inst->m_instFlags |= INST_IN_COLLISION_TREE;
}

namespace {

struct Probe
{
    CInstance* inst;
    bool found;
};

bool FindProbe(CInstance* entry, void* user)
{
    auto* probe = static_cast<Probe*>(user);
    probe->found = probe->found || entry == probe->inst;
    // Returning false ends the search once the instance is found.
    return !probe->found;
}

} // namespace

bool Collision_HasEntry(CInstance* inst)
{
    if (g_CollisionTree == nullptr)
        return false;
    Probe probe{inst, false};
    g_CollisionTree->Search(&inst->i_bbox[0], &inst->i_bbox[2], FindProbe, &probe);
    return probe.found;
}

void Collision_RemoveInstance(CInstance* inst)
{
    // An instance may come here again once it is out of the tree and the lists (detached from
    // its room, then released by the collector); nothing shared is touched then.
    if (inst->m_instFlags & INST_IN_COLLISION_TREE) {
        assert(s_searching == 0);
        // The flag is cleared only after the entry is gone, and the assert then checks that none
        // is left around the current box.
        RemoveEntry(inst, inst->i_bbox);
        inst->m_instFlags &= ~INST_IN_COLLISION_TREE;
        assert(!Collision_HasEntry(inst));
    }
    g_CollisionMovedList.Unlink(inst);
    g_CollisionEventList.Unlink(inst);
}

void Collision_UpdateTree()
{
    // Popping unlinks the instance before it is handled, so it can be queued again for a later
    // refresh.
    while (CInstance* inst = g_CollisionMovedList.PopFront()) {
        if (inst->m_instFlags & INST_NOT_LIVE)
            continue;
        // Copied before the box is recomputed in place, because the entry is still filed under the
        // old box.
        const float previous[4] = {inst->i_bbox[0], inst->i_bbox[1], inst->i_bbox[2], inst->i_bbox[3]};
        // Skeleton bounds are written straight into the box, so the dirty flag is cleared by hand.
        if (inst->m_pSkeleton != nullptr && Skeleton_GetBounds(inst, inst->i_bbox))
            inst->m_instFlags &= ~INST_BBOX_DIRTY;
        else
            inst->ComputeBoundingBox(false);
        if (Collision_Qualifies(inst))
            Reinsert(inst, previous);
    }
}

void Collision_RebuildTree(bool clearQueried)
{
    assert(s_searching == 0);
    delete g_CollisionTree;
    g_CollisionTree = new CollisionTree();
    CRoom* room = g_pCurrentRoom;
    if (room == nullptr)
        return;
    if (clearQueried)
        for (CObjectType* type : ObjectTypes_InTableOrder())
            type->m_flags &= ~OBJT_COLLISION_QUERIED;
    for (CInstance* inst = room->m_active.head; inst != nullptr; inst = inst->m_pNextDepth) {
        // The old entries went with the old tree. A flag left set would keep queries from entering
        // the instance again.
        inst->m_instFlags = (inst->m_instFlags & ~INST_IN_COLLISION_TREE) | INST_BBOX_DIRTY;
        if (TakesPart(inst)) {
            // The new tree starts empty; the next refresh files these instances.
            g_CollisionMovedList.PushFront(inst);
            Collision_QueueEventCheck(inst);
        }
        if (!(inst->m_instFlags & g_CollisionExcludeFlags))
            inst->ComputeBoundingBox(true);
    }
    // Deactivated instances lose the flag too, so they can be entered once they are active again.
    for (CInstance* inst = room->m_deactivated.head; inst != nullptr; inst = inst->m_pNextDepth)
        inst->m_instFlags &= ~INST_IN_COLLISION_TREE;
}

void Collision_ResetTree()
{
    assert(s_searching == 0);
    delete g_CollisionTree;
    g_CollisionTree = new CollisionTree();
    // Instances queued for the old tree must not be filed into the new one.
    g_CollisionMovedList.Clear();
    g_CollisionEventList.Clear();
}

void Collision_EnableRollbackFilter()
{
    // The mask changes first because the rebuild reads it.
    g_CollisionExcludeFlags |= INST_MANAGED;
    Collision_RebuildTree(true);
}

void Collision_DisableRollbackFilter()
{
    g_CollisionExcludeFlags &= ~INST_MANAGED;
    Collision_RebuildTree(true);
}

int Collision_Search(const float min[2], const float max[2], CollisionTree::Callback callback, void* user)
{
    if (g_CollisionTree == nullptr)
        return 0;
    // Held until the search returns, so a box changed from inside the callback is queued instead
    // of refiled.
    SearchScope scope;
    return g_CollisionTree->Search(min, max, callback, user);
}

void Collision_SearchSegment(float x, float y, float dx, float dy, CollisionTree::Callback callback, void* user)
{
    if (g_CollisionTree == nullptr)
        return;
    SearchScope scope;
    g_CollisionTree->SearchSegment(x, y, dx, dy, callback, user);
}
