// What scripts see of keys: "channel" on every key, then each kind's data (sound, value, colour,
// curve, sprite, messages, text). A key's kind is fixed at creation, so each accessor reaches its
// key through Key_As and the field of that kind.
#include "core/Memory_Manager.h"
#include "sequence/Anim_Curve.h"
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_View_Support.h"
#include "sequence/Track_Keys.h"
#include "vm/Function_Math.h"
#include "vm/GC_Object.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/Value_Convert.h"

#include <iterator>

namespace {

// The accessors use the result without a null test, so an accessor belongs only in the member
// table of the class whose key type it names.
template <class K>
K* KeyOf(CInstance* self)
{
    return Key_As<K>(View_Self(self));
}

template <class K, char* K::*Field>
void GetText(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    // A getter finds its optional index in argument 0; a setter has the new value there and finds
    // the index in argument 1.
    View_RefuseIndex(View_IndexArg(args, 0));
    View_GiveText(result, KeyOf<K>(self)->*Field);
}

template <class K, char* K::*Field>
void SetText(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    View_ReplaceText(KeyOf<K>(self)->*Field, args[0]);
}

// ---- curves of real and colour keys ----

void DropCurve(KeyCurveRef& curve) { curve = KeyCurveRef{}; }

template <class K>
void GetCurve(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    const KeyCurveRef& curve = KeyOf<K>(self)->m_curve;
    // An embedded curve is handed out as the object itself and wins over the index. Otherwise the
    // index is looked up in the curve table at each read.
    View_GiveObjectOrNone(result, curve.m_pEmbeddedCurve ? curve.m_pEmbeddedCurve : AnimCurve_Data(curve.m_curveIndex));
}

template <class K>
void SetCurve(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    K* key = KeyOf<K>(self);
    KeyCurveRef& ref = key->m_curve;
    CAnimCurve* curve = RValue_Kind(args[0]) == VALUE_OBJECT ? AnimCurve_As(args[0]->pObj) : nullptr;
    if (!curve) {
        // Anything but a curve keeps the key's table curve, when it has one.
        curve = AnimCurve_Data(ref.m_curveIndex);
        // The error is raised only when the key names no table curve either. The fallback looks at
        // the index alone, so an embedded curve does not count for it.
        if (!curve)
            RuntimeError("Invalid curve passed to curve property of keyframe channel");
    }
    // Both forms are reset before one is set, so a key never holds a new index beside an old
    // embedded curve. This must follow the fallback above, which still reads the old index.
    DropCurve(ref);
    // An id other than -1 is stored as an index and looked up again on each read. A curve with id
    // -1 cannot be found that way, so the key keeps the pointer.
    if (curve->m_id != -1) {
        ref.m_curveIndex = curve->m_id;
    } else {
        ref.m_embedded = 1;
        ref.m_pEmbeddedCurve = curve;
    }
    // Reports the new link from key to curve to the collector. It matters most for an embedded
    // curve, which the key may be the only one to refer to.
    GCWriteBarrier(key, curve);
}

// ---- real ----

void SetRealValue(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    CRealTrackKey* key = KeyOf<CRealTrackKey>(self);
    key->m_value = static_cast<float>(RValue_ToReal(args[0]));
    // Writing a plain value lets go of both the table curve and the embedded one. The reverse does
    // not hold: SetCurve leaves m_value as it was.
    DropCurve(key->m_curve);
}

// ---- colour ----

// The colour word holds alpha in the top byte, then blue, green, and red in the low byte; scripts
// see [alpha, red, green, blue] as reals in 0..1.
constexpr int32_t kColourShift[4] = {24, 0, 8, 16};

void GetColour(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    const uint32_t word = KeyOf<CColorTrackKey>(self)->m_colour;
    // The index counts in script order and the shift table turns it into a byte position. The word
    // 0xFF0000FF gives 1 for alpha, 1 for red from the low byte, and 0 for green and blue.
    auto component = [word](int32_t i) { return double((word >> kColourShift[i]) & 0xFFu) / 255.0; };
    const int32_t index = View_IndexArg(args, 0);
    // The "no index" value is tested before the range, so that a read of the whole property goes
    // on to build the array instead of raising the range error.
    if (index != ARRAY_INDEX_NONE) {
        if (index < 0 || index >= 4)
            RuntimeError("trying to access index %d from an array with 4 elements", index);
        RValue_SetReal(&result, component(index));
        return;
    }
    CreateRealArray(&result, 4, component(0), component(1), component(2), component(3));
}

void SetColour(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    // Single components can be read but not written; a script that wants to change one has to
    // assign all four.
    View_RefuseIndex(View_IndexArg(args, 1));
    CColorTrackKey* key = KeyOf<CColorTrackKey>(self);
    const RValue* value = args[0];
    uint32_t word = 0;
    if (RValue_Kind(value) == VALUE_ARRAY) {
        // The pointers are tested before the length and the elements are used, and the length must
        // be exactly 4, since the loop below reads four entries without further checks.
        if (!value->pArray || !value->pArray->m_elements || value->pArray->m_length != 4)
            RuntimeError("Invalid array passed to color property");
        for (int32_t i = 0; i < 4; ++i) {
            const double scaled = RValue_ToReal(&value->pArray->m_elements[i]) * 255.0;
            // Truncated as an integer; only the low byte counts. What has no integer gives 0.
            const bool fits = scaled > -9.0e18 && scaled < 9.0e18;
            // Values outside 0..1 wrap instead of clamping: 1.01 scales to 257 and is stored as 1,
            // while -0.5 scales to -127 and is stored as 129. In range, 0.5 scales to 127.5 and is
            // stored as 127, so it reads back as about 0.498. NaN fails both comparisons and never
            // reaches the cast, which would be undefined for it.
            const auto byte = static_cast<uint32_t>(fits ? static_cast<int64_t>(scaled) : 0) & 0xFFu;
            word |= byte << kColourShift[i];
        }
    } else {
        // A plain number is taken as the packed word itself, alpha included: 255 means full red
        // with alpha 0.
        word = static_cast<uint32_t>(RValue_ToInt32(value));
    }
    key->m_colour = word;
    DropCurve(key->m_curve);
}

// ---- message events ----

void GetEvents(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    const CMessageEventKey* key = KeyOf<CMessageEventKey>(self);
    const int32_t index = View_IndexArg(args, 0);
    if (index != ARRAY_INDEX_NONE) {
        if (index < 0 || index >= key->m_messageCount)
            RuntimeError(kViewEntryMessage, index, key->m_messageCount);
        View_GiveText(result, key->m_pMessages[index]);
        return;
    }
    CreateRealArray(&result, 0);
    // The elements are written by position below, so the array needs its full length first. With
    // no messages it stays the empty array made above.
    if (key->m_messageCount > 0)
        result.pArray->Resize(key->m_messageCount);
    for (int32_t i = 0; i < key->m_messageCount; ++i)
        View_GiveText(result.pArray->m_elements[i], key->m_pMessages[i]);
}

void SetEvents(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    if (View_IndexArg(args, 1) != ARRAY_INDEX_NONE)
        RuntimeError("Can't currently set an individual element of the events property");
    const RValue* value = args[0];
    // A value that is no array is ignored without an error, and the key keeps its messages.
    if (RValue_Kind(value) != VALUE_ARRAY || !value->pArray)
        return;
    const RefDynamicArrayOfRValue* array = value->pArray;
    if (array->m_length > 0 && !array->m_elements)
        RuntimeError("Invalid array passed to events property");
    // Every entry is checked before anything is allocated or freed, so a bad entry is reported
    // while the key's old list is still whole and no partly filled copy exists.
    for (int32_t i = 0; i < array->m_length; ++i)
        if (RValue_Kind(&array->m_elements[i]) != VALUE_STRING || !RValue_GetString(&array->m_elements[i]))
            RuntimeError("Entry %d in array passed to events property is not a string", i);
    CMessageEventKey* key = KeyOf<CMessageEventKey>(self);
    // Stays null for an empty array, which is how a script removes all messages: the count then
    // becomes 0 as well.
    char** messages = nullptr;
    if (array->m_length > 0) {
        messages = static_cast<char**>(MM_ALLOC(sizeof(char*) * size_t(array->m_length), false));
        // The key gets its own copy of each text, to be freed with Sequence_FreeText, so it does
        // not depend on the script's array afterwards.
        for (int32_t i = 0; i < array->m_length; ++i)
            messages[i] = Sequence_CopyText(RValue_GetString(&array->m_elements[i]));
    }
    // The old texts go only after the new copies are complete. Each text is freed before the
    // pointer array that leads to it, and the count still belongs to the old list here.
    for (int32_t i = 0; i < key->m_messageCount; ++i)
        Sequence_FreeText(key->m_pMessages[i]);
    MM_FREE(key->m_pMessages);
    key->m_pMessages = messages;
    key->m_messageCount = array->m_length;
}

// ---- nested sequence ----

void GetSequence(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    // The key stores an index, not an object, so the sequence is looked up anew at each read.
    View_GiveObjectOrNone(result, Sequence_Data(KeyOf<CSequenceTrackKey>(self)->m_sequenceIndex));
}

void SetSequence(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    CSequenceTrackKey* key = KeyOf<CSequenceTrackKey>(self);
    const RValue* value = args[0];
    // The object's kind is tested before the cast, because nothing else tells a sequence from
    // another object. The key then keeps just its index.
    if (RValue_Kind(value) == VALUE_OBJECT && value->pObj && value->pObj->m_kind == OBJECT_KIND_SEQUENCE) {
        key->m_sequenceIndex = static_cast<CSequence*>(value->pObj)->m_index;
        return;
    }
    const int32_t index = RValue_ToInt32(value);
    // An index must name a sequence at the time of the write; the key is changed only after this
    // check.
    if (!Sequence_Data(index))
        RuntimeError("Invalid sequence passed to sequence property of keyframe channel");
    key->m_sequenceIndex = index;
}

// ---- text alignment: horizontal in the low byte, vertical in the next ----

void GetAlignmentH(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    View_GiveInt32(result, KeyOf<CTextTrackKey>(self)->m_alignment & 0xFF);
}

void SetAlignmentH(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    CTextTrackKey* key = KeyOf<CTextTrackKey>(self);
    // Both sides are masked, so a value over 255 cannot spill into the vertical byte: 257 is
    // stored as 1. Bits above the low byte are kept.
    key->m_alignment = (key->m_alignment & ~0xFF) | (RValue_ToInt32(args[0]) & 0xFF);
}

void GetAlignmentV(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 0));
    // The shift has no mask, so the result is the vertical byte only while the bits above it are
    // 0. An alignment of 0x0201 gives vertical 2 and horizontal 1.
    View_GiveInt32(result, KeyOf<CTextTrackKey>(self)->m_alignment >> 8);
}

