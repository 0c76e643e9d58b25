/*
 * Stores entries in leaves at level 0, with each inner branch holding a rectangle that covers its
 * child. Insert descends to the branch that grows least, and a full node splits, the split passing
 * upward until a new root may be needed. Remove takes underfull nodes out of the tree and puts
 * their branches back at the same level, so all leaves stay at one depth. Searches skip branches
 * whose rectangle misses the query. Nodes are recycled through a free list, and their pages are
 * released only with the tree.
 */
#pragma once
// A two-dimensional R-tree (Guttman's, with the quadratic split) over inclusive rectangles. Nodes
// come from pages of 1024 with a free list, so a tree in steady use does not allocate. Every
// comparison and tie-break is fixed, so the same operations always build the same tree.

#include "core/Memory_Manager.h"

#include <cstdint>

template <typename DATATYPE, typename ELEMTYPE, typename ELEMTYPEREAL, int TMAXNODES, int TMINNODES>
class RTree {
    // A split shares out TMAXNODES + 1 branches. With a maximum of 8 there are 9, so the minimum
    // can be at most 4.
    static_assert(TMINNODES >= 1 && TMINNODES * 2 <= TMAXNODES + 1, "a split must be able to fill both nodes");

public:
    static constexpr int kMaxNodes = TMAXNODES;
    static constexpr int kMinNodes = TMINNODES;
    static constexpr int kPageNodes = 1024;

    struct Rect
    {
        ELEMTYPE min[2];
        ELEMTYPE max[2];
    };

    struct Node;
    struct Branch
    {
        Rect rect;
        // The level of the node holding the branch tells which member is in use; nothing in the
        // branch itself does.
        union {
            Node* child; // inner node
            DATATYPE data; // leaf
        };
    };

    struct Node
    {
        int32_t count;
        int32_t level; // 0 a leaf, -1 fresh from the pool
        Branch branch[TMAXNODES];
        bool IsLeaf() const { return level == 0; }
    };

    // Returning false stops the search.
    using Callback = bool (*)(DATATYPE data, void* user);

    // The root starts as an empty leaf, so it is never null and an empty tree needs no special
    // case.
    RTree()
    {
        m_root = AllocNode();
        m_root->level = 0;
    }
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    // Freeing the pages frees every node, in use or on the free list. Whatever the stored data
    // refers to is left alone.
    virtual ~RTree()
    {
        for (Page* page = m_pages; page != nullptr;) {
            Page* next = page->next;
            MM_FREE(page);
            page = next;
        }
    }

    const Node* Root() const { return m_root; }

    void Insert(const ELEMTYPE min[2], const ELEMTYPE max[2], DATATYPE data)
    {
        Branch branch;
        branch.rect = MakeRect(min, max);
        branch.data = data;
        InsertAtLevel(branch, 0);
    }

    // Removes the entry of `data` found under branches overlapping the rectangle.
    bool Remove(const ELEMTYPE min[2], const ELEMTYPE max[2], DATATYPE data)
    {
        // The rectangle only guides the descent; in a leaf the data alone is compared. One entry
        // goes per call, so data inserted twice needs two calls.
        const Rect rect = MakeRect(min, max);
        Node* orphans[kMaxDepth];
        int orphanCount = 0;
        if (!RemoveRec(rect, data, m_root, orphans, &orphanCount))
            return false;
        // The last node remembered (the highest) goes back in first.
        while (orphanCount > 0) {
            Node* node = orphans[--orphanCount];
            // The branches go back at the node's own level, so whole subtrees return without
            // changing the depth of their leaves.
            for (int i = 0; i < node->count; ++i)
                InsertAtLevel(node->branch[i], node->level);
            // Freed only after its branches are copied out: freeing overwrites the first branch,
            // and a split during the loop could hand the node out again.
            FreeNode(node);
        }
        // An inner root with one branch adds nothing, so its child takes over. This waits until
        // the orphans are back, because each needs a tree that still reaches its level.
        while (m_root->level > 0 && m_root->count == 1) {
            Node* child = m_root->branch[0].child;
            FreeNode(m_root);
            m_root = child;
        }
        return true;
    }

