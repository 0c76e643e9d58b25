// The EXTN chunk: packages, their files, functions and options. Every record is reached through a
// table of file offsets, and every offset, count and text is checked before it is read.
#include "game/Extensions.h"

#include "core/Game_Data_Reader.h"
#include "core/Little_Endian.h"
#include "vm/Extension_Calls.h"
#include "vm/RValue.h"

#include <cstdio>
#include <vector>

cOwningArrayDelete<CExtensionPackage*> g_ExtensionPackages;

CExtensionFunction::CExtensionFunction()
{
    for (int32_t& type : m_argumentTypes)
        type = EXTENSION_TYPE_NUMBER;
}

CExtensionFunction::~CExtensionFunction()
{
    StringFree(m_name);
    StringFree(m_externalName);
    StringFree(m_help);
}

CExtensionFile::~CExtensionFile()
{
    StringFree(m_fileName);
    StringFree(m_initialise);
    StringFree(m_finalise);
}

CExtensionOption::~CExtensionOption()
{
    StringFree(m_name);
    StringFree(m_value);
}

CExtensionPackage::~CExtensionPackage()
{
    StringFree(m_group);
    StringFree(m_name);
    StringFree(m_third);
}

namespace {

// Reads the words of a record at a file offset, which must lie inside the chunk.
class RecordReader
{
public:
    RecordReader(const ChunkReader& chunk, uint32_t offset, size_t words, const char* what)
        : m_chunk(chunk), m_offset(offset)
    {
        chunk.record = offset;
        m_ok = chunk.Need(offset, 4 * words, what);
    }
    bool Ok() const { return m_ok; }
    uint32_t Word(size_t i) const { return ReadU32LE(m_chunk.base + m_offset + 4 * i); }
    // A copy of the text word i names (null for offset 0).
    bool Text(size_t i, char*& out, const char* what) const
    {
        const char* text = nullptr;
        if (!m_chunk.Text(Word(i), text, what))
            return false;
        out = StringDup(text);
        return true;
    }
    // The table of offsets that starts at word i: a count, then that many words.
    bool Table(size_t i, uint32_t& count, const uint8_t*& words, const char* what) const
    {
        return m_chunk.WordTable(m_offset + 4 * i, count, words, what);
    }

private:
    const ChunkReader& m_chunk;
    uint32_t m_offset;
    bool m_ok;
};

// An offset table a record points at (count and words, all inside the chunk).
bool ReadTableAt(const ChunkReader& chunk, uint32_t offset, uint32_t& count, const uint8_t*& words, const char* what)
{
    chunk.record = offset;
    return chunk.WordTable(offset, count, words, what);
}

bool ReadFunction(const ChunkReader& chunk, uint32_t offset, CExtensionFunction& f)
{
    RecordReader r(chunk, offset, 6, "extension function");
    if (!r.Ok() || !r.Text(0, f.m_name, "extension function name") ||
        !r.Text(4, f.m_externalName, "extension function export name"))
        return false;
    f.m_id = int32_t(r.Word(1));
    f.m_kind = int32_t(r.Word(2));
    f.m_returnType = int32_t(r.Word(3));
    uint32_t count = 0;
    const uint8_t* types = nullptr;
    if (!r.Table(5, count, types, "extension function argument"))
        return false;
    f.m_argumentCount = int32_t(count);
    // Types past the sixteenth are read past and dropped.
    for (uint32_t i = 0; i < count && i < uint32_t(EXTENSION_MAX_TYPED_ARGUMENTS); ++i)
        f.m_argumentTypes[i] = int32_t(ReadU32LE(types + 4 * i));
    return true;
}

bool ReadFile(const ChunkReader& chunk, uint32_t offset, CExtensionFile& file)
{
    RecordReader r(chunk, offset, 5, "extension file");
    if (!r.Ok() || !r.Text(0, file.m_fileName, "extension file name") ||
        !r.Text(1, file.m_finalise, "extension finalisation name") ||
        !r.Text(2, file.m_initialise, "extension initialisation name"))
        return false;
    file.m_kind = int32_t(r.Word(3));
    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
    if (!r.Table(4, count, offsets, "extension function"))
        return false;
    file.m_functions.SetLength(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        CExtensionFunction* f = new CExtensionFunction;
        file.m_functions[int32_t(i)] = f;
        const uint32_t at = ReadU32LE(offsets + 4 * i);
        if (at != 0 && !ReadFunction(chunk, at, *f))
            return false;
    }
    return true;
}

bool ReadOption(const ChunkReader& chunk, uint32_t offset, CExtensionOption& option)
{
    RecordReader r(chunk, offset, 3, "extension option");
    if (!r.Ok() || !r.Text(0, option.m_name, "extension option name") ||
        !r.Text(1, option.m_value, "extension option value"))
        return false;
    option.m_type = int32_t(r.Word(2));
    return true;
}

// True when a count and that many file offsets lie at offset, inside the chunk, each offset 0 or
// inside the chunk too: what a list of records looks like.
bool LooksLikeTable(const ChunkReader& chunk, size_t offset)
{
    if (!chunk.Holds(offset, 4))
        return false;
    const uint32_t count = ReadU32LE(chunk.base + offset);
    if (size_t(count) > (chunk.End() - offset - 4) / 4)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32LE(chunk.base + offset + 4 + 4 * size_t(i));
        if (at != 0 && (at < chunk.start || at >= chunk.End()))
            return false;
    }
    return true;
}

