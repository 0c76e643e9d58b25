// Filters on layers drawn by the real frame loop into the application surface: a filter that
// works on everything beneath its layer, a single-layer filter composited premultiplied, the
// premultiplied-alpha uniform each case gives its shader, and the pool of temporary surfaces.
#include "game/Instance_Fixture.h"

#include "Dxbc.h"
#include "EffectsChunk.h"
#include "ShadersChunk.h"

#include "core/Memory_Manager.h"
#include "game/Run_Loop.h"
#include "game/Run_State.h"
#include "gfx/Game_Shaders.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_Present.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/State_Block.h"
#include "gfx/Surface.h"
#include "platform/window/Main_Window.h"
#include "room/Effect_Descriptions.h"
#include "room/Effect_Instance.h"
#include "room/Layer.h"
#include "room/Layer_Effects.h"
#include "room/Room_Layers.h"
#include "shell/Window_Main.h"
#include "vm/Function_Table.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFilterRoomSize = 64;

// Passes position (through tq_Matrices' last matrix), colour and texture coordinates on.
const char* const kVertexText = R"(vs_4_0
isgn POSITION 0 v0 xyz
isgn COLOR 0 v1 xyzw
isgn TEXCOORD 0 v2 xy
osgn SV_Position 0 o0 xyzw position
osgn COLOR 0 o1 xyzw
osgn TEXCOORD 0 o2 xy
dcl_constantbuffer cb0[20]
dcl_input v0.xyz
dcl_input v1.xyzw
dcl_input v2.xy
dcl_output_siv o0.xyzw position
dcl_output o1.xyzw
dcl_output o2.xy
dcl_temps 1
mov r0.xyz, v0.xyz
mov r0.w, l(1.0)
dp4 o0.x, r0.xyzw, cb0[16].xyzw
dp4 o0.y, r0.xyzw, cb0[17].xyzw
dp4 o0.z, r0.xyzw, cb0[18].xyzw
dp4 o0.w, r0.xyzw, cb0[19].xyzw
mov o1.xyzw, v1.xyzw
mov o2.xy, v2.xyxx
ret
)";

// The base texture with its colour halved.
const char* const kHalfText = R"(ps_4_0
isgn SV_Position 0 v0 xyzw position
isgn COLOR 0 v1 xyzw
isgn TEXCOORD 0 v2 xy
osgn SV_Target 0 o0 xyzw target
dcl_sampler s0
dcl_resource_texture2d t0
dcl_input_ps linear v2.xy
dcl_output o0.xyzw
dcl_temps 1
sample r0.xyzw, v2.xyxx, t0.xyzw, s0
mul o0.xyzw, r0.xyzw, l(0.5, 0.5, 0.5, 1.0)
ret
)";

// Opaque (tq_pPreMultiplyAlpha, level, 0): the engine's uniform in red, a parameter in green.
const char* const kPremultipliedText = R"(ps_4_0
isgn SV_Position 0 v0 xyzw position
isgn COLOR 0 v1 xyzw
isgn TEXCOORD 0 v2 xy
osgn SV_Target 0 o0 xyzw target
dcl_constantbuffer cb0[1]
dcl_output o0.xyzw
mov o0.xyzw, l(0.0, 0.0, 0.0, 1.0)
mov o0.x, cb0[0].xxxx
mov o0.y, cb0[0].yyyy
ret
)";

tools::ShaderDef FilterShader(const char* name, tools::ShaderBlobDef pixel)
{
    tools::ShaderBlobDef vertex;
    vertex.buffers = {{"Matrices", 0, 320}};
    vertex.variables = {{"tq_Matrices", 0, 0, 320, 5, 4, 4, 5}};
    vertex.inputs = tools::DxbcTextInputs(kVertexText);
    vertex.bytecode = tools::AssembleDxbc(kVertexText);
    tools::ShaderDef shader;
    shader.name = name;
    shader.programs[6] = tools::WriteShaderBlob(vertex);
    shader.programs[7] = tools::WriteShaderBlob(pixel);
    return shader;
}

