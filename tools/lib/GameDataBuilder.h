#pragma once
// Builds a complete game data file: the container, the header, the program's chunks and any
// further chunk a ChunkWriter supplies. Offsets, text references and the reference chains are
// all computed here.
#include "GameDataWriter.h"
#include "HeaderChunk.h"
#include "ProgramLayout.h"
#include "Program.h"
#include "TagsChunk.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tools {

class GameDataBuilder
{
public:
    GameHeader& Header() { return m_header; }

    // Assembles text and adds it to the program (ToolError on a fault).
    void AddAssembly(std::string_view text, std::string_view sourceName = "<asm>");
    void AddProgram(Program program);
    const Program& GetProgram() const { return m_program; }

    // A text for the string table even when nothing references it.
    void AddString(std::string text) { m_extraStrings.push_back(std::move(text)); }
    void AddTags(AssetTags tags) { m_tags.push_back(std::move(tags)); }
    // A further chunk; it takes its place by its tag (see ChunkOrder).
    void AddChunk(std::unique_ptr<ChunkWriter> chunk) { m_chunks.push_back(std::move(chunk)); }
    // Writes exactly these chunks in this order instead of the usual order; chunks not named are
    // left out.
    void SetChunkOrder(std::vector<std::string> tags) { m_order = std::move(tags); }
    // The VARI head claims this many global variables instead of the program's count.
    void ClaimGlobalVariables(uint32_t count) { m_claimedGlobals = count; }
    // How VARI and FUNC describe the variables: the compiler's layout unless a test needs the
    // older one.
    void SetVariableLayout(VariableLayout layout) { m_variableLayout = layout; }

    // An audio group's own file, "audiogroup<group>.dat": the container with this one chunk (an
    // AUDO chunk, whose blob offsets then count from the start of that file).
    void AddAudioGroupFile(int32_t group, std::unique_ptr<ChunkWriter> chunk);

    std::vector<uint8_t> Build() const;
    // The debug companion file: DBGI, SCPT and INST from the blocks' sources and line records and
    // the placed instances' names; empty when the game has none of them.
    std::vector<uint8_t> BuildCompanion() const;
    // Each audio group file's name and bytes, in group order.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildAudioGroupFiles() const;
    // Writes the game data file, and the audio group files and the debug companion (the path
    // with the extension ".zqdebug") beside it.
    void WriteFile(const std::filesystem::path& path) const;

private:
    // The program as the file lays it out: the entries of events without code come first.
    Program LaidOutProgram() const;
    std::vector<std::string> CreationCodeInstanceNames() const;

    GameHeader m_header;
    Program m_program;
    std::vector<std::string> m_extraStrings;
    std::vector<AssetTags> m_tags;
    std::vector<std::unique_ptr<ChunkWriter>> m_chunks;
    std::map<int32_t, std::unique_ptr<ChunkWriter>> m_audioGroupFiles;
    std::vector<std::string> m_order;
    std::optional<uint32_t> m_claimedGlobals;
    VariableLayout m_variableLayout = VariableLayout::Compiler;
};

// The usual order of the chunks; a tag not listed goes after all listed ones.
const std::vector<std::string>& ChunkOrder();

} // namespace tools
