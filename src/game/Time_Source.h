#pragma once
// Time sources: two trees of sources that hand the time they receive down to their children. The
// roots are built in: the real-time root receives the real time between passes of the main loop,
// the game-time root the game's frame time.

#include <cstdint>
#include <vector>

class CConfigurableTimeSource;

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

class CTimeSource
{
public:
    CTimeSource(int32_t kind, int32_t id) : m_kind(kind), m_id(id) {}

    // A root collects the time that arrives until the next distribution.
    void AddTime(int64_t microseconds) { m_pendingTime += microseconds; }
    // Hands the collected time to every child in list order.
    void DistributeTime();
    // The expiry pass over the children.
    void ProcessTimeSources();

    int64_t m_pendingTime = 0;
    std::vector<CConfigurableTimeSource*> m_children;
    int32_t m_kind;
    int32_t m_id;
};

class CStatefulTimeSource : public CTimeSource
{
public:
    CStatefulTimeSource(int32_t kind, int32_t id) : CTimeSource(kind, id) {}

    int32_t m_state = TIME_SOURCE_ACTIVE;
};

// The two roots, made before the game starts and kept for the life of the process.
CTimeSource& TimeSource_RealTimeRoot();
CStatefulTimeSource& TimeSource_GameTimeRoot();

// The source with this id, or none; the real-time tree is searched first.
CTimeSource* FindTimeSource(int32_t id);
// Sources in both trees less the two roots.
int32_t CountTimeSources();
