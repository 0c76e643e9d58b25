// Posing the hero fixture: world transforms in each transform mode and under the y-down switch,
// animation steps either way with their events, crossfades, region and mesh geometry, bounds
// and clipping.
#include "sprite/Skeleton_Runtime.h"
#include "sprite/Skeleton_Sprite.h"

#include "Skeleton_Fixtures.h"
#include "support/Recording_Console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct Hero
{
    SkAtlas* atlas = nullptr;
    SkJsonReader* reader = nullptr;
    SkSkeletonData* data = nullptr;
    SkSkeleton* skeleton = nullptr;
    SkAnimationStateData* stateData = nullptr;
    SkAnimationState* state = nullptr;

    struct Fired
    {
        std::string name;
        int track, intValue;
        std::string text;
    };
    std::vector<Fired> fired;

    static void Listen(SkAnimationState* state, int type, SkTrackEntry* entry, SkEvent* event)
    {
        auto* self = static_cast<Hero*>(state->rendererObject);
        if (type == SK_EVENT_EVENT)
            self->fired.push_back({event->data->name.c_str(), entry->trackIndex, event->intValue,
                                   event->stringValue.c_str()});
    }

    explicit Hero(const std::string& json = SkeletonFixture("hero.json"))
    {
        const std::string atlasText = SkeletonFixture("hero.atlas");
        atlas = SkAtlas_Create(atlasText.data(), atlasText.size(), "");
        reader = SkJsonReader_Create(atlas);
        data = SkJsonReader_ReadData(reader, json.data(), json.size());
        skeleton = SkSkeleton_Create(data);
        stateData = SkAnimationStateData_Create(data);
        state = SkAnimationState_Create(stateData, Listen, this);
        skeleton->UpdateWorldTransform();
    }
    ~Hero()
    {
        SkAnimationState_Dispose(state);
        SkAnimationStateData_Dispose(stateData);
        SkSkeleton_Dispose(skeleton);
        SkSkeletonData_Dispose(data);
        SkJsonReader_Dispose(reader);
        SkAtlas_Dispose(atlas);
    }
    void Step(float seconds)
    {
        state->Update(seconds);
        state->Apply(*skeleton);
        skeleton->UpdateWorldTransform();
    }
    SkBone& Bone(const char* name) { return *skeleton->FindBone(name); }
    SkSlot& Slot(const char* name) { return *skeleton->FindSlot(name); }
};

TEST(SkeletonPose, WalkPlaysForwardsAndBackwardsWithItsEvent)
{
    Hero hero;
    hero.skeleton->x = 100;
    hero.state->SetAnimationByName(0, "walk", true);
    hero.Step(0.5f);
    SkBone& arm = hero.Bone("arm");
    EXPECT_NEAR(arm.x, 60, 0.01);  // setup 10, plus half of 100 along a straight bezier
    EXPECT_NEAR(arm.worldX, 160, 0.01);
    EXPECT_FLOAT_EQ(arm.rotation, 30);  // the stepped key at 0.5 holds
    ASSERT_EQ(hero.fired.size(), 1u);
    EXPECT_EQ(hero.fired[0].name, "step");
    EXPECT_EQ(hero.fired[0].track, 0);
    EXPECT_EQ(hero.fired[0].intValue, 3);
    EXPECT_EQ(hero.fired[0].text, "left");
    EXPECT_NEAR(hero.Slot("glow").color.a, 0.5, 0.001);

    // Backwards over the key: the pose goes back and the event fires again.
    hero.Step(-0.3f);
    EXPECT_NEAR(arm.x, 30, 0.01);
    EXPECT_FLOAT_EQ(arm.rotation, 0);
    EXPECT_EQ(hero.fired.size(), 2u);

    // Backwards past the start wraps to the end of the loop, not across the key again.
    hero.Step(-0.3f);
    EXPECT_NEAR(arm.x, 10 + 90, 0.01);
    EXPECT_EQ(hero.fired.size(), 2u);

    // Forwards over the loop's end into the next pass reaches the key of the next pass.
    hero.Step(0.45f);
    EXPECT_NEAR(arm.x, 10 + 35, 0.01);
    EXPECT_EQ(hero.fired.size(), 3u);

    // The first apply of an animation counts keys at its very start.
    hero.state->ClearTrack(0);
    hero.fired.clear();
    hero.state->SetAnimationByName(0, "walk", false);
    hero.Step(2.0f);
    EXPECT_NEAR(arm.x, 110, 0.01);  // held at the end
    EXPECT_EQ(hero.fired.size(), 1u);
}

