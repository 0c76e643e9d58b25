#include "rollback/Rollback_Events.h"

void RaiseEvent(SessionListener* listener, RollbackEvent::Code code, int first, int second, int third)
{
    if (listener == nullptr)
        return;
    RollbackEvent event;
    event.code = code;
    // Every payload but 1011's is a run of up to three int32 fields: the other records are initial
    // parts of this one.
    event.u.synchronizing.player = first;
    event.u.synchronizing.count = second;
    event.u.synchronizing.total = third;
    listener->OnEvent(&event);
}
