// Where two saved states of one frame differ, field by field and variable by variable.
#include "rollback/Rollback_State_Report.h"

#include "core/Console.h"
#include "game/Instance.h"
#include "rollback/Rollback_Serialize.h"
#include "sequence/Anim_Curve.h"
#include "vm/CScriptRef.h"
#include "vm/Code_Variable.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/ZqObjectBase.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// The word holds the bits of a float in a field of another type; memcpy reads them as they are,
// where a cast would convert the number or break the aliasing rules.
float PreviousHead(const CInstance* inst)
{
    float f;
    std::memcpy(&f, &inst->m_animationWord, sizeof f);
    return f;
}

// Pairs the printed label with a getter, so that a loop can compare a whole table of fields. The
// getters capture nothing, which lets them be plain function pointers.
struct FloatField
{
    const char* name;
    float (*get)(const CInstance*);
};

// The conversion to float lets fields of other types share the table. The expression must call the
// instance i, the lambda's parameter.
#define FLOAT_FIELD(name, expr) {name, [](const CInstance* i) { return float(expr); }}
// The tables are split because blend and mask are compared between them; table order is print
// order. Some labels differ from the member they read: i_sequenceDir prints
// m_imageSpeedMultiplier.
const FloatField kLeadingFloats[] = {
    FLOAT_FIELD("i_sequencePos", i->m_sequencePosition),
    FLOAT_FIELD("i_lastSequencePos", PreviousHead(i)),
    FLOAT_FIELD("i_sequenceDir", i->m_imageSpeedMultiplier),
    FLOAT_FIELD("i_imageindex", i->i_imageindex),
    FLOAT_FIELD("i_imagespeed", i->i_imagespeed),
    FLOAT_FIELD("i_imagescalex", i->i_imagescalex),
    FLOAT_FIELD("i_imagescaley", i->i_imagescaley),
    FLOAT_FIELD("i_imageangle", i->i_imageangle),
    FLOAT_FIELD("i_imagealpha", i->i_imagealpha),
};
// The box is stored as left, top, right, bottom, so right is index 2 and top is index 1.
const FloatField kMotionFloats[] = {
    FLOAT_FIELD("i_depth", i->i_depth),
    FLOAT_FIELD("i_currentdepth", i->m_sortedDepth),
    FLOAT_FIELD("i_x", i->i_x),
    FLOAT_FIELD("i_y", i->i_y),
    FLOAT_FIELD("i_xstart", i->i_xstart),
    FLOAT_FIELD("i_ystart", i->i_ystart),
    FLOAT_FIELD("i_xprevious", i->i_xprevious),
    FLOAT_FIELD("i_yprevious", i->i_yprevious),
    FLOAT_FIELD("i_direction", i->i_direction),
    FLOAT_FIELD("i_speed", i->i_speed),
    FLOAT_FIELD("i_friction", i->i_friction),
    FLOAT_FIELD("i_gravitydir", i->i_gravitydir),
    FLOAT_FIELD("i_gravity", i->i_gravity),
    FLOAT_FIELD("i_hspeed", i->i_hspeed),
    FLOAT_FIELD("i_vspeed", i->i_vspeed),
    FLOAT_FIELD("i_bbox.left", i->i_bbox[0]),
    FLOAT_FIELD("i_bbox.right", i->i_bbox[2]),
    FLOAT_FIELD("i_bbox.top", i->i_bbox[1]),
    FLOAT_FIELD("i_bbox.bottom", i->i_bbox[3]),
};
#undef FLOAT_FIELD

// Compares one pair of instances and prints each difference it meets. Instances goes through the
// built-in fields and hands the variables to Maps; Maps calls Values, which goes down through
// Arrays and Objects and from there back into Values and Maps. A difference does not stop the
// comparison; only a branch whose two sides no longer match in shape is left.
class RollbackStateDiff
{
public:
    // j is the position in the list of instances, not an instance id. The name is kept as a
    // pointer, so its text must outlive this object.
    RollbackStateDiff(int j, const char* object) : m_j(j), m_object(object) {}

