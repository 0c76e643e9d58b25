// The collision tree's bookkeeping, the collision queries and motion commands, and the frame's
// collision-event pass, on games the builder writes, with mask sprites added before the room
// starts.
#include "core/Runner_State.h"
#include "Instance_Fixture.h"

#include "game/Collision_Motion.h"
#include "game/Collision_Query.h"
#include "game/Collision_Tree.h"
#include "game/Run_Loop.h"
#include "game/Rollback_State.h"
#include "shell/Runner.h"

#include <algorithm>
#include <set>
#include <utility>

namespace {

using Pair = std::pair<int32_t, int32_t>; // (self, other) of a Collision event

// The list is shared by the built-in that fills it and the tests that read it, since the
// built-in's signature has no room for a test's own pointer. It outlives a single test, so
// LoadGame empties it.
std::vector<Pair>& Collided()
{
    static std::vector<Pair> seen;
    return seen;
}

// Every code entry the games below run: Collision events report (self, other); the creation
// codes give an instance its horizontal speed.
const char* kCode = R"(
.code collided
    call.i test_collided, 0
    popz.v
.code go_right
    pushi.e 3
    pop.v.i self.hspeed
.code go_left
    pushi.e -3
    pop.v.i self.hspeed
)";

// A test calls LoadGame, then Run_StartGame to place the room's instances, and then either issues
// queries directly or advances frames and reads the recorded events. InTree looks at an instance's
// flag while TreeIds searches the tree itself, so the two can be checked against each other.
class CollisionGameTest : public InstanceTest {
protected:
    void LoadGame(const std::string& json)
    {
        tools::GameDataBuilder game;
        game.AddAssembly(kCode);
        tools::LoadGameDescription(game, json);
        // Kept in a member, not a local, so the bytes given to the loader outlive this call.
        m_image = game.Build();
        Function_Clear();
        InitBuiltinVariables();
        GlobalVarFlags_Init();
        ASSERT_TRUE(LoadChunkHeaders(m_image.data(), m_image.size()));
        // Registered after the table is cleared and before the chunks are processed, so the name
        // exists when the code entry that calls it is loaded.
        Function_Add("test_collided", Record, 0);
        ASSERT_TRUE(ProcessChunks(m_image.data(), m_image.size()));
        Collided().clear();
        g_FrameNumber = 0;
        // Sprite 0: a 10 x 10 square from its top left; sprite 1: a 10 x 200 wall about its
        // middle row.
        MaskSprite(10, 10, 0);
        // With its origin at row 100, a wall placed at y 0 covers rows -100 to 99. The order of
        // these two calls matters: the game descriptions refer to the sprites by index, 0 for the
        // square and 1 for the wall.
        MaskSprite(10, 200, 100);
    }

    static void MaskSprite(int width, int height, int originY)
    {
        CSprite* sprite = Sprite_Data(Sprite_AddEmpty());
        sprite->width = width;
        sprite->height = height;
        sprite->yOrigin = originY;
        // The box edges are inclusive pixel positions, so a width of 10 gives a right edge of 9.
        sprite->bbox[2] = float(width - 1);
        sprite->bbox[3] = float(height - 1);
        sprite->frameCount = 1;
        sprite->precise = false;
    }

    // These are globals that outlast a test. Without the resets, the game after the rollback test
    // would start in rollback mode with managed instances still excluded from the tree.
    void TearDown() override
    {
        Run_FreeCarryList();
        g_MainLoopRunning = 0;
        g_RollbackMode = false;
        g_CollisionExcludeFlags &= ~INST_MANAGED;
        InstanceTest::TearDown();
        Collision_ResetTree();
        g_CollisionAllQueried = false;
    }

    // Stores ids, not pointers, so a recorded pair stays readable whatever becomes of the
    // instances. Both self and other are dereferenced, so code may call this only where both
    // exist, as in a Collision event.
    static void Record(RValue&, CInstance* self, CInstance* other, int, RValue*)
    {
        Collided().emplace_back(self->i_id, other->i_id);
    }

    static void RunFrames(int count)
    {
        for (int i = 0; i < count; ++i) {
            Run_Frame();
            Run_HandleRoomRequest();
        }
    }

    // Returns the events since the last call and empties the list. Sorting frees the expectations
    // from the order in which events ran, and duplicates are kept, so a pair reported twice in one
    // frame fails an exact comparison.
    static std::vector<Pair> TakeCollided()
    {
        std::vector<Pair> seen = Collided();
        Collided().clear();
        std::sort(seen.begin(), seen.end());
        return seen;
    }

    static bool InTree(const CInstance* inst) { return (inst->m_instFlags & INST_IN_COLLISION_TREE) != 0; }

