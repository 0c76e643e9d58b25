// Text tracks draw the text of their key at the head in the key's font, laid out in the node's
// frame; a wrapping text that overflows its frame is clipped to it through the stencil clip.
#include "sequence/Sequence_Draw.h"

#include "sequence/Clip_Stencil.h"
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Play_Head.h"
#include "sequence/Sequence_Track.h"
#include "sequence/Track_Eval.h"
#include "sequence/Track_Eval_Node.h"

#include "draw/Font_Main.h"
#include "draw/Text_Block.h"
#include "draw/Text_Lines.h"
#include "draw/Text_State.h"
#include "game/Debug_Timing.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/Graphics_Vertex.h"
#include "gfx/Vertex_Builder.h"
#include "room/Layer.h"

#include <algorithm>

namespace {

// The text's frame and spacings: the node's when it overrides them.
struct TextFrame
{
    float width = -1.0f, height = -1.0f;
    float characterSpacing = 0, lineSpacing = 0, paragraphSpacing = 0;
};

TextFrame FrameOf(const TrackEvalNode* node)
{
    TextFrame frame;
    auto overridden = [node](int32_t parameter) { return (node->m_valueMask & (1u << parameter)) != 0; };
    if (overridden(PARAM_FRAME_SIZE)) {
        frame.width = TrackEvalNode_WordFloat(node, NODE_WORD_FRAME_SIZE_X);
        frame.height = TrackEvalNode_WordFloat(node, NODE_WORD_FRAME_SIZE_Y);
    }
    if (overridden(PARAM_CHARACTER_SPACING))
        frame.characterSpacing = TrackEvalNode_WordFloat(node, NODE_WORD_CHARACTER_SPACING);
    if (overridden(PARAM_LINE_SPACING))
        frame.lineSpacing = TrackEvalNode_WordFloat(node, NODE_WORD_LINE_SPACING);
    if (overridden(PARAM_PARAGRAPH_SPACING))
        frame.paragraphSpacing = TrackEvalNode_WordFloat(node, NODE_WORD_PARAGRAPH_SPACING);
    return frame;
}

// The frame's quad, opaque so that the mask's alpha test lets all of it mark the stencil.
void DrawFrameQuad(const TextFrame& frame)
{
    const float right = frame.width + 1.0f, bottom = frame.height + 1.0f;
    const float xs[6] = {0, right, 0, right, right, 0};
    const float ys[6] = {0, 0, bottom, 0, bottom, bottom};
    auto* v = static_cast<GR_Vertex16*>(AllocVerts(PRIM_TRIANGLELIST, PrimitiveTexture(), 16, 6));
    for (int i = 0; i < 6; ++i)
        v[i] = GR_Vertex16{xs[i], ys[i], g_CurrentDepth, 0xFFFFFFFFu};
}

// The font, colour and alpha a text track changes, put back as they were, byte for byte.
class TextStateScope
{
public:
    TextStateScope() : m_font(Text_GetFont()), m_colour(g_DrawColour), m_alpha(g_DrawAlpha) {}
    ~TextStateScope()
    {
        Text_SetFont(m_font);
        g_DrawAlpha = m_alpha;
        g_DrawColour = m_colour;
    }
    TextStateScope(const TextStateScope&) = delete;
    TextStateScope& operator=(const TextStateScope&) = delete;

private:
    int32_t m_font;
    uint32_t m_colour, m_alpha;
};

} // namespace

void DrawTextTrack(const GR_Bounds&, CLayer*, CLayerElement* element, TrackEvalNode* node, CSequenceBaseTrack* track,
                   float head, float, float, CSequence* sequence)
{
    IKeyframeStore* store = track->GetKeyframeStore();
    const int32_t k = store ? Store_FindCoveringKey(store, head, sequence->m_length) : -1;
    const auto* key = k < 0 ? nullptr : Key_As<CTextTrackKey>(Keyframe_FirstKey(store->m_pKeyframes[k]));
    if (!key || !key->m_pText || !key->m_pText[0] || !FontExists(key->m_fontIndex))
        return;
    TextStateScope saved;
    const TrackColour colour = TrackColour_Of(static_cast<const CLayerSequenceElement*>(element), node);
    Text_SetFont(key->m_fontIndex);
    SetDrawColour(colour.rgb);
    SetDrawAlpha(std::min(colour.alpha, 1.0f));
    const TextFrame frame = FrameOf(node);
    const bool wrap = key->m_wrap != 0;

    TStringList lines;
    float width = 0, height = 0;
    DebugTiming_Begin(0xFFFF00, "Text");
    Text_LayoutBlock(key->m_pText, lines, frame.width, frame.height, uint32_t(key->m_alignment), wrap,
                     frame.characterSpacing, frame.lineSpacing, frame.paragraphSpacing, width, height);
    DebugTiming_End();

    // Up to two pixels over the frame is within rounding of the layout; more is clipped.
    if (wrap && (width > frame.width + 2.0f || height > frame.height + 2.0f)) {
        ClipLevelScope level;
        DrawFrameQuad(frame);
        ClipLevel_BeginSubject();
        Text_DrawLines(0, 0, lines, frame.characterSpacing);
        ClipLevel_BeginErase();
        DrawFrameQuad(frame);
    } else {
        Text_DrawLines(0, 0, lines, frame.characterSpacing);
    }
}