    void Unsigned(const char* field, uint32_t a, uint32_t b)
    {
        if (a != b)
            Out()->Printf("Instance %d (%s) diff in %s: %u %u\n", m_j, m_object, field, a, b);
    }
    void Int(const char* field, int32_t a, int32_t b)
    {
        if (a != b)
            Out()->Printf("Instance %d (%s) diff in %s: %d %d\n", m_j, m_object, field, a, b);
    }
    void Float(const char* field, float a, float b)
    {
        // The comparison is exact, while the text has six decimals: two close values can be
        // reported and still print alike. Two NaNs count as different, and 0.0 and -0.0 as equal,
        // although their bytes differ.
        if (a != b)
            Out()->Printf("Instance %d (%s) diff in %s: %f %f\n", m_j, m_object, field, double(a), double(b));
    }
    void Text(const char* field, const char* a, const char* b)
    {
        // A null text equals an empty one, and neither strcmp nor %s may be given null.
        a = a ? a : "";
        b = b ? b : "";
        if (std::strcmp(a, b) != 0)
            Out()->Printf("Instance %d (%s) diff in %s: %s %s\n", m_j, m_object, field, a, b);
    }

    void Instances(const CInstance* a, const CInstance* b)
    {
        // The whole flag word is compared here and the persistent bit again further down, so a
        // change of that bit gives two lines.
        Unsigned("m_Instflags", a->m_instFlags, b->m_instFlags);
        Int("i_objectindex", a->i_objindex, b->i_objindex);
        Int("i_spriteindex", a->i_spriteindex, b->i_spriteindex);
        for (const FloatField& f : kLeadingFloats)
            Float(f.name, f.get(a), f.get(b));
        Unsigned("i_imageblend", uint32_t(a->i_imageblend), uint32_t(b->i_imageblend));
        Int("i_maskindex", a->i_maskindex, b->i_maskindex);
        for (const FloatField& f : kMotionFloats)
            Float(f.name, f.get(a), f.get(b));
        Int("persistent", (a->m_instFlags & INST_PERSISTENT) ? 1 : 0, (b->m_instFlags & INST_PERSISTENT) ? 1 : 0);
        // The label carries no index; a line tells that a timer differs, not which one.
        for (int i = 0; i < 12; ++i)
            Int("timer[]", a->i_timer[i], b->i_timer[i]);
        const PathTimelineState* pa = a->m_pPathState;
        const PathTimelineState* pb = b->m_pPathState;
        // The path state is optional. Its fields are compared when both sides have one, a
        // one-sided state gives a single line, and two missing states are equal.
        if (pa != nullptr && pb != nullptr) {
            Int("pPath->i_pathindex", pa->pathIndex, pb->pathIndex);
            Float("pPath->i_pathposition", pa->pathPosition, pb->pathPosition);
            Float("pPath->i_pathpositionprevious", pa->pathPositionPrevious, pb->pathPositionPrevious);
            Float("pPath->i_pathspeed", pa->pathSpeed, pb->pathSpeed);
            Float("pPath->i_pathscale", pa->pathScale, pb->pathScale);
            Float("pPath->i_pathorientation", pa->pathOrientation, pb->pathOrientation);
            Int("pPath->i_pathend", pa->pathEndAction, pb->pathEndAction);
            Float("pPath->i_pathxstart", pa->pathXOffset, pb->pathXOffset);
            Float("pPath->i_pathystart", pa->pathYOffset, pb->pathYOffset);
            Int("pPath->i_timelineindex", pa->timelineIndex, pb->timelineIndex);
            Float("pPath->i_timelineprevposition", pa->timelinePrevious, pb->timelinePrevious);
            Float("pPath->i_timelineposition", pa->timelinePosition, pb->timelinePosition);
            Float("pPath->i_timelinespeed", pa->timelineSpeed, pb->timelineSpeed);
        } else if ((pa != nullptr) != (pb != nullptr)) {
            Out()->Printf("Diff in paths %d: orig path exists: %d rollback path exists: %d\n", m_j, pa ? 1 : 0,
                          pb ? 1 : 0);
        }
        Int("m_nLayerID", a->m_layerId, b->m_layerId);
        Int("m_nMouseOver", a->m_mouseOver, b->m_mouseOver);
        Float("i_lastImageNumber", a->m_frameCountSeen, b->m_frameCountSeen);
        // AsObject takes a non-const pointer; the cast serves only that, and the objects are just
        // read.
        const ZqObjectBase* oa = AsObject(const_cast<CInstance*>(a));
        const ZqObjectBase* ob = AsObject(const_cast<CInstance*>(b));
        if (oa->m_properties != nullptr && ob->m_properties != nullptr)
            Maps(oa->m_properties, ob->m_properties, "varMap");
        else if ((oa->m_properties != nullptr) != (ob->m_properties != nullptr))
            Out()->Printf("Diff in varMaps [%d]: orig varMap exists: %u rollback varMap exists: %u\n", m_j,
                          oa->m_properties ? 1u : 0u, ob->m_properties ? 1u : 0u);
    }

