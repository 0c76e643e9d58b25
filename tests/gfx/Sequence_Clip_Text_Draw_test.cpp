// Clip-mask and text tracks drawn by the real frame loop and read back: subjects show only inside
// their masks, nested masks intersect, the stencil and the render states are as they were after
// each element, and wrapping texts are clipped to their frames.
#include "Gfx_Fixture.h"
#include "Sequence_Draw_Fixture.h"

#include "TexturePagesChunk.h"

#include "draw/Font_Main.h"
#include "draw/Font_Sprite.h"
#include "draw/Text_State.h"
#include "gfx/Graphics_Primitive.h"
#include "platform/gpu/GL_Api.h"
#include "sequence/Clip_Stencil.h"
#include "vm/Code_Function.h"

#include <array>

namespace {

// The page (48 x 16): a white 10 x 10 square at x 0, a red 16 x 16 square at x 16 and a blue one
// at x 32; the rest clear.
uint32_t ClipPagePixel(int x, int y)
{
    if (x < 10 && y < 10)
        return kWhite;
    if (x >= 16 && x < 32)
        return kRed;
    if (x >= 32)
        return kBlue;
    return 0;
}

enum : int { kSpriteWhite = 0, kSpriteRed = 1, kSpriteBlue = 2 };

tools::SequenceKeyframeDef WholeKey(std::vector<tools::SequenceFieldDef> fields, std::vector<int> channels = {0})
{
    tools::SequenceKeyframeDef key;
    key.length = 60.0f;
    for (int channel : channels)
        key.keys.push_back({channel, fields, std::nullopt});
    return key;
}

tools::SequenceTrackDef Track(const char* type, std::vector<tools::SequenceTrackDef> children = {})
{
    tools::SequenceTrackDef track;
    track.type = type;
    track.name = "track";
    track.children = std::move(children);
    return track;
}

tools::SequenceTrackDef Graphic(int sprite, std::vector<tools::SequenceTrackDef> children = {})
{
    tools::SequenceTrackDef track = Track("GraphicTrack", std::move(children));
    track.keyframes = {WholeKey({tools::SeqInt(sprite)})};
    return track;
}

// A real parameter track of two channels (position, frame size), both holding its values.
tools::SequenceTrackDef Pair(const char* name, int32_t parameter, float x, float y)
{
    tools::SequenceTrackDef track = Track("RealTrack");
    track.name = name;
    track.parameter = parameter;
    tools::SequenceKeyframeDef key;
    key.length = 60.0f;
    key.keys.push_back({0, {tools::SeqReal(x), tools::SeqInt(0), tools::SeqInt(-1)}, std::nullopt});
    key.keys.push_back({1, {tools::SeqReal(y), tools::SeqInt(0), tools::SeqInt(-1)}, std::nullopt});
    track.keyframes = {key};
    return track;
}

tools::SequenceTrackDef ClipMask(tools::SequenceTrackDef mask, tools::SequenceTrackDef subject)
{
    return Track("ClipMaskTrack", {Track("ClipMask_Mask", {std::move(mask)}), Track("ClipMask_Subject", {std::move(subject)})});
}

tools::SequenceDef SequenceOf(const char* name, std::vector<tools::SequenceTrackDef> tracks)
{
    tools::SequenceDef s;
    s.name = name;
    s.loopMode = 1;
    s.tracks = std::move(tracks);
    return s;
}

// The nine render states a clip level changes.
constexpr std::array<int, 9> kClipStates = {RS_STENCILREF,      RS_STENCILENABLE, RS_STENCILFUNC,
                                            RS_STENCILPASS,     RS_COLORWRITEENABLE, RS_ZWRITEENABLE,
                                            RS_ALPHATESTENABLE, RS_ALPHAREF,      RS_ALPHAFUNC};
using ClipStates = std::array<uint32_t, 9>;

// Records, at every draw call, the nine states the state block last handed to the back end: the
// states the batch is drawn with.
class DrawRecorder
{
public:
    DrawRecorder() : m_real(g_GL.DrawArrays)
    {
        s_real = m_real;
        Draws().clear();
        g_GL.DrawArrays = &Record;
    }
    ~DrawRecorder() { g_GL.DrawArrays = m_real; }