    // The ids the tree holds under the box.
    static std::set<int32_t> TreeIds(float x0, float y0, float x1, float y1)
    {
        std::set<int32_t> ids;
        const float min[2] = {x0, y0}, max[2] = {x1, y1};
        // The lambda captures nothing; the set reaches it through the user pointer.
        Collision_Search(min, max,
                         [](CInstance* inst, void* user) {
                             static_cast<std::set<int32_t>*>(user)->insert(inst->i_id);
                             return true;
                         },
                         &ids);
        return ids;
    }
};

} // namespace

TEST_F(CollisionGameTest, TheTreeFollowsAMovedInstanceOnlyWhenItIsRefreshed)
{
    LoadGame(R"({"objects": [{"name": "block", "sprite": 0, "solid": true}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}],
        "header": {"room_order": [0], "last_instance_id": 100001}})");
    Run_StartGame();
    CInstance* block = GetInstanceFromID(100001);
    ASSERT_TRUE(InTree(block));
    block->SetPosition(100, 100);
    // The tree still files the block under its old box at the origin, so a search there finds it
    // and one at its new place does not.
    EXPECT_EQ(TreeIds(0, 0, 5, 5), (std::set<int32_t>{100001}));
    EXPECT_EQ(TreeIds(100, 100, 105, 105), (std::set<int32_t>{}));
    // The collision tests still find it where it is: they walk the candidates.
    EXPECT_EQ(Command_CollisionEllipse(nullptr, 95, 95, 115, 115, 0, false, false, nullptr), block);
    block->SetPosition(200, 200);
    Collision_UpdateTree();
    // This box spans both the starting place and the stop at 100, so an entry left behind at
    // either would show up.
    EXPECT_EQ(TreeIds(0, 0, 150, 150), (std::set<int32_t>{}));
    EXPECT_EQ(TreeIds(200, 200, 205, 205), (std::set<int32_t>{100001}));

    // A box recomputed without the tree leaves the entry under the old box; removal still finds it.
    block->SetPosition(300, 300);
    // The instance's own box is now at 300 while its tree entry is still filed under 200. The wide
    // search at the end covers both places, so a leftover entry could not hide.
    block->ComputeBoundingBox(false);
    Collision_RemoveInstance(block);
    EXPECT_FALSE(InTree(block));
    EXPECT_EQ(TreeIds(-1000, -1000, 1000, 1000), (std::set<int32_t>{}));
}

TEST_F(CollisionGameTest, FreeingAnotherRoomLeavesTheCurrentRoomsInstancesInTheTree)
{
    LoadGame(R"({"objects": [{"name": "block", "sprite": 0, "solid": true}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}],
        "header": {"room_order": [0], "last_instance_id": 100001}})");
    Run_StartGame();
    // This room was never started and owns none of the instances in play, so destroying it must
    // not empty the tree they share.
    delete new CRoom();
    EXPECT_EQ(TreeIds(0, 0, 5, 5), (std::set<int32_t>{100001}));
    EXPECT_TRUE(InTree(GetInstanceFromID(100001)));
}

TEST_F(CollisionGameTest, AnObjectEntersTheTreeWithItsDescendantsWhenAPlaceQueryFirstNamesIt)
{
    LoadGame(R"({"objects": [{"name": "plain", "sprite": 0}, {"name": "child", "sprite": 0, "parent": 0},
                             {"name": "player", "sprite": 0}],
        "rooms": [{"name": "r", "instances": [
            {"x": 0, "y": 0, "object": 0, "id": 100001}, {"x": 20, "y": 0, "object": 0, "id": 100002},
            {"x": 40, "y": 0, "object": 0, "id": 100003}, {"x": 60, "y": 0, "object": 0, "id": 100004},
            {"x": 0, "y": 20, "object": 1, "id": 100005}, {"x": 20, "y": 20, "object": 1, "id": 100006},
            {"x": 40, "y": 20, "object": 1, "id": 100007}, {"x": 200, "y": 200, "object": 2, "id": 100008}]}],
        "header": {"room_order": [0], "last_instance_id": 100008}})");
    Run_StartGame();
    CInstance* player = GetInstanceFromID(100008);
    for (int32_t id = 100001; id <= 100008; ++id)
        EXPECT_FALSE(InTree(GetInstanceFromID(id))) << id;

    // At x 20 the player covers 20 to 29 and overlaps only 100002; the neighbours at 0 and 40 and
    // the row at y 20 stay clear. Naming object 0 is what brings in all seven instances, the three
    // of its child included.
    EXPECT_EQ(Command_InstancePlace(player, 20, 0, 0, nullptr), GetInstanceFromID(100002));
    for (int32_t id = 100001; id <= 100007; ++id)
        EXPECT_TRUE(InTree(GetInstanceFromID(id))) << id;
    EXPECT_FALSE(InTree(player));
    EXPECT_GT(7, g_CollisionTree->Root()->level);
    // The child is marked as queried although no query has named it, only its parent.
    EXPECT_NE(GetObjectTypeFromIndex(1)->m_flags & OBJT_COLLISION_QUERIED, 0u);
    // The tree walk matches a child's instance to its parent's index.
    EXPECT_EQ(Command_InstancePlace(player, 40, 20, 0, nullptr), GetInstanceFromID(100007));
    // The queries tested other positions, yet the player is still where the room put it.
    EXPECT_EQ(player->i_x, 200.0f);
}

