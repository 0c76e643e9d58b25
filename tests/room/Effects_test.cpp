// Effect and filter descriptions read from FEDS and made on demand, effect instances with their
// hosts and parameters, and the layer effects' attachment, step and reset, in process.
#include "game/Builtin_Calls.h"
#include "game/Instance_Fixture.h"
#include "room/Effect_Test_Scripts.h"
#include "support/Recording_Console.h"
#include "support/Test_Paths.h"

#include "EffectsChunk.h"

#include "core/Timing.h"
#include "game/Function_Resource_Routines.h"
#include "gfx/Surface.h"
#include "room/Effect_Descriptions.h"
#include "room/Effect_Instance.h"
#include "room/Layer.h"
#include "room/Layer_Effects.h"
#include "room/Room_Layers.h"
#include "vm/Function_Language.h"
#include "vm/Function_Math.h"
#include "vm/RefDynamicArrayOfRValue.h"

#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// A FEDS chunk written as given, for entries the builder would not write.
class RawChunk : public tools::ChunkWriter
{
public:
    // The words are taken as they come and no count or offset is computed, so a case's list is the
    // whole chunk payload.
    explicit RawChunk(std::vector<uint32_t> words) : m_words(std::move(words)) {}
    // Carries the same tag as a regular effects chunk, so the loader reads these words as its
    // effect entries.
    std::string Tag() const override { return "FEDS"; }
    void Write(tools::GameDataWriter& out) const override
    {
        for (uint32_t w : m_words)
            out.U32(w);
    }

private:
    std::vector<uint32_t> m_words;
};

// Copies the defaults block out as floats. The block is untyped, so the caller has to pass a float
// parameter. A parameter without defaults gives an empty vector, whatever its valueCount.
std::vector<float> Floats(const EffectParameter& p)
{
    if (!p.defaults)
        return {};
    const float* f = static_cast<const float*>(p.defaults);
    return std::vector<float>(f, f + p.valueCount);
}

// Finds a parameter by exact name, the first match winning. A null description ends the loop at
// once and unnamed parameters are skipped before strcmp, so both give nullptr. The result points
// into the description's own array.
const EffectParameter* Param(const EffectDescription* d, const char* name)
{
    for (int32_t i = 0; d && i < d->parameterCount; ++i)
        if (d->parameters[i].name && std::strcmp(d->parameters[i].name, name) == 0)
            return &d->parameters[i];
    return nullptr;
}

// Reads an int32 from v32 and any other kind from val, without checking that it is a number; cases
// that care about the kind check it separately. A null value gives -999, which differs from the -1
// that several cases expect as a real result, so a missing member cannot pass for one.
double Number(const RValue* v)
{
    return v ? (RValue_Kind(v) == VALUE_INT32 ? double(v->v32) : v->val) : -999.0;
}

// A null value or one that is not an array gives an empty vector, so comparing with the expected
// list checks the kind as well as the numbers.
std::vector<double> Numbers(const RValue* v)
{
    std::vector<double> out;
    if (v && RValue_Kind(v) == VALUE_ARRAY)
        for (int32_t i = 0; i < v->pArray->m_length; ++i)
            out.push_back(Number(&v->pArray->m_elements[i]));
    return out;
}

// The table of FEDS entries the description cases read; tests/fixtures/effects/
// descriptions_check.jq states what each holds, checked by jq.
std::unique_ptr<tools::ChunkWriter> FixtureDescriptions()
{
    std::ifstream in(TestsSourceDir().string() + "/fixtures/effects/descriptions.json");
    std::stringstream text;
    text << in.rdbuf();
    json_object* root = tools::ParseJson(text.str());
    std::unique_ptr<tools::ChunkWriter> chunk = tools::ReadEffectsChunk(tools::JsonField(root, "effects"));
    // The tree is released before the chunk is returned, and the chunk is written into the image
    // only afterwards, so it must not borrow texts from the tree.
    json_object_put(root);
    return chunk;
}

// Global initialisation: the step count and a "glow_info" text.
const char* kGlobals = R"(
.code globals
    pushi.e 0
    conv.i.v
    pop.v.v global.steps
    push.s "{}"
    conv.s.v
    pop.v.v global.glow_info
