/*
 * Splits file paths into their parts, each returned as a newly allocated text that is empty when
 * the part is absent or the path null, and rewrites old '#' line breaks in place.
 */
#include "data/Support_Text.h"

#include "core/Memory_Manager.h"
#include "core/Game_Data_Reader.h"
#include "vm/UTF8.h"

#include <cstring>

namespace {

char* CopyText(const char* text, size_t length)
{
    auto* copy = static_cast<char*>(MM_ALLOC(length + 1, false));
    if (length > 0)
        memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

} // namespace

char* Filename_Path(const char* path, bool keepSeparator)
{
    const char* last = path != nullptr ? UTF8_FindLastOf(path, '\\', '/') : nullptr;
    if (last == nullptr)
        return CopyText("", 0);
    // "a/b.txt" gives "a/" with the separator kept, "a" without.
    return CopyText(path, static_cast<size_t>(last - path) + (keepSeparator ? 1 : 0));
}

char* Filename_Name(const char* path)
{
    if (path == nullptr)
        return CopyText("", 0);
    // A path ending in a separator gives an empty name.
    const char* last = UTF8_FindLastOf(path, '\\', '/');
    const char* name = last != nullptr ? last + 1 : path;
    return CopyText(name, strlen(name));
}

char* Filename_Ext(const char* path)
{
    const char* dot = path != nullptr ? UTF8_FindLastOf(path, '.', '.') : nullptr;
    // The dot is included: "a.tar.gz" gives ".gz".
    return dot != nullptr ? CopyText(dot, strlen(dot)) : CopyText("", 0);
}

char* Filename_Drive(const char* path)
{
    bool letter = path != nullptr && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return letter && path[1] == ':' ? CopyText(path, 2) : CopyText("", 0);
}

// Returns the length in characters, not bytes. Output never outgrows the input read, so one buffer
// serves both: "a#b" becomes a, newline, b and counts 3.
int32_t ConvertOldNewlines(char* text)
{
    if (text == nullptr)
        return 0;
    if (g_IsVersion2Data)
        return UTF8_Length(text);
    const char* read = text;
    char* write = text;
    int32_t count = 0;
    while (*read != '\0') {
        const char* start = read;
        uint32_t c = UTF8_Decode(read);
        if (c == '#') {
            // Looks at the last byte written; the bounds test protects write[-1] at the start.
            if (write > text && start > text && write[-1] == '\\') {
                write[-1] = '#'; // "\#" is a literal '#': the backslash already counted
                continue;
            }
            *write++ = '\n';
        } else {
            size_t length = static_cast<size_t>(read - start);
            // The ranges may overlap once an escape has shortened the text, hence memmove.
            memmove(write, start, length);
            write += length;
        }
        ++count;
    }
    *write = '\0';
    return count;
}
