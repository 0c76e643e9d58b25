// STAND-IN: the system built-ins' file search, attributes and machine identifier.
#include "data/System_Services.h"

#include "core/Memory_Manager.h"

#include <cstring>
#include <fstream>

namespace {

std::string s_overrideId;
bool s_overridden = false;

} // namespace

// STAND-IN: the search finds nothing.
void FindFiles(std::vector<std::string>*, const char*, const char*, uint32_t) {}

// STAND-IN: every file reads as missing.
uint32_t GetFileAttributesSaveOrRead(const char*)
{
    return 0;
}

// STAND-IN: the system's machine id file as it is; the real one derives an id for the game.
char* GetMachineGuid()
{
    std::string id = "NOT SUPPORTED";
    if (s_overridden) {
        id = s_overrideId;
    } else {
        for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
            std::ifstream file(path);
            std::string line;
            if (file && std::getline(file, line) && !line.empty()) {
                id = line;
                break;
            }
        }
    }
    auto* text = static_cast<char*>(MM_ALLOC(id.size() + 1, false));
    memcpy(text, id.c_str(), id.size() + 1);
    return text;
}

void MachineGuid_Override(const char* id)
{
    s_overridden = id != nullptr;
    s_overrideId = id != nullptr ? id : "";
}
