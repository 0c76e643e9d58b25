#pragma once
// Writers of the chunks that carry the program: CODE (code list and bytecode), FUNC and VARI
// (reference chains), SCPT (scripts), GLOB and TQEN (code-index lists).
#include "GameDataWriter.h"

#include <cstdint>
#include <optional>

namespace tools {

class CodeChunk : public ChunkWriter
{
public:
    std::string Tag() const override { return "CODE"; }
    void Write(GameDataWriter& out) const override;
};

class FunctionChunk : public ChunkWriter
{
public:
    std::string Tag() const override { return "FUNC"; }
    void Write(GameDataWriter& out) const override;
};

class VariableChunk : public ChunkWriter
{
public:
    // claimedGlobals, when given, replaces the head's global-variable count (files may claim
    // more globals than they use).
    explicit VariableChunk(std::optional<uint32_t> claimedGlobals = std::nullopt) : m_claimedGlobals(claimedGlobals) {}
    std::string Tag() const override { return "VARI"; }
    void Write(GameDataWriter& out) const override;

private:
    std::optional<uint32_t> m_claimedGlobals;
};

class ScriptChunk : public ChunkWriter
{
public:
    std::string Tag() const override { return "SCPT"; }
    void Write(GameDataWriter& out) const override;
};

// GLOB (global-initialisation code) or TQEN (game-end code): a count and code indices.
class CodeListChunk : public ChunkWriter
{
public:
    explicit CodeListChunk(bool gameEnd) : m_gameEnd(gameEnd) {}
    std::string Tag() const override { return m_gameEnd ? "TQEN" : "GLOB"; }
    void Write(GameDataWriter& out) const override;

private:
    bool m_gameEnd;
};

// Label of the first byte of a bytecode block, for chunks that point into the code.
std::string BlockLabel(size_t block);
// Label of a code entry's record in CODE, for chunks that name an entry by its offset.
std::string CodeEntryLabel(size_t index);

} // namespace tools
