// In process: an instance of the hero skeleton sprite posed by its frames, drawn into a 64 x 64
// offscreen frame and read back, asked through the skeleton built-ins, and hit-tested. The
// instance's Other events are recorded in place of running object code.
#include "sprite/Skeleton_Fixture.h"
#include "support/Game_Data_Load.h"
#include "support/Recording_Console.h"
#include "support/Test_Shaders.h"
#include "vm/Error_Capture.h"

#include "Dxbc.h"
#include "GameDataBuilder.h"
#include "ShadersChunk.h"
#include "TexturePagesChunk.h"

#include "core/Frame_Timer.h"
#include "data/DS_Native.h"
#include "data/Function_DS_Routines.h"
#include "game/Instance.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_Present.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/State_Block.h"
#include "gfx/Texture_Table.h"
#include "gfx/Texture_Pages.h"
#include "gfx/Vertex_Builder.h"
#include "platform/window/Main_Window.h"
#include "shell/Window_Main.h"
#include "sprite/Skeleton_Instance.h"
#include "sprite/Skeleton_Runtime.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/Function_Table.h"
#include "vm/GC_Object.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/Value_Convert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kSkeletonFrame = 64;
constexpr float kX = 32, kY = 32;

// What the Other events saw: their subtypes in order, and event_data of each Animation Event.
struct EventLog
{
    std::vector<int> subtypes;
    std::vector<std::map<std::string, std::string>> data;
};
EventLog* s_log = nullptr;

std::string MapValue(CDS_Map* map, const char* key)
{
    RValue k;
    k.flags = 0;
    RValue_InitString(&k, key);
    const DsMapEntry* e = map->FindValue(&k);
    RValue_Free(&k);
    if (e == nullptr)
        return "(none)";
    if (RValue_Kind(&e->m_value) == VALUE_STRING)
        return RValue_GetString(&e->m_value);
    char text[32];
    std::snprintf(text, sizeof text, "%g", RValue_ToReal(&e->m_value));
    return text;
}

void RecordOther(CInstance*, int subtype)
{
    s_log->subtypes.push_back(subtype);
    if (subtype != SKELETON_EVENT_ANIMATION_EVENT)
        return;
    std::map<std::string, std::string> seen;
    if (CDS_Map* map = DsMap_Find(*g_SkeletonInstanceHooks.eventDataMap))
        for (const char* key : {"name", "track", "integer", "float", "string"})
            seen[key] = MapValue(map, key);
    s_log->data.push_back(seen);
}

// An argument as scripts pass it: a number, or a string.
struct SkeletonArg
{
    SkeletonArg(double d) : number(d) {}
    SkeletonArg(int i) : number(i) {}
    SkeletonArg(const char* t) : text(t) {}
    double number = 0;
    const char* text = nullptr;
};

// Shader 0: transforms by the world-view-projection matrix and paints every pixel with the
// two-colour tint's dark colour, to show what the skeleton draw sends.
tools::ShaderDef TintBlackShader(const char* uniform = "tq_SpineTintBlackColour")
{
    tools::ShaderBlobDef vs;
    vs.buffers = {{"Matrices", 0, 320}};
    vs.variables = {{"tq_Matrices", 0, 0, 320, 5, 4, 4, 5}};
    vs.inputs = {{"POSITION", 0}, {"COLOR", 0}};
    vs.bytecode = tools::AssembleDxbc(kTransformColourVertexText);
    tools::ShaderBlobDef ps;
    ps.buffers = {{"TintBlack", 0, 16}};
    ps.variables = {{uniform, 0, 0, 16, 1, 4, 1, 0}};
    ps.bytecode = tools::AssembleDxbc(R"(ps_4_0
isgn SV_Position 0 v0 xyzw position
isgn COLOR 0 v1 xyzw
osgn SV_Target 0 o0 xyzw target
dcl_constantbuffer cb0[1]
dcl_output o0.xyzw
mov o0.xyzw, cb0[0].xyzw
ret
)");
    tools::ShaderDef def;
    def.name = std::string("sh_") + uniform;
    def.type = 1;
    def.programs[6] = tools::WriteShaderBlob(vs);
    def.programs[7] = tools::WriteShaderBlob(ps);
    return def;
}