.globalinit globals
)";

class Effects : public InstanceTest
{
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        // Serials are counted across the process. Starting from 0 makes the first instance of a
        // case number 1, whichever cases ran before.
        g_EffectSerial = 0;
    }

    // The language's constructor call and method built-ins, which the constructor scripts use.
    void AddTestBuiltins() override
    {
        RegisterLanguageBuiltins();
        Function_Math_Init();
        // Registers each routine of the table under the name it carries, since the built-in cases
        // call by name.
        for (const BuiltinRoutine& routine : g_pResourceEffectRoutines())
            Function_Add(routine.name, routine.routine, -1);
    }

    void TearDown() override
    {
        // The reset comes before the base class takes the game down, because it removes the
        // effects' instance from its container and needs that instance to be still alive.
        Effects_Reset();
        // The time keeping case puts its own clock here; without this line later cases would go on
        // reading that fixed time.
        g_pEffectClock = Timing_Time;
        InstanceTest::TearDown();
    }

    // Loads a game with the scripts above, FEDS entries and rooms.
    std::string LoadWith(std::vector<tools::EffectDef> effects, std::vector<tools::RoomDef> rooms = {})
    {
        return LoadWithChunk(std::make_unique<tools::EffectsChunk>(std::move(effects)), std::move(rooms));
    }

    // Builds a game image, loads it and runs its global initialisation. The result is empty on
    // success and otherwise the error text, so callers compare it with "". An empty room list adds
    // no rooms and no room order.
    std::string LoadWithChunk(std::unique_ptr<tools::ChunkWriter> effects, std::vector<tools::RoomDef> rooms = {})
    {
        tools::GameDataBuilder game;
        game.AddAssembly(std::string(kEffectScripts) + kGlobals);
        game.AddChunk(std::move(effects));
        if (!rooms.empty()) {
            // Rooms are ordered as they were given, so the first one passed in is room 0, which
            // the cases fetch with Room_Data(0) or start with StartRoom(0).
            for (size_t i = 0; i < rooms.size(); ++i)
                game.Header().roomOrder.push_back(int(i));
            AddRooms(game, std::move(rooms));
        }
        const std::string error = Load(game);
        // Preparation runs only after a clean load. It executes the globals code, which sets
        // global.steps to 0 and global.glow_info to "{}"; the step case counts from that 0.
        if (error.empty() && !Script_Prepare())
            return "global initialisation failed";
        return error;
    }

    // Reads a numeric global by name. The number is taken out before the value is freed, so
    // nothing is left for the caller to release.
    static double Global(const char* name)
    {
        RValue v;
        ReadGlobalVariable(Variable_Lookup(name), ARRAY_INDEX_NONE, &v, false, false);
        const double n = Number(&v);
        RValue_Free(&v);
        return n;
    }

    // Replaces a global's value with a text. The local value is freed after the write, so the
    // caller's only concern is the global itself.
    static void SetGlobalText(const char* name, const char* text)
    {
        RValue v;
        RValue_InitString(&v, text);
        WriteGlobalVariable(Variable_Lookup(name), ARRAY_INDEX_NONE, &v);
        RValue_Free(&v);
    }
};

