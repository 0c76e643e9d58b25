#pragma once
// The current room's collision tree: an R-tree of the bounding boxes of the instances that can
// take part in collisions, filled lazily and refreshed only for instances that moved, when a
// query or the collision-event pass is about to use it.

#include "core/RTree.h"
#include "game/Instance.h"

#include <cstdint>

using CollisionTree = RTree<CInstance*, float, float, 6, 2>;

// An intrusive list through one of the instance's links; members join at the front and are in
// it at most once.
struct InstanceLinkList
{
    explicit InstanceLinkList(InstanceLink CInstance::*link) : link(link) {}
    InstanceLinkList(const InstanceLinkList&) = delete;
    InstanceLinkList& operator=(const InstanceLinkList&) = delete;

    // Puts the instance at the front, moving it there when it is already in the list.
    void PushFront(CInstance* inst);
    void Unlink(CInstance* inst);
    CInstance* PopFront();
    bool Contains(const CInstance* inst) const { return (inst->*link).list == this; }
    void Clear();

    CInstance* head = nullptr;
    int32_t count = 0;
    InstanceLink CInstance::*const link;
};

// The tree of the current room; null until first needed.
extern CollisionTree* g_CollisionTree;
// Instances whose tree entry must be refreshed before the tree is next used.
extern InstanceLinkList g_CollisionMovedList;
// Instances the next collision-event pass examines.
extern InstanceLinkList g_CollisionEventList;
// Set once a query over all instances has put every instance into the tree; cleared with the room.
extern bool g_CollisionAllQueried;
// Instance flags that keep an instance out of the tree.
extern uint32_t g_CollisionExcludeFlags;

// The instance can be in the tree: it is solid, its object type has collision events or has been
// named by a query, or every instance has been queried; and it is not managed in a rollback game.
bool Collision_Qualifies(const CInstance* inst);

// Enters a new or returning instance: its box is recomputed, which inserts it when it qualifies,
// and it is queued for the next collision-event pass.
void Collision_AddInstance(CInstance* inst);
// After a change of position, speed, sprite, mask, scale, angle, object, solidity or activation.
void Collision_MarkMoved(CInstance* inst);
void Collision_QueueEventCheck(CInstance* inst);
// From the bounding-box computation: moves the instance's entry to its new box.
void Collision_BoundsChanged(CInstance* inst, const float previous[4]);
// Enters an instance that is not in the tree under its current box.
void Collision_Insert(CInstance* inst);
// Takes the instance out of the tree and both lists.
void Collision_RemoveInstance(CInstance* inst);
// The tree holds an entry of the instance under its current box (a check for debug builds: every
// freed instance must be out of the tree first).
bool Collision_HasEntry(CInstance* inst);
// Refreshes the entries of every moved instance; runs before any use of the tree.
void Collision_UpdateTree();
// Replaces the tree by one built from the current room's active instances; with the argument the
// object types forget that queries named them.
void Collision_RebuildTree(bool clearQueried);
// Deletes the tree, makes an empty one and empties both lists.
void Collision_ResetTree();
// Entering or leaving a rollback game: managed instances leave or rejoin the tree.
void Collision_EnableRollbackFilter();
void Collision_DisableRollbackFilter();

// Searches the tree, if any. While a search runs, instances whose boxes change are only marked
// moved, so the tree never changes under a walk.
int Collision_Search(const float min[2], const float max[2], CollisionTree::Callback callback, void* user);
void Collision_SearchSegment(float x, float y, float dx, float dy, CollisionTree::Callback callback, void* user);