class SkeletonInstance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_gcWasEnabled = g_GCEnabled;
        g_GCEnabled = false;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        CreateMainWindow(kSkeletonFrame, kSkeletonFrame);
        ASSERT_TRUE(GR_D3D_Init(g_hMainWindow, kSkeletonFrame, kSkeletonFrame, 0));
        ASSERT_TRUE(BeginFrame());
        SetTextureInterpolation(false);
        // Sprite 1: a 4 x 4 bitmap sprite, for attachments made from sprites.
        const std::filesystem::path png = m_dir.Path() / "square.png";
        const std::vector<uint8_t> page = SkeletonPagePng();
        std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(page.data()), std::streamsize(page.size()));
        tools::SpriteSpec square;
        square.name = "spr_square";
        square.width = square.height = 4;
        square.frames = {0};
        tools::GameDataBuilder builder;
        builder.AddChunk(std::make_unique<tools::TexturePageChunk>(
            std::vector<tools::TexturePage>{tools::TexturePage::FromFile(png)}));
        builder.AddChunk(std::make_unique<tools::TexturePageEntryChunk>(
            std::vector<tools::TexturePageEntrySpec>{tools::TexturePageEntrySpec::Whole(0, 16, 0, 4, 4)}));
        builder.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{
            SkeletonSpriteSpec(1, SkeletonFixtureText("hero.json"), SkeletonFixtureText("hero.atlas"),
                               {{64, 64, SkeletonPagePng()}}),
            square}));
        // Shader 1 is the same without the uniform.
        builder.AddChunk(std::make_unique<tools::ShadersChunk>(
            std::vector<tools::ShaderDef>{TintBlackShader(), TintBlackShader("tq_Other")}));
        m_image = builder.Build();
        const LoadOutcome outcome = LoadImage(m_image);
        ASSERT_TRUE(outcome.loaded) << outcome.error;
        g_FrameTimer.SetFPS(30);
        SetViewArea(0, 0, kSkeletonFrame, kSkeletonFrame, 0);
        DrawClear(0xFF000000u);
        g_SkeletonBlendModesEnabled = false;
        m_hooks = g_SkeletonInstanceHooks;
        g_SkeletonInstanceHooks.performOther = RecordOther;
        s_log = &m_log;
        m_self = new CInstance(kX, kY, 100001, 0, false);
        m_self->SetSpriteIndex(0);
        ASSERT_NE(m_self->GetSkeletonInstance(), nullptr);
    }

    void TearDown() override
    {
        InstanceIdMap_Remove(m_self);
        delete m_self;
        g_SkeletonInstanceHooks = m_hooks;
        s_log = nullptr;
        g_SkeletonBlendModesEnabled = false;
        // The y-down switch is never turned off in a run; tests of the bare layer expect it off.
        SkBone_SetYDown(false);
        Sprite_Shutdown();
        TexturePages_Free();
        if (g_SceneBegun)
            GraphicsEndScene();
        GraphicsFrontEndShutdown();
        DestroyMainWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_GCEnabled = m_gcWasEnabled;
    }

    RValue Call(const char* name, std::vector<SkeletonArg> args)
    {
        TRoutine routine = Function_Implemented(name);
        EXPECT_NE(routine, nullptr) << name;
        std::vector<RValue> values;
        for (const SkeletonArg& a : args) {
            RValue v;
            RValue_SetUndefined(&v);
            if (a.text != nullptr)
                RValue_SetString(&v, a.text);
            else
                RValue_SetReal(&v, a.number);
            values.push_back(v);
        }
        RValue result;
        RValue_SetUndefined(&result);
        if (routine != nullptr)
            routine(result, m_self, m_self, int(values.size()), values.data());
        for (RValue& v : values)
            RValue_Free(&v);
        return result;
    }

    double Number(const char* name, std::vector<SkeletonArg> args)
    {
        RValue v = Call(name, std::move(args));
        return RValue_ToReal(&v);
    }

    // The elements of an array result as texts (numbers in %g).
    std::vector<std::string> Items(const char* name, std::vector<SkeletonArg> args)
    {
        RValue v = Call(name, std::move(args));
        std::vector<std::string> items;
        if (RValue_Kind(&v) == VALUE_ARRAY) {
            for (int32_t i = 0; i < v.pArray->m_length; ++i) {
                const RValue& e = v.pArray->m_elements[i];
                char text[32];
                std::snprintf(text, sizeof text, "%g", RValue_Kind(&e) == VALUE_STRING ? 0.0 : e.val);
                items.push_back(RValue_Kind(&e) == VALUE_STRING ? RValue_GetString(&e) : text);
            }
        }
        RValue_Free(&v);
        return items;
    }

    // A member of a struct result as scripts read it (undefined when absent).
    RValue Member(const RValue& owner, const char* name)
    {
        RValue args[2] = {owner, {}};
        RValue_SetUndefined(&args[1]);
        RValue_SetString(&args[1], name);
        RValue v;
        RValue_SetUndefined(&v);
        Function_Implemented("variable_struct_get")(v, nullptr, nullptr, 2, args);
        RValue_Free(&args[1]);
        return v;
    }

    uint32_t KindOf(const RValue& owner, const char* name)
    {
        RValue v = Member(owner, name);
        const uint32_t kind = RValue_Kind(&v);
        RValue_Free(&v);
        return kind;
    }

    // The texts of an array result, which is released.
    static std::vector<std::string> Texts(RValue array)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; RValue_Kind(&array) == VALUE_ARRAY && i < array.pArray->m_length; ++i) {
            const RValue& e = array.pArray->m_elements[i];
            out.push_back(RValue_Kind(&e) == VALUE_STRING ? RValue_GetString(&e) : "(not a string)");
        }
        RValue_Free(&array);
        return out;
    }

    std::vector<std::string> ListTexts(int32_t list)
    {
        std::vector<std::string> out;
        CDS_List* l = DsList_Get(list);
        for (int32_t i = 0; l != nullptr && i < l->Size(); ++i) {
            const RValue* v = l->GetPtr(i);
            out.push_back(RValue_Kind(v) == VALUE_STRING ? RValue_GetString(v) : "(number)");
        }
        return out;
    }

    void DrawSelf()
    {
        Sprite_Data(0)->DrawInstance(m_self);
    }

    uint32_t At(int x, int y)
    {
        FlushVerts();
        uint8_t* data = GetScreenRegionData(x, y, 1, 1);
        uint32_t pixel = 0;
        if (data != nullptr) {
            std::memcpy(&pixel, data, 4);
            std::free(data);
        }
        return pixel;
    }

    TempDir m_dir;
    std::vector<uint8_t> m_image;
    CInstance* m_self = nullptr;
    SkeletonInstanceHooks m_hooks{};
    EventLog m_log;
    bool m_gcWasEnabled = false;
};