    // Calls back for every entry whose rectangle overlaps the query rectangle, a shared edge
    // counting; gives the number of entries reported.
    int Search(const ELEMTYPE min[2], const ELEMTYPE max[2], Callback callback, void* user) const
    {
        // The callback must not insert or remove entries, since the walk holds pointers and
        // indexes into the nodes. An entry whose callback stops the search is still counted.
        const Rect rect = MakeRect(min, max);
        int found = 0;
        SearchRec(m_root, rect, callback, user, &found);
        return found;
    }

    // Calls back for every entry crossed by the segment from (x, y) to (x + dx, y + dy); callers
    // order the end points so that dx >= 0. Rectangles are crossed up to one pixel past their
    // maximum edges.
    void SearchSegment(ELEMTYPE x, ELEMTYPE y, ELEMTYPE dx, ELEMTYPE dy, Callback callback, void* user) const
    {
        const Segment segment{x, y, x + dx, y + dy};
        SearchSegmentRec(m_root, segment, callback, user);
    }

    // The cover of every entry; all zeros for an empty tree.
    Rect Cover() const { return NodeCover(m_root); }

    // Whether the segment crosses the rectangle under the tree's rules (exposed for tests).
    static bool SegmentCrosses(const Rect& r, ELEMTYPE x, ELEMTYPE y, ELEMTYPE dx, ELEMTYPE dy)
    {
        return Crosses(r, Segment{x, y, x + dx, y + dy});
    }

private:
    // Each level of removal remembers at most one node, and a tree whose nodes hold at least two
    // branches cannot be deeper than its entries' bit count.
    static constexpr int kMaxDepth = 64;

    // Nodes are carved from the newest page, which is the head of this list.
    struct Page
    {
        Page* next;
        Node nodes[kPageNodes];
    };

    struct Segment
    {
        ELEMTYPE x, y, x2, y2;
    };

    // Working state of one split: the group of each branch (-1 while unassigned), with each
    // group's size, cover and area. A cover means nothing until its group has a member.
    struct Partition
    {
        int group[TMAXNODES + 1];
        int count[2];
        Rect cover[2];
        ELEMTYPEREAL area[2];
    };

    static Rect MakeRect(const ELEMTYPE min[2], const ELEMTYPE max[2])
    {
        return Rect{{min[0], min[1]}, {max[0], max[1]}};
    }

    static ELEMTYPEREAL Area(const Rect& r)
    {
        // Maximum minus minimum, with no extra one for the inclusive edge: 0 to 10 by 0 to 5 gives
        // 50, and a rectangle without width has area 0 whatever its height.
        return ELEMTYPEREAL(r.max[0] - r.min[0]) * ELEMTYPEREAL(r.max[1] - r.min[1]);
    }

    static Rect Union(const Rect& a, const Rect& b)
    {
        Rect r;
        for (int d = 0; d < 2; ++d) {
            r.min[d] = a.min[d] < b.min[d] ? a.min[d] : b.min[d];
            r.max[d] = a.max[d] > b.max[d] ? a.max[d] : b.max[d];
        }
        return r;
    }

    // Two rectangles are apart only when one ends before the other begins on some axis. The strict
    // comparisons make touching edges overlap.
    static bool Overlap(const Rect& a, const Rect& b)
    {
        for (int d = 0; d < 2; ++d)
            if (a.min[d] > b.max[d] || b.min[d] > a.max[d])
                return false;
        return true;
    }

    static Rect NodeCover(const Node* node)
    {
        // Branch 0 holds nothing meaningful in an empty node, so it must not be read.
        if (node->count == 0)
            return Rect{{0, 0}, {0, 0}};
        Rect cover = node->branch[0].rect;
        for (int i = 1; i < node->count; ++i)
            cover = Union(cover, node->branch[i].rect);
        return cover;
    }