    static std::vector<ClipStates>& Draws()
    {
        static std::vector<ClipStates> draws;
        return draws;
    }

private:
    static void APIENTRY Record(GLenum mode, GLint first, GLsizei count)
    {
        ClipStates states{};
        for (size_t i = 0; i < kClipStates.size(); ++i)
            states[i] = StateBlock.appliedRender[kClipStates[i]];
        Draws().push_back(states);
        s_real(mode, first, count);
    }

    decltype(g_GL.DrawArrays) m_real;
    static inline decltype(g_GL.DrawArrays) s_real = nullptr;
};

// The text state as a draw event saw it.
struct TextStateSeen
{
    int32_t font;
    uint32_t colour, alpha;
    bool operator==(const TextStateSeen&) const = default;
};

TextStateSeen TextStateNow()
{
    return {Text_GetFont(), GetDrawColour(), g_DrawAlpha};
}

class SequenceClipTextDraw : public SequenceDrawRun
{
protected:
    void SetUp() override
    {
        SequenceDrawRun::SetUp();
        WritePage(PagePngOf(48, 16, ClipPagePixel));
    }

    // The fonts a test added and the text state its draw events set stay with the process.
    void TearDown() override
    {
        Text_Shutdown();
        Font_Shutdown();
        SequenceDrawRun::TearDown();
    }

    // test_set_text_state gives the text state values no text track uses and records them;
    // test_read_text_state records what a later draw sees.
    void AddTestBuiltins() override
    {
        Function_Add("test_set_text_state", [](RValue&, CInstance*, CInstance*, int, RValue*) {
            Text_SetFont(1);
            SetDrawColour(0x123456);
            SetDrawAlpha(77.0f / 255.0f);
            s_before = TextStateNow();
        }, 0);
        Function_Add("test_read_text_state", [](RValue&, CInstance*, CInstance*, int, RValue*) { s_after = TextStateNow(); }, 0);
    }
    static inline TextStateSeen s_before{}, s_after{};

    // Sprites 0 white (10 x 10), 1 red and 2 blue (16 x 16), then the sequences on one layer,
    // one element each at the given places.
    void StartWith(std::vector<tools::SequenceDef> sequences, std::vector<std::pair<int, int>> places,
                   std::vector<tools::ObjectDef> objects = {}, std::vector<tools::RoomLayerDef> layers = {})
    {
        tools::GameDataBuilder game;
        if (!objects.empty())
            game.AddAssembly(".code set\n    call.i test_set_text_state, 0\n    popz.v\n"
                             ".code read\n    call.i test_read_text_state, 0\n    popz.v\n");
        game.AddChunk(std::make_unique<tools::TexturePageChunk>(std::vector<tools::TexturePage>{tools::TexturePage::FromFile(m_png)}));
        game.AddChunk(std::make_unique<tools::TexturePageEntryChunk>(std::vector<tools::TexturePageEntrySpec>{
            tools::TexturePageEntrySpec::Whole(0, 0, 0, 10, 10), tools::TexturePageEntrySpec::Whole(0, 16, 0, 16, 16),
            tools::TexturePageEntrySpec::Whole(0, 32, 0, 16, 16)}));
        game.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{
            SquareSprite("spr_white", 10, 0), SquareSprite("spr_red", 16, 1), SquareSprite("spr_blue", 16, 2)}));
        game.AddChunk(std::make_unique<tools::SequencesChunk>(std::move(sequences)));
        if (!objects.empty())
            AddObjects(game, std::move(objects));
        tools::RoomDef room = Room(kWidth, 0);
        tools::RoomLayerDef layer = Layer("Sequences", 1, 3, 0);
        for (const auto& [x, y] : places) {
            tools::LayerAssetDef element = SpriteElement(int(layer.sequences.size()), x, y);
            element.speed = 0.0f;
            layer.sequences.push_back(element);
        }
        for (tools::RoomLayerDef& other : layers)
            for (int id : other.instances)
                room.instances.push_back({0, 0, id - 100001, id});
        layers.push_back(layer);
        room.layers = layers;
        AddRooms(game, {room});
        game.Header().roomOrder = {0};
        Start(game);
    }

    struct Probe
    {
        int x, y;
        uint32_t colour;
        const char* what;
    };
    void ExpectAll(std::initializer_list<Probe> probes)
    {
        for (const Probe& p : probes)
            Expect(p.x, p.y, p.colour, p.what);
    }
};

