#pragma once
// Time sources: two trees of sources that hand the time they receive down to their children. The
// roots are built in: the real-time root receives the real time between passes of the main loop,
// the game-time root the game's frame time. Games add sources under either root or under each
// other; a source fires its callback each time its period elapses.

#include "vm/RValue.h"
#include "vm/ZqObjectBase.h"

#include <cstdint>
#include <vector>

class CConfigurableTimeSource;
struct RefDynamicArrayOfRValue;

enum TimeSourceKind : int32_t {
    TIME_SOURCE_BUILTIN = 0,
    TIME_SOURCE_BUILTIN_STATEFUL = 1,
    TIME_SOURCE_USER = 2,
};

enum TimeSourceState : int32_t {
    TIME_SOURCE_INITIAL = 0,
    TIME_SOURCE_ACTIVE = 1,
    TIME_SOURCE_PAUSED = 2,
    TIME_SOURCE_STOPPED = 3,
};

enum TimeSourceUnits : int32_t {
    TIME_SOURCE_SECONDS = 0,
    TIME_SOURCE_FRAMES = 1,
};

class CTimeSource
{
public:
    CTimeSource(int32_t kind, int32_t id) : m_kind(kind), m_id(id) {}

    // Given a child: removes and deletes it. Given the source itself: deletes every child, the
    // last first.
    virtual void RemoveChild(CTimeSource* child);
    // A root is its own parent.
    virtual CTimeSource* GetParent() { return this; }
    // A root collects the time that arrives until the next distribution.
    virtual void AddTime(int64_t microseconds) { m_pendingTime += microseconds; }
    // The first source of the subtree (depth first, in list order) whose callback is running.
    virtual CConfigurableTimeSource* FindInCallback();
    virtual void MarkForDestroy(bool withChildren);

    // Hands the collected time to every child in list order.
    void DistributeTime();
    // The expiry pass over the children.
    void ProcessTimeSources();
    // A new configured child at the end of the list; Configure's errors unwind with nothing made.
    CConfigurableTimeSource* CreateChild(double period, int32_t units, const RValue* callback, const RValue* arguments,
                                         int64_t repetitions, int32_t expiryType);

    int64_t m_pendingTime = 0;
    std::vector<CConfigurableTimeSource*> m_children; // owned
    int32_t m_kind;
    int32_t m_id;
};

class CStatefulTimeSource : public CTimeSource
{
public:
    CStatefulTimeSource(int32_t kind, int32_t id) : CTimeSource(kind, id) {}

    // Active, with every descendant.
    virtual void Start();
    // Sets this source and every descendant to the state, whatever they were.
    void SetStateDeep(int32_t state);
    // Active sources of the subtree become paused; paused ones become active again.
    void Pause();
    void Resume();

    int32_t m_state = TIME_SOURCE_ACTIVE;
};

// Keeps a time source's method callback (and its bound self) alive for the collector.
class TSCallback_GCProxy : public ZqObjectBase
{
public:
    explicit TSCallback_GCProxy(const RValue* method);
    ~TSCallback_GCProxy() override;
    bool Mark(uint32_t* bitset, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeDeferred(bool keepMap, DeferredFreeList* list) override;

    RValue m_method;
};

class CConfigurableTimeSource final : public CStatefulTimeSource
{
public:
    CConfigurableTimeSource(CTimeSource* parent, int32_t id);
    ~CConfigurableTimeSource();

    void RemoveChild(CTimeSource* child) override;
    CTimeSource* GetParent() override { return m_pParent; }
    void AddTime(int64_t microseconds) override;
    CConfigurableTimeSource* FindInCallback() override;
    void MarkForDestroy(bool withChildren) override;
    // Restores the repetitions first when none remain.
    void Start() override;

    // Checks everything before it changes anything; a refused configuration raises a runtime
    // error and leaves the source as it was. Puts the source and its subtree back to initial.
    void Configure(double period, int32_t units, const RValue* callback, const RValue* arguments, int64_t repetitions,
                   int32_t expiryType);
    // Stopped with elapsed 0, unless initial or finished; then the same for every child.
    void Stop();
    // Initial, counts restarted; the subtree initial.
    void Reset();
    // Runs the callback with the global scope as self and other.
    void Fire();

    CTimeSource* m_pParent;
    TSCallback_GCProxy* m_pCallbackProxy = nullptr;
    RValue m_callback;
    RefDynamicArrayOfRValue* m_pArguments = nullptr;
    std::vector<RValue*> m_argumentPointers;
    int32_t m_argumentCount = 0;
    int64_t m_period = 0;
    int32_t m_units = TIME_SOURCE_SECONDS;
    int64_t m_elapsed = 0;
    int64_t m_repetitions = 1;
    int64_t m_repetitionsRemaining = 1;
    int64_t m_repetitionsCompleted = 0;
    int32_t m_expiryType = 1;
    bool m_inCallback = false;
    bool m_destroyPending = false;

private:
    void ReleaseCallback();
    void ReleaseArguments();
    // What a reconfiguration replaces while the callback runs, released once it returns.
    std::vector<TSCallback_GCProxy*> m_retiredProxies;
    std::vector<RefDynamicArrayOfRValue*> m_retiredArguments;
    std::vector<std::vector<RValue*>> m_retiredPointers;
    void ReleaseRetired();
};

// The two roots, made before the game starts and kept for the life of the process.
CTimeSource& TimeSource_RealTimeRoot();
CStatefulTimeSource& TimeSource_GameTimeRoot();

// The source with this id, or none; the real-time tree is searched first. A source waiting to be
// destroyed is not found.
CTimeSource* FindTimeSource(int32_t id);
// Sources in both trees less the two roots.
int32_t CountTimeSources();
// The new source's id, or -1 when the parent is not found.
int32_t CreateTimeSource(int32_t parentId, double period, int32_t units, const RValue* callback, const RValue* arguments,
                         int64_t repetitions, int32_t expiryType);
void DestroyTimeSource(int32_t id);
void DestroyTimeSourceTree(int32_t id);
