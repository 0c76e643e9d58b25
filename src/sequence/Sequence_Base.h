#pragma once
// The root of every sequence object: sequences, their instances, tracks, keyframe stores,
// keyframes, keys, evaluation nodes and animation curves. Each is a script object the collector
// owns, and each carries two change stamps: a change deep inside (a key, a curve point) shows,
// lazily, as a change of every container above it, and derived data is rebuilt only when
// something under it changed.
#include "vm/ZqObjectBase.h"

#include <cstdint>

// Advanced by every construction and every BumpStamp of any sequence object. 32-bit signed and
// never reset within a run; it wraps around instead of overflowing.
extern int32_t g_SequenceChangeCounter;

class CSequenceBaseClass : public ZqObjectBase
{
public:
    CSequenceBaseClass();
    ~CSequenceBaseClass() override;
    void Free(bool keepMap) override;
    void FreeDeferred(bool keepMap, DeferredFreeList* list) override;

    // Brings derived data up to date from the children's stamps; nothing in the base.
    virtual void Rebuild();
    // Rebuilds when anything was built or bumped since the last rebuild, then tells whether this
    // object changed after the stamp.
    virtual bool ChangedSinceStamp(int32_t stamp);
    // Marks the object changed now; the counter's value afterwards.
    virtual int32_t BumpStamp();

    int32_t m_changeStamp = 0;
    int32_t m_rebuildStamp = 0;
};

// The counter moved on by one, wrapping around; its new value.
int32_t SequenceChangeCounter_Advance();

// An object that an owner lets go of: left to the collector while it runs (out of the container
// of objects kept for native code), deleted at once otherwise.
void Sequence_ReleaseObject(ZqObjectBase* obj);
// An owned object deleted by its owner while the collector is off; null is allowed.
void Sequence_DeleteObject(ZqObjectBase* obj);

// An owned UTF-8 copy of a text (null for null), and its release.
char* Sequence_CopyText(const char* text);
void Sequence_FreeText(char*& text);

// InitNativeClass through a prototype holder that Sequence_ForgetPrototypes empties: the
// prototypes hold the variable ids of the game that made them, and the collector frees them when
// a game ends.
void Sequence_InitNativeClass(ZqObjectBase* obj, ZqObjectBase** prototypeHolder, const char* className,
                              const char* prototypeClassName, const NativeMember* members, int memberCount);
// Any other object the family's views share, held the same way (kept for native code by whoever
// makes it, and let go with the prototypes).
void Sequence_RememberShared(ZqObjectBase** holder);
// Lets every prototype of the family go (game end, and before a game is read).
void Sequence_ForgetPrototypes();