// Element 0 at (40, 40) clips its red 16 x 16 subject by its white 10 x 10 mask. Element 1 at
// (34, 40), drawn after it, clips a blue subject by a mask over part of the first one: the first
// element leaves the stencil as it found it, so the second shows only inside its own mask.
TEST_F(SequenceClipTextDraw, ASubjectShowsOnlyInsideItsMaskAndLeavesNoMarkForTheNext)
{
    StartWith({SequenceOf("seq_red", {ClipMask(Graphic(kSpriteWhite), Graphic(kSpriteRed))}),
               SequenceOf("seq_blue", {ClipMask(Graphic(kSpriteWhite), Graphic(kSpriteBlue))})},
              {{40, 40}, {34, 40}});
    RunFrames(2);
    ExpectAll({
        {49, 49, kRed, "first subject at its mask's bottom-right"},
        {44, 45, kRed, "first subject beside the second mask"},
        {50, 45, kBlack, "first subject right of its mask"},
        {45, 50, kBlack, "first subject below its mask"},
        {55, 55, kBlack, "first subject's bottom-right, outside its mask"},
        {34, 40, kBlue, "second subject at its mask's top-left"},
        {43, 49, kBlue, "second subject at its mask's bottom-right, over the first"},
        {40, 50, kBlack, "second subject below its mask"},
    });
}

// The outer mask at (40, 40); inside its subject a second clip mask whose mask is moved by (5, 5)
// and whose blue subject covers both masks: blue shows only where the two masks meet.
TEST_F(SequenceClipTextDraw, NestedMasksIntersectWithReferencesOneAndTwo)
{
    tools::SequenceTrackDef inner =
        ClipMask(Graphic(kSpriteWhite, {Pair("position", 14, 5, 5)}), Graphic(kSpriteBlue));
    StartWith({SequenceOf("seq_before", {Graphic(kSpriteRed)}),
               SequenceOf("seq_nested", {ClipMask(Graphic(kSpriteWhite), inner)}),
               SequenceOf("seq_after", {Graphic(kSpriteRed)})},
              {{100, 70}, {40, 40}, {100, 40}});
    RunFrames(1);
    DrawRecorder recorder;
    RunFrames(1);
    ExpectAll({
        {45, 45, kBlue, "where both masks drew"},
        {49, 49, kBlue, "the outer mask's bottom-right, inside the inner one"},
        {44, 44, kBlack, "inside the outer mask only"},
        {50, 50, kBlack, "inside the inner mask only"},
        {54, 54, kBlack, "the inner mask's bottom-right"},
        {100, 40, kRed, "the element after the clip"},
    });

    // Subjects are the stencil-tested draws that write colour.
    std::vector<ClipStates> subjects;
    for (const ClipStates& s : DrawRecorder::Draws())
        if (s[1] != 0 && s[4] != 0)
            subjects.push_back(s);
    ASSERT_FALSE(subjects.empty());
    const ClipStates& innerSubject = subjects.back();
    EXPECT_EQ(innerSubject[0], 2u) << "inner subject's reference";
    EXPECT_EQ(innerSubject[2], 3u) << "inner subject's comparison is equal";
    bool outerSeen = false;
    for (const ClipStates& s : DrawRecorder::Draws())
        outerSeen |= s[1] != 0 && s[0] == 1;
    EXPECT_TRUE(outerSeen) << "the outer level draws with reference 1";

    // The draw after the element runs with the nine states of the draw before it.
    const ClipStates& first = DrawRecorder::Draws().front();
    const ClipStates& last = DrawRecorder::Draws().back();
    for (size_t i = 0; i < kClipStates.size(); ++i)
        EXPECT_EQ(last[i], first[i]) << "render state " << kClipStates[i];
    for (int id : kClipStates)
        EXPECT_EQ(StateBlockGetRenderState(id), StateBlock.appliedRender[id]) << "nothing left pending for " << id;
}

