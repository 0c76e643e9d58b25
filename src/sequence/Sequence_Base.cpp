/*
 * Stamps sequence objects from one shared counter and lets them go in the way the collector's
 * state demands. Construction and BumpStamp record the counter and then move it on, so two changes
 * do not share a stamp until it wraps. ChangedSinceStamp first runs the virtual Rebuild if the
 * counter has moved, then compares. The prototypes shared by script views are reached through
 * remembered holders, so they can all be dropped together.
 */
#include "sequence/Sequence_Base.h"

#include "core/Memory_Manager.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Object.h"

#include <algorithm>
#include <vector>

int32_t g_SequenceChangeCounter = 1;

int32_t SequenceChangeCounter_Advance()
{
    g_SequenceChangeCounter = static_cast<int32_t>(static_cast<uint32_t>(g_SequenceChangeCounter) + 1u);
    return g_SequenceChangeCounter;
}

// Object_RegisterNew enters the slot and, while the collector runs, the new generation with the
// birth epoch. Should a derived constructor throw, the language runs this class's destructor and
// the base's, which gives the slot back: nothing half-built stays in the table.
CSequenceBaseClass::CSequenceBaseClass() : ZqObjectBase(0, static_cast<int32_t>(VALUE_UNSET))
{
    Object_RegisterNew(this);
    // The stamps take the value before the advance, so a new object already counts as due for a
    // rebuild: built at counter 7 it holds 7 while the counter is 8, and the first
    // ChangedSinceStamp calls Rebuild.
    m_rebuildStamp = m_changeStamp = g_SequenceChangeCounter;
    SequenceChangeCounter_Advance();
    m_kind = OBJECT_KIND_STRUCT;
}

CSequenceBaseClass::~CSequenceBaseClass() = default;

void CSequenceBaseClass::Free(bool keepMap)
{
    ZqObjectBase::Free(keepMap);
    delete this;
}

void CSequenceBaseClass::FreeDeferred(bool keepMap, DeferredFreeList* list)
{
    ZqObjectBase::FreeDeferred(keepMap, list);
    delete this;
}

void CSequenceBaseClass::Rebuild() {}

bool CSequenceBaseClass::ChangedSinceStamp(int32_t stamp)
{
    if (m_rebuildStamp < g_SequenceChangeCounter) {
        Rebuild();
        // Read again after Rebuild, which may itself bump stamps in a derived class; an older
        // value would cause a needless second rebuild.
        m_rebuildStamp = g_SequenceChangeCounter;
    }
    return stamp < m_changeStamp;
}

int32_t CSequenceBaseClass::BumpStamp()
{
    m_changeStamp = g_SequenceChangeCounter;
    return SequenceChangeCounter_Advance();
}

void Sequence_ReleaseObject(ZqObjectBase* obj)
{
    if (!obj)
        return;
    if (g_GCEnabled)
        GCContainerRemove(obj);
    else
        GC_FreeObject(obj, false);
}

void Sequence_DeleteObject(ZqObjectBase* obj)
{
    if (obj)
        GC_FreeObject(obj, false);
}

char* Sequence_CopyText(const char* text) { return MM_CopyText(text); }

void Sequence_FreeText(char*& text)
{
    MM_FREE(text);
    text = nullptr;
}

namespace {
std::vector<ZqObjectBase**>& PrototypeHolders()
{
    static std::vector<ZqObjectBase**> holders;
    return holders;
}
} // namespace

void Sequence_RememberShared(ZqObjectBase** holder)
{
    std::vector<ZqObjectBase**>& holders = PrototypeHolders();
    if (std::find(holders.begin(), holders.end(), holder) == holders.end())
        holders.push_back(holder);
}

void Sequence_InitNativeClass(ZqObjectBase* obj, ZqObjectBase** prototypeHolder, const char* className,
                              const char* prototypeClassName, const NativeMember* members, int memberCount)
{
    Sequence_RememberShared(prototypeHolder);
    InitNativeClass(obj, prototypeHolder, className, prototypeClassName, members, memberCount);
}

void Sequence_ForgetPrototypes()
{
    // Holders stay listed but become null, which makes KeyframeStore_BuildScriptView create its
    // accessor afresh.
    for (ZqObjectBase** holder : PrototypeHolders()) {
        GCContainerRemove(*holder);
        *holder = nullptr;
    }
}
