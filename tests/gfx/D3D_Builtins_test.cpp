// The 3D family's built-ins called as compiled code calls them: GPU state, matrices, the matrix
// stack, lights and the flushes, with a started renderer.
#include "Gfx_Fixture.h"
#include "support/Recording_Console.h"

#include "core/Game_Data_Reader.h"
#include "data/DS_Native.h"
#include "gfx/Function_D3D.h"
#include "gfx/Texture_Log.h"
#include "gfx/Texture_Pages.h"
#include "gfx/Texture_Table.h"
#include "vm/Code_Function.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Calls the 3D family's routines through the function table, then checks the getters and the
// renderer's own state behind them. A case goes through Call, or through Real, Reals and Raised,
// which wrap it for a number, an array and an error message. The fixture registers the family as
// for version 2 data and sets the state block to its defaults before each case. Matrices, the
// matrix stack and lights are also global, so cases that change the world matrix or the stack put
// them back themselves.
RValue NumValue(double value)
{
    RValue v;
    RValue_SetReal(&v, value);
    return v;
}

RValue Arr(const std::vector<double>& values)
{
    RValue v;
    RealArrayResult(v, values.data(), int(values.size()));
    return v;
}

std::vector<RValue> Nums(const std::vector<double>& values)
{
    std::vector<RValue> out;
    for (double d : values)
        out.push_back(NumValue(d));
    return out;
}

// A result that is not an array gives an empty list, so a wrong kind shows up as a size mismatch
// in the caller's comparison.
std::vector<double> Elements(const RValue& v)
{
    std::vector<double> out;
    if (RValue_Kind(&v) == VALUE_ARRAY)
        for (int i = 0; i < v.pArray->m_length; ++i)
            out.push_back(v.pArray->m_elements[i].val);
    return out;
}

// The tolerance is 2e-5 up to magnitude 1 and grows with the expected value beyond that, to about
// 0.0115 for 576, since the matrices are held as floats.
void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected, const std::string& what)
{
    // Stops this helper on a size mismatch, so the loop can't index past the shorter list.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 2e-5 * std::max(1.0, std::fabs(expected[i]))) << what << " element " << i;
}

class D3DBuiltins : public GfxTest
{
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        // Version 2 is needed here: most cases call built-ins that older data doesn't have.
        Register(true);
        StateBlockSetDefaults();
    }

    void TearDown() override
    {
        // Leaves neither the built-ins nor the version flag behind for suites that run later in
        // the same process.
        Function_FreeTable();
        g_IsVersion2Data = false;
        GfxTest::TearDown();
    }

    static void Register(bool version2)
    {
        // The flag is set before the init call, which reads it to choose what to register. The
        // table is emptied first, so registering twice in one case doesn't add to the earlier set.
        g_IsVersion2Data = version2;
        Function_FreeTable();
        Function_D3D_Init();
    }

    // Calls a built-in with the given arguments, padded with undefined to its registered count
    // as the interpreter pads them.
    static RValue Call(const char* name, std::vector<RValue> args)
    {
        int32_t id = -1;
        RValue result;
        RValue_SetUndefined(&result);
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        if (id < 0)
            return result;
        // Taken before the padding. The routine gets the count the script really passed, and its
        // checks for wrong argument counts depend on that, even though the array behind it may be
        // longer.
        const int argc = int(args.size());
        const int32_t registered = g_BuiltinFunctions[id].m_argumentCount;
        while (int(args.size()) < registered)
            args.push_back(RValue{});
        // The slots added above have no defined script value yet; marking them undefined lets a
        // routine look at a missing argument.
        for (size_t i = size_t(argc); i < args.size(); ++i)
            RValue_SetUndefined(&args[i]);
        g_BuiltinFunctions[id].m_routine(result, nullptr, nullptr, argc, args.data());
        return result;
    }

    // A result that is not a real becomes NaN, which equals nothing, so a comparison with it
    // fails.
    static double Real(const char* name, const std::vector<double>& args = {})
    {
        const RValue r = Call(name, Nums(args));
        return RValue_Kind(&r) == VALUE_REAL ? r.val : std::nan("");
    }

    static std::vector<double> Reals(const char* name, std::vector<RValue> args)
    {
        return Elements(Call(name, std::move(args)));
    }

    // The message a call raises, empty when it raises none.
    static std::string Raised(const char* name, std::vector<RValue> args)
    {
        // Call's result is dropped here: a refused call is told from an accepted one by the text
        // alone.
        try {
            Call(name, std::move(args));
        } catch (const ZqTQLException& e) {
            return e.what();
        }
        return "";
    }
};