bool ReadFiles(const ChunkReader& chunk, uint32_t count, const uint8_t* offsets, CExtensionPackage& package)
{
    package.m_files.SetLength(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        package.m_files[int32_t(i)] = new CExtensionFile;
        const uint32_t at = ReadU32LE(offsets + 4 * i);
        if (at != 0 && !ReadFile(chunk, at, *package.m_files[int32_t(i)]))
            return false;
    }
    return true;
}

bool ReadOptions(const ChunkReader& chunk, uint32_t count, const uint8_t* offsets, CExtensionPackage& package)
{
    package.m_options.SetLength(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32LE(offsets + 4 * i);
        if (at == 0)
            continue;
        package.m_options[int32_t(i)] = new CExtensionOption;
        if (!ReadOption(chunk, at, *package.m_options[int32_t(i)]))
            return false;
    }
    return true;
}

// A package comes in two layouts. In one, words 3 and 4 are the offsets of its file list and its
// option list. In the other, which the compiler writes, the file list follows the three texts in
// the record itself (its count at word 3, the file offsets from word 4) and there are no options.
// A file count is far below the offset of anything in the chunk, which lies past the header
// chunk, and the file offsets after it lead to files, not to lists: so the first layout is taken
// where both words lead to lists, the second where the record holds one, and a package that fits
// neither is damaged.
bool ReadPackage(const ChunkReader& chunk, uint32_t offset, CExtensionPackage& package)
{
    RecordReader r(chunk, offset, 4, "extension package");
    if (!r.Ok() || !r.Text(0, package.m_group, "extension package group") ||
        !r.Text(1, package.m_name, "extension package name") ||
        !r.Text(2, package.m_third, "extension package text"))
        return false;
    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
    const size_t listAt = size_t(offset) + 12;
    const uint32_t word3 = r.Word(3);
    const bool hasWord4 = chunk.Holds(listAt + 4, 4);
    const uint32_t word4 = hasWord4 ? ReadU32LE(chunk.base + listAt + 4) : 0;
    if (hasWord4 && LooksLikeTable(chunk, word3) && LooksLikeTable(chunk, word4)) {
        if (!ReadTableAt(chunk, word3, count, offsets, "extension file") || !ReadFiles(chunk, count, offsets, package))
            return false;
        return ReadTableAt(chunk, word4, count, offsets, "extension option") && ReadOptions(chunk, count, offsets, package);
    }
    if (!LooksLikeTable(chunk, listAt)) {
        chunk.record = offset;
        return chunk.Fail(listAt, "extension package fits neither layout: words 3 and 4 (%u, %u) lead to no file and "
                                  "option lists, and %u files do not follow in the record",
                          word3, word4, word3);
    }
    return r.Table(3, count, offsets, "extension file") && ReadFiles(chunk, count, offsets, package);
}

// What the interpreter needs of the functions: names, ids and argument counts, in order.
void PublishDirectory()
{
    std::vector<ExtensionFunctionInfo> directory;
    for (int32_t p = 0; p < g_ExtensionPackages.Length(); ++p) {
        const CExtensionPackage* package = g_ExtensionPackages[p];
        if (package == nullptr)
            continue;
        for (int32_t f = 0; f < package->m_files.Length(); ++f)
            for (int32_t n = 0; n < package->m_files[f]->m_functions.Length(); ++n) {
                const CExtensionFunction* function = package->m_files[f]->m_functions[n];
                directory.push_back({function->m_name != nullptr ? function->m_name : "", function->m_id,
                                     function->m_argumentCount});
            }
    }
    Extension_SetFunctionDirectory(std::move(directory));
}

} // namespace

void Extension_Reset()
{
    g_ExtensionPackages.SetLength(0);
    Extension_SetFunctionDirectory({});
    Extension_ResetBindings(-1);
}

bool Extension_Load(const ChunkReader& chunk)
{
    Extension_Reset();
    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
    if (!chunk.WordTable(chunk.start, count, offsets, "extension package"))
        return false;
    g_ExtensionPackages.SetLength(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32LE(offsets + 4 * i);
        if (at == 0)
            continue;
        CExtensionPackage* package = new CExtensionPackage;
        g_ExtensionPackages[int32_t(i)] = package;
        if (!ReadPackage(chunk, at, *package)) {
            g_ExtensionPackages.SetLength(0);
            return false;
        }
    }
    chunk.record = 0;
    PublishDirectory();
    return true;
}