    // Needs s.x <= s.x2. Quick tests on each axis come first, then the segment is cut to the
    // rectangle's x range and the y values at the cut ends decide.
    static bool Crosses(const Rect& r, const Segment& s)
    {
        // With a maximum of 10, a start at 10.5 still counts and one at 11 does not.
        if (!(s.x < r.max[0] + 1 && s.x2 >= r.min[0]))
            return false;
        const ELEMTYPE top = s.y < s.y2 ? s.y : s.y2;
        const ELEMTYPE bottom = s.y < s.y2 ? s.y2 : s.y;
        if (!(top < r.max[1] + 1 && bottom >= r.min[1]))
            return false;
        // Clip to the rectangle's x range. A vertical segment that starts right of the maximum
        // edge divides by zero here: the end's y becomes an infinity (or NaN for a point), which
        // the comparisons below take as they come.
        ELEMTYPE ya = s.y;
        ELEMTYPE yb = s.y2;
        // Moves the start to the minimum edge along the slope. For x 10 to 20, y 0 to 5 and a
        // segment from (0, 0) to (40, 40), ya becomes 10.
        if (s.x < r.min[0])
            ya = s.y + (r.min[0] - s.x) * (s.y2 - s.y) / (s.x2 - s.x);
        if (r.max[0] < s.x2) {
            // ya may already belong to the minimum edge, so the slope is measured from that x. In
            // the same example yb = 40 + (20 - 40) * 30 / 30 = 20; both ends lie past 5 + 1, so
            // the segment misses.
            const ELEMTYPE start = s.x > r.min[0] ? s.x : r.min[0];
            yb = s.y2 + (r.max[0] - s.x2) * (s.y2 - ya) / (s.x2 - start);
        }
        // Only when both cut ends lie on the same side does the segment miss; ends on opposite
        // sides mean it passes through.
        if (ya < r.min[1] && yb < r.min[1])
            return false;
        if (ya >= r.max[1] + 1 && yb >= r.max[1] + 1)
            return false;
        return true;
    }

    Node* AllocNode()
    {
        // Recycled nodes go first, linked through the child pointer of their first branch, so a
        // new page is needed only when the free list is empty and the newest page is used up.
        Node* node = m_free;
        if (node != nullptr) {
            m_free = node->branch[0].child;
        } else {
            if (m_pages == nullptr || m_pageUsed == kPageNodes) {
                Page* page = static_cast<Page*>(MM_ALLOC(sizeof(Page), false));
                page->next = m_pages;
                m_pages = page;
                m_pageUsed = 0;
            }
            node = &m_pages->nodes[m_pageUsed++];
        }
        node->count = 0;
        // The caller must set the real level before the node joins the tree, since descents and
        // leaf tests depend on it.
        node->level = -1;
        return node;
    }

    void FreeNode(Node* node)
    {
        // The link overwrites the first branch, so anything still needed from the node must be
        // read before this.
        node->branch[0].child = m_free;
        m_free = node;
    }

    // Level 0 adds an entry to a leaf; a higher level adds a subtree whose root is one level
    // lower. If the root itself splits, a new root is put above both halves, the one way the tree
    // gets deeper.
    void InsertAtLevel(const Branch& branch, int level)
    {
        Node* split = nullptr;
        if (!InsertRec(branch, m_root, &split, level))
            return;
        Node* root = AllocNode();
        root->level = m_root->level + 1;
        Branch b;
        b.rect = NodeCover(m_root);
        b.child = m_root;
        // An empty root takes both halves without splitting when nodes hold two or more branches,
        // so no place for a split is passed.
        AddBranch(b, root, nullptr);
        b.rect = NodeCover(split);
        b.child = split;
        AddBranch(b, root, nullptr);
        m_root = root;
    }

    // True when `node` split; the new node is then in *split.
    bool InsertRec(const Branch& branch, Node* node, Node** split, int level)
    {
        if (node->level > level) {
            const int index = PickBranch(branch.rect, node);
            Node* child = node->branch[index].child;
            Node* childSplit = nullptr;
            if (!InsertRec(branch, child, &childSplit, level)) {
                // Without a split the child only gained, so widening the stored rectangle is
                // enough.
                node->branch[index].rect = Union(branch.rect, node->branch[index].rect);
                return false;
            }
            // A split moved some of the child's branches away, so its cover is worked out anew and
            // may have shrunk.
            node->branch[index].rect = NodeCover(child);
            Branch added;
            added.rect = NodeCover(childSplit);
            added.child = childSplit;
            // The new sibling needs a branch here too, which can split this node in turn and carry
            // the split one level up.
            return AddBranch(added, node, split);
        }
        return AddBranch(branch, node, split);
    }

