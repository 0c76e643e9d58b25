// The R-tree: its split and removal shapes, box and segment searches, and its invariants under a
// long random run checked against a plain list.
#include "core/RTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

using Tree = RTree<int, float, float, 6, 2>;

// Corners of a box: (x0, y0) is the minimum and (x1, y1) the maximum. The helpers below turn it
// into the two arrays per axis that the tree takes.
struct Box
{
    float x0, y0, x1, y1;
};

void Insert(Tree& tree, const Box& b, int id)
{
    const float min[2] = {b.x0, b.y0}, max[2] = {b.x1, b.y1};
    tree.Insert(min, max, id);
}

// The box only steers the descent and the id picks the entry, so the result is false when no entry
// with that id lies under the box.
bool Remove(Tree& tree, const Box& b, int id)
{
    const float min[2] = {b.x0, b.y0}, max[2] = {b.x1, b.y1};
    return tree.Remove(min, max, id);
}

// Search callback: user is the vector that receives the ids, and returning true asks the tree to
// go on to the next match.
bool Collect(int id, void* user)
{
    static_cast<std::vector<int>*>(user)->push_back(id);
    return true;
}

// Gives the matches as a set, so that comparisons do not depend on the order in which the tree
// visits its nodes.
std::set<int> Search(const Tree& tree, const Box& b)
{
    std::vector<int> found;
    const float min[2] = {b.x0, b.y0}, max[2] = {b.x1, b.y1};
    tree.Search(min, max, Collect, &found);
    return {found.begin(), found.end()};
}

// The segment is given as a start point and an offset, not as two end points: it runs from (x, y)
// to (x + dx, y + dy).
std::set<int> SearchSegment(const Tree& tree, float x, float y, float dx, float dy)
{
    std::vector<int> found;
    tree.SearchSegment(x, y, dx, dy, Collect, &found);
    return {found.begin(), found.end()};
}

// The node must be a leaf, since data is read from each branch; in the inner nodes the tests
// follow child instead.
std::set<int> LeafIds(const Tree::Node* node)
{
    std::set<int> ids;
    for (int i = 0; i < node->count; ++i)
        ids.insert(node->branch[i].data);
    return ids;
}

// Two clusters of three and four boxes; 0 and 6 are the pair that wastes most.
const Box kClusters[7] = {{0, 0, 2, 2},       {3, 0, 5, 2},       {0, 3, 2, 5},      {100, 100, 102, 102},
                          {103, 100, 105, 102}, {100, 103, 102, 105}, {103, 103, 105, 105}};

} // namespace

TEST(RTreeTest, SevenEntriesSplitTheLeafIntoTheSeedsGroupsUnderANewRoot)
{
    Tree tree;
    // A node holds at most six entries, so the seventh insertion forces the split. Boxes 0 and 6
    // are the seeds: their common cover is 105 * 105 = 11025, of which the two boxes fill only 8.
    for (int i = 0; i < 7; ++i)
        Insert(tree, kClusters[i], i);
    const Tree::Node* root = tree.Root();
    ASSERT_EQ(root->level, 1);
    ASSERT_EQ(root->count, 2);
    // The split node keeps the first seed's group; the new node takes the second's.
    EXPECT_EQ(LeafIds(root->branch[0].child), (std::set<int>{0, 1, 2}));
    EXPECT_EQ(LeafIds(root->branch[1].child), (std::set<int>{3, 4, 5, 6}));
    // The branch rectangles are the covers of their groups: box 1 reaches furthest right in the
    // first, to x = 5, and boxes 3 and 5 start the second at x = 100.
    EXPECT_EQ(root->branch[0].rect.max[0], 5.0f);
    EXPECT_EQ(root->branch[1].rect.min[0], 100.0f);
}

TEST(RTreeTest, AnUnderfullLeafIsReinsertedAndAOneChildRootCollapses)
{
    Tree tree;
    for (int i = 0; i < 7; ++i)
        Insert(tree, kClusters[i], i);
    EXPECT_TRUE(Remove(tree, kClusters[1], 1));
    EXPECT_EQ(tree.Root()->level, 1); // two entries left in the first leaf: it stays
    // Boxes 0 and 2 both end at x = 2, so taking out box 1, which reached 5, must shrink the
    // branch rectangle as well.
    EXPECT_EQ(tree.Root()->branch[0].rect.max[0], 2.0f);
    // This leaves one entry in the leaf, below the minimum of two, so the leaf is dissolved. The
    // other leaf has four entries and can take the fifth without splitting.
    EXPECT_TRUE(Remove(tree, kClusters[2], 2));
    // Entry 0 was alone; it went into the other leaf, which became the root.
    EXPECT_EQ(tree.Root()->level, 0);
    EXPECT_EQ(LeafIds(tree.Root()), (std::set<int>{0, 3, 4, 5, 6}));
    EXPECT_EQ(Search(tree, {0, 0, 1, 1}), (std::set<int>{0}));
}

