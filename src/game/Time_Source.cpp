#include "game/Time_Source.h"

namespace {

CTimeSource s_realTimeRoot(TIME_SOURCE_BUILTIN, 0);
CStatefulTimeSource s_gameTimeRoot(TIME_SOURCE_BUILTIN_STATEFUL, 1);

} // namespace

CTimeSource& TimeSource_RealTimeRoot()
{
    return s_realTimeRoot;
}

CStatefulTimeSource& TimeSource_GameTimeRoot()
{
    return s_gameTimeRoot;
}

// STAND-IN: user sources (made by the time_source_* built-ins) are not built, so no root has
// children yet; the distribution and the expiry pass walk them when they exist.
void CTimeSource::DistributeTime()
{
    m_pendingTime = 0;
}

void CTimeSource::ProcessTimeSources() {}

CTimeSource* FindTimeSource(int32_t id)
{
    for (CTimeSource* root : {static_cast<CTimeSource*>(&s_realTimeRoot), static_cast<CTimeSource*>(&s_gameTimeRoot)}) {
        if (root->m_id == id)
            return root;
    }
    return nullptr;
}

int32_t CountTimeSources()
{
    return int32_t(s_realTimeRoot.m_children.size() + s_gameTimeRoot.m_children.size());
}