    // The rectangle that the parent stores for this node is not touched; callers must bring it up
    // to date.
    bool AddBranch(const Branch& branch, Node* node, Node** split)
    {
        if (node->count < TMAXNODES) {
            node->branch[node->count++] = branch;
            return false;
        }
        SplitNode(node, branch, split);
        return true;
    }

    // Picks the branch whose area grows least, then the smaller area, then the lower index.
    // Growing from 50 to 60 beats growing from 10 to 30, although the second is smaller.
    static int PickBranch(const Rect& rect, const Node* node)
    {
        int best = 0;
        ELEMTYPEREAL bestIncrease = 0;
        ELEMTYPEREAL bestArea = 0;
        for (int i = 0; i < node->count; ++i) {
            const Rect& current = node->branch[i].rect;
            const ELEMTYPEREAL area = Area(current);
            const ELEMTYPEREAL increase = Area(Union(rect, current)) - area;
            if (i == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
                best = i;
                bestIncrease = increase;
                bestArea = area;
            }
        }
        return best;
    }

    void SplitNode(Node* node, const Branch& extra, Node** split)
    {
        constexpr int total = TMAXNODES + 1;
        Branch all[total];
        // The branches are copied out first because the node is refilled in place below.
        for (int i = 0; i < TMAXNODES; ++i)
            all[i] = node->branch[i];
        all[TMAXNODES] = extra;

        Partition p;
        ChoosePartition(all, &p);

        // Both halves stay at the same level; the old node keeps group 0 and the new one takes
        // group 1.
        const int level = node->level;
        *split = AllocNode();
        (*split)->level = level;
        node->count = 0;
        for (int i = 0; i < total; ++i)
            (p.group[i] == 0 ? node : *split)->branch[(p.group[i] == 0 ? node : *split)->count++] = all[i];
    }

    static void Classify(int index, int group, const Branch* all, Partition* p)
    {
        p->group[index] = group;
        // The first member sets the cover outright, as there is no earlier one to join.
        p->cover[group] = p->count[group] == 0 ? all[index].rect : Union(all[index].rect, p->cover[group]);
        p->area[group] = Area(p->cover[group]);
        ++p->count[group];
    }

    // Starts the groups with the pair that would waste most area if kept together: the area of
    // their union less their own two areas.
    static void PickSeeds(const Branch* all, Partition* p)
    {
        constexpr int total = TMAXNODES + 1;
        ELEMTYPEREAL area[total];
        for (int i = 0; i < total; ++i)
            area[i] = Area(all[i].rect);
        int seed0 = 0, seed1 = 1;
        ELEMTYPEREAL worst = 0;
        // The waste can be negative, so the first pair is taken whatever its value. Two equal
        // rectangles of area 50 give 50 - 50 - 50 = -50.
        bool first = true;
        for (int i = 0; i < total - 1; ++i) {
            for (int j = i + 1; j < total; ++j) {
                const ELEMTYPEREAL waste = Area(Union(all[i].rect, all[j].rect)) - area[i] - area[j];
                if (first || waste > worst) {
                    first = false;
                    worst = waste;
                    seed0 = i;
                    seed1 = j;
                }
            }
        }
        Classify(seed0, 0, all, p);
        Classify(seed1, 1, all, p);
    }

