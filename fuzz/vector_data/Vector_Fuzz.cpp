// libFuzzer harness over the vector payload reader (clang builds with RUNNER_FUZZ).
#include "Vector_Fuzz_Input.h"

#include "core/Console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DummyConsole quiet;
    g_pDebugConsole = &quiet;
    return VectorFuzz_OneInput(data, size);
}
