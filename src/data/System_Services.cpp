// The file search, file attributes and machine identifier of the system built-ins.
#include "data/System_Services.h"

#include "core/Memory_Manager.h"
#include "data/Save_Area.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

std::string s_overrideId;
bool s_overridden = false;

constexpr uint32_t kReadOnly = 1, kHidden = 2, kDirectory = 16, kArchive = 32;

// The attribute bits a Windows find would give the entry: directory, regular file ("archive"),
// a name beginning with a dot as hidden, and a mode that lets nobody write as read-only (like the
// Windows bit, a property of the file rather than of who asks: root may write anything).
uint32_t AttributesOf(const char* name, const struct stat& info)
{
    uint32_t bits = 0;
    if (S_ISDIR(info.st_mode))
        bits |= kDirectory;
    else if (S_ISREG(info.st_mode))
        bits |= kArchive;
    if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
        bits |= kHidden;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        bits |= kReadOnly;
    return bits;
}

// The entries of one folder pattern: the folder is everything up to the last separator, the
// rest is matched against each name as a shell pattern, ignoring letter case as the game's own
// system does (in the runner's C locale, the ASCII letters, as paths are matched).
void FindIn(std::vector<std::string>* names, const char* pattern, uint32_t mask)
{
    if (pattern == nullptr || pattern[0] == '\0')
        return;
    std::string full = pattern;
    size_t cut = full.find_last_of("/\\");
    std::string folder = cut == std::string::npos ? "." : full.substr(0, cut + 1);
    std::string match = cut == std::string::npos ? full : full.substr(cut + 1);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        if (fnmatch(match.c_str(), entry->d_name, FNM_CASEFOLD) != 0)
            continue;
        std::string path = folder;
        if (path.back() != '/' && path.back() != '\\')
            path += '/';
        path += entry->d_name;
        struct stat info;
        if (stat(path.c_str(), &info) != 0)
            continue;
        const uint32_t bits = AttributesOf(entry->d_name, info);
        const bool isDirectory = (bits & kDirectory) != 0;
        const bool taken = isDirectory ? (mask & kDirectory) != 0
                                       : (mask & ~kDirectory) == 0 || (mask & bits & 0x37u) != 0;
        if (taken)
            names->push_back(entry->d_name);
    }
    closedir(dir);
}

uint32_t AttributesAt(const std::string& path)
{
    if (path.empty())
        return 0;
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return 0;
    size_t cut = path.find_last_of('/');
    const char* name = cut == std::string::npos ? path.c_str() : path.c_str() + cut + 1;
    return AttributesOf(name, info) & 0x37u;
}

std::string SystemMachineId()
{
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream file(path);
        std::string line;
        if (file && std::getline(file, line) && !line.empty())
            return line;
    }
    return "";
}

} // namespace

void FindFiles(std::vector<std::string>* names, const char* saveMask, const char* readMask, uint32_t attributes)
{
    FindIn(names, saveMask, attributes);
    FindIn(names, readMask, attributes);
}

uint32_t GetFileAttributesSaveOrRead(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    // A game asks the attributes to learn what the name is, a file or a folder.
    if (uint32_t bits = AttributesAt(ResolveSavePath(name, EntryKind::Either)))
        return bits;
    return AttributesAt(ResolveReadPath(name, EntryKind::Either));
}

// The machine id stays private: a game sees an HMAC-SHA-256 keyed by it over the project name,
// so two games on one machine get unrelated ids and neither can recover the machine's.
char* GetMachineGuid()
{
    const std::string key = s_overridden ? s_overrideId : SystemMachineId();
    std::string id = "NOT SUPPORTED";
    if (!key.empty()) {
        const char* project = SaveArea_ProjectName();
        const size_t projectLength = project != nullptr ? std::strlen(project) : 0;
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
                 reinterpret_cast<const unsigned char*>(project != nullptr ? project : ""), projectLength, digest,
                 &length) != nullptr) {
            id.clear();
            char hex[3];
            for (unsigned int i = 0; i < length; ++i) {
                std::snprintf(hex, sizeof hex, "%02x", digest[i]);
                id += hex;
            }
        }
    }
    auto* text = static_cast<char*>(MM_ALLOC(id.size() + 1, false));
    std::memcpy(text, id.c_str(), id.size() + 1);
    return text;
}

void MachineGuid_Override(const char* id)
{
    s_overridden = id != nullptr;
    s_overrideId = id != nullptr ? id : "";
}
