/*
 * Answers which instances a shape or a placed instance meets. Each command builds a query and an
 * exact test, then either walks the target's instances directly or searches the collision tree for
 * boxes nearby and runs the exact test on what comes back. The plan step makes that choice and, on
 * the first query of an object type, enters its instances into the tree. Hits go through one
 * function that either stops the walk or fills the caller's list. Place tests move self for the
 * duration of the query, so the exact test sees it at the asked position.
 */
#include "game/Collision_Query.h"

#include "data/Support_Data_Structures.h"
#include "game/Collision_Tree.h"
#include "game/Instance.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "game/Object_Type.h"
#include "game/Option_Main.h"
#include "game/Rollback_State.h"
#include "game/Room.h"
#include "vm/RValue.h"
#include "vm/RuntimeError.h"

#include <cmath>
#include <utility>

namespace {

// Splits the target numbers: from here up a target is an instance id, and from 0 to 99999 an
// object index.
constexpr int32_t kFirstInstanceId = 100000;
constexpr int32_t kAllInstances = -3;

bool Live(const CInstance* inst)
{
    return !(inst->m_instFlags & INST_NOT_LIVE);
}

bool IsSelfInstance(CInstance* self)
{
    return InstanceOf(self) != nullptr;
}

// The candidates of one query and what it has found.
struct Query
{
    int32_t target;
    CInstance* skip; // self when it must not be a candidate
    CDS_List* list;
    CInstance* found = nullptr;
};

// Records a hit; true when the walk goes on.
bool Hit(Query& q, CInstance* inst)
{
    // Without a list the first hit is the answer, so the walk ends; with one, found stays null and
    // every hit is collected.
    if (q.list == nullptr) {
        q.found = inst;
        return false;
    }
    RValue id;
    RValue_SetReal(&id, inst->i_id);
    q.list->Add(&id);
    return true;
}

bool MatchesTarget(const CInstance* inst, int32_t target)
{
    // The tree mixes instances of different object types, so a tree search needs this filter; a
    // direct walk already starts from the right instances.
    if (target == kAllInstances)
        return true;
    if (target >= kFirstInstanceId)
        return inst->i_id == target;
    return ObjectIsOrDescends(inst->m_pObject, target);
}

// Walks the live candidates of a target directly, in list order.
template <typename Test> CInstance* WalkCandidates(Query q, Test test)
{
    if (g_pCurrentRoom == nullptr)
        return nullptr;
    // Returns true to go on. The order matters: the exact test runs only for live candidates other
    // than the skipped one, and a hit is recorded only once that test has passed.
    auto visit = [&](CInstance* inst) {
        return inst == nullptr || inst == q.skip || !Live(inst) || !test(inst) || Hit(q, inst);
    };
    if (q.target == kAllInstances) {
        for (CInstance* inst = g_pCurrentRoom->m_active.head; inst; inst = inst->m_pNextDepth)
            if (!visit(inst))
                break;
    } else if (q.target >= kFirstInstanceId) {
        // An id names at most one instance, so there is no walk to stop; a failed lookup is passed
        // over by the null check in visit.
        visit(GetInstanceFromID(q.target));
    } else if (CObjectType* type = GetObjectTypeFromIndex(q.target)) {
        for (InstanceListNode* node = type->m_inclusiveInstances.first; node; node = node->next)
            if (!visit(node->inst))
                break;
    }
    return q.found;
}

template <typename Test> struct TreeWalk
{
    Query* q;
    Test* test;

    static bool Visit(CInstance* inst, void* user)
    {
        auto* walk = static_cast<TreeWalk*>(user);
        Query& q = *walk->q;
        // The box search knows nothing of the target or of instance state, so each entry is
        // filtered here before the costlier exact test.
        if (!Live(inst) || !IsInstance(AsObject(inst)) || !MatchesTarget(inst, q.target) || inst == q.skip)
            return true;
        return !(*walk->test)(inst) || Hit(q, inst);
    }
};

// Searches the tree after refreshing it; `search` runs the tree search with the callback.
template <typename Search, typename Test> CInstance* WalkTree(Query q, Search search, Test test)
{
    // Must come before the search: moved instances wait in a list until now, and entries cannot be
    // inserted while a search is running.
    Collision_UpdateTree();
    TreeWalk<Test> walk{&q, &test};
    search(&TreeWalk<Test>::Visit, &walk);
    return q.found;
}

// Answers a query through the tree where the plan allows, else by walking the candidates.
template <typename Search, typename Test> CInstance* Answer(const Query& q, Search search, Test test)
{
    CObjectType* type = nullptr;
    switch (Collision_PrepareQuery(q.target, &type)) {
    case QUERY_NOTHING:
        return nullptr;
    case QUERY_TREE:
        return WalkTree(q, search, test);
    default:
        return WalkCandidates(q, test);
    }
}

// The query's candidates leave self out when asked; naming self then finds nothing.
bool StartQuery(Query* q, CInstance* self, int32_t target, bool notme, CDS_List* list)
{
    *q = Query{target, notme ? self : nullptr, list};
    // When self is left out and is also the only target, no candidate remains. The instance check
    // comes first because the id may be read only from a real instance.
    return !(notme && IsSelfInstance(self) && target == self->i_id);
}

void MarkQueried(CObjectType* type)
{
    // Descendants are marked too, because a query on the parent covers them. The flag also makes
    // instances of these types take part in the tree from now on.
    type->m_flags |= OBJT_COLLISION_QUERIED;
    for (auto& [index, child] : type->m_children)
        if (child != nullptr)
            MarkQueried(child);
}

// Enters an instance that is out of the tree and may join it, its box brought up to date first.
void EnterQueried(CInstance* inst)
{
    // The mask includes the in-tree flag, so an instance already entered is not inserted twice.
    if (inst->m_instFlags & g_CollisionExcludeFlags)
        return;
    // The insert uses the stored box as it stands, so a stale one would file the entry in the
    // wrong place.
    if (inst->m_instFlags & INST_BBOX_DIRTY)
        inst->ComputeBoundingBox(false);
    Collision_Insert(inst);
}

int32_t TreeLevel()
{
    // The root's level serves as a rough cost of a tree search; without a tree it is 0, so no
    // count falls below it.
    return g_CollisionTree != nullptr ? g_CollisionTree->Root()->level : 0;
}

// Moves self to (x, y) for a place test and back afterwards.
template <typename Test> auto PlacedAt(CInstance* self, float x, float y, bool restoreBox, Test test)
{
    const float oldX = self->i_x, oldY = self->i_y;
    float oldBox[4];
    for (int i = 0; i < 4; ++i)
        oldBox[i] = self->i_bbox[i];
    const uint32_t oldDirty = self->m_instFlags & INST_BBOX_DIRTY;
    // The box is computed at once because both the tree search and the exact test work from self
    // at its new place. The result is taken before self goes back.
    self->SetPosition(x, y);
    self->ComputeBoundingBox(true);
    auto result = test();
    self->SetPosition(oldX, oldY);
    // The dirty bit is restored together with the box, so a box that was stale before the test is
    // still marked stale. Without restoreBox, only the position is put back here.
    if (restoreBox) {
        for (int i = 0; i < 4; ++i)
            self->i_bbox[i] = oldBox[i];
        self->m_instFlags = (self->m_instFlags & ~INST_BBOX_DIRTY) | oldDirty;
    }
    return result;
}

// The first instance of the target that self meets at its current place.
CInstance* MeetAtPlace(CInstance* self, int32_t target, CDS_List* list)
{
    Query q{target, self, list};
    // The box is read when the search runs, not when the lambda is made, so it is the one self has
    // at the tested place.
    auto box = [self](CollisionTree::Callback callback, void* user) {
        Collision_Search(&self->i_bbox[0], &self->i_bbox[2], callback, user);
    };
    return Answer(q, box, [self](CInstance* inst) { return self->CollisionInstance(inst, true); });
}

} // namespace

