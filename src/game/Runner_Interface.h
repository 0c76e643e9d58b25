#pragma once
// The table of runner services a native library receives when it asks for it: console output,
// memory, argument getters and value helpers, ds maps and lists, buffers, files, structs, HTTP
// requests and posted events. Every entry is a full-width function pointer (or data address).
#include <cstddef>
#include <cstdint>

constexpr int32_t RUNNER_INTERFACE_ENTRIES = 94;

struct ZqRunnerInterface
{
    void* entries[RUNNER_INTERFACE_ENTRIES];
};
// The size a library is told: the table's real size.
constexpr uint32_t RUNNER_INTERFACE_SIZE = sizeof(ZqRunnerInterface);
static_assert(RUNNER_INTERFACE_SIZE == 752, "94 pointer entries");

// The entries only networking can give.
enum RunnerInterfaceNetEntry : int32_t
{
    RUNNER_INTERFACE_HTTP_GET = 33,
    RUNNER_INTERFACE_HTTP_POST_FORM = 34,
    RUNNER_INTERFACE_HTTP_GENERAL = 35,
    RUNNER_INTERFACE_SPRITE_DOWNLOADED = 36,
    RUNNER_INTERFACE_SPRITE_FREE_REQUEST = 37,
    RUNNER_INTERFACE_POST_EVENT = 45,
    RUNNER_INTERFACE_POST_EVENT_WITH_BUFFER = 46,
    RUNNER_INTERFACE_REQUEST_ID_COUNTER = 55,
};

// The table, filled on first use and kept for the process (libraries may keep its address).
const ZqRunnerInterface* RunnerInterface_Get();
