// libFuzzer harness over the image decoders and the texture chunk readers (clang builds with
// RUNNER_FUZZ).
#include "Texture_Data_Fuzz_Input.h"

#include "core/Console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DummyConsole quiet;
    g_pDebugConsole = &quiet;
    return TextureDataFuzz_OneInput(data, size);
}
