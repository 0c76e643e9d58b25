/*
 * Builds the game data file and the files that go beside it from what callers gathered in a
 * GameDataBuilder. Build joins the program's own chunks with the added ones, orders them and runs
 * the same writer over them twice, since texts must be known before the string table is written.
 * The companion and the audio group files use the same container code in a single pass. Building
 * works on copies of the header and the program, so the builder is left as it was and can build
 * again.
 */
#include "GameDataBuilder.h"

#include "Assembler.h"
#include "CodeChunks.h"
#include "CompanionChunks.h"
#include "ObjectsChunk.h"
#include "ProgramLayout.h"
#include "RoomsChunk.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace tools {

namespace {

// Registers the extra texts before it writes the table, so texts that nothing else references are
// in it as well. It keeps a reference to the list, which must outlive it.
class StringChunk : public ChunkWriter
{
public:
    explicit StringChunk(const std::vector<std::string>& extra) : m_extra(extra) {}
    std::string Tag() const override { return "STRG"; }
    void Write(GameDataWriter& out) const override
    {
        for (const std::string& text : m_extra)
            out.StringIndex(text);
        out.WriteStringTable();
    }

private:
    const std::vector<std::string>& m_extra;
};

// Holds a writer the caller keeps.
class BorrowedChunk : public ChunkWriter
{
public:
    explicit BorrowedChunk(const ChunkWriter& chunk) : m_chunk(chunk) {}
    std::string Tag() const override { return m_chunk.Tag(); }
    void Write(GameDataWriter& out) const override { m_chunk.Write(out); }

private:
    const ChunkWriter& m_chunk;
};

// The size is not known until the body is written, so a 0 holds its place and is patched
// afterwards.
void WriteChunk(GameDataWriter& out, const ChunkWriter& chunk)
{
    std::string tag = chunk.Tag();
    // The next write takes exactly four bytes from the tag, so a shorter one would be read past
    // its end.
    if (tag.size() != 4)
        throw ToolError("chunk tag '" + tag + "' is not four characters");
    out.Bytes(tag.data(), 4);
    uint32_t sizeAt = out.Offset();
    out.U32(0);
    chunk.Write(out);
    out.Align(4); // keeps the next chunk's words aligned
    // The size leaves out the tag and itself but includes the padding. With the size word at 12
    // and a body of 10 bytes from 16 to 26, padding moves the end to 28, and 28 - 12 - 4 gives 12.
    out.PatchU32(sizeAt, out.Offset() - sizeAt - 4);
}

// "FORM", the length and the chunks.
void WriteContainer(GameDataWriter& out, const std::vector<const ChunkWriter*>& chunks)
{
    out.Bytes("FORM", 4);
    out.U32(0);
    for (const ChunkWriter* chunk : chunks)
        WriteChunk(out, *chunk);
    // The length leaves out "FORM" and itself: a container of 100 bytes stores 92. The fixed
    // position 4 holds only because the container starts at offset 0 of its writer.
    out.PatchU32(4, out.Offset() - 8);
}

} // namespace

const std::vector<std::string>& ChunkOrder()
{
    // The header comes before everything (it selects the layouts of CODE, FUNC and VARI); SCPT
    // and EXTN come before FUNC, whose names are looked up among scripts and extension
    // functions; TPAG comes before TXTR, which rewrites its entries.
    static const std::vector<std::string> order = {
        "GEN8", "OPTN", "LANG", "EXTN", "SOND", "AGRP", "SPRT", "BGND", "PATH", "SCPT",
        "GLOB", "TQEN", "SHDR", "FONT", "TMLN", "OBJT", "ACRV", "SEQN", "TAGS", "ROOM",
        "TGIN", "EMBI", "FEDS", "TPAG", "TXTR", "AUDO", "FUNC", "CODE", "STRG", "VARI"};
    return order;
}

void GameDataBuilder::AddAssembly(std::string_view text, std::string_view sourceName)
{
    AddProgram(Assemble(text, sourceName));
}

void GameDataBuilder::AddProgram(Program program)
{
    AppendProgram(m_program, std::move(program));
}

std::vector<uint8_t> GameDataBuilder::Build() const
{
    // A copy, so that a computed last instance id does not stick: rooms added after one Build
    // still count in the next.
    GameHeader header = m_header;
    if (!header.lastInstanceId) {
        // As the authoring side does: new instances are numbered after every placed one.
        uint32_t largest = kDefaultLastInstanceId;
        // The search starts from the default, so the result is never below it, even without rooms.
        for (const auto& chunk : m_chunks)
            if (const auto* rooms = dynamic_cast<const RoomsChunk*>(chunk.get()))
                largest = std::max(largest, rooms->LargestInstanceId());
        header.lastInstanceId = largest;
    }
    std::vector<std::unique_ptr<ChunkWriter>> chunks;
    chunks.push_back(std::make_unique<HeaderChunk>(header));
    chunks.push_back(std::make_unique<ScriptChunk>());
    chunks.push_back(std::make_unique<CodeListChunk>(false));
    chunks.push_back(std::make_unique<CodeListChunk>(true));
    chunks.push_back(std::make_unique<TagsChunk>(m_tags));
    chunks.push_back(std::make_unique<FunctionChunk>());
    chunks.push_back(std::make_unique<CodeChunk>());
    chunks.push_back(std::make_unique<StringChunk>(m_extraStrings));
    chunks.push_back(std::make_unique<VariableChunk>(m_claimedGlobals));
    // The wrappers let one list own every entry while the added chunks stay with the builder.
    for (const auto& chunk : m_chunks)
        chunks.push_back(std::make_unique<BorrowedChunk>(*chunk));

    std::vector<const ChunkWriter*> ordered;
    if (m_order.empty()) {
        const auto& order = ChunkOrder();
        // A tag's rank is its position in the list: GEN8 has 0 and OPTN 1, while a tag not found
        // gets the list's length and so sorts last.
        auto rank = [&](const ChunkWriter* c) {
            return std::find(order.begin(), order.end(), c->Tag()) - order.begin();
        };
        for (const auto& chunk : chunks)
            ordered.push_back(chunk.get());
        // The sort must be stable: chunks of equal rank, such as several with unlisted tags, keep
        // the order in which they were gathered.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [&](const ChunkWriter* a, const ChunkWriter* b) { return rank(a) < rank(b); });
    } else {
        // Each tag brings in all chunks that carry it, and a tag named twice writes them twice.
        for (const std::string& tag : m_order) {
            size_t before = ordered.size();
            for (const auto& chunk : chunks)
                if (chunk->Tag() == tag)
                    ordered.push_back(chunk.get());
            if (ordered.size() == before)
                throw ToolError("chunk order names '" + tag + "', which nothing writes");
        }
    }

    const Program program = LaidOutProgram();
    ProgramLayout layout(program, m_variableLayout);
    GameDataWriter out(layout);
    // The first pass collects every text, so that the string table is complete wherever it
    // stands; the second writes the file.
    for (bool final : {false, true}) {
        out.BeginPass(final);
        WriteContainer(out, ordered);
    }
    return out.Finish();
}