TEST(RTreeTest, RemovalSearchesOnlyUnderTheGivenRectangle)
{
    Tree tree;
    for (int i = 0; i < 7; ++i)
        Insert(tree, kClusters[i], i);
    // Entry 4 is stored under its old box; asking under a box elsewhere misses it, and the
    // tree's whole cover finds it.
    EXPECT_FALSE(Remove(tree, {0, 0, 5, 5}, 4));
    EXPECT_FALSE(Remove(tree, kClusters[4], 99)); // not in the tree at all
    const Tree::Rect cover = tree.Cover();
    // The cover runs from (0, 0) to (105, 105) and is not entry 4's own box, so removal needs a
    // rectangle that reaches the entry, not an equal one.
    EXPECT_TRUE(Remove(tree, {cover.min[0], cover.min[1], cover.max[0], cover.max[1]}, 4));
    EXPECT_EQ(Search(tree, {0, 0, 200, 200}), (std::set<int>{0, 1, 2, 3, 5, 6}));
}

TEST(RTreeTest, BoxSearchCountsSharedEdgesAndStopsWhenTheCallbackSaysSo)
{
    Tree tree;
    for (int i = 0; i < 7; ++i)
        Insert(tree, kClusters[i], i);
    EXPECT_EQ(Search(tree, {2, 2, 3, 2}), (std::set<int>{0, 1}));         // touching edges
    EXPECT_EQ(Search(tree, {2.5f, 2.5f, 2.9f, 2.9f}), (std::set<int>{})); // the gap between
    const float min[2] = {0, 0}, max[2] = {200, 200};
    int calls = 0;
    // The callback returns true on its first call (1 < 2) and false on its second (2 < 2 fails).
    // The match that stops the search is still counted, so Search gives 2 although seven boxes
    // match.
    auto stop = [](int, void* user) { return ++*static_cast<int*>(user) < 2; };
    EXPECT_EQ(tree.Search(min, max, stop, &calls), 2);
    EXPECT_EQ(calls, 2);
}