void SetAlignmentV(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    View_RefuseIndex(View_IndexArg(args, 1));
    CTextTrackKey* key = KeyOf<CTextTrackKey>(self);
    // The word is rebuilt from the new vertical byte and the old low byte, which sets all higher
    // bits to 0, as the unmasked read in GetAlignmentV needs.
    key->m_alignment = ((RValue_ToInt32(args[0]) & 0xFF) << 8) | (key->m_alignment & 0xFF);
}

// ---- classes ----

// A channel write leaves the key where its keyframe's channel map put it.
#define KEY_CHANNEL                                                                                   \
    {"channel", View_GetNumber<CTrackKeyBase, &CTrackKeyBase::m_channel>,                             \
     View_SetInt<CTrackKeyBase, &CTrackKeyBase::m_channel>}
// The field is a template argument, so each row gets accessors of its own. K must be the class
// whose table the row stands in, because the accessors take the key to be of that type.
#define KEY_INT(K, name, field) {name, View_GetNumber<K, &K::field>, View_SetInt<K, &K::field>}
#define KEY_FLAG(K, name, field) {name, View_GetFlag<K, &K::field>, View_SetFlag<K, &K::field>}
#define KEY_TEXT(K, name, field) {name, GetText<K, &K::field>, SetText<K, &K::field>}

