/*
 * Hands out paths that were fixed as macros at compile time.
 */
#include "support/Test_Paths.h"

const char* RunnerExePath()
{
    return RUNNER_EXE_PATH;
}

std::filesystem::path TestsSourceDir()
{
    return RUNNER_TESTS_SOURCE_DIR;
}

const char* ExtensionFixtureLibrary()
{
    return EXTENSION_FIXTURE_LIBRARY;
}
