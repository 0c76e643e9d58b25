// libFuzzer harness over the INI reader (clang builds with RUNNER_FUZZ).
#include "Ini_Fuzz_Input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return IniFuzz_OneInput(data, size);
}
