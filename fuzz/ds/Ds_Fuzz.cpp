// libFuzzer harness over the ds text readers (clang builds with RUNNER_FUZZ).
#include "Ds_Fuzz_Input.h"

#include "core/Console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DummyConsole quiet;
    g_pDebugConsole = &quiet;
    return DsFuzz_OneInput(data, size);
}