// A text track of "AA" in a 10-pixel sprite font (20 wide, 10 high), wrapping in a frame of width
// 17 (3 over) and of width 18 (2 over): the first is clipped at x 18, the second is not; in a frame
// 40 wide and 5 high it is clipped by its height. A sprite font has no ascender, so its lines are
// drawn a line height below their tops, which the 5-high frame leaves out.
TEST_F(SequenceClipTextDraw, AWrappingTextMoreThanTwoPixelsOverItsFrameIsClippedToIt)
{
    auto text = [](const char* name, float frameWidth, float frameHeight = 30) {
        tools::SequenceTrackDef track = Track("TextTrack", {Pair("frameSize", 20, frameWidth, frameHeight)});
        track.keyframes = {WholeKey({tools::SeqText("AA"), tools::SeqInt(1), tools::SeqInt(0), tools::SeqInt(0)})};
        return SequenceOf(name, {track});
    };
    tools::ObjectDef setter, reader;
    setter.name = "obj_set";
    setter.events = {{8, 0, "set"}};
    reader.name = "obj_read";
    reader.events = {{8, 0, "read"}};
    tools::RoomLayerDef before = Layer("Before", 2, 2, 10), after = Layer("After", 3, 2, -10);
    before.instances = {100001};
    after.instances = {100002};
    StartWith({text("seq_over_3", 17), text("seq_over_2", 18), text("seq_low", 40, 5)}, {{20, 20}, {20, 60}, {80, 20}},
              {setter, reader}, {before, after});
    ASSERT_EQ(Font_AddSpriteExt(kSpriteWhite, "A", false, 0), 0);
    ASSERT_EQ(Font_AddSpriteExt(kSpriteRed, "A", false, 0), 1);
    RunFrames(2);
    ExpectAll({
        {20, 30, kWhite, "clipped text's first pixel"},
        {37, 35, kWhite, "clipped text at the frame's last column"},
        {38, 35, kBlack, "clipped text past the frame"},
        {39, 39, kBlack, "clipped text's last pixel"},
        {38, 75, kWhite, "unclipped text past the frame"},
        {39, 79, kWhite, "unclipped text's last pixel"},
        {80, 30, kBlack, "text below a low frame"},
        {99, 39, kBlack, "text below a low frame, last pixel"},
    });
    EXPECT_EQ(s_before.font, 1);
    EXPECT_EQ(s_after.font, s_before.font) << "font";
    EXPECT_EQ(s_after.colour, s_before.colour) << "colour";
    EXPECT_EQ(s_after.alpha, s_before.alpha) << "alpha";
}

using WindowClip = GfxTest;

// The window's own framebuffer has a stencil: a clip level drawn straight to it clips its subject,
// and one drawn after a clear of the window finds the stencil clear.
TEST_F(WindowClip, AClipLevelDrawnToTheWindowClipsItsSubject)
{
    for (int frame = 0; frame < 2; ++frame) {
        ClearTargets(Rgba(0, 0, 0), 1.0f, 0, 7);
        ClipLevel_Open();
        Rect(8, 8, 24, 24, Rgba(255, 255, 255));
        ClipLevel_BeginSubject();
        Rect(0, 0, 32, 32, Rgba(255, 0, 0));
        ClipLevel_BeginErase();
        Rect(8, 8, 24, 24, Rgba(255, 255, 255));
        ClipLevel_Close();
        FlushVerts();
        EXPECT_EQ(Pixel(16, 16), Rgba(255, 0, 0)) << "inside the mask, frame " << frame;
        EXPECT_EQ(Pixel(4, 4), Rgba(0, 0, 0)) << "outside the mask, frame " << frame;
        EXPECT_EQ(Pixel(28, 28), Rgba(0, 0, 0)) << "outside the mask, frame " << frame;
    }
    EXPECT_EQ(g_ClipStencilStack.count, 0);
}

} // namespace
