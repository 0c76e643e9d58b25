// What scripts see of an evaluation node ("SequenceEvalNode"): the values the last evaluation gave
// it, which a script may overwrite until the node is evaluated again. A write of the transform
// group rebuilds the node's transform at once, so drawing sees it in the same frame.
#include "sequence/Track_Eval_Node.h"

#include "core/Matrix.h"
#include "sequence/Sequence_Track.h"
#include "sequence/Sequence_View_Support.h"
#include "vm/Function_Math.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/Value_Convert.h"

#include <cstdint>
#include <iterator>
#include <vector>

namespace {

// Starts null and is handed by address to Sequence_InitNativeClass, the same slot for every node.
ZqObjectBase* g_pEvalNodePrototype = nullptr;

// Value-mask bits a script write sets: the parameter ids of the values it gave.
constexpr uint32_t kMaskRotation = 1u << 8;
constexpr uint32_t kMaskColourAdd = 1u << 9;
constexpr uint32_t kMaskColourMultiply = 1u << 10;
constexpr uint32_t kMaskPosition = 1u << 14;
constexpr uint32_t kMaskScale = 1u << 15;

// The cast is unchecked, so these functions may be bound only to members of a TrackEvalNode.
TrackEvalNode* Node(CInstance* self) { return static_cast<TrackEvalNode*>(View_Self(self)); }

// A node without a track answers 0, which spares the type checks below a null test of their own.
int32_t TrackType(const TrackEvalNode* node) { return node->m_pTrack ? node->m_pTrack->m_trackType : 0; }

// Starts from identity because TrackEvalNode_ComposeTransform multiplies into the matrix it is
// given: composing onto the old transform would apply the move, scale and rotation a second time.
// Whatever m_transform held is lost, including a matrix a script wrote, since SetMatrix leaves
// position, scale, rotation and origin untouched.
void RebuildTransform(TrackEvalNode* node)
{
    Matrix identity;
    MatrixIdentity(identity);
    std::memcpy(node->m_transform, identity.m, sizeof identity.m);
    TrackEvalNode_ComposeTransform(node->m_transform, node->m_posX, node->m_posY, node->m_scaleX, node->m_scaleY,
                                   node->m_rotation, node->m_originX, node->m_originY);
}

// ---- scalars ----

// What a scalar write does besides storing the value.
enum ScalarEffect : uint8_t { kNothingMore, kTransform, kOriginX, kOriginY, kImageSpeed, kImageIndex };

// Field and Effect are template arguments, so each table entry gets a plain function of the native
// setter's shape. The new value is in args[0] and the index in args[1]; getters have no value, so
// their index is in args[0].
template <float TrackEvalNode::*Field, ScalarEffect Effect>
void SetScalar(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    TrackEvalNode* node = Node(self);
    node->*Field = static_cast<float>(RValue_ToReal(args[0]));
    // The flags record that a script chose the value. SequenceTrack_Evaluate tests the origin
    // flags and then leaves that origin alone instead of adding the nested sequence's origin to
    // it.
    switch (Effect) {
    case kOriginX: node->m_scriptFlags |= 1u; break;
    case kOriginY: node->m_scriptFlags |= 2u; break;
    case kImageSpeed: node->m_scriptFlags |= 4u; break;
    case kImageIndex: node->m_scriptFlags |= 8u; break;
    default: break;
    }
    // The origin needs both effects, its flag above and a rebuilt transform, since it is the point
    // that scale and rotation work around. This must come after the store, as the rebuild reads
    // the fields.
    if (Effect == kTransform || Effect == kOriginX || Effect == kOriginY)
        RebuildTransform(node);
}

// ---- text-track values ----

template <int32_t Word>
void GetTextValue(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    const TrackEvalNode* node = Node(self);
    RValue_SetReal(&result, TrackType(node) == TRACK_TYPE_TEXT ? TrackEvalNode_WordFloat(node, Word) : -1.0);
}

// MaskBit is a bit number here, shifted below, whereas SetColour takes a mask already shifted.
template <int32_t Word, int32_t MaskBit>
void SetTextValue(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    TrackEvalNode* node = Node(self);
    // The type words are shared between track types, so storing a float here on a graphic track
    // would overwrite its sprite index. On a track of another type the write is ignored without an
    // error, and the mask stays as it was.
    if (TrackType(node) != TRACK_TYPE_TEXT)
        return;
    TrackEvalNode_SetWordFloat(node, Word, static_cast<float>(RValue_ToReal(args[0])));
    node->m_valueMask |= 1u << MaskBit;
}

// ---- read-only values ----

// A type word when the node's track is of the type, else the fallback.
template <int32_t Type, int32_t Word, int32_t Fallback>
void GetTypeWord(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    // The type test keeps one track type's word from being read as another's: a text track's frame
    // width of 1.0 sits in word 0 as the bits 0x3F800000, which would come out as sprite index
    // 1065353216.
    View_RefuseIndex(View_IndexArg(args, 0));
    const TrackEvalNode* node = Node(self);
    RValue_SetReal(&result, TrackType(node) == Type ? node->m_typeWords[Word] : Fallback);
}

// The pointer counts only on a sequence track, the same condition under which Mark queues it for
// the collector.
void GetNestedSequence(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    const TrackEvalNode* node = Node(self);
    View_GiveObjectOrNone(result, TrackType(node) == TRACK_TYPE_SEQUENCE ? node->m_pNestedSequence : nullptr);
}

void GetTrack(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    View_GiveObjectOrNone(result, Node(self)->m_pTrack);
}

void GetParent(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    View_GiveObjectOrNone(result, Node(self)->m_pParent);
}

// Collects the direct children afresh on each read, in m_pNext order, so an index means a place in
// that order and may name another node after the next evaluation. Grandchildren are reached
// through each child's own list.
void GetChildren(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    std::vector<ZqObjectBase*> children;
    for (TrackEvalNode* child = Node(self)->m_pFirstChild; child; child = child->m_pNext)
        children.push_back(child);
    View_GiveObjects(result, children.data(), int32_t(children.size()), View_IndexArg(args, 0), kViewIndexMessage);
}

// ---- matrix ----

void GetMatrix(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    const TrackEvalNode* node = Node(self);
    const int32_t index = View_IndexArg(args, 0);
    // An index asks for one element and ARRAY_INDEX_NONE for the whole matrix. The code after the
    // range check uses the index unguarded, so it depends on RuntimeError not returning.
    if (index != ARRAY_INDEX_NONE) {
        if (index < 0 || index >= 16)
            RuntimeError("trying to access index %d from an array with 16 elements", index);
        RValue_SetReal(&result, node->m_transform[index]);
        return;
    }
    // The script gets a new array filled with copies, so changing its elements does not move the
    // node; only a write through SetMatrix does.
    CreateRealArray(&result, 0);
    result.pArray->Resize(16);
    for (int32_t i = 0; i < 16; ++i)
        RValue_SetReal(&result.pArray->m_elements[i], node->m_transform[i]);
}

// Writes m_transform directly and leaves the position, scale, rotation and origin fields as they
// are. A later write to one of those fields therefore replaces this matrix through
// RebuildTransform.
void SetMatrix(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    TrackEvalNode* node = Node(self);
    const int32_t index = View_IndexArg(args, 1);
    if (index != ARRAY_INDEX_NONE) {
        if (index < 0 || index >= 16)
            RuntimeError("Trying to access index %d from an array with 16 elements", index);
        node->m_transform[index] = static_cast<float>(RValue_ToReal(args[0]));
    } else {
        const RValue* value = args[0];
        // The length must be exactly 16, because the loop below reads that many elements without
        // further checks.
        if (RValue_Kind(value) != VALUE_ARRAY || !value->pArray || !value->pArray->m_elements ||
            value->pArray->m_length != 16)
            RuntimeError("Invalid array passed to matrix property");
        // All sixteen values are converted before the node is touched, so an error on a later
        // element cannot leave a half-written transform.
        float floats[16];
        for (int32_t i = 0; i < 16; ++i)
            floats[i] = static_cast<float>(RValue_ToReal(&value->pArray->m_elements[i]));
        std::memcpy(node->m_transform, floats, sizeof floats);
    }
    // A matrix holds move, turn and size together, so even a write of one element marks all three:
    // 0x100, 0x4000 and 0x8000, together 0xC100.
    node->m_valueMask |= kMaskRotation | kMaskPosition | kMaskScale;
}

// ---- colours ----

// The four components are kept red, green, blue, alpha; a whole read or write orders them alpha,
// red, green, blue, while an indexed one keeps the storage order.
constexpr int32_t kWholeOrder[4] = {3, 0, 1, 2};

// Serves both colours; Field picks the array. For stored components 0.1, 0.2, 0.3, 1.0, a whole
// read gives [1.0, 0.1, 0.2, 0.3], while index 0 gives 0.1, the red.
template <float (TrackEvalNode::*Field)[4]>
void GetColour(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    const float* components = Node(self)->*Field;
    const int32_t index = View_IndexArg(args, 0);
    if (index != ARRAY_INDEX_NONE) {
        if (index < 0 || index >= 4)
            RuntimeError("trying to access index %d from an array with 4 elements", index);
        RValue_SetReal(&result, components[index]);
        return;
    }
    CreateRealArray(&result, 4, double(components[3]), double(components[0]), double(components[1]),
                    double(components[2]));
}

// Takes the property's name for its error message, an extra parameter that a native setter cannot
// have; the two functions below supply it. A whole write accepts an array of four or a packed
// colour number.
template <float (TrackEvalNode::*Field)[4], uint32_t MaskBit>
void SetColour(RValue&, CInstance* self, CInstance*, int, RValue** args, const char* property)
{
    TrackEvalNode* node = Node(self);
    float* components = node->*Field;
    const int32_t index = View_IndexArg(args, 1);
    if (index != ARRAY_INDEX_NONE) {
        if (index < 0 || index >= 4)
            RuntimeError("Trying to access index %d from an array with 4 elements", index);
        components[index] = static_cast<float>(RValue_ToReal(args[0]));
        return;
    }
    const RValue* value = args[0];
    // Gathers the new colour here first, so that a component that fails to convert leaves the old
    // colour whole.
    float next[4];
    if (RValue_Kind(value) == VALUE_ARRAY) {
        if (!value->pArray || !value->pArray->m_elements || value->pArray->m_length != 4)
            RuntimeError("Invalid array passed to %s property", property);
        // Array entry i goes to component kWholeOrder[i]: [1, 0.5, 0.25, 0] stores alpha 1, red
        // 0.5, green 0.25 and blue 0.
        for (int32_t i = 0; i < 4; ++i)
            next[kWholeOrder[i]] = static_cast<float>(RValue_ToReal(&value->pArray->m_elements[i]));
    } else {
        // Red is in the lowest byte and alpha in the highest, so the bytes are already in storage
        // order. 0xFF000080 gives red 128 / 255, about 0.502, green and blue 0, and alpha 1.
        const uint32_t word = static_cast<uint32_t>(RValue_ToInt32(value));
        for (int32_t i = 0; i < 4; ++i)
            next[i] = float((word >> (8 * i)) & 0xFFu) / 255.0f;
    }
    std::memcpy(components, next, sizeof next);
    node->m_valueMask |= MaskBit;
}

// Serves both spellings of the member, so an error names colorMultiply whichever one the script
// used.
void SetColourMultiply(RValue& result, CInstance* self, CInstance* other, int argc, RValue** args)
{
    SetColour<&TrackEvalNode::m_colourMultiply, kMaskColourMultiply>(result, self, other, argc, args, "colorMultiply");
}

void SetColourAdd(RValue& result, CInstance* self, CInstance* other, int argc, RValue** args)
{
    SetColour<&TrackEvalNode::m_colourAdd, kMaskColourAdd>(result, self, other, argc, args, "colorAdd");
}

// Pairs getter and setter on the same field, so the two cannot drift apart.
#define NODE_SCALAR(name, field, effect) \
    {name, View_GetNumber<TrackEvalNode, &TrackEvalNode::field>, SetScalar<&TrackEvalNode::field, effect>}
#define NODE_TEXT(name, word, bit) {name, GetTextValue<word>, SetTextValue<word, bit>}

// A null setter marks a member as read-only. Both frame sizes share bit 20, so writing either one
// marks the pair as given, while the three spacings have a bit each.
const NativeMember kNodeMembers[] = {
    NODE_SCALAR("posx", m_posX, kTransform),
    NODE_SCALAR("posy", m_posY, kTransform),
    NODE_SCALAR("rotation", m_rotation, kTransform),
    NODE_SCALAR("scalex", m_scaleX, kTransform),
    NODE_SCALAR("scaley", m_scaleY, kTransform),
    NODE_SCALAR("xorigin", m_originX, kOriginX),
    NODE_SCALAR("yorigin", m_originY, kOriginY),
    NODE_SCALAR("gain", m_gain, kNothingMore),
    NODE_SCALAR("pitch", m_pitch, kNothingMore),
    NODE_SCALAR("falloff", m_falloff, kNothingMore),
    NODE_SCALAR("imageindex", m_imageIndex, kImageIndex),
    NODE_SCALAR("imagespeed", m_imageSpeed, kImageSpeed),
    {"matrix", GetMatrix, SetMatrix},
    {"colormultiply", GetColour<&TrackEvalNode::m_colourMultiply>, SetColourMultiply},
    {"colourmultiply", GetColour<&TrackEvalNode::m_colourMultiply>, SetColourMultiply},
    {"coloradd", GetColour<&TrackEvalNode::m_colourAdd>, SetColourAdd},
    {"colouradd", GetColour<&TrackEvalNode::m_colourAdd>, SetColourAdd},
    {"spriteIndex", GetTypeWord<TRACK_TYPE_GRAPHIC, NODE_WORD_SPRITE_INDEX, -1>, nullptr},
    {"emitterIndex", GetTypeWord<TRACK_TYPE_AUDIO, NODE_WORD_EMITTER_INDEX, -1>, nullptr},
    {"soundIndex", GetTypeWord<TRACK_TYPE_AUDIO, NODE_WORD_VOICE, -1>, nullptr},
    {"instanceID", GetTypeWord<TRACK_TYPE_INSTANCE, NODE_WORD_INSTANCE_ID, -4>, nullptr},
    {"sequenceID", GetTypeWord<TRACK_TYPE_SEQUENCE, NODE_WORD_SEQUENCE_INDEX, -1>, nullptr},
    {"sequence", GetNestedSequence, nullptr},
    NODE_TEXT("frameSizeX", NODE_WORD_FRAME_SIZE_X, 20),
    NODE_TEXT("frameSizeY", NODE_WORD_FRAME_SIZE_Y, 20),
    NODE_TEXT("characterSpacing", NODE_WORD_CHARACTER_SPACING, 21),
    NODE_TEXT("lineSpacing", NODE_WORD_LINE_SPACING, 22),
    NODE_TEXT("paragraphSpacing", NODE_WORD_PARAGRAPH_SPACING, 23),
    {"track", GetTrack, nullptr},
    {"parent", GetParent, nullptr},
    {"activeTracks", GetChildren, nullptr},
};
#undef NODE_SCALAR
#undef NODE_TEXT

} // namespace

// Called from the node's constructor. The count is taken from the table itself, so a new member
// needs only its row there.
void TrackEvalNode_BuildScriptView(TrackEvalNode* node)
{
    Sequence_InitNativeClass(node, &g_pEvalNodePrototype, "SequenceEvalNode", "SequenceEvalNodePrototype", kNodeMembers,
                             int(std::size(kNodeMembers)));
}