TEST(SkeletonPose, CrossfadeBlendsFromThePreviousEntry)
{
    Hero hero;
    hero.stateData->SetMixByName("walk", "idle", 0.5f);
    EXPECT_FALSE(hero.stateData->SetMixByName("walk", "run", 1));
    hero.state->SetAnimationByName(0, "walk", true);
    hero.Step(0.5f);
    SkTrackEntry* idle = hero.state->SetAnimationByName(0, "idle", true);
    EXPECT_FLOAT_EQ(idle->mixDuration, 0.5f);
    ASSERT_NE(idle->mixingFrom, nullptr);
    hero.Step(0.25f);
    // Walk (now at 0.75 s, arm x 85) fades out half way; idle does not key the arm, so the rest
    // comes from the setup pose (10).
    EXPECT_NEAR(hero.Bone("arm").x, 47.5, 0.01);
    EXPECT_EQ(hero.fired.size(), 1u);  // the fading entry fires no events
    hero.Step(0.3f);
    EXPECT_EQ(idle->mixingFrom, nullptr);
    EXPECT_NEAR(hero.Bone("arm").x, 10, 0.01);

    // Without a mix the new entry replaces the old at once: the old one is gone after the first
    // apply, and what only it keyed is back at its setup value rather than held.
    SkTrackEntry* walk = hero.state->SetAnimationByName(0, "walk", true);
    EXPECT_FLOAT_EQ(walk->mixDuration, 0);
    hero.Step(0.5f);
    EXPECT_EQ(walk->mixingFrom, nullptr);
    EXPECT_NEAR(hero.Bone("arm").x, 60, 0.01);
    SkTrackEntry* empty = hero.state->SetEmptyAnimation(0, 0);
    EXPECT_EQ(empty->animation, SkAnimation_Empty());
    // An entry replaced before it was ever applied leaves the pose to fade from as it was.
    SkTrackEntry* idleAgain = hero.state->SetAnimationByName(0, "idle", true);
    EXPECT_FLOAT_EQ(idleAgain->mixDuration, 0.5f) << "walk to idle";
    hero.state->SetEmptyAnimation(0, 0);
    hero.Step(0);
    EXPECT_EQ(hero.state->GetCurrent(0)->mixingFrom, nullptr);
    EXPECT_NEAR(hero.Bone("arm").x, 10, 0.01);
    // The same holds for the attachments and the draw order that only the old one keyed.
    hero.state->SetAnimationByName(0, "idle", true);
    hero.Step(0.3f);
    ASSERT_EQ(hero.Slot("arm").attachment, nullptr);
    ASSERT_NE(hero.skeleton->drawOrder.back(), &hero.Slot("hitbox"));
    hero.state->SetAnimationByName(0, "walk", true);
    hero.Step(0);
    ASSERT_NE(hero.Slot("arm").attachment, nullptr);
    EXPECT_EQ(hero.Slot("arm").attachment->name, "arm");
    EXPECT_EQ(hero.skeleton->drawOrder.back(), &hero.Slot("hitbox"));
}

TEST(SkeletonPose, SlotTimelinesSetAttachmentsDrawOrderAndColour)
{
    Hero hero;
    hero.state->SetAnimationByName(0, "idle", false);
    hero.Step(0.3f);
    EXPECT_EQ(hero.Slot("arm").attachment, nullptr);
    EXPECT_EQ(hero.skeleton->drawOrder[0]->data->name, "hitbox");
    EXPECT_EQ(hero.skeleton->drawOrder[4]->data->name, "glow");
    hero.Step(0.2f);
    ASSERT_NE(hero.Slot("arm").attachment, nullptr);
    EXPECT_EQ(hero.Slot("arm").attachment->name, "arm");
    EXPECT_FLOAT_EQ(hero.Slot("glow").color.r, 0);
    // Setup again: setup order and colours.
    hero.skeleton->SetSlotsToSetupPose();
    EXPECT_EQ(hero.skeleton->drawOrder[0]->data->name, "clip");
    EXPECT_FLOAT_EQ(hero.Slot("glow").color.r, 1);
}