const NativeMember kBaseMembers[] = {KEY_CHANNEL};
const NativeMember kAudioMembers[] = {
    KEY_CHANNEL,
    KEY_INT(CAudioTrackKey, "soundIndex", m_soundIndex),
    KEY_INT(CAudioTrackKey, "emitterIndex", m_emitterIndex),
    KEY_INT(CAudioTrackKey, "playbackMode", m_playbackMode),
};
const NativeMember kBoolMembers[] = {KEY_CHANNEL, KEY_FLAG(CBoolTrackKey, "value", m_value)};
// Both spellings share one pair of accessors, so a change to the colour property reaches both
// names.
const NativeMember kColourMembers[] = {
    KEY_CHANNEL,
    {"color", GetColour, SetColour},
    {"colour", GetColour, SetColour},
    {"curve", GetCurve<CColorTrackKey>, SetCurve<CColorTrackKey>},
};
const NativeMember kGraphicMembers[] = {KEY_CHANNEL, KEY_INT(CGraphicTrackKey, "spriteIndex", m_spriteIndex)};
const NativeMember kInstanceMembers[] = {KEY_CHANNEL, KEY_INT(CInstanceTrackKey, "objectIndex", m_objectIndex)};
const NativeMember kMessageMembers[] = {KEY_CHANNEL, {"events", GetEvents, SetEvents}};
// Reading the value needs no special care, but writing it goes through SetRealValue, since the
// key's curve must be dropped too.
const NativeMember kRealMembers[] = {
    KEY_CHANNEL,
    {"value", View_GetNumber<CRealTrackKey, &CRealTrackKey::m_value>, SetRealValue},
    {"curve", GetCurve<CRealTrackKey>, SetCurve<CRealTrackKey>},
};
const NativeMember kSequenceMembers[] = {KEY_CHANNEL, {"sequence", GetSequence, SetSequence}};
const NativeMember kSpriteFramesMembers[] = {KEY_CHANNEL, KEY_INT(CSpriteFramesTrackKey, "imageIndex", m_imageIndex)};
const NativeMember kStringMembers[] = {KEY_CHANNEL, KEY_TEXT(CStringTrackKey, "value", m_pValue)};
const NativeMember kTextMembers[] = {
    KEY_CHANNEL,
    KEY_TEXT(CTextTrackKey, "text", m_pText),
    KEY_FLAG(CTextTrackKey, "wrap", m_wrap),
    {"alignmentV", GetAlignmentV, SetAlignmentV},
    {"alignmentH", GetAlignmentH, SetAlignmentH},
    KEY_INT(CTextTrackKey, "fontIndex", m_fontIndex),
};
#undef KEY_CHANNEL
#undef KEY_INT
#undef KEY_FLAG
#undef KEY_TEXT

