#include "data/File_Unzip.h"

#include "core/Console.h"
#include "data/Save_Area.h"

#include <zip.h>

#include <cstdio>
#include <string>

namespace {

// An entry name that stays inside the folder it is extracted to: not absolute (nor a drive
// path), and no part of it, split on either separator, is "..".
bool StaysInside(const char* name)
{
    std::string text = name;
    if (text.empty() || text[0] == '/' || text[0] == '\\' || (text.size() > 1 && text[1] == ':'))
        return false;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// Streams one entry to its file in pieces: the size an archive declares is never an allocation
// size.
bool ExtractEntry(zip_file_t* entry, const std::string& name)
{
    std::string path = ResolveSavePath(name.c_str());
    if (path.empty())
        return false;
    CreateDirectoryForFile(path.c_str());
    FILE* file = FOpenUtf8(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    uint8_t piece[16384];
    bool ok = true;
    for (;;) {
        zip_int64_t n = zip_fread(entry, piece, sizeof piece);
        if (n < 0) {
            printf("read underflow detected\n");
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (fwrite(piece, 1, static_cast<size_t>(n), file) != static_cast<size_t>(n)) {
            ok = false;
            break;
        }
    }
    return fclose(file) == 0 && ok;
}

} // namespace

int32_t Command_Unzip(const char* zipPath, const char* folderPath)
{
    int error = 0;
    zip_t* archive = zip_open(zipPath, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        g_pDebugConsole->Printf("Unable to open %s for decompression\n", zipPath);
        return 0;
    }
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        zip_stat_t stat;
        if (name == nullptr || zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0)
            continue;
        if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size == 0)
            continue; // a folder or an empty file
        if (!StaysInside(name)) {
            g_pDebugConsole->Printf("UNZIP: skipped entry '%s': its name leaves the folder\n", name);
            continue;
        }
        zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (entry == nullptr)
            continue;
        if (!ExtractEntry(entry, std::string(folderPath) + "/" + name))
            g_pDebugConsole->Printf("UNZIP: Failed to write compressed file entry :o\n");
        zip_fclose(entry);
    }
    zip_close(archive);
    return static_cast<int32_t>(count);
}
