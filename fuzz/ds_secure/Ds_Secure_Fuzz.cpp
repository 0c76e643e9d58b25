// libFuzzer harness over the device-bound map reader of buffers (clang builds with RUNNER_FUZZ).
#include "Ds_Secure_Fuzz_Input.h"

#include "core/Console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DummyConsole quiet;
    g_pDebugConsole = &quiet;
    return DsSecureFuzz_OneInput(data, size);
}