// GPU state.

TEST_F(D3DBuiltins, SettersChangeWhatTheGettersRead)
{
    struct Case
    {
        const char* setter;
        std::vector<double> setArgs;
        const char* getter;
        std::vector<double> getArgs;
        std::vector<double> expected; // one value, or the elements of the array result
    };
    // What is read need not be what was set. Blend mode 7 writes the factors 5, 6, 5, 6 and reads
    // back as 0, and the factors 5, 6, 5, 2 belong to no mode and read as -1. Flags become 0 or 1,
    // with 7 on and 0.4 off. Setters without a stage write to the other stages too, while the
    // getter without one is unaffected by a change to stage 3.
    const Case cases[] = {
        {"gpu_set_blendmode", {1}, "gpu_get_blendmode", {}, {1}},
        {"gpu_set_blendmode", {3}, "gpu_get_blendmode_ext_sepalpha", {}, {1, 4, 1, 4}},
        {"gpu_set_blendmode", {7}, "gpu_get_blendmode_ext_sepalpha", {}, {5, 6, 5, 6}},
        {"gpu_set_blendmode", {7}, "gpu_get_blendmode", {}, {0}},
        {"gpu_set_blendmode_ext_sepalpha", {5, 6, 5, 2}, "gpu_get_blendmode", {}, {-1}},
        {"gpu_set_blendmode_ext", {2, 4}, "gpu_get_blendmode_ext_sepalpha", {}, {2, 4, 2, 4}},
        {"gpu_set_colourwriteenable", {1, 0, 1, 0}, "gpu_get_colourwriteenable", {}, {1, 0, 1, 0}},
        {"gpu_set_colorwriteenable", {0, 7, 0, 1}, "gpu_get_colorwriteenable", {}, {0, 1, 0, 1}},
        {"gpu_set_zwriteenable", {0.4}, "gpu_get_zwriteenable", {}, {0}},
        {"gpu_set_ztestenable", {1}, "gpu_get_ztestenable", {}, {1}},
        {"gpu_set_cullmode", {2}, "gpu_get_cullmode", {}, {2}},
        {"gpu_set_alphatestref", {200}, "gpu_get_alphatestref", {}, {200}},
        {"gpu_set_texfilter_ext", {3, 0}, "gpu_get_tex_filter_ext", {3}, {0}},
        {"gpu_set_texfilter_ext", {3, 0}, "gpu_get_texfilter", {}, {1}},
        {"gpu_set_tex_filter", {0}, "gpu_get_texfilter_ext", {5}, {0}},
        {"gpu_set_tex_repeat", {1}, "gpu_get_texrepeat_ext", {7}, {1}},
        {"gpu_set_tex_min_mip_ext", {2, 1.5}, "gpu_get_tex_min_mip_ext", {2}, {1.5}},
        {"gpu_set_tex_mip_bias", {-0.25}, "gpu_get_tex_mip_bias_ext", {5}, {-0.25}},
        {"gpu_set_tex_mip_enable_ext", {6, 2}, "gpu_get_tex_mip_enable_ext", {6}, {2}},
        // Stage 8 is out of range: setters change nothing and getters keep their preset.
        {"gpu_set_texfilter_ext", {8, 1}, "gpu_get_tex_filter_ext", {8}, {0}},
        {"gpu_set_tex_max_mip_ext", {8, 3}, "gpu_get_tex_max_mip_ext", {8}, {-1}},
        {"gpu_set_tex_max_mip_ext", {-1, 3}, "gpu_get_tex_max_mip", {}, {16}},
    };
    for (const Case& c : cases) {
        // Each row starts from the defaults, so a value left by an earlier row can't satisfy it.
        StateBlockSetDefaults();
        // Setters have no result of their own and answer -1.
        EXPECT_EQ(Real(c.setter, c.setArgs), -1.0) << c.setter;
        const RValue got = Call(c.getter, Nums(c.getArgs));
        // A single number is wrapped in a list, so both kinds of getter compare with the same
        // field.
        const std::vector<double> values = RValue_Kind(&got) == VALUE_ARRAY ? Elements(got) : std::vector<double>{got.val};
        EXPECT_EQ(values, c.expected) << c.setter << " then " << c.getter;
    }
}