    static void ChoosePartition(const Branch* all, Partition* p)
    {
        constexpr int total = TMAXNODES + 1;
        // The size at which a group must stop so that the other can still reach the minimum. With
        // a maximum of 8 and a minimum of 3 it is 9 - 3 = 6.
        constexpr int limit = total - TMINNODES;
        for (int i = 0; i < total; ++i)
            p->group[i] = -1;
        p->count[0] = p->count[1] = 0;
        p->area[0] = p->area[1] = 0;
        PickSeeds(all, p);
        while (p->count[0] + p->count[1] < total && p->count[0] < limit && p->count[1] < limit) {
            // Differences are made non-negative below, so starting at -1 lets the first unassigned
            // branch be chosen.
            ELEMTYPEREAL biggestDiff = -1;
            int chosen = -1, betterGroup = 0;
            for (int i = 0; i < total; ++i) {
                if (p->group[i] != -1)
                    continue;
                const ELEMTYPEREAL growth0 = Area(Union(all[i].rect, p->cover[0])) - p->area[0];
                const ELEMTYPEREAL growth1 = Area(Union(all[i].rect, p->cover[1])) - p->area[1];
                // The branch with the strongest preference goes next, to the group it enlarges
                // less. Growths of 30 and 5 give -25, so a difference of 25 in favour of group 1.
                ELEMTYPEREAL diff = growth1 - growth0;
                int group = 0;
                if (diff < 0) {
                    diff = -diff;
                    group = 1;
                }
                // Equal differences go to the branch whose preferred group has fewer members, else
                // the earlier branch stays chosen.
                if (diff > biggestDiff || (diff == biggestDiff && chosen >= 0 && p->count[group] < p->count[betterGroup])) {
                    biggestDiff = diff;
                    chosen = i;
                    betterGroup = group;
                }
            }
            Classify(chosen, betterGroup, all, p);
        }
        // One group has reached the limit, so everything left goes to the other, which brings that
        // one to exactly the minimum.
        if (p->count[0] + p->count[1] < total) {
            const int group = p->count[0] >= limit ? 1 : 0;
            for (int i = 0; i < total; ++i)
                if (p->group[i] == -1)
                    Classify(i, group, all, p);
        }
    }

    static void DisconnectBranch(Node* node, int index)
    {
        // The last branch fills the gap, so the order changes and a loop over the node must not
        // simply carry on; RemoveRec returns straight after.
        node->branch[index] = node->branch[node->count - 1];
        --node->count;
    }

    // True when the entry was found and removed below `node`.
    bool RemoveRec(const Rect& rect, DATATYPE data, Node* node, Node** orphans, int* orphanCount)
    {
        if (node->IsLeaf()) {
            for (int i = 0; i < node->count; ++i) {
                if (node->branch[i].data == data) {
                    DisconnectBranch(node, i);
                    return true;
                }
            }
            return false;
        }
        // Sibling rectangles may overlap, so a miss under one branch moves on to the next.
        for (int i = 0; i < node->count; ++i) {
            if (!Overlap(rect, node->branch[i].rect))
                continue;
            Node* child = node->branch[i].child;
            if (!RemoveRec(rect, data, child, orphans, orphanCount))
                continue;
            // A child left with too few branches is unhooked and remembered for Remove to put
            // back. The root has no parent to unhook it, so it may hold fewer than the minimum.
            if (child->count >= TMINNODES) {
                // The stored rectangle is recomputed because the removed entry may have been what
                // held it out.
                node->branch[i].rect = NodeCover(child);
            } else {
                orphans[(*orphanCount)++] = child;
                DisconnectBranch(node, i);
            }
            return true;
        }
        return false;
    }

    // False means that a callback asked to stop, and each level passes it straight up so no
    // further entry is visited.
    static bool SearchRec(const Node* node, const Rect& rect, Callback callback, void* user, int* found)
    {
        if (!node->IsLeaf()) {
            for (int i = 0; i < node->count; ++i)
                if (Overlap(rect, node->branch[i].rect) && !SearchRec(node->branch[i].child, rect, callback, user, found))
                    return false;
            return true;
        }
        for (int i = 0; i < node->count; ++i) {
            if (!Overlap(rect, node->branch[i].rect))
                continue;
            ++*found;
            if (!callback(node->branch[i].data, user))
                return false;
        }
        return true;
    }

    static bool SearchSegmentRec(const Node* node, const Segment& s, Callback callback, void* user)
    {
        for (int i = 0; i < node->count; ++i) {
            if (!Crosses(node->branch[i].rect, s))
                continue;
            // Leaf and inner branches go through the same crossing test; only then does the level
            // decide between reporting the entry and descending.
            if (node->IsLeaf() ? !callback(node->branch[i].data, user)
                               : !SearchSegmentRec(node->branch[i].child, s, callback, user))
                return false;
        }
        return true;
    }

    Node* m_root = nullptr;
    Node* m_free = nullptr;
    Page* m_pages = nullptr;
    // Nodes handed out so far from the newest page; older pages are already fully used.
    int m_pageUsed = 0;
};