    // Steps through both maps in parallel and pairs entries by position, not by id. With ids 5, 7,
    // 9 against 5, 9, the values of 5 are compared, 7 against 9 is reported as differing ids, and
    // the leftover 9 as a differing number of elements.
    void Maps(PropertyMap* a, PropertyMap* b, const std::string& path)
    {
        int32_t posA = 0, posB = 0, idA = 0, idB = 0;
        for (;;) {
            const RValue* va = PropertyMap_Next(a, &posA, &idA);
            const RValue* vb = PropertyMap_Next(b, &posB, &idB);
            // Both iterators have already moved, so maps of equal size end in the same round
            // without a message. The printed numbers are iterator positions, not element counts.
            if (va == nullptr || vb == nullptr) {
                if (va != nullptr || vb != nullptr)
                    Out()->Printf("Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter "
                                  "state: %u\n",
                                  m_j, unsigned(posA), unsigned(posB));
                return;
            }
            // The path grows with each level, as in varMap.a.varMap.b, and takes the name from the
            // first map even when the ids differ.
            const std::string at = path + "." + Variable_NameOrEmpty(idA);
            if (idA == idB)
                Values(*va, *vb, at);
            else
                Out()->Printf("Instance %d (%s) diff in variable ids %s: %d %d\n", m_j, m_object, at.c_str(), idA,
                              idB);
        }
    }

    void Values(const RValue& a, const RValue& b, const std::string& path)
    {
        const char* at = path.c_str();
        // From here on both values have one kind, so the switch on a also fits b.
        if (a.kind != b.kind) {
            Out()->Printf("Instance %d (%s) diff in kind of rvalues of %s: %d %d\n", m_j, m_object, at, int(a.kind),
                          int(b.kind));
            return;
        }
        // The set holds addresses of value cells, not contents. Two cells that were both met
        // before have been handled already, and returning then ends the walk through cyclic data.
        const bool newA = m_compared.insert(&a).second;
        const bool newB = m_compared.insert(&b).second;
        if (!newA && !newB)
            return;
        // One side comes back to a cell it has met while the other meets a new one. If x and y
        // share an array in the first state but hold two equal arrays in the second, element 0
        // reached through y prints 1 and 0 here.
        if (newA != newB) {
            Out()->Printf("Instance %d (%s) diff in graph structure: orig instance seen: %u rollback instance seens: "
                          "%u\n",
                          m_j, m_object, newA ? 0u : 1u, newB ? 0u : 1u);
            return;
        }
        switch (RValue_Kind(&a)) {
        case VALUE_REAL:
            // Reals are compared as floats, so 16777216 and 16777217 count as equal.
            Float(at, float(a.val), float(b.val));
            break;
        case VALUE_STRING:
            Text(at, RValue_GetString(&a), RValue_GetString(&b));
            break;
        case VALUE_INT32:
            Int(at, a.v32, b.v32);
            break;
        case VALUE_BOOL:
            // A bool is kept in the real field, so it is read from there and compared as an
            // integer.
            Int(at, int32_t(a.val), int32_t(b.val));
            break;
        case VALUE_PTR:
        case VALUE_INT64:
        case VALUE_REF:
            // These three kinds are compared by their raw 64 bits; what a pointer or reference
            // leads to is not followed.
            if (a.v64 != b.v64)
                Out()->Printf("Instance %d (%s) diff in %s: %lu %lu\n", m_j, m_object, at, (unsigned long)a.v64,
                              (unsigned long)b.v64);
            break;
        case VALUE_ARRAY:
            Arrays(a.pArray, b.pArray, path);
            break;
        case VALUE_OBJECT:
            Objects(a.pObj, b.pObj, path);
            break;
        default:
            RuntimeError("Type unknown\n");
            break;
        }
    }

private:
    static tagIConsole* Out() { return g_pDebugConsole; }