TEST_F(Effects, DescriptionsFromTheChunk)
{
    // The recorder is in place before the load, so that messages printed while the entries are
    // parsed are caught too.
    RecordingConsole console;
    ASSERT_EQ(LoadWithChunk(FixtureDescriptions()), "");

    const EffectDescription* blur = g_EffectsManager.FindDescription("blur");
    EXPECT_EQ(blur->kind, EFFECT_KIND_FILTER);
    // A filter's target is its name with "_shader" added, so "blur" looks for "blur_shader". For
    // an effect, as with "vectors" below, the target is the name itself.
    EXPECT_STREQ(blur->targetName, "blur_shader");
    ASSERT_EQ(blur->parameterCount, 1);
    EXPECT_EQ(blur->parameters[0].type, EFFECT_PARAM_FLOAT);
    EXPECT_EQ(Floats(blur->parameters[0]), std::vector<float>{2.5f});

    const EffectDescription* v = g_EffectsManager.FindDescription("vectors");
    EXPECT_EQ(v->kind, EFFECT_KIND_EFFECT);
    EXPECT_STREQ(v->targetName, "vectors");
    // wide (5 components), negative (array size -1) and huge (more values than 32 bits count)
    // are malformed and left out.
    EXPECT_EQ(v->parameterCount, 9);
    EXPECT_EQ(Param(v, "wide"), nullptr);
    EXPECT_EQ(Param(v, "negative"), nullptr);
    EXPECT_EQ(Param(v, "huge"), nullptr);
    EXPECT_EQ(Floats(*Param(v, "colour")), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(Param(v, "pair")->defaults, nullptr);
    // Without "elements" a parameter holds no values: no block for its defaults to index.
    EXPECT_EQ(Param(v, "none")->defaults, nullptr);
    // valueCount counts single values and not elements. The assertion on six comes first because
    // the next lines read six ints from the untyped block.
    const EffectParameter* grid = Param(v, "grid");
    ASSERT_EQ(grid->valueCount, 6u);
    const int32_t* ints = static_cast<const int32_t*>(grid->defaults);
    EXPECT_EQ(std::vector<int32_t>(ints, ints + 6), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    // Bools are stored as one byte each, so the block is read as uint8_t and not as int32.
    EXPECT_EQ(*static_cast<const uint8_t*>(Param(v, "on")->defaults), 1);
    EXPECT_EQ(*static_cast<const uint8_t*>(Param(v, "off")->defaults), 0);
    const EffectParameter* tex = Param(v, "tex");
    EXPECT_TRUE(tex->repeat && tex->filter);
    // A sampler's defaults are an array of text pointers, hence the cast to a pointer to char* and
    // the one dereference to reach the first text.
    EXPECT_STREQ(*static_cast<char* const*>(tex->defaults), "spr");
    EXPECT_FALSE(Param(v, "plain")->filter);
    // The limits are blocks of the parameter's own type, like the defaults, and are read through
    // the same kind of cast.
    EXPECT_EQ(*static_cast<const float*>(Param(v, "ranged")->min), -1.0f);
    EXPECT_EQ(*static_cast<const float*>(Param(v, "ranged")->max), 2.0f);
    // One line for each of the three malformed parameters of "vectors", then one for "odd". The
    // last is already there although "odd" has not been looked up yet, so parsing an entry does
    // not wait for its own lookup.
    EXPECT_EQ(console.text, "Malformed parameter in filter/effect vectors\n"
                            "Malformed parameter in filter/effect vectors\n"
                            "Malformed parameter in filter/effect vectors\n"
                            "Malformed parameter in filter/effect odd\n");

    // An entry without a usable kind still gives a description. Its malformed parameter is dropped
    // and the sound one, "a" with default 7, is kept.
    const EffectDescription* odd = g_EffectsManager.FindDescription("odd");
    EXPECT_EQ(odd->kind, EFFECT_KIND_NONE);
    ASSERT_EQ(odd->parameterCount, 1);
    EXPECT_STREQ(odd->parameters[0].name, "a");
    EXPECT_EQ(*static_cast<const int32_t*>(odd->parameters[0].defaults), 7);

    // Without "name" and "type" texts: no name, a filter looking for "_shader", a parameter of
    // type 0 with no values.
    const EffectDescription* nameless = g_EffectsManager.FindDescription("nameless");
    EXPECT_EQ(nameless->name, nullptr);
    EXPECT_STREQ(nameless->targetName, "_shader");
    ASSERT_EQ(nameless->parameterCount, 1);
    EXPECT_EQ(nameless->parameters[0].type, EFFECT_PARAM_NONE);
    EXPECT_EQ(nameless->parameters[0].defaults, nullptr);
    // Having a description is not enough to make an instance: this one can be found by name, yet
    // creation gives null.
    EXPECT_EQ(EffectInstance_Create("nameless"), nullptr);

    const EffectDescription* scalar = g_EffectsManager.FindDescription("scalar");
    EXPECT_EQ(scalar->kind, EFFECT_KIND_NONE);
    EXPECT_EQ(scalar->parameterCount, 0);
}

TEST_F(Effects, BrokenEntriesFailTheLoadWithAMessage)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> words;
        const char* error;
    };
    // The second word is the number of entries and the offsets follow it: {0, 1000} claims a
    // thousand entries and supplies none, while {0, 1, 0x7fffff00} has one entry whose offset lies
    // far beyond the chunk.
    const Case cases[] = {
        {"entry offset outside the chunk", {0, 1, 0x7fffff00}, "effect name offset"},
        {"count beyond the chunk", {0, 1000}, "effect count"},
        {"name offset outside the file", {0, 1, 0, 0xfffffff0, 0}, "effect"},
    };
    for (const Case& c : cases) {
        tools::GameDataBuilder game;
        game.AddAssembly(std::string(kEffectScripts) + kGlobals);
        game.AddChunk(std::make_unique<RawChunk>(c.words));
        const std::string error = Load(game);
        // The expected text is searched for as a part of the message. A load that wrongly succeeds
        // returns an empty string, in which nothing is found, so that fails the case too.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        // The next turn loads another game into the same process, so this one's scripts are freed
        // first.
        Script_Free();
    }
    // Text that does not parse raises the parse error.
    tools::GameDataBuilder game;
    game.AddAssembly(std::string(kEffectScripts) + kGlobals);
    // The text breaks off after "name": and the error comes out of Load itself, with no lookup
    // made. Bad JSON therefore stops a game at loading and not when the effect is first used.
    game.AddChunk(std::make_unique<tools::EffectsChunk>(std::vector<tools::EffectDef>{{"bad", "{\"name\": "}}));
    EXPECT_NE(Load(game).find("JSON parse error"), std::string::npos);
}

