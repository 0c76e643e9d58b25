// libFuzzer harness over the ACRV chunk reader (clang builds with RUNNER_FUZZ).
#include "AnimCurve_Fuzz_Input.h"

#include "core/Console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DummyConsole quiet;
    g_pDebugConsole = &quiet;
    return AnimCurveFuzz_OneInput(data, size);
}
