// libFuzzer harness over what the network reads from peers (clang builds with RUNNER_FUZZ).
#include "Net_Fuzz_Input.h"

#include "core/Console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DummyConsole quiet;
    g_pDebugConsole = &quiet;
    return NetFuzz_OneInput(data, size);
}