    void Arrays(RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b, const std::string& path)
    {
        if (a == nullptr && b == nullptr)
            return;
        if (a == nullptr || b == nullptr) {
            // The numbers are pointer values cut to int; zero marks the side without an array.
            Out()->Printf("Instance %d (%s) diff in %s arrays: %d %d\n", m_j, m_object, path.c_str(),
                          int(intptr_t(a)), int(intptr_t(b)));
            return;
        }
        // Elements are compared only at equal lengths, since the loop uses one length to index
        // both arrays.
        if (a->m_length != b->m_length) {
            Out()->Printf("Instance %d (%s) diff in %s array lengths: %d %d\n", m_j, m_object, path.c_str(),
                          a->m_length, b->m_length);
            return;
        }
        for (int32_t i = 0; i < a->m_length; ++i)
            Values(a->m_elements[i], b->m_elements[i], path + "[" + std::to_string(i) + "]");
    }

    void Objects(ZqObjectBase* a, ZqObjectBase* b, const std::string& path)
    {
        if (a == nullptr && b == nullptr)
            return;
        if (a == nullptr || b == nullptr) {
            Out()->Printf("Instance %d (%s) diff in %s ojbs: %d %d\n", m_j, m_object, path.c_str(), int(intptr_t(a)),
                          int(intptr_t(b)));
            return;
        }
        // Must come before the casts below, which choose the type by looking at a alone.
        if (a->m_kind != b->m_kind) {
            Out()->Printf("Instance %d (%s) diff in %s kind: %u %u\n", m_j, m_object, path.c_str(),
                          unsigned(a->m_kind), unsigned(b->m_kind));
            return;
        }
        // Content kept outside the variable map comes first: the bound self of a method, or the
        // fields of a curve, channel or point. The map is compared afterwards for these kinds too.
        if (a->m_kind == OBJECT_KIND_METHOD)
            Values(static_cast<CScriptRef*>(a)->m_boundSelf, static_cast<CScriptRef*>(b)->m_boundSelf, path);
        else if (const CAnimCurve* ca = AnimCurve_As(a))
            Curves(ca, AnimCurve_As(b), path);
        else if (const CAnimCurveChannel* ha = AnimCurveChannel_As(a))
            Channels(ha, AnimCurveChannel_As(b), path);
        else if (const CCurvePoint* qa = CurvePoint_As(a))
            Points(qa, CurvePoint_As(b), path);
        if (a->m_properties != nullptr && b->m_properties != nullptr)
            Maps(a->m_properties, b->m_properties, path + ".varMap");
        else if ((a->m_properties != nullptr) != (b->m_properties != nullptr))
            Out()->Printf("Instance %d (%s) diff in %s obj varmaps: 0x%x 0x%x\n", m_j, m_object, path.c_str(),
                          unsigned(uintptr_t(a->m_properties)), unsigned(uintptr_t(b->m_properties)));
    }

    void Curves(const CAnimCurve* a, const CAnimCurve* b, const std::string& path)
    {
        // The three lines share the curve's path as their label, so only the printed values tell
        // name, channel count and asset flag apart.
        Text(path.c_str(), a->m_pName, b->m_pName);
        Int(path.c_str(), a->m_channelCount, b->m_channelCount);
        Int(path.c_str(), a->m_isEditorAsset, b->m_isEditorAsset);
        // The differing count has been printed; going on would index past the shorter list.
        if (a->m_channelCount != b->m_channelCount)
            return;
        for (int32_t i = 0; i < a->m_channelCount; ++i)
            Channels(a->m_pChannels[i], b->m_pChannels[i], path + ".channels[" + std::to_string(i) + "]");
    }

