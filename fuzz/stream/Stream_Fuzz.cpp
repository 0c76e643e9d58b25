// libFuzzer harness over the binary stream reader (clang builds with RUNNER_FUZZ).
#include "Stream_Fuzz_Input.h"

#include "core/Console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DummyConsole quiet;
    g_pDebugConsole = &quiet;
    return StreamFuzz_OneInput(data, size);
}