TEST_F(Effects, DescriptionsMadeOnDemand)
{
    // The chunk holds no entries, so every description found below is made from the name alone or
    // from a global text.
    ASSERT_EQ(LoadWith({}), "");
    const EffectDescription* glowEffect = g_EffectsManager.FindDescription("_effect_glow");
    EXPECT_EQ(glowEffect->kind, EFFECT_KIND_EFFECT);
    EXPECT_STREQ(glowEffect->targetName, "_effect_glow");
    const EffectDescription* glowFilter = g_EffectsManager.FindDescription("_filter_glow");
    EXPECT_EQ(glowFilter->kind, EFFECT_KIND_FILTER);
    EXPECT_STREQ(glowFilter->targetName, "_filter_glow_shader");
    // A description that was made on demand is kept: the second lookup returns the same pointer
    // and does not build another.
    EXPECT_EQ(g_EffectsManager.FindDescription("_filter_glow"), glowFilter);

    const char* info = R"({"name":"glow","type":"effect","parameters":[{"name":"k","type":"int","elements":1}]})";
    // "glow" has neither prefix, so its description comes from the global called name plus
    // "_info". The "{}" put there at initialisation is replaced before the first lookup, since a
    // description once made is kept.
    SetGlobalText("glow_info", info);
    RecordingConsole console;
    const EffectDescription* glow = g_EffectsManager.FindDescription("glow");
    EXPECT_EQ(console.text, std::string("Info string found for filter/effect \"glow\":\n") + info + "\n");
    EXPECT_EQ(glow->kind, EFFECT_KIND_EFFECT);
    ASSERT_EQ(glow->parameterCount, 1);
    EXPECT_STREQ(glow->parameters[0].name, "k");

    // The table doubles past 76 names and keeps every description.
    std::vector<const EffectDescription*> made;
    for (int i = 0; i < 200; ++i)
        made.push_back(g_EffectsManager.FindDescription(("_filter_n" + std::to_string(i)).c_str()));
    // At least 203 names are stored by now, the three glow ones and the 200 numbered ones, and the
    // table must have grown to 512 slots or more for them.
    EXPECT_GE(g_EffectsManager.TableCapacity(), 512);
    // Comparing pointers shows that growing the table moves no description, so a pointer obtained
    // earlier stays usable.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(g_EffectsManager.FindDescription(("_filter_n" + std::to_string(i)).c_str()), made[size_t(i)]);
}

