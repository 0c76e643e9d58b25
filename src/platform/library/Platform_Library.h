#pragma once
// Libraries opened when something first needs them rather than linked: a linked library, and
// every library it needs in turn, is loaded and relocated at every start of the runner.
#include <string>

// Opens the library by its file name ("libcurl.so.4"); null with the loader's reason in *error.
void* PlatformLibrary_Open(const char* file, std::string* error);
void PlatformLibrary_Close(void* library);
// As PlatformLibrary_Open with folder as the current directory while the library loads (its own
// dependencies may be found there); the current directory is always restored.
void* PlatformLibrary_OpenInFolder(const char* folder, const char* file, std::string* error);

// The named function of the library; null, with the reason in *error, when it has none.
void* PlatformLibrary_Find(void* library, const char* name, std::string* error);

// Fills slot with the named function; false (the reason in *error) when the library lacks it.
template <typename F>
bool PlatformLibrary_Resolve(void* library, const char* name, F& slot, std::string* error)
{
    slot = reinterpret_cast<F>(PlatformLibrary_Find(library, name, error));
    return slot != nullptr;
}
