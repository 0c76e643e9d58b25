// libFuzzer harness over the JSON readers (clang builds with RUNNER_FUZZ).
#include "Json_Fuzz_Input.h"

#include "core/Console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DummyConsole quiet;
    g_pDebugConsole = &quiet;
    return JsonFuzz_OneInput(data, size);
}