TEST_F(Effects, InstancesHoldTheirOwnParameters)
{
    // The effect has the name of the empty constructor from the test scripts. Whatever the struct
    // holds afterwards was therefore put there from these parameters and not by script code.
    ASSERT_EQ(LoadWith({{"_effect_params", R"({"name":"_effect_params","type":"effect","parameters":[
                             {"name":"tint","type":"float","elements":4,"defaults":[1,0,0,1]},
                             {"name":"amount","type":"float","elements":1,"default":0.25},
                             {"name":"count","type":"int","elements":1,"default":3},
                             {"name":"tex","type":"sampler","elements":1,"default":"no_such_sprite"}]})"}}),
              "");
    // Both names get a description on demand from their prefix, but the game has neither a shader
    // "_filter_x_shader" nor a constructor "_effect_x", so there is nothing to make an instance
    // from.
    EXPECT_EQ(EffectInstance_Create("_filter_x"), nullptr);
    EXPECT_EQ(EffectInstance_Create("_effect_x"), nullptr);

    EffectInstance* a = EffectInstance_Create("_effect_params");
    EffectInstance* b = EffectInstance_Create("_effect_params");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The two failed creations above took no serial: the first instance that is really made gets
    // 1.
    EXPECT_EQ(a->m_serial, 1);
    EXPECT_EQ(b->m_serial, 2);
    EXPECT_NE(a->m_pHost, b->m_pHost);
    // A parameter with several values is held as an array; one with a single value, such as
    // "amount", is held as a plain number.
    EXPECT_EQ(Numbers(a->GetParameter("tint")), (std::vector<double>{1, 0, 0, 1}));
    EXPECT_EQ(Number(a->GetParameter("amount")), 0.25);
    EXPECT_EQ(RValue_Kind(a->GetParameter("count")), uint32_t(VALUE_INT32));
    EXPECT_EQ(Number(a->GetParameter("count")), 3.0);
    // The default names a sprite that the game does not have, which leaves -1 as the value.
    EXPECT_EQ(Number(a->GetParameter("tex")), -1.0);
    EXPECT_EQ(Number(a->GetHostMember("tqAffectsSingleLayerOnly")), 0.0);

    RValue seven;
    RValue_SetReal(&seven, 7.0);
    EXPECT_TRUE(a->SetParameterValue("amount", &seven));
    EXPECT_EQ(Number(a->GetParameter("amount")), 7.0);
    EXPECT_EQ(Number(b->GetParameter("amount")), 0.25);
    // Only declared parameters can be set. An unknown name is refused and, as the next line
    // checks, does not appear as a new member on the host.
    EXPECT_FALSE(a->SetParameterValue("nothing", &seven));
    EXPECT_EQ(a->m_pHost->FindVarByName("nothing"), nullptr);

    // The parameter struct is a copy: changing it leaves the effect as it was.
    RValue params;
    RValue_SetUndefined(&params);
    a->GetParameters(&params);
    ASSERT_EQ(RValue_Kind(&params), uint32_t(VALUE_OBJECT));
    EXPECT_STREQ(params.pObj->m_class, "EffectParameterObject");
    EXPECT_STREQ(params.pObj->m_prototype->m_class, "[[EffectParameterObject]]");
    EXPECT_EQ(Number(params.pObj->FindVarByName("amount")), 7.0);
    // Only declared parameters are copied into the struct; the host's own members, such as this
    // flag, stay out of it.
    EXPECT_FALSE(params.pObj->HasDefinedVar("tqAffectsSingleLayerOnly"));
    SetVarReal(params.pObj, "amount", 1.5, RVF_DEFAULT_MEMBER);
    EXPECT_EQ(Number(a->GetParameter("amount")), 7.0);
    // The changed copy is given to the other instance, whose amount goes from 0.25 to 1.5 while
    // the first keeps 7.
    EXPECT_TRUE(b->SetParameters(&params));
    EXPECT_EQ(Number(b->GetParameter("amount")), 1.5);

    RValue names;
    RValue_SetUndefined(&names);
    a->GetParameterNames(&names);
    ASSERT_EQ(RValue_Kind(&names), uint32_t(VALUE_ARRAY));
    EXPECT_EQ(names.pArray->m_length, 4);
    RValue_Free(&names);

    // Raw blocks: an array for more than one value, int32 0 or 1 for bools.
    const float three[3] = {1, 2, 3};
    // Three values replace the four of the default and the array shrinks to match; no fourth value
    // is left over from before.
    a->SetParameter("tint", EFFECT_PARAM_FLOAT, 3, three);
    EXPECT_EQ(Numbers(a->GetParameter("tint")), (std::vector<double>{1, 2, 3}));
    // The byte is 2 on purpose: any value other than zero has to come out as 1.
    const uint8_t on = 2;
    a->SetParameter("count", EFFECT_PARAM_BOOL, 1, &on);
    EXPECT_EQ(Number(a->GetParameter("count")), 1.0);
    // 9 is not a parameter type. The member becomes undefined and does not keep the 1 set just
    // before.
    a->SetParameter("count", 9, 1, &on);
    EXPECT_EQ(RValue_Kind(a->GetParameter("count")), uint32_t(VALUE_UNDEFINED));

    // Serials start over at 0 after the largest.
    g_EffectSerial = INT_MAX;
    EXPECT_EQ(EffectInstance_Create("_effect_params")->m_serial, 0);
}

