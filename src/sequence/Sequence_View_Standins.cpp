// The script views of sequences, instances, tracks, keyframes, keys and evaluation nodes: their
// classes and prototypes, without property rows until those are built; and the parameter tracks'
// evaluation and curve sampling, which do nothing yet.
#include "sequence/Keyframe_Store.h"
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Track.h"
#include "sequence/Track_Eval_Node.h"

namespace {

void BuildView(ZqObjectBase* obj, ZqObjectBase** holder, const char* className, const char* prototypeName)
{
    Sequence_InitNativeClass(obj, holder, className, prototypeName, nullptr, 0);
}

#define SEQUENCE_VIEW(obj, className, prototypeName)                  \
    do {                                                              \
        static ZqObjectBase* prototype = nullptr;                     \
        BuildView(obj, &prototype, className, prototypeName);         \
    } while (0)

} // namespace

// STAND-IN: sequences and their instances get their classes; their properties come later.
void Sequence_BuildScriptView(CSequence* sequence) { SEQUENCE_VIEW(sequence, "Sequence", "SequencePrototype"); }
void SequenceInstance_BuildScriptView(CSequenceInstance* instance)
{
    SEQUENCE_VIEW(instance, "SequenceInstance", "SequenceInstancePrototype");
}

// STAND-IN: tracks get their classes; their properties come later.
void CSequenceBaseTrack::BuildScriptView() { SEQUENCE_VIEW(this, "SequenceTrack", "SequenceTrackPrototype"); }
void CSequenceClipMaskTrack::BuildScriptView()
{
    SEQUENCE_VIEW(this, "SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype");
}
void CSequenceRealTrack::BuildScriptView() { SEQUENCE_VIEW(this, "SequenceRealTrack", "SequenceRealTrackPrototype"); }
void CSequenceColorTrack::BuildScriptView() { SEQUENCE_VIEW(this, "SequenceColourTrack", "SequenceColourPrototype"); }

// STAND-IN: parameter tracks evaluate and sample nothing yet.
void CSequenceRealTrack::EvaluateAtTime(float, TrackEvalNode*) {}
void CSequenceRealTrack::BuildCurveData() {}
void CSequenceColorTrack::EvaluateAtTime(float, TrackEvalNode*) {}
void CSequenceColorTrack::BuildCurveData() {}

// STAND-IN: keys get their classes; their properties come later.
void CTrackKeyBase::BuildScriptView() { SEQUENCE_VIEW(this, "SequenceKeyframeData", "SequenceKeyframeDataPrototype"); }
void CAudioTrackKey::BuildScriptView() { SEQUENCE_VIEW(this, "SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype"); }
void CBoolTrackKey::BuildScriptView() { SEQUENCE_VIEW(this, "SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype"); }
void CColorTrackKey::BuildScriptView() { SEQUENCE_VIEW(this, "SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype"); }
void CGraphicTrackKey::BuildScriptView() { SEQUENCE_VIEW(this, "SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype"); }
void CInstanceTrackKey::BuildScriptView() { SEQUENCE_VIEW(this, "SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype"); }
void CMessageEventKey::BuildScriptView() { SEQUENCE_VIEW(this, "SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype"); }
void CRealTrackKey::BuildScriptView() { SEQUENCE_VIEW(this, "SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype"); }
void CSequenceTrackKey::BuildScriptView() { SEQUENCE_VIEW(this, "SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype"); }
void CSpriteFramesTrackKey::BuildScriptView() { SEQUENCE_VIEW(this, "SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype"); }
void CStringTrackKey::BuildScriptView() { SEQUENCE_VIEW(this, "SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype"); }
void CTextTrackKey::BuildScriptView() { SEQUENCE_VIEW(this, "SequenceTextKeyframeData", "SequenceTextKeyframeDataPrototype"); }

// STAND-IN: keyframes get their class; their properties come later.
void Keyframe_BuildScriptView(CKeyframeBase* keyframe)
{
    SEQUENCE_VIEW(keyframe, "SequenceKeyframe", "SequenceKeyframePrototype");
}

// STAND-IN: a store is a plain struct under its own class name; its "keyframes" member comes later.
void KeyframeStore_BuildScriptView(IKeyframeStore* store)
{
    RValue value;
    value.pObj = store;
    value.flags = 0;
    value.kind = VALUE_OBJECT;
    Struct_InitPrototype(&value);
    store->m_class = "SequenceKeyframeStore";
}

// STAND-IN: evaluation nodes get their class; their properties come later.
void TrackEvalNode_BuildScriptView(TrackEvalNode* node)
{
    SEQUENCE_VIEW(node, "SequenceEvalNode", "SequenceEvalNodePrototype");
}
