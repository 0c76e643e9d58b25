// The entries of a native library's runner-interface table that networking gives: HTTP requests,
// sprites from a URL, events with a buffer and the request id counter.
#include "game/Run_Loop.h"
#include "game/Runner_Interface.h"
#include "net/Async_Events.h"
#include "net/Http_Client.h"
#include "net/Sprite_Download.h"

namespace {

void FillEntries(ZqRunnerInterface& table)
{
    void** e = table.entries;
    e[RUNNER_INTERFACE_HTTP_GET] = reinterpret_cast<void*>(HttpRequestGet);
    e[RUNNER_INTERFACE_HTTP_POST_FORM] = reinterpret_cast<void*>(HttpRequestPostForm);
    e[RUNNER_INTERFACE_HTTP_GENERAL] = reinterpret_cast<void*>(HttpRequestGeneral);
    e[RUNNER_INTERFACE_SPRITE_DOWNLOADED] = reinterpret_cast<void*>(Sprite_OnImageDownloaded);
    e[RUNNER_INTERFACE_SPRITE_FREE_REQUEST] = reinterpret_cast<void*>(Sprite_FreeLoadRequest);
    e[RUNNER_INTERFACE_POST_EVENT_WITH_BUFFER] = reinterpret_cast<void*>(CreateAsyncEventWithBuffer);
    e[RUNNER_INTERFACE_REQUEST_ID_COUNTER] = &g_NextRequestId;
}

const bool s_fillEntries = (g_pFillNetInterfaceEntries = FillEntries, true);

} // namespace