TEST_F(Effects, FilterHostTimeKeepingRunsFromItsFirstStep)
{
    // Static, so that the lambda can read it without a capture; only a lambda without captures
    // converts to the plain function pointer of the clock.
    static int64_t now = 0;
    g_pEffectClock = [] { return now; };
    auto* host = new FilterHost(nullptr, nullptr);
    EXPECT_STREQ(host->m_class, "FilterHost");
    EXPECT_STREQ(host->m_prototype->m_class, "FilterHostPrototype");
    // The host was made at time 0 and first steps at 5000000. That gap is not counted: the first
    // step only sets the starting point, and the second, at 6000000, adds 6000000 - 5000000 =
    // 1000000.
    now = 5000000;
    FilterHost_CallMethod(host, "step", 0, nullptr);
    EXPECT_EQ(host->m_elapsedTime, 0);
    now = 6000000;
    FilterHost_CallMethod(host, "step", 0, nullptr);
    EXPECT_EQ(host->m_elapsedTime, 1000000);
    delete host;
}

TEST_F(Effects, LayerEffectsAttachStepOncePerFrameAndReset)
{
    tools::RoomDef room;
    room.name = "r";
    tools::RoomLayerDef first, second, hidden, plain, unknown;
    // A layer name that becomes an effect name with a leading underscore attaches that effect:
    // "effect_count" finds the constructor _effect_count. The hidden layer has the same name and
    // so gets an instance of its own.
    first.name = "effect_count";
    first.id = 1;
    second.name = "second";
    second.id = 2;
    hidden.name = "effect_count";
    hidden.id = 3;
    hidden.visible = false;
    plain.name = "background";
    plain.id = 4;
    unknown.name = "stored";
    unknown.id = 5;
    // The effect is named in the room data this time, but no such shader exists, so the layer must
    // end up with no effect at all.
    unknown.effectName = "_filter_unknown";
    room.layers = {first, second, hidden, plain, unknown};
    ASSERT_EQ(LoadWith({}, {room}), "");

    Effects_InitLayerEffects();
    CRoom* templ = Room_Data(0);
    EXPECT_EQ(templ->m_effectLayers.count, 2); // the two layers named as effects
    CLayer* one = GetLayerFromID(templ, 1);
    CLayer* two = GetLayerFromID(templ, 2);
    ASSERT_TRUE(IsEffectInstanceValue(&one->m_effect));
    EXPECT_EQ(RValue_Kind(&GetLayerFromID(templ, 4)->m_effect), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(RValue_Kind(&GetLayerFromID(templ, 5)->m_effect), uint32_t(VALUE_UNDEFINED));
    // A second layer shares the first layer's instance.
    two->SetEffect(one->m_effect);
    // Setting the effect does not list the layer. Without this call the step would not visit layer
    // 2 and the sharing would go untested.
    templ->AddEffectLayer(2);

    // Two frames with the shared instance on two visible layers: stepping per layer would count 4,
    // stepping per instance counts 2.
    Effects_Step(templ);
    Effects_Step(templ);
    // The invisible layer's own instance never steps; the shared one once a frame.
    EXPECT_EQ(Global("steps"), 2.0);

    // A dropped request stops the step from the next step on.
    one->m_effectRequested = two->m_effectRequested = false;
    Effects_Step(templ);
    EXPECT_FALSE(one->m_effectEnabled);
    EXPECT_EQ(Global("steps"), 2.0);

    Effects_Reset();
    EXPECT_EQ(templ->m_effectLayers.count, 0);
    EXPECT_EQ(RValue_Kind(&one->m_effect), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(g_EffectsManager.m_pInternalInstance, nullptr);
}

TEST_F(Effects, AGameLoadedAfterOneThatNeverEndedForgetsTheEffectsOfTheFirst)
{
    // A run shut down without its game's end frees the game's heap, the effects' instance with
    // it, and the next run loads its game data into the same process: the load must leave
    // nothing of the first game for the effects to reach (a reset would remove the freed
    // instance from its container).
    ASSERT_EQ(LoadWith({}), "");
    Effects_InitLayerEffects();
    ASSERT_NE(g_EffectsManager.m_pInternalInstance, nullptr);
    // Puts an entry into the pool's list, so that the check after the second load has something
    // that must disappear.
    const int32_t surface = TempSurface_Acquire(8, 8);
    ASSERT_EQ(g_EffectsManager.m_tempSurfaces.size(), 1u);
    // No Effects_Reset comes between the two loads; the load alone has to drop the instance and
    // the pool's list.
    ASSERT_EQ(LoadWith({}), "");
    EXPECT_EQ(g_EffectsManager.m_pInternalInstance, nullptr);
    EXPECT_TRUE(g_EffectsManager.m_tempSurfaces.empty());

    // The second game's start attaches its effects afresh.
    Effects_InitLayerEffects();
    EXPECT_NE(g_EffectsManager.m_pInternalInstance, nullptr);
    // Here the surface outlived the forgetting; a shut-down run's would be gone.
    SurfaceFree(surface, false);
}

TEST_F(Effects, PoolSurfacesAreReusedAndFreedAfterAFrameUnused)
{
    ASSERT_EQ(LoadWith({}), "");
    const int32_t s = TempSurface_Acquire(64, 32);
    ASSERT_GE(s, 0);
    TempSurface_Release(s);
    // A released surface of the same size is handed out again. The next request finds it in use
    // and must get a different one.
    EXPECT_EQ(TempSurface_Acquire(64, 32), s);
    const int32_t other = TempSurface_Acquire(64, 32);
    EXPECT_NE(other, s);
    TempSurface_Release(other);
    TempSurface_Release(s);
    {
        // The recorder has a scope of its own, so the text compared is just that of the second
        // release of a surface already given back.
        RecordingConsole console;
        TempSurface_Release(s);
        EXPECT_EQ(console.text, "Trying to release temp surface " + std::to_string(s) + " which isn't in use\n");
    }
    // No room is needed for this: the step ages the pool even with a null room. Three steps are
    // made in all, and only the third frees the surfaces.
    Effects_Step(nullptr); // released in this frame
    Effects_Step(nullptr); // unused in the previous frame: kept one more
    EXPECT_TRUE(SurfaceExists(s));
    Effects_Step(nullptr);
    EXPECT_FALSE(SurfaceExists(s));
    EXPECT_FALSE(SurfaceExists(other));
    // The pool's list must lose the entries too, and not merely the surfaces; an entry left behind
    // could hand out a surface that no longer exists.
    EXPECT_TRUE(g_EffectsManager.m_tempSurfaces.empty());
}

// An effect or layer value as a built-in argument.
Arg ValueArg(const RValue& v)
{
    Arg a(0);
    a.value = v;
    return a;
}

TEST_F(Effects, EffectAndLayerEffectBuiltins)
{
    tools::RoomDef room;
    room.name = "r";
    tools::RoomLayerDef things;
    things.name = "Things";
    things.id = 1;
    room.layers = {things};
    ASSERT_EQ(LoadWith({{"_effect_params", R"({"name":"_effect_params","type":"effect","parameters":[
                             {"name":"amount","type":"float","elements":1,"default":0.25}]})"}},
                       {room}),
              "");
    // The layer built-ins work on the current room, so the room has to be started before they are
    // called.
    StartRoom(0);
    // Scripts see -1 where the C++ creation gives null; the same -1 is returned below for an
    // unknown parameter.
    EXPECT_EQ(Real("fx_create", {"_filter_none"}), -1.0);
    Result made;
    CallInto(made, "fx_create", {"_effect_params"});
    ASSERT_TRUE(IsEffectInstanceValue(&made.value));
    const Arg fx = ValueArg(made.value);

    EXPECT_EQ(Text("fx_get_name", {fx}), "_effect_params");
    EXPECT_EQ(ItemsOf("fx_get_parameter_names", {fx}), Items{"amount"});
    EXPECT_EQ(Real("fx_get_parameter", {fx, "amount"}), 0.25);
    EXPECT_EQ(Real("fx_get_parameter", {fx, "nothing"}), -1.0);
    // Several values after the name are stored as one array, and a single value, as two lines
    // further on, turns the parameter back into a plain number.
    Real("fx_set_parameter", {fx, "amount", 2, 3});
    EXPECT_EQ(ItemsOf("fx_get_parameter", {fx, "amount"}), (Items{"2", "3"}));
    Real("fx_set_parameter", {fx, "amount", 4});
    EXPECT_EQ(Real("fx_get_parameter", {fx, "amount"}), 4.0);
    EXPECT_EQ(Real("fx_get_single_layer", {fx}), 0.0);
    Real("fx_set_single_layer", {fx, 1});
    EXPECT_EQ(Real("fx_get_single_layer", {fx}), 1.0);
    Result params;
    CallInto(params, "fx_get_parameters", {fx});
    ASSERT_EQ(RValue_Kind(&params.value), uint32_t(VALUE_OBJECT));
    // Changes only the struct that was handed out. The effect takes the 9 when the struct is
    // passed back on the next line.
    SetVarReal(params.value.pObj, "amount", 9, RVF_DEFAULT_MEMBER);
    Real("fx_set_parameters", {fx, ValueArg(params.value)});
    EXPECT_EQ(Real("fx_get_parameter", {fx, "amount"}), 9.0);

    // Setting one effect twice lists its layer once; clearing leaves no effect.
    Real("layer_set_fx", {"things", fx});
    Real("layer_set_fx", {1, fx});
    EXPECT_EQ(g_pCurrentRoom->m_effectLayers.count, 1);
    Result onLayer;
    CallInto(onLayer, "layer_get_fx", {"Things"});
    // The layer returns the very object that was set and not a copy, so a script that changes it
    // changes the layer's effect.
    EXPECT_EQ(onLayer.value.pObj, made.value.pObj);
    Real("layer_enable_fx", {"Things", 0});
    EXPECT_EQ(Real("layer_fx_is_enabled", {"Things"}), 0.0);
    // A layer that does not exist reads as enabled, so 1 from this built-in does not prove that
    // the layer is there.
    EXPECT_EQ(Real("layer_fx_is_enabled", {"missing"}), 1.0);
    Real("layer_clear_fx", {"Things"});
    EXPECT_EQ(Real("layer_get_fx", {"Things"}), -1.0);
    EXPECT_EQ(g_pCurrentRoom->m_effectLayers.count, 0);

    struct Case
    {
        const char* name;
        std::vector<Arg> args;
        const char* error;
    };
    // Each row breaks one check: a missing argument, a number where an effect belongs, or a name
    // without the value to set. The effect made above is used wherever a later argument is the
    // wrong one, so that the first check passes.
    const Case errors[] = {
        {"fx_create", {}, "fx_create() - wrong number of arguments"},
        {"fx_get_name", {5}, "fx_get_name() - parameter should be an FX object"},
        {"fx_get_parameter", {5, "amount"}, "fx_get_parameter() - first parameter should be an FX object"},
        {"fx_set_parameter", {fx, "amount"}, "fx_set_parameter() - wrong number of arguments"},
        {"fx_set_parameters", {fx, 3}, "fx_set_parameters() - second parameter should be a parameter struct"},
        {"layer_set_fx", {"Things", 3}, "layer_set_fx() - second parameter should be an FX object"},
        {"layer_clear_fx", {}, "layer_clear_fx() - wrong number of arguments"},
    };
    for (const Case& c : errors)
        EXPECT_NE(ErrorOf(c.name, c.args).find(c.error), std::string::npos) << c.name;
}

} // namespace
