#pragma once
#include <filesystem>

// Where the tests find what the build made and what the source tree holds. They are set for the
// support library alone, so that no other test object carries the build folder's path and a
// clone elsewhere reuses the compiler cache's objects.
const char* RunnerExePath();            // the runner executable under test
std::filesystem::path TestsSourceDir(); // tests/ in the source tree
const char* ExtensionFixtureLibrary();  // the native library the external-call tests load