TEST_F(CollisionGameTest, PlaceTestsTellSolidFromNonSolidAndMoveContactStopsAtTheFirstSolid)
{
    LoadGame(R"({"objects": [{"name": "player", "sprite": 0}, {"name": "loose", "sprite": 0},
                             {"name": "block", "sprite": 0, "solid": true}],
        "rooms": [{"name": "r", "instances": [
            {"x": 0, "y": 0, "object": 0, "id": 100001}, {"x": 20, "y": 0, "object": 1, "id": 100002},
            {"x": 40, "y": 0, "object": 2, "id": 100003}]}],
        "header": {"room_order": [0], "last_instance_id": 100003}})");
    Run_StartGame();
    CInstance* player = GetInstanceFromID(100001);
    EXPECT_TRUE(Command_PlaceFree(player, 20, 0)); // only a non-solid instance there
    // At 35 the player covers 35 to 44 and reaches the solid block, which starts at 40.
    EXPECT_FALSE(Command_PlaceFree(player, 35, 0));
    // Here -3 stands for every object, so the loose instance counts. The next call asks about
    // object 2 alone, whose block is away at 40.
    EXPECT_FALSE(Command_PlaceEmpty(player, 20, 0, -3));
    EXPECT_TRUE(Command_PlaceEmpty(player, 20, 0, 2));
    EXPECT_TRUE(Command_PlaceEmpty(player, 0, 0, -3)); // self is never in its own way
    EXPECT_TRUE(Command_PlaceMeeting(player, 1, 15, 0));
    EXPECT_EQ(player->i_x, 0.0f);

    Command_MoveContact(player, 0, -5, false);
    // At 30 the player covers 30 to 39, flush with the block at 40; one pixel further would
    // overlap it.
    EXPECT_EQ(player->i_x, 30.0f); // touching the block, passing through the loose one
    EXPECT_FALSE(Command_PlaceFree(player, 31, 0));
    Command_MoveContact(player, 0, 10, false); // already in contact
    EXPECT_EQ(player->i_x, 30.0f);
    GetInstanceFromID(100003)->SetPosition(5000, 0);
    Command_MoveContact(player, 0, -5, false); // no distance: at most 1000 steps
    // From 30, a thousand steps of one pixel end at 1030, well short of the block now at 5000.
    EXPECT_EQ(player->i_x, 1030.0f);
    Command_MoveOutside(player, 180, 100, true);
    EXPECT_EQ(player->i_x, 1030.0f); // already outside

    g_SuppressErrors = true;
    // With errors suppressed, a null instance is tolerated: the move returns and the place test
    // answers true.
    Command_MoveContact(nullptr, 0, 10, false);
    EXPECT_TRUE(Command_PlaceFree(nullptr, 0, 0));
}

TEST_F(CollisionGameTest, BounceReversesOnlyTheBlockedAxisOrReflectsOffTheFreeDirections)
{
    LoadGame(R"({"objects": [{"name": "player", "sprite": 0}, {"name": "wall", "sprite": 1, "solid": true}],
        "rooms": [{"name": "r", "instances": [
            {"x": 0, "y": 0, "object": 0, "id": 100001}, {"x": 12, "y": 0, "object": 1, "id": 100002}]}],
        "header": {"room_order": [0], "last_instance_id": 100002}})");
    Run_StartGame();
    CInstance* player = GetInstanceFromID(100001);
    // A horizontal move of 4 takes the player's right side past 12.2 and into the wall, while a
    // vertical move of 2 alone stays clear of it. Only the horizontal speed should therefore
    // change sign.
    GetInstanceFromID(100002)->SetPosition(12.2f, 0);
    player->SetHSpeed(4);
    player->SetVSpeed(2);
    Command_Bounce(player, false, false);
    EXPECT_EQ(player->i_hspeed, -4.0f);
    EXPECT_EQ(player->i_vspeed, 2.0f);

    // At speed 4 a move covers the wall's first pixel centre (12.5) within 50 degrees of its
    // normal; the first free directions are -60 below and 60 above: -60 + 60 - 30 + 180.
    player->SetDirection(30);
    player->SetSpeed(4);
    Command_Bounce(player, true, false);
    EXPECT_FLOAT_EQ(player->i_direction, 150.0f);
    // Nothing in the way: no change.
    player->SetDirection(180);
    Command_Bounce(player, true, false);
    EXPECT_FLOAT_EQ(player->i_direction, 180.0f);
}