Program GameDataBuilder::LaidOutProgram() const
{
    // Events without code run entries of 0 bytes, which sit at the address of the block after them.
    Program program = m_program;
    if (m_variableLayout == VariableLayout::Compiler)
        for (const auto& chunk : m_chunks)
            if (const auto* objects = dynamic_cast<const ObjectsChunk*>(chunk.get())) {
                // Each name gets a block of its own with a single entry and no code.
                std::vector<CodeBlock> empty;
                for (const std::string& name : objects->EmptyEventEntries()) {
                    empty.emplace_back();
                    empty.back().entries.push_back(CodeEntryDef{name});
                }
                // Each chunk's blocks go in front of everything so far, so with two object chunks
                // the second one's names come first. Within one chunk the names keep their order.
                program.blocks.insert(program.blocks.begin(), empty.begin(), empty.end());
            }
    return program;
}

std::vector<std::string> GameDataBuilder::CreationCodeInstanceNames() const
{
    std::vector<std::string> names;
    for (const auto& chunk : m_chunks)
        if (const auto* rooms = dynamic_cast<const RoomsChunk*>(chunk.get())) {
            std::vector<std::string> more = rooms->CreationCodeInstanceNames();
            names.insert(names.end(), more.begin(), more.end());
        }
    return names;
}

std::vector<uint8_t> GameDataBuilder::BuildCompanion() const
{
    const std::vector<std::string> names = CreationCodeInstanceNames();
    // Instance names that are all empty do not call for a companion file, but one real name, or
    // one block with a source or line records, is enough.
    const bool named = std::any_of(names.begin(), names.end(), [](const std::string& n) { return !n.empty(); });
    const bool sources = std::any_of(m_program.blocks.begin(), m_program.blocks.end(),
                                     [](const CodeBlock& b) { return b.source || !b.lines.empty(); });
    if (!named && !sources)
        return {};
    const Program program = LaidOutProgram();
    const ProgramLayout layout(program, m_variableLayout);
    GameDataWriter out(layout);
    // One pass is enough here because no string table is among these chunks.
    out.BeginPass(true);
    const DebugLinesChunk lines;
    const SourcesChunk texts;
    const InstanceNamesChunk instances(names);
    WriteContainer(out, {&lines, &texts, &instances});
    return out.Finish();
}

void GameDataBuilder::AddAudioGroupFile(int32_t group, std::unique_ptr<ChunkWriter> chunk)
{
    if (group <= 0)
        throw ToolError("audio group " + std::to_string(group) + " has no file of its own");
    // A second chunk for the same group replaces the first, and the map keeps the groups in
    // ascending order.
    m_audioGroupFiles[group] = std::move(chunk);
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> GameDataBuilder::BuildAudioGroupFiles() const
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    const ProgramLayout layout(Program{}, m_variableLayout);
    for (const auto& [group, chunk] : m_audioGroupFiles) {
        // A new writer for each file makes its offsets start from 0 again.
        GameDataWriter out(layout);
        out.BeginPass(true);
        WriteContainer(out, {chunk.get()});
        // Group 3 gives "audiogroup3.dat". The longest name, with a ten-digit group, needs 25
        // bytes with its terminator.
        char name[32];
        std::snprintf(name, sizeof name, "audiogroup%d.dat", group);
        files.emplace_back(name, out.Finish());
    }
    return files;
}

namespace {

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also ends up here, since writing to a stream in a failed state does nothing
    // and leaves it failed.
    if (!file)
        throw ToolError("cannot write " + path.string());
}

} // namespace

void GameDataBuilder::WriteFile(const std::filesystem::path& path) const
{
    // Build finishes before the file is opened, so a fault in it leaves an existing file
    // untouched. The other files are built only after this one is written.
    WriteBytes(path, Build());
    for (const auto& [name, bytes] : BuildAudioGroupFiles())
        WriteBytes(path.parent_path() / name, bytes);
    const std::vector<uint8_t> companion = BuildCompanion();
    // The extension is replaced, not appended, and on a copy of the path: "game.win" gives
    // "game.zqdebug".
    if (!companion.empty())
        WriteBytes(std::filesystem::path(path).replace_extension(".zqdebug"), companion);
}

} // namespace tools
