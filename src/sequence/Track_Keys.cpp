/*
 * Builds keys, frees the texts they own and tells the collector what they refer to. Each
 * constructor passes its class's kind to the base, which is what Key_As later compares before
 * casting. Curves and sequences named by index are looked up at marking time, so the key keeps
 * them alive without holding a pointer.
 */
#include "sequence/Track_Keys.h"

#include "sequence/Anim_Curve.h"
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Manager.h"
#include "core/Memory_Manager.h"
#include "vm/GC_Object.h"

CTrackKeyBase::CTrackKeyBase(int32_t keyKind) : m_keyKind(keyKind) { m_kind = OBJECT_KIND_SEQUENCE_KEY; }

// Each class calls BuildScriptView itself because a virtual call made in the base constructor
// would run the base's version, not the override.
CAudioTrackKey::CAudioTrackKey() : CTrackKeyBase(kKeyKind) { BuildScriptView(); }
CBoolTrackKey::CBoolTrackKey() : CTrackKeyBase(kKeyKind) { BuildScriptView(); }
CColorTrackKey::CColorTrackKey() : CTrackKeyBase(kKeyKind) { BuildScriptView(); }
CGraphicTrackKey::CGraphicTrackKey() : CTrackKeyBase(kKeyKind) { BuildScriptView(); }
CInstanceTrackKey::CInstanceTrackKey() : CTrackKeyBase(kKeyKind) { BuildScriptView(); }
CMessageEventKey::CMessageEventKey() : CTrackKeyBase(kKeyKind) { BuildScriptView(); }
CRealTrackKey::CRealTrackKey() : CTrackKeyBase(kKeyKind) { BuildScriptView(); }
CSequenceTrackKey::CSequenceTrackKey() : CTrackKeyBase(kKeyKind) { BuildScriptView(); }
CSpriteFramesTrackKey::CSpriteFramesTrackKey() : CTrackKeyBase(kKeyKind) { BuildScriptView(); }
CStringTrackKey::CStringTrackKey() : CTrackKeyBase(kKeyKind) { BuildScriptView(); }
CTextTrackKey::CTextTrackKey() : CTrackKeyBase(kKeyKind) { BuildScriptView(); }

// A moment key keeps the base view; the method it runs is an ordinary member.
CMomentEventKey::CMomentEventKey() : CTrackKeyBase(kKeyKind)
{
    BuildScriptView();
    SetVarReal(this, "event", -1.0, RVF_DEFAULT_MEMBER);
}

// Frees each text before the array that holds them, so m_messageCount must match the array's
// entries.
CMessageEventKey::~CMessageEventKey()
{
    for (int32_t i = 0; i < m_messageCount; ++i)
        Sequence_FreeText(m_pMessages[i]);
    MM_FREE(m_pMessages);
}

CMomentEventKey::~CMomentEventKey() { Sequence_FreeText(m_pEventName); }
CStringTrackKey::~CStringTrackKey() { Sequence_FreeText(m_pValue); }
CTextTrackKey::~CTextTrackKey() { Sequence_FreeText(m_pText); }

namespace {
// Queues both possible curves without consulting m_embedded.
void QueueKeyCurves(const KeyCurveRef& curve)
{
    if (CAnimCurve* tableCurve = AnimCurve_Data(curve.m_curveIndex))
        GC_QueueObject(tableCurve, false);
    if (curve.m_pEmbeddedCurve)
        GC_QueueObject(curve.m_pEmbeddedCurve, false);
}
} // namespace

bool CColorTrackKey::Mark(uint32_t* bitset, int32_t bitCount)
{
    if (!ZqObjectBase::Mark(bitset, bitCount))
        return false;
    QueueKeyCurves(m_curve);
    return true;
}

bool CRealTrackKey::Mark(uint32_t* bitset, int32_t bitCount)
{
    if (!ZqObjectBase::Mark(bitset, bitCount))
        return false;
    QueueKeyCurves(m_curve);
    return true;
}

// The key stores just an index, so this lookup is its only way to report the sequence.
bool CSequenceTrackKey::Mark(uint32_t* bitset, int32_t bitCount)
{
    if (!ZqObjectBase::Mark(bitset, bitCount))
        return false;
    if (CSequence* sequence = Sequence_Data(m_sequenceIndex))
        GC_QueueObject(sequence, false);
    return true;
}
