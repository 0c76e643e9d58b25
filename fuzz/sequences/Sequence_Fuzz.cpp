// libFuzzer harness over the SEQN chunk reader (clang builds with RUNNER_FUZZ).
#include "Sequence_Fuzz_Input.h"

#include "core/Console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DummyConsole quiet;
    g_pDebugConsole = &quiet;
    return SequenceFuzz_OneInput(data, size);
}
