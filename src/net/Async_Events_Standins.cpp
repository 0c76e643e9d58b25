#include "net/Async_Events.h"

#include "data/DS_Native.h"

// STAND-IN: the asynchronous request list queues a record that the frame's asynchronous stage
// delivers with the map as async_load, destroying the map after the event. Until it is built no
// event is delivered; the map, which the event owns, is destroyed at once as its clean-up would.
HTTP_REQ_CONTEXT* CreateAsyncEvent(int32_t map, int32_t subtype)
{
    (void)subtype;
    if (DsMap_Find(map) != nullptr)
        DsMap_Destroy(map);
    return nullptr;
}