bool Collision_SelfIsInstance(CInstance* self)
{
    if (IsSelfInstance(self))
        return true;
    RuntimeError("current self is not an instance");
    return false;
}

CollisionQueryPlan Collision_PrepareQuery(int32_t target, CObjectType** typeOut)
{
    CObjectType* type = target >= 0 && target < kFirstInstanceId ? GetObjectTypeFromIndex(target) : nullptr;
    if (typeOut != nullptr)
        *typeOut = type;
    // A single id needs no search, and in rollback mode managed instances are kept out of the
    // tree, so searching it would miss them.
    if (target >= kFirstInstanceId || (type != nullptr && (type->m_flags & OBJT_MANAGED) && g_RollbackMode))
        return QUERY_CANDIDATES;
    if (target == kAllInstances) {
        // Done once, until the flag is cleared. Each type's own list is enough here, since the
        // loop visits the descendant types as well.
        if (!g_CollisionAllQueried) {
            g_CollisionAllQueried = true;
            for (CObjectType* each : ObjectTypes_InTableOrder()) {
                if (each->m_flags & (OBJT_COLLISION_EVENTS | OBJT_COLLISION_QUERIED))
                    continue;
                each->m_flags |= OBJT_COLLISION_QUERIED;
                for (InstanceListNode* node = each->m_instances.first; node; node = node->next) {
                    CInstance* inst = node->inst;
                    // A negative mask index falls back to the sprite; an instance with neither is
                    // not entered.
                    if (Sprite_Exists(inst->i_maskindex >= 0 ? inst->i_maskindex : inst->i_spriteindex))
                        EnterQueried(inst);
                }
            }
        }
        return QUERY_TREE;
    }
    if (type == nullptr || type->m_inclusiveInstances.count == 0)
        return QUERY_NOTHING;
    // Few instances are quicker to test one by one: 2 instances under a root of level 3 are
    // walked. This comes before the marking below, so such a type is not entered into the tree by
    // this query.
    if (type->m_inclusiveInstances.count < TreeLevel())
        return QUERY_CANDIDATES;
    if ((type->m_flags & (OBJT_COLLISION_EVENTS | OBJT_COLLISION_QUERIED)) || g_CollisionAllQueried)
        return QUERY_TREE;
    // First tree query of this type: its instances and its descendants' are entered now, so that
    // the search that follows can find them.
    MarkQueried(type);
    for (InstanceListNode* node = type->m_inclusiveInstances.first; node; node = node->next)
        EnterQueried(node->inst);
    return QUERY_TREE;
}

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notme,
                                  CDS_List* list)
{
    Query q{};
    if (!StartQuery(&q, self, target, notme, list))
        return nullptr;
    // Walks the candidates without asking for a plan, so a point query never enters instances into
    // the tree.
    return WalkCandidates(q, [&](CInstance* inst) { return inst->CollisionPoint(x, y, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notme, CDS_List* list)
{
    Query q{};
    if (!StartQuery(&q, self, target, notme, list))
        return nullptr;
    // The tree needs ordered corners, which the caller may give in either order; the exact test
    // still gets them as given.
    const float min[2] = {std::fmin(x1, x2), std::fmin(y1, y2)};
    const float max[2] = {std::fmax(x1, x2), std::fmax(y1, y2)};
    auto box = [&](CollisionTree::Callback callback, void* user) { Collision_Search(min, max, callback, user); };
    return Answer(q, box, [&](CInstance* inst) { return inst->CollisionRectangle(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme, CDS_List* list)
{
    Query q{};
    if (!StartQuery(&q, self, target, notme, list))
        return nullptr;
    return WalkCandidates(q, [&](CInstance* inst) { return inst->CollisionEllipse(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notme, CDS_List* list)
{
    Query q{};
    if (!StartQuery(&q, self, target, notme, list))
        return nullptr;
    float ax = x1, ay = y1, bx = x2, by = y2;
    // The search segment runs left to right. From (10, 0) to (2, 6) becomes start (2, 6) with
    // offset (8, -6), the same segment.
    if (bx < ax) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    auto segment = [&](CollisionTree::Callback callback, void* user) {
        Collision_SearchSegment(ax, ay, bx - ax, by - ay, callback, user);
    };
    return Answer(q, segment, [&](CInstance* inst) { return inst->CollisionLine(x1, y1, x2, y2, precise); });
}

CInstance* Command_InstancePosition(float x, float y, int32_t target, CDS_List* list)
{
    return WalkCandidates(Query{target, nullptr, list},
                          [&](CInstance* inst) { return inst->CollisionPoint(x, y, true); });
}

bool Command_PositionOccupied(float x, float y, int32_t target)
{
    return Command_InstancePosition(x, y, target, nullptr) != nullptr;
}

bool Command_PositionMeeting(float x, float y, int32_t target)
{
    // One point serves as both corners of the search box. Only the search is truncated, 3.7 to 3;
    // the exact test keeps the full coordinates.
    const float at[2] = {g_PixelAlignedCollisions ? std::trunc(x) : x, g_PixelAlignedCollisions ? std::trunc(y) : y};
    auto point = [&](CollisionTree::Callback callback, void* user) { Collision_Search(at, at, callback, user); };
    return Answer(Query{target, nullptr, nullptr}, point,
                  [&](CInstance* inst) { return inst->CollisionPoint(x, y, true); }) != nullptr;
}

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, CDS_List* list)
{
    // The room is checked first, so without a room a wrong self raises no error.
    if (g_pCurrentRoom == nullptr || !Collision_SelfIsInstance(self))
        return nullptr;
    return PlacedAt(self, x, y, true, [&] { return MeetAtPlace(self, target, list); });
}

bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y)
{
    return Command_InstancePlace(self, x, y, target, nullptr) != nullptr;
}

bool Command_PlaceEmpty(CInstance* self, float x, float y, int32_t target)
{
    // Nothing can be met without a room, so the place counts as empty.
    if (g_pCurrentRoom == nullptr || !Collision_SelfIsInstance(self))
        return true;
    return PlacedAt(self, x, y, false, [&] { return MeetAtPlace(self, target, nullptr) == nullptr; });
}

bool Command_PlaceFree(CInstance* self, float x, float y)
{
    if (g_pCurrentRoom == nullptr || !Collision_SelfIsInstance(self))
        return true;
    return PlacedAt(self, x, y, false, [&] {
        // Every solid instance is in the tree, so the tree alone answers.
        Query q{kAllInstances, self, nullptr};
        auto box = [self](CollisionTree::Callback callback, void* user) {
            Collision_Search(&self->i_bbox[0], &self->i_bbox[2], callback, user);
        };
        return WalkTree(q, box, [self](CInstance* inst) {
                   // The flag check spares the exact test for instances that are not solid.
                   return (inst->m_instFlags & INST_SOLID) && self->CollisionInstance(inst, true);
               }) == nullptr;
    });
}
