/*
 * Answers questions about the host from the environment, uname and the interface list. Each call
 * asks the system afresh and keeps nothing between calls.
 */
#include "platform/system/Platform_System.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/utsname.h>

namespace {

// A variable that is set but empty counts as unset. The result is never null, so the caller can
// index it at once.
const char* LocaleName()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0')
            return value;
    }
    return "";
}

} // namespace

void PlatformSystem_Locale(std::string* language, std::string* territory)
{
    language->clear();
    territory->clear();
    const char* name = LocaleName();
    size_t i = 0;
    for (; name[i] != '\0' && std::isalpha(static_cast<unsigned char>(name[i])); ++i)
        language->push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(name[i]))));
    // "da_DK.UTF-8@euro" stops here at '_' with "da", and the next loop stops at '.' with "DK".
    // "C.UTF-8" leaves with "c" and no territory. Digits are taken too, so "es_419" gives "419".
    if (name[i] != '_')
        return;
    for (++i; name[i] != '\0' && std::isalnum(static_cast<unsigned char>(name[i])); ++i)
        territory->push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(name[i]))));
}

int64_t PlatformSystem_KernelVersion()
{
    utsname info{};
    if (uname(&info) != 0)
        return -1;
    char* end = nullptr;
    const long major = std::strtol(info.release, &end, 10);
    // No leading digits means no version. "6.8.0-45" gives 6 * 65536 + 8 = 393224; the mask keeps
    // the minor number out of the major's bits.
    if (end == info.release)
        return -1;
    long minor = 0;
    if (*end == '.')
        minor = std::strtol(end + 1, nullptr, 10);
    return int64_t(major) * 65536 + (minor & 0xFFFF);
}

bool PlatformSystem_NetworkUp()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool up = false;
    for (const ifaddrs* entry = list; entry != nullptr && !up; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        // An entry may carry no address, so the pointer is tested. One match ends the loop.
        up = entry->ifa_addr != nullptr && (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 &&
             (flags & IFF_LOOPBACK) == 0;
    }
    freeifaddrs(list);
    return up;
}
