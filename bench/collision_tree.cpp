// The collision tree against a reference R-tree with the same node sizes and split (Boost.Geometry's
// rtree with quadratic<6, 2>): filling it, moving a tenth of its entries, and box searches, at
// 10,000 entries; and the frame's collision-event pass with a tenth of 10,000 instances moving.
#include "core/RTree.h"
#include "game/Collision_Query.h"
#include "game/Collision_Tree.h"
#include "game/Instance.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "game/Object_Type.h"
#include "game/Runner_Form.h"
#include "game/Room.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/Variable_Builtin.h"
#include "vm/Variable_Scope.h"

#include "GameDataBuilder.h"
#include "GameDataJson.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>

#include <random>
#include <utility>
#include <vector>

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BoostPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using BoostBox = bg::model::box<BoostPoint>;
using BoostValue = std::pair<BoostBox, int>;
using BoostTree = bgi::rtree<BoostValue, bgi::quadratic<6, 2>>;
using Tree = RTree<int, float, float, 6, 2>;

// Entry ids run from 0 to 9,999 and double as indices into the box vectors, so an id leads
// straight to its current box.
constexpr int kEntries = 10000;
// 1,000 moves per iteration. The entries are drawn at random with repeats, so one may move twice
// in an iteration and another not at all.
constexpr int kMoved = kEntries / 10;
constexpr int kQueries = 1000;
// Positions are drawn from 0 up to this value. The room in CollisionPass has the same size written
// out as 3000 in its description, so the two must change together.
constexpr float kWorld = 3000.0f;

struct Box
{
    float x0, y0, x1, y1;
};

// The top left corner falls inside the world, and each side is 8 to 24 long, so a box may reach up
// to 24 past the right or bottom edge. The draws happen in a fixed order (x, y, width, height),
// which keeps a seed's boxes the same.
Box RandomBox(std::mt19937& random)
{
    std::uniform_real_distribution<float> pos(0, kWorld), size(8, 24);
    const float x = pos(random), y = pos(random);
    return {x, y, x + size(random), y + size(random)};
}

// A seed gives the same boxes in the same order on each call, so both trees are filled with equal
// data.
std::vector<Box> Boxes(unsigned seed, int count)
{
    std::mt19937 random(seed);
    std::vector<Box> boxes;
    for (int i = 0; i < count; ++i)
        boxes.push_back(RandomBox(random));
    return boxes;
}

BoostBox ToBoost(const Box& b)
{
    return BoostBox(BoostPoint(b.x0, b.y0), BoostPoint(b.x1, b.y1));
}

void Insert(Tree& tree, const Box& b, int id)
{
    const float min[2] = {b.x0, b.y0}, max[2] = {b.x1, b.y1};
    tree.Insert(min, max, id);
}

// A step of up to 4 pixels, as a moving instance makes in a frame.
Box Moved(const Box& b, std::mt19937& random)
{
    std::uniform_real_distribution<float> step(-4, 4);
    const float dx = step(random), dy = step(random);
    return {b.x0 + dx, b.y0 + dy, b.x1 + dx, b.y1 + dy};
}