TEST(RTreeTest, SegmentCrossingFollowsTheClippedEndsWithTheOnePixelMargin)
{
    // In the rows below y grows downwards, so "above" means a smaller y. The minimum edge counts
    // as inside at exactly 10, while the maximum edge is widened by one with an open end: 20.9 is
    // in and 21 is out.
    const Tree::Rect r{{10, 10}, {20, 20}};
    struct Row
    {
        const char* what;
        float x, y, dx, dy;
        bool crosses;
    };
    // The steep rows turn on where the segment meets x = 10. From (0, 0) by (12, 30) it is at y =
    // 25 there, already past 21, and misses. From (9, 0) by (3, 30) it is at y = 10 and enters.
    const Row rows[] = {
        {"flat, through", 0, 15, 30, 0, true},
        {"flat, above the box", 0, 9.5f, 30, 0, false},
        {"flat, inside the bottom margin", 0, 20.9f, 30, 0, true},
        {"flat, on the margin's end", 0, 21, 30, 0, false},
        {"ends on the left edge", 0, 15, 10, 0, true},
        {"starts inside the right margin", 20.9f, 15, 10, 0, true},
        {"starts past the right margin", 21, 15, 10, 0, false},
        {"steep, passes the corner outside", 0, 0, 12, 30, false},
        {"steep, enters the top edge", 9, 0, 3, 30, true},
        {"steep upwards, enters the bottom", 9, 30, 3, -30, true},
        {"vertical, inside", 15, 0, 0, 30, true},
        // Right of the maximum edge and inside its margin, a vertical segment divides by zero:
        // going down its end reads -inf, going up +inf, and a point reads NaN.
        {"vertical in the margin, down from above", 20.5f, 5, 0, 10, false},
        {"vertical in the margin, down from inside", 20.5f, 15, 0, 10, true},
        {"vertical in the margin, up from below", 20.5f, 30, 0, -30, false},
        {"vertical in the margin, up from inside", 20.5f, 15, 0, -10, true},
        {"a point in the margin", 20.5f, 15, 0, 0, true},
        {"a point above the box", 20.5f, 5, 0, 0, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Tree::SegmentCrosses(r, row.x, row.y, row.dx, row.dy), row.crosses) << row.what;

    Tree tree;
    for (int i = 0; i < 7; ++i)
        Insert(tree, kClusters[i], i);
    // At x = 3 the diagonal is at y = 3, which is box 1's edge at 2 plus the margin of one, and
    // that end is open, so box 1 is missed. Box 4 is missed in the same way at 103.
    EXPECT_EQ(SearchSegment(tree, 0, 0, 110, 110), (std::set<int>{0, 3, 6}));
    // The vertical line at x = 1 runs from y = -5 to 15 and passes through boxes 0 and 2, which
    // span x from 0 to 2; box 1 starts at x = 3.
    EXPECT_EQ(SearchSegment(tree, 1, -5, 0, 20), (std::set<int>{0, 2}));
    EXPECT_EQ(SearchSegment(tree, 2.5f, 2.5f, 0, 0), (std::set<int>{0})); // inside 0's margin only
}

namespace {

// Checks node fill, equal leaf depth and that each branch rectangle covers its child; gives the
// leaf level's ids.
void CheckNode(const Tree::Node* node, bool isRoot, std::vector<int>* ids)
{
    // The ASSERT macros return from the function and so need it to be void, which is why the ids
    // go out through a pointer.
    ASSERT_LE(node->count, 6);
    // The root is exempt from the minimum of two: it may be a leaf with one entry, or with none
    // when the tree is empty.
    if (!isRoot) {
        ASSERT_GE(node->count, 2);
    }
    for (int i = 0; i < node->count; ++i) {
        if (node->IsLeaf()) {
            ids->push_back(node->branch[i].data);
            continue;
        }
        const Tree::Node* child = node->branch[i].child;
        // With the level falling by exactly one at each step down, all leaves end up at the same
        // depth.
        ASSERT_EQ(child->level, node->level - 1);
        // Comparing a branch only with its child's rectangles is enough, because the recursion
        // carries the covering down to the leaf entries.
        for (int j = 0; j < child->count; ++j) {
            const Tree::Rect& inner = child->branch[j].rect;
            const Tree::Rect& outer = node->branch[i].rect;
            ASSERT_TRUE(inner.min[0] >= outer.min[0] && inner.min[1] >= outer.min[1] &&
                        inner.max[0] <= outer.max[0] && inner.max[1] <= outer.max[1]);
        }
        CheckNode(child, false, ids);
    }
}

} // namespace

TEST(RTreeTest, ARandomRunKeepsTheTreeBalancedAndAnswersAsAPlainListWould)
{
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> pos(0, 1000), size(0, 40);
    // The plain list: the index is the id, and present tells whether that box is in the tree now.
    // A removed slot keeps its old box until it is filled again.
    std::vector<Box> boxes;
    std::vector<bool> present;
    Tree tree;
    auto check = [&] {
        std::vector<int> ids;
        CheckNode(tree.Root(), true, &ids);
        // Leaf order depends on the tree's shape, so the ids are sorted first. Comparing whole
        // vectors then shows lost, foreign and doubled entries alike.
        std::sort(ids.begin(), ids.end());
        std::vector<int> expected;
        for (size_t i = 0; i < boxes.size(); ++i)
            if (present[i])
                expected.push_back(int(i));
        ASSERT_EQ(ids, expected);
        for (int q = 0; q < 20; ++q) {
            const float x = pos(random), y = pos(random), w = size(random) * 3, h = size(random) * 3;
            std::set<int> want;
            for (size_t i = 0; i < boxes.size(); ++i) {
                const Box& b = boxes[i];
                // Two boxes miss each other only if one lies strictly beyond the other on some
                // axis, so touching edges count as a hit, as they do in the tree's own search.
                if (present[i] && !(b.x0 > x + w || x > b.x1 || b.y0 > y + h || y > b.y1))
                    want.insert(int(i));
            }
            ASSERT_EQ(Search(tree, {x, y, x + w, y + h}), want);
        }
    };
    for (int i = 0; i < 2000; ++i) {
        const float x = pos(random), y = pos(random);
        // A braced list is evaluated from left to right, so the two size draws come in a fixed
        // order and the run can be repeated from its seed.
        boxes.push_back({x, y, x + size(random), y + size(random)});
        present.push_back(true);
        Insert(tree, boxes.back(), i);
    }
    check();
    // Each round removes about a third of the boxes present, then puts new boxes into about half
    // of the empty slots, so that both underfull nodes and splits occur in a used tree.
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (!present[i] || random() % 3 != 0)
                continue;
            ASSERT_TRUE(Remove(tree, boxes[i], int(i)));
            present[i] = false;
        }
        check();
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (present[i] || random() % 2 != 0)
                continue;
            const float x = pos(random), y = pos(random);
            // The stored box must be replaced together with the insertion, because later removals
            // look for the id under boxes[i].
            boxes[i] = {x, y, x + size(random), y + size(random)};
            Insert(tree, boxes[i], int(i));
            present[i] = true;
        }
        check();
    }
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (present[i]) {
            ASSERT_TRUE(Remove(tree, boxes[i], int(i)));
        }
    }
    // Removing everything must bring the tree back to its starting form, a single empty leaf as
    // the root.
    EXPECT_EQ(tree.Root()->level, 0);
    EXPECT_EQ(tree.Root()->count, 0);
}
