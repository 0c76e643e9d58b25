#pragma once
// What the operating system tells about itself and its user: the locale's language and
// territory, the kernel's version and whether a network is up.
#include <cstdint>
#include <string>

// The user's locale from LC_ALL, else LC_MESSAGES, else LANG ("da_DK.UTF-8@euro"): the language
// code in lower case ("da") and the territory in upper case ("DK"); either is empty when the
// locale does not give it.
void PlatformSystem_Locale(std::string* language, std::string* territory);
// The kernel release (uname) as major * 65536 + minor; -1 when it cannot be read.
int64_t PlatformSystem_KernelVersion();
// True when an interface other than the loopback is up, running and has an address.
bool PlatformSystem_NetworkUp();
