#pragma once
// Posting finished asynchronous events: the frame's asynchronous stage runs the event with the
// ds map as async_load and then destroys the map.
#include <cstdint>

struct HTTP_REQ_CONTEXT;

// Posts an event of the subtype carrying the map (whose ownership passes to the event); returns
// the request record.
HTTP_REQ_CONTEXT* CreateAsyncEvent(int32_t map, int32_t subtype);