    void Channels(const CAnimCurveChannel* a, const CAnimCurveChannel* b, const std::string& path)
    {
        // As with curves, the channel's own fields go under one label, and points are paired by
        // position only when their counts agree.
        Text(path.c_str(), a->m_pName, b->m_pName);
        Int(path.c_str(), a->m_type, b->m_type);
        Int(path.c_str(), a->m_iterations, b->m_iterations);
        Int(path.c_str(), a->m_pointCount, b->m_pointCount);
        if (a->m_pointCount != b->m_pointCount)
            return;
        for (int32_t i = 0; i < a->m_pointCount; ++i)
            Points(a->m_pPoints[i], b->m_pPoints[i], path + ".points[" + std::to_string(i) + "]");
    }

    void Points(const CCurvePoint* a, const CCurvePoint* b, const std::string& path)
    {
        const char* at = path.c_str();
        // All six numbers carry the same label; a point that differs in several prints them in
        // this order: position, value, incoming pair, outgoing pair.
        Float(at, a->m_x, b->m_x);
        Float(at, a->m_value, b->m_value);
        Float(at, a->m_inX, b->m_inX);
        Float(at, a->m_inY, b->m_inY);
        Float(at, a->m_outX, b->m_outX);
        Float(at, a->m_outY, b->m_outY);
    }

    int m_j;
    const char* m_object;
    // Cells of both states go into this one set. It is not cleared, so it must start empty for
    // each pair of instances.
    std::unordered_set<const RValue*> m_compared;
};

// The frame and the detached instances of one state.
struct ReadState
{
    uint64_t frame = 0;
    std::vector<CInstance*> instances;
    bool ok = false;

    ReadState(const uint8_t* bytes, int length)
    {
        // A negative length becomes 0 first; converted directly to size_t it would be a huge size.
        RollbackReadBuffer in(bytes, size_t(length > 0 ? length : 0));
        // The frame stands in front of the instance section and has to be taken off before the
        // records are read.
        in.Get(frame);
        ok = ReadInstancesDetached(in, instances);
    }
    // Runs whether or not the read succeeded, so instances already in the list after a failed read
    // are released too.
    ~ReadState() { ReleaseDetachedInstances(instances); }
};

} // namespace

// Reports from coarse to fine: the first differing byte, the frame, the lengths, and then the
// instances, if both states could be read.
void DiffRollbackStates(const uint8_t* a, int lengthA, const uint8_t* b, int lengthB)
{
    tagIConsole* out = g_pDebugConsole;
    out->Printf("============= Diff =============\n");
    const int shorter = lengthA < lengthB ? lengthA : lengthB;
    int at = 0;
    // Stops at the first difference or at the end of the shorter state. Lengths 40 and 44 with the
    // same first 40 bytes print 40, and identical states print their length.
    while (at < shorter && a[at] == b[at])
        ++at;
    out->Printf("Diff at byte position %d\n", at);
    const ReadState orig(a, lengthA);
    const ReadState rollback(b, lengthB);
    if (orig.frame != rollback.frame)
        out->Printf("Diff in current frame: base: %llu rollback: %llu\n", (unsigned long long)orig.frame,
                    (unsigned long long)rollback.frame);
    if (lengthA != lengthB)
        out->Printf("Diff in state len: base: %d rollback: %d\n", lengthA, lengthB);
    if (!orig.ok)
        out->Printf("Couldn't deserialize orig instances\n");
    if (!rollback.ok)
        out->Printf("Couldn't deserialize rollback instances\n");
    if (orig.ok && rollback.ok) {
        // Instances are paired by position, so with unequal counts the pairs could be unrelated
        // and none is compared.
        if (orig.instances.size() != rollback.instances.size()) {
            out->Printf("Diff in number of instances: %d != %d\n", int(orig.instances.size()),
                        int(rollback.instances.size()));
        } else {
            for (size_t j = 0; j < orig.instances.size(); ++j) {
                // A fresh object for each pair also gives a fresh set of visited cells; data
                // shared between two instances is compared again under the second.
                RollbackStateDiff diff(int(j), RollbackObjectName(orig.instances[j]));
                diff.Instances(orig.instances[j], rollback.instances[j]);
            }
        }
    }
    out->Printf("=========== End Diff ===========\n");
}
