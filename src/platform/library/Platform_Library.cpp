/*
 * Opens shared libraries and looks up their functions through the dynamic loader, turning a
 * failure into a null pointer and a text in *error.
 */
#include "platform/library/Platform_Library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

void* PlatformLibrary_Open(const char* file, std::string* error)
{
    // Local binding: the library's symbols must not stand in for another library's of the same name.
    void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror clears its text once it has been read, so it is called a single time.
        const char* reason = dlerror();
        *error = reason != nullptr ? reason : std::string(file) + " cannot be opened";
    }
    return library;
}

void* PlatformLibrary_OpenInFolder(const char* folder, const char* file, std::string* error)
{
    char saved[PATH_MAX];
    const bool haveSaved = getcwd(saved, sizeof saved) != nullptr;
    // Without a folder, or when chdir fails, the library is opened from the current directory as
    // it stands.
    const bool moved = folder != nullptr && folder[0] != '\0' && chdir(folder) == 0;
    void* library = PlatformLibrary_Open(file, error);
    if (moved && haveSaved && chdir(saved) != 0)
        *error = "the current directory could not be restored";
    return library;
}

void PlatformLibrary_Close(void* library)
{
    if (library != nullptr)
        dlclose(library);
}

void* PlatformLibrary_Find(void* library, const char* name, std::string* error)
{
    // dlsym with a null handle could search the libraries already loaded, so null counts as
    // lacking the function.
    void* address = library != nullptr ? dlsym(library, name) : nullptr;
    if (address == nullptr)
        *error = std::string("the library has no ") + name;
    return address;
}