TEST_F(SkeletonInstance, FramesDriveTheAnimationAndItsEvents)
{
    // Frame 15 of "walk" at 30 frames a second is 0.5 s: "arm" has moved half of its 100 in x,
    // and the "step" key at 0.25 s has fired once, before the pose's Animation Update.
    m_self->i_imageindex = 15;
    DrawSelf();
    ASSERT_EQ(m_log.data.size(), 1u);
    EXPECT_EQ(m_log.data[0]["name"], "step");
    EXPECT_EQ(m_log.data[0]["integer"], "3");
    EXPECT_EQ(m_log.data[0]["track"], "0");
    EXPECT_EQ(m_log.data[0]["string"], "left");
    EXPECT_EQ(m_log.subtypes, (std::vector<int>{59, 58}));
    EXPECT_EQ(*g_SkeletonInstanceHooks.eventDataMap, -1);

    const int32_t map = DsMap_CreateFromPairs(0);
    EXPECT_EQ(Number("skeleton_bone_state_get", {"arm", map}), 1);
    CDS_Map* state = DsMap_Find(map);
    EXPECT_NEAR(std::stod(MapValue(state, "worldX")), kX + 60, 0.5);
    EXPECT_EQ(Number("skeleton_bone_state_get", {"nobody", map}), 0);
    EXPECT_EQ(Number("skeleton_bone_state_get", {"arm", 99999}), 0) << "a map id outside the table";

    // Playing forwards, F - 1 then 0 is one frame on, not most of a pass back.
    CSkeletonInstance* skeleton = m_self->GetSkeletonInstance();
    m_self->i_imageindex = 29;
    DrawSelf();
    m_self->i_imageindex = 0;
    DrawSelf();
    EXPECT_NEAR(skeleton->State()->GetCurrent(0)->trackTime, 30.0 / 30.0, 1e-3);

    // The same pose again without an instance advances nothing and runs no event.
    const size_t events = m_log.subtypes.size();
    skeleton->Pose(0, kX, kY, 1, 1, 0, nullptr, nullptr);
    EXPECT_EQ(m_log.subtypes.size(), events);
    EXPECT_NEAR(skeleton->State()->GetCurrent(0)->trackTime, 30.0 / 30.0, 1e-3);

    // A collision test measures the box by a pose for the instance, so its Animation Update runs
    // then too; the hit test itself poses without it.
    m_log.subtypes.clear();
    EXPECT_TRUE(m_self->CollisionPoint(kX, kY, true));
    EXPECT_EQ(m_log.subtypes, (std::vector<int>{58}));
}