// The tree is made and destroyed inside the timed loop, so the time covers freeing its nodes as
// well as filling it. BoostInsert does the same, which keeps the two comparable.
void TreeInsert(benchmark::State& state)
{
    const std::vector<Box> boxes = Boxes(1, kEntries);
    for (auto _ : state) {
        Tree tree;
        for (int i = 0; i < kEntries; ++i)
            Insert(tree, boxes[size_t(i)], i);
        benchmark::DoNotOptimize(tree.Root());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BoostInsert(benchmark::State& state)
{
    const std::vector<Box> boxes = Boxes(1, kEntries);
    for (auto _ : state) {
        BoostTree tree;
        for (int i = 0; i < kEntries; ++i)
            tree.insert(BoostValue(ToBoost(boxes[size_t(i)]), i));
        benchmark::DoNotOptimize(tree.size());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

// The tree is filled once, outside the timing, and keeps its moves from one iteration to the next.
// Seed 2 gives BoostMoveAndRefresh the same sequence of entries and steps.
void TreeMoveAndRefresh(benchmark::State& state)
{
    std::vector<Box> boxes = Boxes(1, kEntries);
    Tree tree;
    for (int i = 0; i < kEntries; ++i)
        Insert(tree, boxes[size_t(i)], i);
    std::mt19937 random(2);
    for (auto _ : state) {
        for (int n = 0; n < kMoved; ++n) {
            const int i = int(random() % kEntries);
            const Box& old = boxes[size_t(i)];
            const float min[2] = {old.x0, old.y0}, max[2] = {old.x1, old.y1};
            // Removal goes by the entry's present box, so it has to come before boxes[i] is
            // overwritten. The new box is then stored and inserted, which keeps boxes in step with
            // the tree for the next time this entry is drawn.
            benchmark::DoNotOptimize(tree.Remove(min, max, i));
            boxes[size_t(i)] = Moved(old, random);
            Insert(tree, boxes[size_t(i)], i);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMoved);
}

void BoostMoveAndRefresh(benchmark::State& state)
{
    std::vector<Box> boxes = Boxes(1, kEntries);
    BoostTree tree;
    for (int i = 0; i < kEntries; ++i)
        tree.insert(BoostValue(ToBoost(boxes[size_t(i)]), i));
    std::mt19937 random(2);
    for (auto _ : state) {
        for (int n = 0; n < kMoved; ++n) {
            const int i = int(random() % kEntries);
            // The value to remove is rebuilt from the stored box and the id, so it equals the one
            // last inserted only while boxes is updated with every move.
            benchmark::DoNotOptimize(tree.remove(BoostValue(ToBoost(boxes[size_t(i)]), i)));
            boxes[size_t(i)] = Moved(boxes[size_t(i)], random);
            tree.insert(BoostValue(ToBoost(boxes[size_t(i)]), i));
        }
    }
    state.SetItemsProcessed(state.iterations() * kMoved);
}

// Squares of 32 from a fixed seed, the same for both trees. With entries 16 wide on average, a
// query meets about 48 x 48 / (3000 x 3000) x 10,000, or some 2.5 entries.
std::vector<Box> Queries()
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> pos(0, kWorld);
    std::vector<Box> queries;
    for (int i = 0; i < kQueries; ++i) {
        const float x = pos(random), y = pos(random);
        queries.push_back({x, y, x + 32, y + 32});
    }
    return queries;
}

// The search callback: user must point to an int64_t, as the cast is unchecked. The id is ignored,
// so a hit costs one increment, as in the lambda given to Boost.
bool Count(int, void* user)
{
    ++*static_cast<int64_t*>(user);
    return true;
}

void TreeBoxSearch(benchmark::State& state)
{
    const std::vector<Box> boxes = Boxes(1, kEntries);
    const std::vector<Box> queries = Queries();
    Tree tree;
    for (int i = 0; i < kEntries; ++i)
        Insert(tree, boxes[size_t(i)], i);
    int64_t hits = 0;
    for (auto _ : state) {
        for (const Box& q : queries) {
            const float min[2] = {q.x0, q.y0}, max[2] = {q.x1, q.y1};
            tree.Search(min, max, Count, &hits);
        }
    }
    // The total over all iterations is used here so that the compiler can't drop the counting.
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BoostBoxSearch(benchmark::State& state)
{
    const std::vector<Box> boxes = Boxes(1, kEntries);
    const std::vector<Box> queries = Queries();
    BoostTree tree;
    for (int i = 0; i < kEntries; ++i)
        tree.insert(BoostValue(ToBoost(boxes[size_t(i)]), i));
    int64_t hits = 0;
    for (auto _ : state) {
        // The output iterator calls the lambda for each hit, so no container of results is filled
        // within the timing.
        for (const Box& q : queries)
            tree.query(bgi::intersects(ToBoost(q)),
                       boost::make_function_output_iterator([&hits](const BoostValue&) { ++hits; }));
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kQueries);
}

// A room of 10,000 instances of one object whose Collision event with itself has no action.
void CollisionPass(benchmark::State& state)
{
    tools::GameDataBuilder game;
    tools::LoadGameDescription(game, R"({
        "objects": [{"name": "ball", "sprite": 0, "events": [{"type": 4, "subtype": 0}]}],
        "rooms": [{"name": "r", "width": 3000, "height": 3000}],
        "header": {"room_order": [0]}})");
    // The bytes stay alive until the function ends, past the clean-up below, because code loaded
    // from a game points into them.
    std::vector<uint8_t> image = game.Build();
    Function_Clear();
    InitBuiltinVariables();
    GlobalVarFlags_Init();
    if (!LoadChunkHeaders(image.data(), image.size()) || !ProcessChunks(image.data(), image.size())) {
        // SkipWithError only marks the run as failed and does not leave the function, hence the
        // return.
        state.SkipWithError("the game did not load");
        return;
    }
    // The object names sprite 0 but the description holds no sprites, so one is added by hand
    // before any instance is made.
    CSprite* sprite = Sprite_Data(Sprite_AddEmpty());
    sprite->width = sprite->height = 12;
    // The right and bottom edges are inclusive: 12 pixels run from 0 to 11.
    sprite->bbox[2] = sprite->bbox[3] = 11;
    sprite->frameCount = 1;
    sprite->precise = false;
    // The instances go into a room made here from the loaded room 0, and this function deletes it
    // at the end.
    auto* room = new CRoom();
    room->CopyFrom(Room_Data(0), false, true);
    g_pCurrentRoom = room;
    Collision_RebuildTree(true);
    std::mt19937 random(4);
    std::uniform_real_distribution<float> pos(0, kWorld), step(-2, 2);
    std::vector<CInstance*> instances;
    for (int i = 0; i < kEntries; ++i)
        instances.push_back(room->CreateInstanceAt(pos(random), pos(random), 0));
    // One pass before the timing, so that the first look at 10,000 new instances is not counted.
    Collision_ProcessEvents();
    for (auto _ : state) {
        for (int n = 0; n < kMoved; ++n) {
            CInstance* inst = instances[random() % kEntries];
            // The old position is saved before SetPosition changes it; the move is at most 2
            // pixels along each axis.
            inst->i_xprevious = inst->i_x;
            inst->i_yprevious = inst->i_y;
            inst->SetPosition(inst->i_x + step(random), inst->i_y + step(random));
        }
        Collision_ProcessEvents();
    }
    // The items are the moved instances, though each pass runs with all 10,000 in the room.
    state.SetItemsProcessed(state.iterations() * kMoved);
    // The library may call this function several times while it settles the iteration count, and
    // each call loads the game anew, so the global tables are emptied here. The pointer is cleared
    // first so that it never refers to a deleted room.
    g_pCurrentRoom = nullptr;
    delete room;
    Collision_ResetTree();
    Room_Shutdown();
    FreeEventObjectLists();
    FreeObjectTypes();
    Sprite_Shutdown();
}

} // namespace

BENCHMARK(TreeInsert)->Unit(benchmark::kMicrosecond);
BENCHMARK(BoostInsert)->Unit(benchmark::kMicrosecond);
BENCHMARK(TreeMoveAndRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BoostMoveAndRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(TreeBoxSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BoostBoxSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(CollisionPass)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