TEST(SkeletonPose, AListenerMayEndTheStateItListensTo)
{
    struct Ender
    {
        static void Listen(SkAnimationState* state, int, SkTrackEntry*, SkEvent*)
        {
            auto* hero = static_cast<Hero*>(state->rendererObject);
            SkAnimationState_Dispose(hero->state);
            hero->state = nullptr;
        }
    };
    Hero hero;
    hero.state->listener = Ender::Listen;
    hero.state->SetAnimationByName(0, "walk", true);
    hero.state->Update(0.5f);
    hero.state->Apply(*hero.skeleton);
    EXPECT_EQ(hero.state, nullptr);

    struct Replacer
    {
        static void Listen(SkAnimationState* state, int, SkTrackEntry*, SkEvent*)
        {
            state->SetAnimationByName(0, "idle", true);
        }
    };
    Hero again;
    again.state->listener = Replacer::Listen;
    again.state->SetAnimationByName(0, "walk", true);
    again.Step(0.5f);
    EXPECT_EQ(again.state->GetCurrent(0)->animation->name, "idle");
}

TEST(SkeletonPose, TransformModesInheritWhatTheyName)
{
    // A parent turned a quarter and scaled by 2; each child inherits per its mode.
    const struct
    {
        const char* mode;
        float rotation, scale;
    } cases[] = {
        {"normal", 90, 2},
        {"onlyTranslation", 0, 1},
        {"noRotationOrReflection", 0, 2},
        {"noScale", 90, 1},
        {"noScaleOrReflection", 90, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string json = std::string("{\"bones\": [{\"name\": \"root\", \"rotation\": 90, \"scaleX\": 2, "
                                             "\"scaleY\": 2}, {\"name\": \"child\", \"parent\": \"root\", \"x\": 5, "
                                             "\"transform\": \"") +
                                 c.mode + "\"}]}";
        SkJsonReader* reader = SkJsonReader_Create(nullptr);
        SkSkeletonData* data = SkJsonReader_ReadData(reader, json.data(), json.size());
        ASSERT_NE(data, nullptr) << reader->error;
        SkSkeleton* skeleton = SkSkeleton_Create(data);
        skeleton->UpdateWorldTransform();
        const SkBone& child = *skeleton->bones[1];
        EXPECT_NEAR(child.worldX, 0, 1e-4);  // 5 along the parent's turned, doubled x axis
        EXPECT_NEAR(child.worldY, 10, 1e-4);
        EXPECT_NEAR(child.GetWorldRotationX(), c.rotation, 1e-3);
        EXPECT_NEAR(child.GetWorldScaleX(), c.scale, 1e-4);
        EXPECT_NEAR(child.GetWorldScaleY(), c.scale, 1e-4);
        SkSkeleton_Dispose(skeleton);
        SkSkeletonData_Dispose(data);
        SkJsonReader_Dispose(reader);
    }
}

TEST(SkeletonPose, YDownFlipsWorldY)
{
    Hero hero;
    SkBone& arm = hero.Bone("arm");
    arm.y = 5;
    arm.rotation = 30;
    hero.skeleton->UpdateWorldTransform();
    EXPECT_NEAR(arm.worldY, 5, 1e-4);
    EXPECT_NEAR(arm.GetWorldRotationX(), 30, 1e-3);
    SkBone_SetYDown(true);
    hero.skeleton->UpdateWorldTransform();
    EXPECT_NEAR(arm.worldY, -5, 1e-4);
    EXPECT_NEAR(arm.GetWorldRotationX(), -30, 1e-3);
    float lx, ly;
    hero.Bone("root").WorldToLocal(arm.worldX, arm.worldY, &lx, &ly);
    EXPECT_NEAR(lx, 10, 1e-4);
    EXPECT_NEAR(ly, 5, 1e-4);
    SkBone_SetYDown(false);
}

TEST(SkeletonPose, RegionCornersAndTextureCoordinates)
{
    Hero hero;
    auto* arm = static_cast<SkRegionAttachment*>(hero.Slot("arm").attachment);
    float v[8];
    arm->ComputeWorldVertices(hero.Bone("arm"), v, 0, 2);
    // Bottom left, upper left, upper right, bottom right around (18, 0), 16 by 8.
    const float corners[8] = {10, -4, 10, 4, 26, 4, 26, -4};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(v[i], corners[i], 1e-4) << i;
    // The picture lies a quarter turn counter-clockwise in its 8 by 16 page rectangle: its
    // upper left corner sits at the rectangle's lower left.
    const float u2 = 8.0f / 64, v2 = 16.0f / 64;
    const float uvs[8] = {u2, v2, 0, v2, 0, 0, u2, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(arm->uvs[i], uvs[i]) << i;

    // The trimmed glow: 12 of 16 pixels, 2 in from the left and the bottom.
    auto* glow = static_cast<SkRegionAttachment*>(hero.Slot("glow").attachment);
    const float glowCorners[8] = {-6, -6, -6, 6, 6, 6, 6, -6};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(glow->offset[i], glowCorners[i], 1e-4) << i;
}

TEST(SkeletonPose, WeightedMeshFollowsItsBonesAndDeforms)
{
    Hero hero;
    SkSlot& cape = hero.Slot("cape");
    auto* mesh = static_cast<SkMeshAttachment*>(cape.attachment);
    float v[8];
    mesh->ComputeWorldVertices(cape, 0, 8, v, 0, 2);
    const float setup[8] = {-8, 8, 8, 8, 8, -8, -8, -8};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(v[i], setup[i], 1e-4) << i;
    // The second vertex is half on the arm: moving the arm 50 moves it 25.
    hero.Bone("arm").x += 50;
    hero.skeleton->UpdateWorldTransform();
    mesh->ComputeWorldVertices(cape, 2, 2, v, 0, 2);
    EXPECT_NEAR(v[0], 33, 1e-4);
    EXPECT_NEAR(v[1], 8, 1e-4);
    hero.Bone("arm").x -= 50;

    // idle's deform moves that vertex 4 to the right by its end.
    hero.state->SetAnimationByName(0, "idle", false);
    hero.Step(0.5f);
    ASSERT_EQ(cape.deform.size(), 10u);
    mesh->ComputeWorldVertices(cape, 0, 8, v, 0, 2);
    EXPECT_NEAR(v[2], 12, 1e-4);
    EXPECT_NEAR(v[0], -8, 1e-4);

    // Mesh texture coordinates land in the cape's page rectangle.
    EXPECT_FLOAT_EQ(mesh->uvs[0], 16.0f / 64);
    EXPECT_FLOAT_EQ(mesh->uvs[4], 32.0f / 64);
    EXPECT_FLOAT_EQ(mesh->uvs[5], 16.0f / 64);
}

TEST(SkeletonPose, BoundsHoldTheBoundingBoxes)
{
    Hero hero;
    hero.skeleton->x = 100;
    hero.skeleton->UpdateWorldTransform();
    SkBounds* bounds = SkBounds_Create();
    bounds->Update(*hero.skeleton, true);
    ASSERT_EQ(bounds->count, 1);
    EXPECT_EQ(bounds->boundingBoxes[0]->name, "hitbox");
    EXPECT_FLOAT_EQ(bounds->minX, 80);
    EXPECT_FLOAT_EQ(bounds->maxX, 120);
    EXPECT_FLOAT_EQ(bounds->minY, -20);
    EXPECT_NE(bounds->ContainsPoint(100, 0), nullptr);
    EXPECT_EQ(bounds->ContainsPoint(121, 0), nullptr);
    EXPECT_NE(bounds->IntersectsSegment(90, 0, 130, 0), nullptr);
    EXPECT_EQ(bounds->IntersectsSegment(90, 0, 110, 5), nullptr);  // wholly inside
    EXPECT_EQ(bounds->IntersectsSegment(130, -30, 130, 30), nullptr);

    hero.Slot("hitbox").SetAttachment(nullptr);
    bounds->Update(*hero.skeleton, true);
    EXPECT_EQ(bounds->count, 0);
    EXPECT_EQ(bounds->ContainsPoint(100, 0), nullptr);
    SkBounds_Dispose(bounds);
}

float Area(const SkClipping& clip)
{
    float area = 0;
    const SkVector<float>& v = clip.clippedVertices;
    for (size_t t = 0; t + 2 < clip.clippedTriangles.size(); t += 3) {
        const int a = clip.clippedTriangles[t], b = clip.clippedTriangles[t + 1], c = clip.clippedTriangles[t + 2];
        area += std::fabs((v[b * 2] - v[a * 2]) * (v[c * 2 + 1] - v[a * 2 + 1]) -
                          (v[b * 2 + 1] - v[a * 2 + 1]) * (v[c * 2] - v[a * 2])) /
                2;
    }
    return area;
}

TEST(SkeletonPose, ClippingCutsTrianglesByTheConvexPieces)
{
    for (bool yDown : {false, true}) {
        SCOPED_TRACE(yDown ? "y down" : "y up");
        SkBone_SetYDown(yDown);
        Hero hero;
        hero.skeleton->UpdateWorldTransform();
        SkClipping* clipping = SkClipping_Create();
        SkSlot& clipSlot = hero.Slot("clip");
        // The L-shaped polygon makes two convex pieces.
        EXPECT_EQ(clipping->ClipStart(clipSlot, static_cast<SkClippingAttachment*>(clipSlot.attachment)), 2);
        EXPECT_TRUE(clipping->IsClipping());

        // The arm's quad spans x 10..26, y -4..4: the clip keeps x 10..20, y 0..4.
        SkSlot& armSlot = hero.Slot("arm");
        auto* arm = static_cast<SkRegionAttachment*>(armSlot.attachment);
        float world[8];
        arm->ComputeWorldVertices(hero.Bone("arm"), world, 0, 2);
        const unsigned short quad[6] = {0, 1, 2, 2, 3, 0};
        clipping->ClipTriangles(world, quad, 6, arm->uvs, 2);
        EXPECT_NEAR(Area(*clipping), 40, 1e-3);
        for (size_t i = 0; i + 1 < clipping->clippedVertices.size(); i += 2) {
            const float x = clipping->clippedVertices[i], y = clipping->clippedVertices[i + 1] * (yDown ? -1 : 1);
            EXPECT_TRUE(x >= 10 - 1e-4 && x <= 20 + 1e-4 && y >= -1e-4 && y <= 4 + 1e-4) << x << "," << y;
        }
        // Texture coordinates follow: x 20 is 10/16 of the way along the picture.
        ASSERT_EQ(clipping->clippedUVs.size(), clipping->clippedVertices.size());
        for (size_t i = 0; i + 1 < clipping->clippedVertices.size(); i += 2) {
            if (std::fabs(clipping->clippedVertices[i] - 20) < 1e-4) {
                EXPECT_NEAR(clipping->clippedUVs[i + 1], 16.0f / 64 * (1 - 10.0f / 16), 1e-5);
            }
        }

        // The clip ends after the slot it names, and only there.
        clipping->ClipEnd(hero.Slot("cape"));
        EXPECT_TRUE(clipping->IsClipping());
        clipping->ClipEnd(armSlot);
        EXPECT_FALSE(clipping->IsClipping());
        SkClipping_Dispose(clipping);
    }
    SkBone_SetYDown(false);
}

TEST(SkeletonPose, EverythingIsAllocatedThroughTheHooks)
{
    static int blocks = 0;
    struct Counting
    {
        static void* Alloc(size_t size)
        {
            ++blocks;
            return std::malloc(size);
        }
        static void Free(void* p)
        {
            --blocks;
            std::free(p);
        }
        static void* Realloc(void* p, size_t size) { return std::realloc(p, size); }
    };
    SkAllocator_Set({Counting::Alloc, Counting::Free, Counting::Realloc});
    {
        Hero hero;
        hero.state->SetAnimationByName(0, "walk", true);
        hero.Step(0.5f);
        EXPECT_GT(blocks, 50);
    }
    Skeleton_UseMemoryManager();
    EXPECT_EQ(blocks, 0);
}

} // namespace
