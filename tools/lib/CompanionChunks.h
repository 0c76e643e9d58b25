#pragma once
// The chunks of the debug companion file that goes beside the game data, as the language's
// compiler writes them: DBGI (each code entry's line records), SCPT (its source text) and INST
// (the names of the placed instances that have creation code). Offsets count from the start of
// the companion file.
#include "GameDataWriter.h"

#include <string>
#include <vector>

namespace tools {

// DBGI: the code count and per code index the number of its line-info block (0xFFFFFFFF for
// none), then the block count, their offsets and the blocks (a word count, then offset and
// position words). Entries that share a bytecode block share its line-info block.
class DebugLinesChunk : public ChunkWriter
{
public:
    std::string Tag() const override { return "DBGI"; }
    void Write(GameDataWriter& out) const override;
};

// SCPT: the code count and per code index the offset of its source record (0 for none); a record
// is the offset of the text and its length in bytes. Entries that share a block share its record.
class SourcesChunk : public ChunkWriter
{
public:
    std::string Tag() const override { return "SCPT"; }
    void Write(GameDataWriter& out) const override;
};

// INST: the count and the entry offsets; an entry is the offset of its name, 0 for none.
class InstanceNamesChunk : public ChunkWriter
{
public:
    explicit InstanceNamesChunk(std::vector<std::string> names) : m_names(std::move(names)) {}
    std::string Tag() const override { return "INST"; }
    void Write(GameDataWriter& out) const override;

private:
    std::vector<std::string> m_names; // empty: no name
};

} // namespace tools
