// libFuzzer harness over the buffer inflater (clang builds with RUNNER_FUZZ).
#include "Inflate_Fuzz_Input.h"

#include "core/Console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DummyConsole quiet;
    g_pDebugConsole = &quiet;
    return InflateFuzz_OneInput(data, size);
}