TEST_F(CollisionGameTest, SolidInstancesMovingIntoEachOtherStayPutAndEachGetsOneEventAFrame)
{
    LoadGame(R"({"objects": [{"name": "ball", "sprite": 0, "solid": true,
                              "events": [{"type": 4, "subtype": 0, "code": "collided"}]}],
        "rooms": [{"name": "r", "instances": [
            {"x": 0, "y": 0, "object": 0, "id": 100001, "creation_code": "go_right"},
            {"x": 14, "y": 0, "object": 0, "id": 100002, "creation_code": "go_left"}]}],
        "header": {"room_order": [0], "last_instance_id": 100002}})");
    Run_StartGame();
    // One step of 3 each would put the balls at 3 to 12 and 11 to 20, which overlap, though
    // neither move alone would. Being solid, both go back to 0 and 14, so every frame repeats the
    // same meeting and must give the same two events.
    for (int frame = 1; frame <= 3; ++frame) {
        RunFrames(1);
        EXPECT_EQ(TakeCollided(), (std::vector<Pair>{{100001, 100002}, {100002, 100001}})) << frame;
        EXPECT_EQ(GetInstanceFromID(100001)->i_x, 0.0f) << frame;
        EXPECT_EQ(GetInstanceFromID(100002)->i_x, 14.0f) << frame;
    }
}

TEST_F(CollisionGameTest, OnlyTheSideWithTheEventGetsItAndAStillInstanceIsStillMet)
{
    // a has the event with b, b has none; c stands still and has the event with b too.
    LoadGame(R"({"objects": [{"name": "a", "sprite": 0, "events": [{"type": 4, "subtype": 1, "code": "collided"}]},
                             {"name": "b", "sprite": 0}],
        "rooms": [{"name": "r", "instances": [
            {"x": 0, "y": 0, "object": 0, "id": 100001, "creation_code": "go_right"},
            {"x": 10, "y": 0, "object": 1, "id": 100002},
            {"x": 0, "y": 100, "object": 0, "id": 100003},
            {"x": 30, "y": 100, "object": 1, "id": 100004, "creation_code": "go_left"}]}],
        "header": {"room_order": [0], "last_instance_id": 100004}})");
    Run_StartGame();
    RunFrames(1);
    // After one step 100001 covers 3 to 12 and meets b at 10. The reversed pair is absent because
    // b has no event, and the lower two instances are still apart.
    EXPECT_EQ(TakeCollided(), (std::vector<Pair>{{100001, 100002}}));
    EXPECT_EQ(GetInstanceFromID(100001)->i_x, 3.0f); // not solid: it stays where it moved
    // 100004 reaches the still 100003 after seven frames of three pixels.
    RunFrames(5);
    // Drops the events of frames 2 to 6, during which 100001 is still passing over b. By now
    // 100004 is at 12, just clear of 100003, which covers 0 to 9; the next step takes it to 9.
    TakeCollided();
    RunFrames(1);
    const std::vector<Pair> seen = TakeCollided();
    EXPECT_NE(std::find(seen.begin(), seen.end(), Pair{100003, 100004}), seen.end());
}

TEST_F(CollisionGameTest, InARollbackGameManagedInstancesLeaveTheTreeAndStillCollide)
{
    LoadGame(R"({"objects": [{"name": "m1", "sprite": 0, "managed": true,
                              "events": [{"type": 4, "subtype": 1, "code": "collided"}]},
                             {"name": "m2", "sprite": 0, "managed": true}],
        "rooms": [{"name": "r", "instances": [
            {"x": 0, "y": 0, "object": 0, "id": 100001}, {"x": 5, "y": 0, "object": 1, "id": 100002}]}],
        "header": {"room_order": [0], "last_instance_id": 100002}})");
    Run_StartGame();
    CInstance* m1 = GetInstanceFromID(100001);
    CInstance* m2 = GetInstanceFromID(100002);
    EXPECT_TRUE(InTree(m1));
    g_RollbackMode = true;
    // Setting the mode comes first; this call then takes the managed instances already in the tree
    // out of it.
    Collision_EnableRollbackFilter();
    EXPECT_FALSE(InTree(m1));
    EXPECT_FALSE(InTree(m2));
    m1->SetPosition(1, 0);
    // The tree no longer holds instances of object 1, so a query for it has to walk the candidates
    // instead.
    EXPECT_EQ(Collision_PrepareQuery(1, nullptr), QUERY_CANDIDATES);
    // Runs the collision pass by itself, without a whole frame. At x 1 m1 overlaps m2 at 5, and
    // only m1 has the event, so one pair is expected.
    Collision_ProcessEvents();
    EXPECT_EQ(TakeCollided(), (std::vector<Pair>{{100001, 100002}}));
}