TEST_F(SkeletonInstance, DrawsRegionsClippedAndWithSlotBlendModes)
{
    // At frame 0 the arm's 16 x 8 region spans x 42..58 around y 32; the clipping polygon (an L
    // over x 32..52, y 22..32 and x 32..42, y 12..22) ends with the arm's slot and keeps only its
    // upper left part. The rotated picture covers the whole quad.
    DrawSelf();
    EXPECT_EQ(At(47, 30) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(At(47, 34) & 0xFFFFFF, 0u) << "below the clipping polygon";
    EXPECT_EQ(At(55, 30) & 0xFFFFFF, 0u) << "right of the clipping polygon";
    // The additive glow over the green cape: with slot blend modes off it draws as the renderer's
    // normal blend and replaces the green.
    EXPECT_LT((At(30, 34) >> 8) & 0xFF, 16u);

    DrawClear(0xFF000000u);
    const uint32_t before[2] = {StateBlockGetRenderState(RS_SRCBLEND), StateBlockGetRenderState(RS_DESTBLEND)};
    g_SkeletonBlendModesEnabled = true;
    m_self->i_imageindex = 0.5f;
    DrawSelf();
    g_SkeletonBlendModesEnabled = false;
    EXPECT_GT((At(30, 34) >> 8) & 0xFF, 240u) << "source alpha, one keeps the green";
    EXPECT_EQ(StateBlockGetRenderState(RS_SRCBLEND), before[0]);
    EXPECT_EQ(StateBlockGetRenderState(RS_DESTBLEND), before[1]);
}

TEST_F(SkeletonInstance, VertexAlphaIsTheProductOfTheAlphasAndTheDrawAlpha)
{
    // The glow slot is drawn last, so its 6 vertices end the open batch.
    CSkeletonInstance skeleton(Sprite_Data(0)->skeleton);
    skeleton.Pose(0, kX, kY, 1, 1, 0, nullptr, nullptr);
    skeleton.Skeleton()->FindSlot("glow")->color.a = 0.6f;
    FlushVerts();
    Sprite_Data(0)->skeleton->DrawSkeleton(skeleton.Skeleton(), 0xFFFFFF, 0.5f);
    const GR_VertexBatch& batch = g_VertexBatch;
    ASSERT_GE(batch.used, 6);
    for (int vertex = batch.used - 6; vertex < batch.used; ++vertex) {
        uint32_t colour;
        std::memcpy(&colour, batch.buffer + size_t(vertex) * 24 + 8, 4);
        EXPECT_EQ(colour >> 24, 76u) << "0.6 x 0.5 x 255 = 76.5, vertex " << vertex;
    }
    FlushVerts();
}

TEST_F(SkeletonInstance, AUserShaderGetsEachSlotsDarkColourTimesTheBlendColour)
{
    SkSlot* arm = m_self->GetSkeletonInstance()->Skeleton()->FindSlot("arm");
    ASSERT_NE(arm, nullptr);
    arm->hasDarkColor = true;
    arm->darkColor = SkColor{1.0f, 0.5f, 0.25f, 1.0f};
    m_self->i_imageblend = 0x00FFFF; // yellow: the blue channel of the dark colour is cut
    RValue ignored = Call("shader_set", {0});
    DrawSelf();
    ignored = Call("shader_reset", {});
    // Inside the arm's clipped region the last slot drawn is the arm; a slot without a dark colour
    // paints (0, 0, 0) with the draw's alpha.
    const uint32_t pixel = At(47, 30);
    EXPECT_EQ(pixel & 0xFF, 255u);
    EXPECT_NEAR(double((pixel >> 8) & 0xFF), 127.5, 1.0);
    EXPECT_EQ((pixel >> 16) & 0xFF, 0u);
    EXPECT_EQ(At(30, 34) & 0xFFFFFF, 0u) << "the cape has no dark colour";

    // Without a user shader nothing of the kind is sent: the picture draws as before.
    DrawClear(0xFF000000u);
    DrawSelf();
    EXPECT_EQ(At(47, 30) & 0xFFFFFF, 0x0000FFu) << "the red picture keeps its red under yellow";

    // Each value sent submits the open batch first (the arm's differs from its neighbours'); under a
    // shader without the uniform nothing is sent, so the skeleton goes out in as many submissions
    // as with no shader at all.
    auto submissions = [&](int shader) {
        if (shader >= 0)
            Call("shader_set", {shader});
        FlushVerts();
        const int32_t before = g_DrawCallCount;
        DrawSelf();
        FlushVerts();
        const int32_t count = g_DrawCallCount - before;
        if (shader >= 0)
            Call("shader_reset", {});
        return count;
    };
    const int32_t plain = submissions(-1);
    EXPECT_EQ(submissions(1), plain);
    EXPECT_GT(submissions(0), plain);
}

TEST_F(SkeletonInstance, CollisionDrawShowsTheBoundingBoxesInTheDrawColour)
{
    // At frame 0 the hit box (its extent and its polygon alike) spans 12..52 on both axes.
    auto yellowOnLeftEdge = [&] {
        for (int x = 10; x <= 15; ++x)
            if ((At(x, 45) & 0xFFFFFF) == 0x00FFFFu)
                return true;
        return false;
    };
    SetDrawColour(0x00FFFF);
    SetDrawAlpha(1);
    DrawSelf();
    EXPECT_FALSE(yellowOnLeftEdge());
    EXPECT_EQ(Number("skeleton_collision_draw_set", {1}), 1);
    DrawSelf();
    EXPECT_TRUE(yellowOnLeftEdge());

    // Under a user shader the lines go out as textured line-list vertices on the primitive texture,
    // at the box's own coordinates: 4 lines of the extent, then 4 of the polygon.
    RValue ignored = Call("shader_set", {0});
    DrawSelf();
    const GR_VertexBatch& batch = g_VertexBatch;
    EXPECT_EQ(batch.type, PRIM_LINELIST);
    EXPECT_EQ(batch.stride, 24);
    EXPECT_EQ(batch.texture, PrimitiveTexture());
    ASSERT_EQ(batch.used, 16);
    const float* v = reinterpret_cast<const float*>(batch.buffer);
    uint32_t colour;
    std::memcpy(&colour, &v[2], 4);
    EXPECT_EQ(colour, 0xFF00FFFFu);
    EXPECT_EQ((std::vector<float>{v[0], v[1], v[3], v[4], v[5], v[9], v[10]}),
              (std::vector<float>{0, 0, 12, 12, g_CurrentDepth, 12, 52}));

    // Without a primitive texture there is nothing to draw them with.
    FlushVerts();
    TextureEntry* const white = g_pWhiteTextureEntry;
    g_pWhiteTextureEntry = nullptr;
    DrawSelf();
    g_pWhiteTextureEntry = white;
    EXPECT_EQ(batch.type, PRIM_TRIANGLELIST) << "the skeleton's own triangles are the last thing batched";
    ignored = Call("shader_reset", {});
}

TEST_F(SkeletonInstance, DrawSkeletonInstanceDrawsACopyAndLeavesTheInstanceAlone)
{
    // Self plays "walk" at frame 15, which takes the arm out of the frame, with the square sprite
    // in its glow slot.
    InstanceIdMap_Add(m_self);
    m_self->i_imageindex = 15;
    EXPECT_EQ(Number("skeleton_attachment_set", {"glow", 1}), 1);
    DrawSelf();
    CSkeletonInstance* self = m_self->GetSkeletonInstance();
    const float armX = self->Skeleton()->FindBone("arm")->worldX;
    const float trackTime = self->State()->GetCurrent(0)->trackTime;
    const size_t events = m_log.subtypes.size();
    DrawClear(0xFF000000u);

    // The copy plays "idle" from its start in skin "alt": the arm is back in place, the cape wears
    // the blue glow picture, and the glow slot still holds self's green square.
    EXPECT_EQ(Number("draw_skeleton_instance", {m_self->i_id, "idle", "alt", 0, kX, kY, 1, 1, 0, 0xFFFFFF, 1}), -1);
    EXPECT_EQ(At(47, 30) & 0xFFFFFF, 0x0000FFu) << "the arm";
    EXPECT_EQ(At(32, 32) & 0xFFFFFF, 0x00FF00u) << "the square";
    EXPECT_EQ(At(37, 37) & 0xFFFFFF, 0xFF0000u) << "the cape in skin alt";

    EXPECT_STREQ(self->GetAnimationName(0), "walk");
    EXPECT_STREQ(self->GetSkinName(), "default");
    EXPECT_EQ(self->Skeleton()->FindSlot("glow")->attachment->name, "spr_square");
    EXPECT_EQ(self->Skeleton()->FindBone("arm")->worldX, armX);
    EXPECT_EQ(self->State()->GetCurrent(0)->trackTime, trackTime);
    EXPECT_EQ(m_log.subtypes.size(), events) << "the copy runs no event of self";

    RecordingConsole console;
    CInstance plain(0, 0, 100003, 0, false);
    InstanceIdMap_Add(&plain);
    for (int id : {-1, 99999, 100003})
        EXPECT_EQ(Number("draw_skeleton_instance", {id, "idle", "", 0, kX, kY, 1, 1, 0, 0xFFFFFF, 1}), -1);
    InstanceIdMap_Remove(&plain);
    EXPECT_EQ(console.text, "skeleton_draw_instance: could not find specified instance -1\n"
                            "skeleton_draw_instance: could not find specified instance 99999\n"
                            "skeleton_draw_instance: specified instance 100003 does not have skeleton data\n");
}

TEST_F(SkeletonInstance, BuiltinsAnswerForTheCallersSkeleton)
{
    // Without a mix, a new animation starts image_index again and drops the old pose at once; with
    // one it keeps it.
    m_self->i_imageindex = 12;
    DrawSelf(); // walk has taken the arm 40 further
    EXPECT_EQ(Number("skeleton_animation_set", {"idle"}), 1);
    EXPECT_EQ(m_self->i_imageindex, 0);
    DrawSelf();
    EXPECT_NEAR(m_self->GetSkeletonInstance()->Skeleton()->FindBone("arm")->worldX, kX + 10, 0.01);
    RValue name = Call("skeleton_animation_get", {});
    EXPECT_STREQ(RValue_GetString(&name), "idle");
    RValue_Free(&name);
    EXPECT_EQ(Number("skeleton_animation_mix", {"idle", "walk", 0.2}), 1);
    m_self->i_imageindex = 12;
    EXPECT_EQ(Number("skeleton_animation_set", {"walk"}), 1);
    EXPECT_EQ(m_self->i_imageindex, 12);
    EXPECT_EQ(Number("skeleton_animation_set", {"no such"}), 1);

    EXPECT_EQ(Items("skeleton_animation_get_event_frames", {"walk", "step"}), (std::vector<std::string>{"7.5"}));
    EXPECT_EQ(Items("skeleton_animation_get_event_frames", {"walk", "jump"}), (std::vector<std::string>{"-1"}));
    EXPECT_EQ(Number("skeleton_animation_get_frames", {"walk"}), 30);
    EXPECT_EQ(Number("skeleton_animation_get_duration", {"walk"}), 1);

    EXPECT_EQ(Number("skeleton_slot_colour_get", {"missing"}), 4294967295.0);
    EXPECT_EQ(Number("skeleton_slot_colour_set", {"arm", 0x0000FF, 0.5}), 1);
    EXPECT_EQ(Number("skeleton_slot_colour_get", {"arm"}), 4278190335.0);
    EXPECT_EQ(Number("skeleton_slot_alpha_get", {"arm"}), 0.5);
    EXPECT_EQ(Number("skeleton_slot_alpha_get", {"missing"}), 1);

    RValue attachment = Call("skeleton_attachment_get", {"arm"});
    EXPECT_STREQ(RValue_GetString(&attachment), "arm");
    RValue_Free(&attachment);
    EXPECT_EQ(Number("skeleton_attachment_set", {"arm", -1}), 1);
    attachment = Call("skeleton_attachment_get", {"arm"});
    EXPECT_STREQ(RValue_GetString(&attachment), "");
    RValue_Free(&attachment);

    const int32_t list = DsListCreate();
    RValue held;
    RValue_SetReal(&held, 7);
    DsList_Get(list)->Add(&held);
    EXPECT_EQ(Number("skeleton_animation_list", {0, list}), -1);
    EXPECT_EQ(ListTexts(list), (std::vector<std::string>{"(number)", "walk", "idle"}));
    EXPECT_NE(RuntimeErrorOf([&] { Call("skeleton_skin_list", {5, list}); }).find("Sprite is not a Skeleton"),
              std::string::npos);
    EXPECT_NE(RuntimeErrorOf([&] { Call("skeleton_bone_list", {0, 12345}); }).find("Data structure"),
              std::string::npos);

    // The bounds are those of the last pose.
    DrawSelf();
    EXPECT_EQ(Items("skeleton_get_bounds", {0}),
              (std::vector<std::string>{"4", "hitbox", "12", "52", "52", "52", "52", "12", "12", "12"}));
    EXPECT_EQ(Items("skeleton_get_bounds", {3}), (std::vector<std::string>{"0", ""}));
    EXPECT_EQ(Number("skeleton_get_num_bounds", {}), 1);

    // Without a skeleton every one keeps its preset result.
    m_self->SetSpriteIndex(-1);
    delete m_self;
    m_self = new CInstance(kX, kY, 100002, 0, false);
    EXPECT_EQ(Number("skeleton_animation_set", {"walk"}), 0);
    EXPECT_EQ(Number("skeleton_slot_colour_get", {"arm"}), -1);
    EXPECT_EQ(Items("skeleton_get_minmax", {}), (std::vector<std::string>{"0", "0", "0", "0"}));
}

TEST_F(SkeletonInstance, SlotSearchAndCollisionUseThePose)
{
    // At (30, 34) the cape, the glow and the hit box lie over each other; the topmost comes first.
    const int32_t list = DsListCreate();
    Call("skeleton_find_slot", {30, 34, list});
    EXPECT_EQ(ListTexts(list), (std::vector<std::string>{"hitbox", "glow", "cape"}));
    Call("skeleton_find_slot", {56, 30, list});
    EXPECT_EQ(ListTexts(list), (std::vector<std::string>{"arm"}));

    // The precise point test hits inside the bounding box attachment only, not the arm beyond it.
    EXPECT_TRUE(m_self->CollisionPoint(40, 40, true));
    EXPECT_FALSE(m_self->CollisionPoint(55, 32, true));
    EXPECT_EQ(m_self->i_bbox[0], 12);
    EXPECT_EQ(m_self->i_bbox[2], 52);
    // A rectangle wholly inside the polygon crosses no edge.
    CSkeletonInstance* skeleton = m_self->GetSkeletonInstance();
    const SkeletonPose pose{0, kX, kY, 1, 1, 0};
    EXPECT_FALSE(skeleton->CollideRectangle(pose, 25, 25, 35, 35));
    EXPECT_TRUE(skeleton->CollideRectangle(pose, 45, 25, 60, 35));
    EXPECT_TRUE(skeleton->CollideLine(pose, 0, 32, 64, 32));
    EXPECT_TRUE(skeleton->CollideEllipse(pose, 40, 40, 60, 60));
    EXPECT_FALSE(skeleton->CollideEllipse(pose, 55, 55, 63, 63));
}

TEST_F(SkeletonInstance, SpriteInfoDescribesTheSkeleton)
{
    RValue info = Call("sprite_get_info", {0});
    ASSERT_EQ(RValue_Kind(&info), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(Member(info, "num_subimages").val, 2147483647.0);
    EXPECT_EQ(Member(info, "type").val, 2);
    EXPECT_EQ(Member(info, "num_atlas").val, 1);
    RValue textures = Member(info, "atlas_textures");
    ASSERT_EQ(RValue_Kind(&textures), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(textures.pArray->m_length, 1);
    EXPECT_EQ(textures.pArray->m_elements[0].val, Sprite_Data(0)->skeleton->GetAtlasTexture(0));
    EXPECT_EQ(Member(info, "premultiplied").val, 0);
    EXPECT_EQ(KindOf(info, "frames"), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Texts(Member(info, "animation_names")), (std::vector<std::string>{"walk", "idle"}));
    EXPECT_EQ(Texts(Member(info, "skin_names")), (std::vector<std::string>{"default", "alt"}));

    RValue bones = Member(info, "bones");
    ASSERT_EQ(RValue_Kind(&bones), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(bones.pArray->m_length, 2);
    EXPECT_EQ(KindOf(bones.pArray->m_elements[0], "parent"), uint32_t(VALUE_UNDEFINED));
    const RValue& arm = bones.pArray->m_elements[1];
    RValue parent = Member(arm, "parent");
    EXPECT_STREQ(RValue_GetString(&parent), "root");
    RValue_Free(&parent);
    EXPECT_EQ(Member(arm, "x").val, 10);
    EXPECT_EQ(Member(arm, "length").val, 16);
    EXPECT_EQ(Member(arm, "transform_mode").val, 3) << "noScale";

    RValue slots = Member(info, "slots");
    ASSERT_EQ(RValue_Kind(&slots), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(slots.pArray->m_length, 5);
    const RValue& glow = slots.pArray->m_elements[3];
    EXPECT_EQ(Member(glow, "blend_mode").val, 1);
    EXPECT_FLOAT_EQ(float(Member(glow, "alpha").val), 192 / 255.0f);
    EXPECT_EQ(KindOf(glow, "dark_red"), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Member(slots.pArray->m_elements[2], "dark_red").val, 0) << "the cape has a dark colour";
    for (RValue* v : {&textures, &bones, &slots, &info})
        RValue_Free(v);
}

TEST_F(SkeletonInstance, BoneStatesAndNamedAttachments)
{
    DrawSelf();
    CSkeletonInstance* self = m_self->GetSkeletonInstance();
    SkBone* arm = self->Skeleton()->FindBone("arm");
    const int32_t map = DsMap_CreateFromPairs(0);
    ASSERT_EQ(Number("skeleton_bone_state_get", {"arm", map}), 1);
    // With the world position left as it was read, the local one in the map is what is set.
    Call("ds_map_replace", {map, "x", 20});
    EXPECT_EQ(Number("skeleton_bone_state_set", {"arm", map}), 1);
    EXPECT_EQ(arm->x, 20);
    // A world position moved further than 0.01 wins over the local one, through the parent.
    Call("ds_map_replace", {map, "worldX", kX + 5});
    EXPECT_EQ(Number("skeleton_bone_state_set", {"arm", map}), 1);
    EXPECT_NEAR(arm->x, 5, 1e-4);

    // Setup values belong to the sprite: another instance of it sees the change.
    Call("ds_map_replace", {map, "length", 40});
    EXPECT_EQ(Number("skeleton_bone_data_set", {"arm", map}), 1);
    CSkeletonInstance other(Sprite_Data(0)->skeleton);
    EXPECT_EQ(other.Skeleton()->FindBone("arm")->data->length, 40);

    // A name found both in a skin and among the created attachments places the skin's.
    EXPECT_EQ(Number("skeleton_attachment_create", {"glow", 1, 0, 0, 0, 1, 1, 0}), 1);
    EXPECT_EQ(Number("skeleton_attachment_set", {"glow", "glow"}), 1);
    SkSkeleton* skeleton = self->Skeleton();
    const int glowIndex = skeleton->FindSlot("glow")->data->index;
    EXPECT_EQ(skeleton->FindSlot("glow")->attachment, self->Data()->defaultSkin->GetAttachment(glowIndex, "glow"));

    // A trimmed frame still makes an attachment, after the warning, over its source rectangle only:
    // the square's 4 x 4 pixels at (16, 0) of the page, set in an 8 x 4 frame 2 pixels in.
    TexturePageEntry* entry = Sprite_Data(1)->FrameEntry(0);
    entry->boundingWidth = 8;
    entry->xoffset = 2;
    RecordingConsole console;
    EXPECT_EQ(Number("skeleton_attachment_create", {"patch", 1, 0, 3, 0, 1, 1, 0}), 1);
    EXPECT_EQ(console.text, "WARNING: Sprite 'spr_square' is cropped, sprites used by Spine must be uncropped\n");
    EXPECT_EQ(Number("skeleton_attachment_set", {"glow", "patch"}), 1);
    const auto* patch = static_cast<const SkRegionAttachment*>(skeleton->FindSlot("glow")->attachment);
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->name, "patch");
    EXPECT_EQ((std::vector<float>{patch->width, patch->height, patch->x, patch->region->u, patch->region->u2}),
              (std::vector<float>{4, 4, 1, 16 / 64.0f, 20 / 64.0f}));
}

TEST_F(SkeletonInstance, CopiesKeepSkinCreatedAttachmentsAndMixes)
{
    CSkeletonInstance* source = m_self->GetSkeletonInstance();
    EXPECT_EQ(Number("skeleton_skin_set", {"alt"}), 1);
    EXPECT_EQ(Number("skeleton_animation_mix", {"walk", "idle", 0.25}), 1);
    // The same bitmap sprite twice makes its attachment once.
    EXPECT_EQ(Number("skeleton_attachment_set", {"glow", 1}), 1);
    const SkAttachment* created = source->Skeleton()->FindSlot("glow")->attachment;
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->name, "spr_square");
    EXPECT_EQ(Number("skeleton_attachment_set", {"glow", 1}), 1);
    EXPECT_EQ(source->Skeleton()->FindSlot("glow")->attachment, created);

    CSkeletonInstance* copy = Skeleton_Copy(source);
    EXPECT_STREQ(copy->GetSkinName(), "alt");
    const SkAttachment* copied = copy->Skeleton()->FindSlot("glow")->attachment;
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->name, "spr_square");
    EXPECT_NE(copied, created) << "the copy rebuilds its own";
    EXPECT_EQ(copy->State()->data->GetMix(copy->Data()->FindAnimation("walk"), copy->Data()->FindAnimation("idle")),
              0.25f);
    const int texturesBefore = g_TextureTableCount;
    Skeleton_Free(copy);
    EXPECT_NE(TextureGet(Sprite_Data(1)->frames[0]->tp), nullptr) << "the sprite's texture survives the copy";
    EXPECT_EQ(g_TextureTableCount, texturesBefore);
}

} // namespace
