// libFuzzer harness over the game data loader (clang builds with RUNNER_FUZZ).
#include "Game_Data_Fuzz_Input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Unknown chunks and damaged files are reported on these consoles; the fuzzer needs no text.
    static DummyConsole quiet;
    g_pDebugConsole = &quiet;
    g_pErrorConsole = &quiet;
    static const bool registered = [] {
        GameDataFuzz_FreshRegistries();
        g_pRegisterAllBuiltins();
        return true;
    }();
    return GameDataFuzz_OneInput(data, size, !registered);
}
