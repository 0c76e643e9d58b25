// libFuzzer harness over the sprite chunk reader (clang builds with RUNNER_FUZZ).
#include "Sprite_Fuzz_Input.h"

#include "core/Console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DummyConsole quiet;
    g_pDebugConsole = &quiet;
    return SpriteFuzz_OneInput(data, size);
}
