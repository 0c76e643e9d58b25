// Source mapping of code entries: bytecode offsets to source positions (from the debug
// companion's line-info blocks) and source positions to line numbers and line texts.
#include "vm/Code_Entry.h"
#include "vm/VMBuffer.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct SourceLine
{
    int32_t start; // code points from the start of the text
    int32_t line;
    std::string file;
};

// UTF-8 continuation bytes have the bits 10 at the top; skipping them makes the counts run in code
// points.
bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Builds a text's table on first use and keeps it under the text's address, not its content, so a
// text has to stay unchanged at its address.
const std::vector<SourceLine>& LineTable(const char* source)
{
    static std::unordered_map<const char*, std::vector<SourceLine>> tables;
    auto found = tables.find(source);
    if (found != tables.end())
        return found->second;
    std::vector<SourceLine> lines;
    lines.push_back({0, 1, {}});
    int32_t position = 0;
    for (const char* p = source; *p != '\0'; ++p) {
        if (IsContinuation(static_cast<unsigned char>(*p)))
            continue;
        ++position;
        if (*p != '\n')
            continue;
        SourceLine next{position, lines.back().line + 1, lines.back().file};
        // With "#line a 10" the file is a, the directive's own line counts as 10 and the one after
        // it as 11.
        if (std::strncmp(p + 1, "#line ", 6) == 0) {
            const char* at = p + 7;
            const char* nameEnd = at;
            while (*nameEnd != '\0' && *nameEnd != ' ' && *nameEnd != '\t' && *nameEnd != '\n' && *nameEnd != '\r')
                ++nameEnd;
            next.file.assign(at, nameEnd);
            next.line = int32_t(std::strtol(nameEnd, nullptr, 10));
        }
        lines.push_back(std::move(next));
    }
    return tables.emplace(source, std::move(lines)).first->second;
}

// The record whose line holds a position, or null.
const SourceLine* LineOf(const char* source, int32_t position)
{
    const std::vector<SourceLine>& lines = LineTable(source);
    size_t low = 0;
    size_t high = lines.size();
    // For starts 0, 3, 7 and position 5, low goes to 1 and then high to 2, so the second line is
    // taken. Only a negative position fails the test after the loop.
    while (high - low > 1) {
        size_t middle = (low + high) / 2;
        if (lines[middle].start <= position)
            low = middle;
        else
            high = middle;
    }
    return lines[low].start <= position ? &lines[low] : nullptr;
}

} // namespace

const int32_t* Code_FindLineInfo(const VMBuffer* lineInfo, int32_t offset)
{
    if (lineInfo == nullptr || lineInfo->m_pCode == nullptr)
        return nullptr;
    const int32_t* records = reinterpret_cast<const int32_t*>(lineInfo->m_pCode);
    const size_t count = size_t(lineInfo->m_size > 0 ? lineInfo->m_size : 0) / 8;
    const int32_t* best = nullptr;
    // Stops at the first greater offset, so records have to be sorted: with offsets 0, 12 and 20,
    // offset 15 gives the second.
    for (size_t i = 0; i < count; ++i) {
        int32_t recordOffset;
        std::memcpy(&recordOffset, records + 2 * i, 4);
        if (recordOffset > offset)
            break;
        best = records + 2 * i;
    }
    return best;
}

int32_t Code_GetLineNumber(const int32_t* record, const char* source, const char** fileName)
{
    if (record == nullptr || source == nullptr)
        return -1;
    int32_t position;
    std::memcpy(&position, record + 1, 4);
    const SourceLine* line = LineOf(source, position);
    if (line == nullptr)
        return -1;
    // Without a "#line" file, *fileName is left as the caller set it.
    if (fileName != nullptr && !line->file.empty())
        *fileName = line->file.c_str();
    return line->line;
}

const char* Code_GetSourceLine(const int32_t* record, const char* source)
{
    // A later call can overwrite the text returned from here.
    static char text[256];
    if (record == nullptr || source == nullptr)
        return "<unknown source line>";
    int32_t position;
    std::memcpy(&position, record + 1, 4);
    const SourceLine* line = LineOf(source, position);
    if (line == nullptr)
        return "<unknown source line>";
    const char* p = source;
    // start counts code points, so each step passes one lead byte and its continuation bytes.
    for (int32_t seen = 0; *p != '\0' && seen < line->start; ++seen) {
        ++p;
        while (IsContinuation(static_cast<unsigned char>(*p)))
            ++p;
    }
    size_t n = 0;
    while (*p != '\0' && *p != '\n' && n + 1 < sizeof text)
        text[n++] = *p++;
    text[n] = '\0';
    return text;
}