TEST_F(D3DBuiltins, ArrayFormsAndFogOffKeepingItsSettings)
{
    // The third element is ignored: this setter needs at least two values. The separate-alpha
    // setter is stricter and refuses five where it wants four.
    Call("gpu_set_blendmode_ext", {Arr({1, 4, 9})});
    EXPECT_EQ(Reals("gpu_get_blendmode_ext", {}), (std::vector<double>{1, 4}));
    Call("gpu_set_colourwriteenable", {Arr({0, 0, 1, 1})});
    // Red, green, blue and alpha are bits 1, 2, 4 and 8, so blue and alpha on make 12.
    EXPECT_EQ(StateBlockGetRenderState(RS_COLORWRITEENABLE), 12u);

    Call("gpu_set_fog", {Arr({1, 255, 10, 20})});
    // The colour gains an opaque alpha: 255 is stored as 0xFF0000FF, which is 4278190335.
    EXPECT_EQ(Reals("gpu_get_fog", {}), (std::vector<double>{1, 4278190335.0, 10, 20}));
    // Switching fog off writes the enable flag alone. The new colour 65280 and the range 1 to 2
    // are dropped, and the earlier values are read again.
    Call("gpu_set_fog", Nums({0, 65280, 1, 2}));
    EXPECT_EQ(Reals("gpu_get_fog", {}), (std::vector<double>{0, 4278190335.0, 10, 20}));
}

TEST_F(D3DBuiltins, AnisotropyOutOfRangeIsReportedAndChangesNothing)
{
    // A value that is not the default, so that both a write and a reset to the default would show
    // below.
    Real("gpu_set_tex_max_aniso", {3});
    RecordingConsole console;
    // The values just outside each end of the range 1 to 16.
    for (double value : {0.0, 17.0}) {
        EXPECT_EQ(Real("gpu_set_tex_max_aniso", {value}), -1.0);
        Real("gpu_set_tex_max_aniso_ext", {2, value});
    }
    std::string expected;
    // Two values through two setters make four lines. The per-stage setter reports under the plain
    // setter's name.
    for (int i = 0; i < 4; ++i)
        expected += "gpu_set_tex_max_aniso() - value must be between 1 and 16\n";
    EXPECT_EQ(console.text, expected);
    for (int s = 0; s < SAMPLER_COUNT; ++s)
        EXPECT_EQ(StateBlockGetSamplerState(s, SS_MAXANISO), 3u) << s;
    // The upper limit itself is accepted and reaches every sampler.
    Real("gpu_set_tex_max_aniso", {16});
    for (int s = 0; s < SAMPLER_COUNT; ++s)
        EXPECT_EQ(StateBlockGetSamplerState(s, SS_MAXANISO), 16u) << s;
    EXPECT_EQ(Real("gpu_get_tex_max_aniso"), 16.0);
}