std::vector<tools::ShaderDef> FilterShaders()
{
    tools::ShaderBlobDef half;
    half.samplers = {{"sampler__tq_BaseTexture", 0}};
    half.bytecode = tools::AssembleDxbc(kHalfText);
    tools::ShaderBlobDef premultiplied;
    premultiplied.buffers = {{"Filter", 0, 16}};
    premultiplied.variables = {{"tq_pPreMultiplyAlpha", 0, 0, 4, 0, 1, 1, 0}, {"level", 0, 4, 4, 0, 1, 1, 0}};
    premultiplied.bytecode = tools::AssembleDxbc(kPremultipliedText);
    return {FilterShader("_filter_half_shader", half), FilterShader("_filter_pm_shader", premultiplied)};
}

struct FilterRgb
{
    int r, g, b;
    bool operator==(const FilterRgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const FilterRgb& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

bool NearRgb(FilterRgb a, FilterRgb b)
{
    return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}

// Engine colour words: red in the low byte, alpha on top.
constexpr uint32_t kBackWord = 0xFFA05000u;  // (0, 80, 160)
constexpr uint32_t kGlassWord = 0x802864C8u; // (200, 100, 40) at alpha 128
constexpr uint32_t kPaintColour = 0x00F0F0u; // (240, 240, 0)

tools::RoomLayerDef FilterLayer(const char* name, int id, int type, int depth)
{
    tools::RoomLayerDef l;
    l.name = name;
    l.id = id;
    l.type = type;
    l.depth = depth;
    return l;
}

// A room of four layers: an opaque colour at the back, a painter (top-left square) above it, the
// filter's layer (id 3) at depth 100 and a painter nearer than the filter (bottom-right square).
// The filter's layer is named by filterLayer (no stored effect), or is a half-transparent colour
// layer holding the stored effect named by storedEffect, with the stored parameter level 0.5.
tools::RoomDef FilterRoom(const std::string& filterLayer, const std::string& storedEffect)
{
    tools::RoomDef room;
    room.name = "rm";
    room.width = room.height = kFilterRoomSize;
    room.colour = 0;
    room.instances = {{0, 0, 0, 100001}, {48, 48, 0, 100002}, {0, 0, 1, 100003}};
    tools::RoomLayerDef back = FilterLayer("Back", 1, 1, 300);
    back.background.colour = kBackWord;
    tools::RoomLayerDef paint = FilterLayer("Paint", 2, 2, 200);
    paint.instances = {100001};
    tools::RoomLayerDef fx = FilterLayer("Glass", 3, 1, 100);
    if (storedEffect.empty()) {
        fx = FilterLayer(filterLayer.c_str(), 3, 2, 100);
        fx.instances = {100003};
    } else {
        fx.effectName = storedEffect;
        fx.properties = {{0, "level", "0.5"}};
        fx.background.colour = kGlassWord;
    }
    tools::RoomLayerDef top = FilterLayer("Top", 4, 2, 50);
    top.instances = {100002};
    room.layers = {back, paint, fx, top};
    return room;
}

class LayerFilterRun : public InstanceTest
{
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        CreateMainWindow(kFilterRoomSize, kFilterRoomSize);
        ASSERT_NE(g_hMainWindow, nullptr);
        ASSERT_TRUE(GR_D3D_Init(g_hMainWindow, kFilterRoomSize, kFilterRoomSize, 0));
        g_WindowWidth = kFilterRoomSize;
        g_WindowHeight = kFilterRoomSize;
        // A game started by an earlier test without being ended leaves its effects attached.
        Effects_Reset();
        // As start-up does: an earlier test's game leaves its application surface size behind.
        Runner_InitRunState();
    }

    void TearDown() override
    {
        Effects_Reset();
        Run_FreeCarryList();
        g_MainLoopRunning = 0;
        InstanceTest::TearDown();
        Shader_SetPending(nullptr);
        ShaderMakeCurrent();
        Shader_FreeAll();
        GraphicsFrontEndShutdown();
        DestroyMainWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // test_paint fills the 16 x 16 square at its instance's position in the paint colour.
    void AddTestBuiltins() override
    {
        Function_Add("test_paint", [](RValue&, CInstance* self, CInstance*, int, RValue*) {
            const uint32_t colour = g_DrawColour;
            SetDrawColour(kPaintColour);
            DrawRectangle(self->i_x, self->i_y, self->i_x + 15.0f, self->i_y + 15.0f, 0);
            SetDrawColour(colour);
        }, 0);
    }

    // Loads the game with the room, starts it and checks that the layer of id 3 has its effect.
    void Start(tools::RoomDef room)
    {
        tools::GameDataBuilder game;
        game.AddAssembly(".code nothing\n    exit.i\n.code paint\n    call.i test_paint, 0\n    popz.v\n    exit.i\n");
        tools::ObjectDef painter;
        painter.name = "obj_paint";
        painter.events = {{8, 0, "paint"}};
        tools::ObjectDef walker;
        walker.name = "obj_walks";
        walker.events = {{8, 72, "nothing"}, {8, 73, "nothing"}};
        AddObjects(game, {painter, walker});
        game.AddChunk(std::make_unique<tools::ShadersChunk>(FilterShaders()));
        game.AddChunk(std::make_unique<tools::EffectsChunk>(std::vector<tools::EffectDef>{
            {"_filter_half", R"({"name":"_filter_half","type":"filter","parameters":[]})"},
            {"_filter_pm", R"({"name":"_filter_pm","type":"filter","parameters":[
                {"name":"level","type":"float","elements":1,"default":0.25}]})"}}));
        AddRooms(game, {std::move(room)});
        game.Header().roomOrder = {0};
        ASSERT_EQ(Load(game), "");
        ASSERT_TRUE(Script_Prepare());
        PushGPUState(); // the game's preparation leaves its render state on the stack for the start to reset to
        Run_StartGame();
        ASSERT_NE(EffectInstance_GetHost(&GetLayerFromID(g_pCurrentRoom, 3)->m_effect), nullptr)
            << "the filter layer has its effect";
    }

    void RunFrames(int count)
    {
        for (int frame = 0; frame < count; ++frame) {
            ASSERT_TRUE(BeginFrame());
            Run_Frame();
            EndFrame(false);
        }
    }

    static FilterRgb At(int x, int y)
    {
        uint8_t* pixels = Surface_ReadPixels(g_ApplicationSurface);
        if (!pixels)
            return {-1, -1, -1};
        const uint8_t* p = pixels + (size_t(y) * size_t(SurfaceGetWidth(g_ApplicationSurface)) + size_t(x)) * 4;
        const FilterRgb c{p[0], p[1], p[2]};
        MM_FREE(pixels);
        return c;
    }
};

// Probes: the painted square beneath the filter, the back colour beneath it (two corners, so a
// surface drawn upside down shows), and the square painted above the filter.
struct FilterCase
{
    const char* what;
    const char* filterLayer;
    const char* storedEffect;
    FilterRgb underPaint, back, backLowerLeft, abovePaint;
};

// Worked out from the blend factors:
// - beneath: the target so far through the shader once, so the paint (240, 240, 0) and the back
//   (0, 80, 160) are halved; the nearer square is not.
// - single layer: the glass (200, 100, 40) at alpha 128/255 goes into the cleared surface as
//   (100, 50, 20) with alpha 128 (its alpha factors inverse destination alpha and one), is halved
//   to (50, 25, 10) and composited with one and inverse source alpha: 50 + 0.498 x what lies
//   beneath.
// - the premultiplied-alpha shader shows the uniform in red: 0 beneath (its colour replaces the
//   target), 1 for a single layer (opaque over everything beneath); and in green the parameter
//   level: its default 0.25 beneath, the layer's stored 0.5 for the single layer.
const FilterCase kCases[] = {
    {"beneath", "filter_half", "", {120, 120, 0}, {0, 40, 80}, {0, 40, 80}, {240, 240, 0}},
    {"single layer", "", "_filter_half", {170, 145, 10}, {50, 65, 90}, {50, 65, 90}, {240, 240, 0}},
    {"premultiplied beneath", "filter_pm", "", {0, 64, 0}, {0, 64, 0}, {0, 64, 0}, {240, 240, 0}},
    {"premultiplied single layer", "", "_filter_pm", {255, 128, 0}, {255, 128, 0}, {255, 128, 0}, {240, 240, 0}},
};

void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.what;
}

class LayerFilterCases : public LayerFilterRun, public ::testing::WithParamInterface<FilterCase>
{
};

TEST_P(LayerFilterCases, TheApplicationSurfaceShowsTheFilterOnce)
{
    const FilterCase& c = GetParam();
    Start(FilterRoom(c.filterLayer, c.storedEffect));
    RunFrames(2);
    for (const auto& [x, y, expected, where] :
         {std::tuple{8, 8, c.underPaint, "under the painted square"}, std::tuple{32, 32, c.back, "back colour"},
          std::tuple{8, 56, c.backLowerLeft, "back colour, lower left"},
          std::tuple{56, 56, c.abovePaint, "square painted above the filter"}}) {
        const FilterRgb seen = At(x, y);
        EXPECT_TRUE(NearRgb(seen, expected)) << c.what << ", " << where << ": " << seen << " not " << expected;
    }
}

INSTANTIATE_TEST_SUITE_P(Filters, LayerFilterCases, ::testing::ValuesIn(kCases));

// A single-layer filter draws its layer into the surface through the same view: the square painted
// at room (48, 48) under a view from (32, 32) shows, halved, at (16, 16) of the port and nowhere
// else; around it the back colour shows unchanged through the cleared surface.
TEST_F(LayerFilterRun, ASingleLayerFilterDrawsItsLayerThroughTheView)
{
    tools::RoomDef room;
    room.name = "rm";
    room.width = room.height = 2 * kFilterRoomSize;
    room.colour = 0;
    room.flags = 1; // views on
    tools::RoomViewDef view;
    view.x = view.y = 32;
    view.width = view.height = view.portWidth = view.portHeight = kFilterRoomSize;
    room.views = {view};
    room.instances = {{48, 48, 0, 100001}};
    tools::RoomLayerDef back = FilterLayer("Back", 1, 1, 300);
    back.background.colour = kBackWord;
    tools::RoomLayerDef paint = FilterLayer("Paint", 3, 2, 200);
    paint.instances = {100001};
    paint.effectName = "_filter_half";
    room.layers = {back, paint};
    Start(room);
    RunFrames(2);
    for (const auto& [x, y, expected] :
         {std::tuple{20, 20, FilterRgb{120, 120, 0}}, std::tuple{40, 40, FilterRgb{0, 80, 160}},
          std::tuple{52, 52, FilterRgb{0, 80, 160}}, std::tuple{4, 4, FilterRgb{0, 80, 160}}}) {
        const FilterRgb seen = At(x, y);
        EXPECT_TRUE(NearRgb(seen, expected)) << x << "," << y << ": " << seen << " not " << expected;
    }
}

// The single-layer filter takes one pool surface of the application surface's size and gives it
// back each frame; the next frame takes the same one without making a surface. Turned off, it
// leaves the surface unused, and the step after a whole frame without use frees it.
TEST_F(LayerFilterRun, APoolSurfaceIsReusedEveryFrameAndFreedAfterAFrameUnused)
{
    Start(FilterRoom("", "_filter_half"));
    RunFrames(1);
    const std::vector<TempSurface>& pool = g_EffectsManager.m_tempSurfaces;
    ASSERT_EQ(pool.size(), 1u);
    const int32_t surface = pool[0].surface;
    EXPECT_EQ(pool[0].width, SurfaceGetWidth(g_ApplicationSurface));
    EXPECT_EQ(pool[0].height, SurfaceGetHeight(g_ApplicationSurface));
    EXPECT_FALSE(pool[0].inUse);
    const int32_t nextSurfaceId = g_NextSurfaceId;
    RunFrames(2);
    ASSERT_EQ(pool.size(), 1u);
    EXPECT_EQ(pool[0].surface, surface);
    EXPECT_EQ(g_NextSurfaceId, nextSurfaceId) << "no surface made for the later frames";

    GetLayerFromID(g_pCurrentRoom, 3)->m_effectRequested = false;
    RunFrames(2);
    EXPECT_EQ(pool.size(), 1u) << "kept through the frame it was last used in and the next";
    RunFrames(1);
    EXPECT_TRUE(pool.empty());
    EXPECT_FALSE(SurfaceExists(surface));
}

} // namespace
