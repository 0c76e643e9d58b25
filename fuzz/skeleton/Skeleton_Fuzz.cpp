// libFuzzer harness over the skeleton atlas and JSON readers (clang builds with RUNNER_FUZZ).
#include "Skeleton_Fuzz_Input.h"

#include "core/Console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DummyConsole quiet;
    g_pDebugConsole = &quiet;
    return SkeletonFuzz_OneInput(data, size);
}