TEST_F(D3DBuiltins, WrongArgumentsRaiseTheBuiltInsMessages)
{
    struct Case
    {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    };
    // Messages are compared whole. Several name a different spelling from the built-in that was
    // called, such as gpu_get_colorwriteenable_r() for gpu_get_colourwriteenable, so they can't be
    // generated from the registered name.
    const Case cases[] = {
        {"gpu_get_zfunc", Nums({1}), "gpu_get_zfunc() - shouldn't take any arguments"},
        {"gpu_get_colourwriteenable", Nums({1}), "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
        {"gpu_get_tex_max_aniso", Nums({0}), "gpu_get_texmaxaniso() - shouldn't take any parameters"},
        {"gpu_get_tex_max_aniso_ext", {}, "gpu_get_texmaxaniso_ext() - should take stage index"},
        {"gpu_set_cullmode", {}, "gpu_set_cullmode() - should be passed a single parameter"},
        {"gpu_set_blendmode_ext", Nums({1, 2, 3}), "gpu_set_blendmode_ext() - should be passed two parameters"},
        {"gpu_set_blendmode_ext", {Arr({1})}, "gpu_set_blendmode_ext() - invalid array (must be 2 values)"},
        {"gpu_set_blendmode_ext_sepalpha", {Arr({1, 2, 3, 4, 5})},
         "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)"},
        {"gpu_set_colorwriteenable", Nums({1}), "gpu_set_colourwriteenable() - invalid array (must be 4 values)"},
        {"gpu_set_fog", Nums({1, 2}),
         "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"},
        {"gpu_set_tex_mip_bias_ext", Nums({1}),
         "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"},
        {"gpu_set_state", {}, "gpu_set_state() - wrong number of arguments - should take ds_map"},
        {"gpu_set_state", Nums({987654}), "gpu_set_state() - ds_map index is invalid"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Raised(c.name, c.args), c.message) << c.name;
    // A refused call wrote nothing.
    EXPECT_EQ(StateBlockGetRenderState(RS_SRCBLEND), 5u);
    // 15 is all four channel bits, the default, although a colour write call was among those
    // refused.
    EXPECT_EQ(StateBlockGetRenderState(RS_COLORWRITEENABLE), 15u);
}

TEST_F(D3DBuiltins, StateMapHoldsEveryStateAndRestoresTheBlock)
{
    // Values away from the defaults, with fractions among them, so that a map which lost or
    // rounded a state would be noticed.
    Real("gpu_set_fog", {1, 255, 2.5, 40});
    Real("gpu_set_tex_min_mip_ext", {3, 1.25});
    Real("gpu_set_cullmode", {1});
    // A copy of the whole block, to compare with after the map has been applied.
    const CStateBlock before = StateBlock;

    // The built-in makes a new map and returns its id; the caller owns it and destroys it at the
    // end.
    const int32_t map = int32_t(Real("gpu_get_state"));
    CDS_Map* m = DsMap_Find(map);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Size(), 98);
    // Keys for sampler states end in the stage number, while render states have plain names.
    for (const char* key : {"blendenable", "alphatestfunc", "fogstart", "magfilter0", "mipmip3", "mipenable7"}) {
        RValue k;
        RValue_SetString(&k, key);
        EXPECT_TRUE(m->Exists(&k)) << key;
        RValue_Free(&k);
    }

    // Changed after the map was taken, then the map puts every state back.
    Real("gpu_set_blendmode_ext_sepalpha", {1, 2, 3, 4});
    Real("gpu_set_tex_filter", {1});
    Real("gpu_set_tex_max_mip_ext", {6, 2});
    EXPECT_EQ(Real("gpu_set_state", {double(map)}), -1.0);
    // The stored words are compared bit for bit, so float states such as the fog start of 2.5 must
    // come back exactly.
    EXPECT_EQ(std::memcmp(before.requestedRender, StateBlock.requestedRender, sizeof before.requestedRender), 0);
    EXPECT_EQ(std::memcmp(before.requestedSampler, StateBlock.requestedSampler, sizeof before.requestedSampler), 0);
    DsMap_Destroy(map);
}

TEST_F(D3DBuiltins, StateMapKeysNameSamplersByTheirDigits)
{
    const int32_t map = DsMap_CreateFromPairs(0);
    DsMapAddDouble(map, "mipmip3", 2);
    // There is no digit after the name, so the key is read as stage 0, as the check below shows.
    DsMapAddDouble(map, "maxanisoX", 4);
    DsMapAddDouble(map, "minfilter9", 1); // no sampler 9
    DsMapAddDouble(map, "zfunc", 7);
    DsMapAddDouble(map, "ZFUNC", 2); // keys are compared exactly
    // A number key has no text to compare: it is passed over.
    RValue key = NumValue(12), value = NumValue(3);
    // The number is that of a render state, to show that a numeric key is not taken as a state
    // index: state 12 still reads 1 at the end.
    DsMap_Find(map)->Add(&key, &value);

    Real("gpu_set_state", {double(map)});
    // Mip limits are kept as the bits of a float in an integer slot, so the expected 2 is
    // converted the same way.
    EXPECT_EQ(StateBlockGetSamplerState(3, SS_MINMIP), FloatBits(2.0f));
    EXPECT_EQ(StateBlockGetSamplerState(0, SS_MAXANISO), 4u);
    // The 7 came from the lower-case key; had case been ignored, the 2 could have replaced it.
    EXPECT_EQ(StateBlockGetRenderState(RS_ZFUNC), 7u);
    EXPECT_EQ(StateBlockGetRenderState(12), 1u);
    DsMap_Destroy(map);
}

TEST_F(D3DBuiltins, OlderGameDataHasNoGatedBuiltIns)
{
    const int32_t withGated = g_BuiltinCount;
    Register(false);
    // The number of built-ins that exist just for version 2 data. It has to change whenever one is
    // added to that group or taken out of it.
    EXPECT_EQ(withGated - g_BuiltinCount, 88);
    int32_t id = -1;
    for (const char* name : {"gpu_set_fog", "gpu_get_state", "matrix_stack_push", "draw_light_get", "draw_set_lighting"})
        EXPECT_FALSE(Function_Find(name, &id)) << name;
    // These work without the GPU-state group, so they are registered for both kinds of data.
    for (const char* name : {"matrix_build", "draw_flush", "draw_texture_flush", "matrix_transform_vertex"})
        EXPECT_TRUE(Function_Find(name, &id)) << name;
}

TEST_F(D3DBuiltins, FlushesSubmitTheBatchAndReleaseTextures)
{
    Rect(0, 0, 10, 10, Rgba(255, 0, 0));
    // Makes sure that something is waiting, or the empty batch after the flush would prove
    // nothing.
    EXPECT_GT(g_VertexBatch.used, 0);
    EXPECT_EQ(Real("draw_flush"), 0.0);
    EXPECT_EQ(g_VertexBatch.used, 0);

    const std::vector<uint8_t> page = RawPage2x2();
    const int index = TextureCreateFromPage(page.data(), uint32_t(page.size()), true);
    ASSERT_GE(index, 0);
    GR_Texture* texture = TextureGet(index);
    // Makes the texture on the device now, without drawing it, so the flush has something to
    // release.
    PrefetchTexture(texture);
    ASSERT_NE(texture->flags & TEX_MADE, 0u);
    EXPECT_EQ(Real("draw_texture_flush"), 0.0);
    // The flush drops the device texture but keeps the table entry, so the pointer is still good
    // and the index must still be freed.
    EXPECT_EQ(texture->flags & TEX_MADE, 0u);
    TextureFree(index);
}

TEST_F(D3DBuiltins, TextureLogLinesFollowTheDebugLevel)
{
    const std::vector<uint8_t> page = RawPage2x2();
    const int index = TextureCreateFromPage(page.data(), uint32_t(page.size()), true);
    ASSERT_GE(index, 0);
    GR_Texture* texture = TextureGet(index);
    // These lines go to the error console, so that is the one recorded.
    RecordingConsole errors(g_pErrorConsole);
    // One make and one release, which should log one line each.
    const auto makeAndRelease = [&] {
        PrefetchTexture(texture);
        ReleaseD3DTexture(texture);
    };

    g_TextureDebugLevel = 1; // a texture outside every group is not logged at level 1
    makeAndRelease();
    EXPECT_EQ(errors.text, "");

    g_TextureDebugLevel = 2;
    makeAndRelease();
    // The index depends on what was loaded before, so the expected lines are built from it.
    const std::string id = std::to_string(index);
    EXPECT_EQ(errors.text, "Texture unpacked - Group: None, Texture ID: " + id + ", Width: 2, Height 2\n"
                           "Texture flushed - Group: None, Texture ID: " + id + ", Width: 2, Height 2\n");

    // Puts the texture in a group that lives in this function's locals. The global group table
    // points at it for a moment only and has to be restored before the function returns.
    int32_t pages[1] = {index};
    TextureGroup group{};
    group.name = "ui";
    group.pageCount = 1;
    group.pages = pages;
    TextureGroup* savedGroups = g_TextureGroups;
    const int32_t savedCount = g_TextureGroupCount;
    g_TextureGroups = &group;
    g_TextureGroupCount = 1;
    // Drops the level 2 lines, so what follows is level 1 output alone.
    errors.text.clear();
    g_TextureDebugLevel = 1;
    makeAndRelease();
    g_TextureGroups = savedGroups;
    g_TextureGroupCount = savedCount;
    g_TextureDebugLevel = 0;
    // At the level that logged nothing before, the grouped texture is reported, with its group
    // name in quotes where None had none.
    EXPECT_EQ(errors.text, "Texture unpacked - Group: \"ui\", Texture ID: " + id + ", Width: 2, Height 2\n"
                           "Texture flushed - Group: \"ui\", Texture ID: " + id + ", Width: 2, Height 2\n");
    TextureFree(index);
}

// Matrices. The expected elements were computed with numpy in double precision from the
// textbook rotations (y, then x, then z, each by the negated angle, then the scales), look-at
// and projection definitions, and rounded to float.

TEST_F(D3DBuiltins, BuildersMatchIndependentlyComputedMatrices)
{
    struct Case
    {
        const char* name;
        std::vector<double> args;
        std::vector<double> expected;
    };
    // Rows are listed one after another and the translation sits in elements 12 to 14. The
    // projections can be checked by hand: a width of 640 gives 2 / 640 = 0.003125, and depths 1 to
    // 1000 give 1000 / 999 = 1.001001 for perspective and 1 / 999 for ortho. A 60 degree field of
    // view gives 1 / tan(30) = 1.7320508, divided by the aspect of 1.5 for the first element.
    const Case cases[] = {
        {"matrix_build", {10, 20, 30, 30, 45, 60, 2, 3, 4},
         {1.31947923, -1.30678725, 2.44948983, 0, 1.5, 1.29903805, -2, 0, -0.0947343484, 2.36744738, 2.44948983, 0, 10,
          20, 30, 1}},
        {"matrix_build", {-5, 0, 7.5, -90, 10, 200, 1, 0.5, -2},
         {-0.866025388, 0.25, 0, 0, 0, 0, -2, 0, 0.5, 0.433012694, 0, 0, -5, 0, 7.5, 1}},
        {"matrix_build_lookat", {1, 2, 3, 4, 6, 3, 0, 0, 1},
         {-0.800000012, 0, 0.600000024, 0, 0.600000024, 0, 0.800000012, 0, 0, 1, 0, 0, -0.400000006, -3,
          -2.20000005, 1}},
        {"matrix_build_projection_ortho", {640, 480, 1, 1000},
         {0.00312500005, 0, 0, 0, 0, 0.00416666688, 0, 0, 0, 0, 0.00100100099, 0, 0, 0, -0.00100100099, 1}},
        {"matrix_build_projection_perspective", {640, 480, 1, 1000},
         {0.00312500005, 0, 0, 0, 0, 0.00416666688, 0, 0, 0, 0, 1.001001, 1, 0, 0, -1.001001, 0}},
        {"matrix_build_projection_perspective_fov", {60, 1.5, 1, 1000},
         {1.15470052, 0, 0, 0, 0, 1.73205078, 0, 0, 0, 0, 1.001001, 1, 0, 0, -1.001001, 0}},
        // Degenerate sizes give the identity.
        {"matrix_build_projection_ortho", {0, 100, 1, 10}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"matrix_build", {10, 20, 30, 0, 0, 0, 1, 1, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}},
        {"matrix_build", {0, 0, 0, 0, 0, 0, 2, 3, 4}, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}},
        {"matrix_build", {0, 0, 0, 0, 0, 90, 1, 1, 1}, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases)
        ExpectNear(Reals(c.name, Nums(c.args)), c.expected, c.name);

    // Each element is a row of the first matrix times a column of the second. Element 12, for
    // example, is 10*1 + 20*5 + 30*9 + 1*13 = 393.
    const RValue a = Call("matrix_build", Nums({10, 20, 30, 30, 45, 60, 2, 3, 4}));
    const RValue b = Arr({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    ExpectNear(Reals("matrix_multiply", {a, b}),
               {16.8309517, 19.2931328, 21.7553139, 24.2174969, -10.0048094, -9.20577145, -8.40673351, -7.6076951,
                33.7879105, 38.5101128, 43.2323151, 47.9545174, 393, 454, 515, 576},
               "matrix_multiply");
}

TEST_F(D3DBuiltins, ProductsApplyTheirLeftMatrixFirst)
{
    const RValue quarter = Call("matrix_build", Nums({0, 0, 0, 0, 0, 90, 1, 1, 1}));
    // Points are row vectors multiplied from the left, so (1, 0, 0) picks out the matrix's first
    // row, and a turn of 90 takes it to (0, -1, 0).
    ExpectNear(Reals("matrix_transform_vertex", {quarter, NumValue(1), NumValue(0), NumValue(0)}), {0, -1, 0},
               "quarter turn");

    const RValue move = Call("matrix_build", Nums({10, 0, 0, 0, 0, 0, 1, 1, 1}));
    const RValue twice = Call("matrix_build", Nums({0, 0, 0, 0, 0, 0, 2, 2, 2}));
    const RValue moveThenScale = Call("matrix_multiply", {move, twice});
    // (1, 1, 1) moves to (11, 1, 1) and doubles to (22, 2, 2). With the operands swapped it would
    // be (12, 2, 2).
    ExpectNear(Reals("matrix_transform_vertex", {moveThenScale, NumValue(1), NumValue(1), NumValue(1)}), {22, 2, 2},
               "T . S");
}

TEST_F(D3DBuiltins, MatrixArgumentsAreCheckedBeforeTheyAreRead)
{
    const RValue m = Call("matrix_build_identity", {});
    // One element short of a matrix, the nearest miss for the length check.
    const RValue short15 = Arr(std::vector<double>(15, 1.0));
    struct Case
    {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    };
    // A zero width raises for the perspective builder, although the ortho builder answers it with
    // the identity. A surplus argument to matrix_set is refused even when it is a valid matrix.
    const Case cases[] = {
        {"matrix_build", Nums({1, 2, 3}), "Illegal argument count or type"},
        {"matrix_build_projection_perspective", Nums({0, 100, 1, 10}),
         "matrix_build_projection_perspective() - can't have width or height of zero"},
        {"matrix_build_projection_perspective_fov", Nums({45, 0, 1, 10}),
         "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
        {"matrix_get", Nums({-1}), "Illegal matrix type"},
        {"matrix_set", Nums({3, 0}), "Illegal matrix type"},
        {"matrix_set", {NumValue(0), NumValue(5)}, "Illegal argument type, expecting matrix"},
        {"matrix_set", {NumValue(0), short15}, "Illegal matrix"},
        {"matrix_set", {NumValue(0)}, "Illegal argument type, expecting matrix"},
        {"matrix_set", {NumValue(0), m, m}, "Illegal argument type, expecting matrix"},
        {"matrix_multiply", {m}, "Illegal argument count expected 2 got 1"},
        {"matrix_multiply", {m, NumValue(2)}, "Illegal argument type expected array"},
        {"matrix_multiply", {short15, m}, "Illegal matrix expected array with 16 elements"},
        {"matrix_transform_vertex", Nums({1, 2, 3, 4}), "Illegal argument type"},
        {"matrix_transform_vertex", {short15, NumValue(1), NumValue(2), NumValue(3)}, "Illegal argument type"},
        {"matrix_stack_set", {}, "matrix_stack_set() - expects matrix"},
        {"matrix_stack_set", {short15}, "matrix_stack_set() - Illegal matrix"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Raised(c.name, c.args), c.message) << c.name;
}

TEST_F(D3DBuiltins, SetMatricesReachTheRendererAndReadBack)
{
    const std::vector<double> world = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};
    Call("matrix_set", {NumValue(MATRIX_WORLD), Arr(world)});
    EXPECT_EQ(Reals("matrix_get", Nums({MATRIX_WORLD})), world);
    // Element 13 is the y translation, so the array reached the renderer without being transposed.
    EXPECT_EQ(g_Matrices[MATRIX_WORLD][13], 6.0f);
    // The combined matrices follow.
    EXPECT_EQ(g_Matrices[MATRIX_WORLD_VIEW][0], 2.0f * g_Matrices[MATRIX_VIEW][0]);
    // The world matrix is global and would stay scaled for whatever draws next.
    Call("matrix_set", {NumValue(MATRIX_WORLD), Call("matrix_build_identity", {})});
}

TEST_F(D3DBuiltins, MatrixStackHoldsFiftyPushesAndPopsBackToTheIdentity)
{
    const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(Real("matrix_stack_is_empty"), 1.0);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(Raised("matrix_stack_push", {}), "") << i;
    // A push on a full stack raises before the depth changes, so the depth is still 50 afterwards.
    EXPECT_EQ(Raised("matrix_stack_push", {}), "matrix_stack_push() - stack is full");
    EXPECT_EQ(g_MatrixStackDepth, 50);
    // One pop more than there were pushes: the last finds depth 0 and must leave it there, not
    // take it to -1.
    for (int i = 0; i < 51; ++i)
        Call("matrix_stack_pop", {});
    EXPECT_EQ(g_MatrixStackDepth, 0);
    EXPECT_EQ(Reals("matrix_stack_top", {}), identity);

    // A pop at depth 0 also undoes a set.
    Call("matrix_stack_set", {Call("matrix_build", Nums({1, 2, 3, 0, 0, 0, 1, 1, 1}))});
    Call("matrix_stack_pop", {});
    EXPECT_EQ(Reals("matrix_stack_top", {}), identity);

    // A pushed matrix applies before what was on the stack.
    Call("matrix_stack_push", {Call("matrix_build", Nums({10, 0, 0, 0, 0, 0, 1, 1, 1}))});
    Call("matrix_stack_push", {Call("matrix_build", Nums({0, 0, 0, 0, 0, 0, 2, 2, 2}))});
    EXPECT_EQ(Real("matrix_stack_is_empty"), 0.0);
    // (1, 1, 1) doubles to (2, 2, 2), then moves to (12, 2, 2). The opposite order would give (22,
    // 2, 2).
    ExpectNear(Reals("matrix_transform_vertex", {Call("matrix_stack_top", {}), NumValue(1), NumValue(1), NumValue(1)}),
               {12, 2, 2}, "scale, then move");
    Call("matrix_stack_clear", {});
    EXPECT_EQ(g_MatrixStackDepth, 0);
}

TEST_F(D3DBuiltins, MatrixStackPushChecksItsFirstArgumentWhateverTheCount)
{
    const RValue m = Call("matrix_build_identity", {});
    const RValue short15 = Arr(std::vector<double>(15, 1.0));
    // The depth is counted below, so it has to start from 0.
    MatrixStack_Reset();
    // The depth grows before the argument is refused.
    EXPECT_EQ(Raised("matrix_stack_push", {NumValue(5)}), "matrix_stack_push() - argument must be matrix");
    EXPECT_EQ(Raised("matrix_stack_push", {NumValue(5), m}), "matrix_stack_push() - argument must be matrix");
    EXPECT_EQ(Raised("matrix_stack_push", {short15, m}), "matrix_stack_push() - matrix not valid");
    // Each of the three refused pushes has still used up a level, unlike a push refused because
    // the stack is full.
    EXPECT_EQ(g_MatrixStackDepth, 3);
    // The second argument is not a matrix, but it is not looked at either.
    EXPECT_EQ(Raised("matrix_stack_push", {m, NumValue(1)}), "");
    // Four levels are still in use, and a later case expects to begin with an empty stack.
    MatrixStack_Reset();
}

// Lights.

TEST_F(D3DBuiltins, LightsKeepWhatScriptsDefinedAndReachTheRenderer)
{
    Real("draw_light_define_direction", {0, 0, 0, 2, 16777215});
    // The elements are enabled, kind, x, y, z, range and colour. The direction (0, 0, 2) is
    // normalised to length 1; the renderer keeps z as +1 while the script reads -1. White gains an
    // opaque alpha and becomes 4294967295. Defining a light does not switch it on.
    EXPECT_EQ(Reals("draw_light_get", Nums({0})), (std::vector<double>{0, 0, 0, 0, -1, 1, 4294967295.0}));
    EXPECT_EQ(g_Lights[0].kind, 0);
    EXPECT_FLOAT_EQ(g_Lights[0].z, 1.0f);
    EXPECT_FLOAT_EQ(g_Lights[0].colour[1], 1.0f);

    // A zero vector has no direction to normalise: it stays zero.
    Real("draw_light_define_direction", {1, 0, 0, 0, 255});
    EXPECT_EQ(Reals("draw_light_get", Nums({1})), (std::vector<double>{0, 0, 0, 0, 0, 1, 4278190335.0}));
    // Dividing by the zero length would give NaN, which would fail these comparisons.
    EXPECT_EQ(g_Lights[1].x, 0.0f);
    EXPECT_EQ(g_Lights[1].z, 0.0f);

    Real("draw_light_define_point", {7, 1, 2, 3, 50, 65280});
    Real("draw_light_enable", {7, 1});
    // A point light keeps its position as given, without normalising or a change of sign, and
    // 65280 reads back as 0xFF00FF00.
    EXPECT_EQ(Reals("draw_light_get", Nums({7})), (std::vector<double>{1, 1, 1, 2, 3, 50, 4278255360.0}));
    EXPECT_EQ(g_Lights[7].kind, 1);
    EXPECT_EQ(g_Lights[7].range, 50.0f);
    EXPECT_EQ(g_Lights[7].enabled, 1);
    // Lights outlive the case, so this one is switched off again, as lighting is below.
    Real("draw_light_enable", {7, 0});

    Real("draw_light_define_ambient", {0x332211});
    // The ambient colour reads back without the alpha that light colours gain.
    EXPECT_EQ(Real("draw_light_get_ambient"), double(0x332211));
    // The lowest byte is red, so 0x11 lands in the first component, scaled to the range 0 to 1.
    EXPECT_FLOAT_EQ(g_AmbientColour[0], 0x11 / 255.0f);
    Real("draw_set_lighting", {1});
    EXPECT_EQ(Real("draw_get_lighting"), 1.0);
    EXPECT_EQ(StateBlockGetRenderState(RS_LIGHTING), 1u);
    Real("draw_set_lighting", {0});

    const struct
    {
        const char* name;
        std::vector<double> args;
        const char* message;
    } errors[] = {
        {"draw_light_define_direction", {8, 0, 0, 1, 0}, "Light index out of range - must be between 0 and 7 (inclusive)"},
        {"draw_light_define_point", {-1, 0, 0, 0, 1, 0}, "Light index out of range - must be between 0 and 7 (inclusive)"},
        {"draw_light_enable", {8, 1}, "Light index out of range - must be between 0 and 7 (inclusive)"},
        {"draw_light_get", {-1}, "draw_light_get() - light index out of range"},
        {"draw_light_get", {}, "draw_light_get() - wrong number of arguments - should take light index"},
    };
    for (const auto& e : errors)
        EXPECT_EQ(Raised(e.name, Nums(e.args)), e.message) << e.name;
}

} // namespace