// N is deduced from the table, so the member count passed on cannot fall out of step with the
// rows.
template <size_t N>
void BuildKeyView(CTrackKeyBase* key, ZqObjectBase** prototype, const char* className, const char* prototypeName,
                  const NativeMember (&members)[N])
{
    Sequence_InitNativeClass(key, prototype, className, prototypeName, members, int(N));
}

// One prototype holder per class.
#define KEY_VIEW(Class, className, members)                                         \
    void Class::BuildScriptView()                                                   \
    {                                                                               \
        static ZqObjectBase* prototype = nullptr;                                   \
        BuildKeyView(this, &prototype, className, className "Prototype", members); \
    }

} // namespace

// These stand outside the unnamed namespace because they define members of classes declared
// elsewhere. The prototype holder is a static local, so all keys of one class pass the same
// holder, while each class has a separate one. A new key class needs a member table and a line
// here.
KEY_VIEW(CTrackKeyBase, "SequenceKeyframeData", kBaseMembers)
KEY_VIEW(CAudioTrackKey, "SequenceAudioKeyframeData", kAudioMembers)
KEY_VIEW(CBoolTrackKey, "SequenceBoolKeyframeData", kBoolMembers)
KEY_VIEW(CColorTrackKey, "SequenceColourKeyframeData", kColourMembers)
KEY_VIEW(CGraphicTrackKey, "SequenceGraphicKeyframeData", kGraphicMembers)
KEY_VIEW(CInstanceTrackKey, "SequenceInstanceKeyframeData", kInstanceMembers)
KEY_VIEW(CMessageEventKey, "SequenceMessageEventKeyframeData", kMessageMembers)
KEY_VIEW(CRealTrackKey, "SequenceRealKeyframeData", kRealMembers)
KEY_VIEW(CSequenceTrackKey, "SequenceSequenceKeyframeData", kSequenceMembers)
KEY_VIEW(CSpriteFramesTrackKey, "SequenceSpriteFramesKeyframeData", kSpriteFramesMembers)
KEY_VIEW(CStringTrackKey, "SequenceStringKeyframeData", kStringMembers)
KEY_VIEW(CTextTrackKey, "SequenceTextKeyframeData", kTextMembers)
#undef KEY_VIEW
