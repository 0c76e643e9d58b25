/*
 * Writes the program's chunks from the layout that the GameDataWriter holds: the bytecode and its
 * entry records, the function and variable tables, the scripts and the code-index lists. The code
 * chunk also threads the reference chains through the bytecode it has just written, while the
 * function and variable chunks give the head and length of each chain. Both sides take the sites
 * from the same layout, in the same order. Chunks refer to each other by label or by index into
 * the layout's code list.
 */
#include "CodeChunks.h"

#include "Bytecode.h"
#include "ProgramLayout.h"

namespace tools {

namespace {

constexpr uint32_t kVarFlagBits = 0xF8000000; // bits 27-31 survive the loader's patch
// The distance has only bits 0-26 of the reference word; from this value on it would run into the
// flag bits.
constexpr uint32_t kVarDistanceLimit = 1u << 27;

} // namespace

std::string CodeEntryLabel(size_t index) { return "code.entry." + std::to_string(index); }

std::string BlockLabel(size_t block) { return "code.block." + std::to_string(block); }

void CodeChunk::Write(GameDataWriter& out) const
{
    const ProgramLayout& layout = out.Layout();
    const Program& program = layout.program;

    out.U32(static_cast<uint32_t>(layout.codeList.size()));
    for (size_t i = 0; i < layout.codeList.size(); ++i)
        out.OffsetOf(CodeEntryLabel(i));

    // File offset of each block. The chains below may cross blocks, so all the blocks have to be
    // written before any chain can be patched.
    std::vector<uint32_t> blockAt(program.blocks.size());
    for (size_t b = 0; b < program.blocks.size(); ++b) {
        out.Align(4);
        // The offset is taken after the alignment, since every site offset counts from the block's
        // first byte.
        blockAt[b] = out.Offset();
        out.Define(BlockLabel(b));
        const CodeBlock& block = program.blocks[b];
        out.Bytes(block.bytes.data(), block.bytes.size());
        // A site gives the offset of the instruction word; the operand to patch is the word after
        // it.
        for (const SymbolSite& site : block.strings)
            out.PatchU32(blockAt[b] + site.at + 4, out.StringIndex(site.name));
    }

    // Each reference word holds the distance to the next reference of the same name; the loader
    // walks the chain from the head that FUNC or VARI gives and writes the id in its place.
    for (const ReferenceChain& chain : layout.functions)
        for (size_t k = 0; k < chain.sites.size(); ++k) {
            const ReferenceSite& site = chain.sites[k];
            uint32_t here = blockAt[site.block] + site.at + 4;
            // The last reference points at itself, which gives distance 0. Operands at 100 and 140
            // thus hold 40 and 0; the chain's length comes from the count in FUNC.
            uint32_t next = k + 1 < chain.sites.size()
                                ? blockAt[chain.sites[k + 1].block] + chain.sites[k + 1].at + 4
                                : here;
            out.PatchU32(here, next - here);
        }
    for (const ReferenceChain& chain : layout.variables)
        for (size_t k = 0; k < chain.sites.size(); ++k) {
            const ReferenceSite& site = chain.sites[k];
            // Variable chains are measured between instruction words, because VARI gives the
            // instruction as the head. The patch still goes to the operand, 4 bytes on.
            uint32_t here = blockAt[site.block] + site.at;
            uint32_t next = k + 1 < chain.sites.size() ? blockAt[chain.sites[k + 1].block] + chain.sites[k + 1].at
                                                       : here;
            // The subtraction is unsigned, so a next reference that lies before this one wraps to
            // a large value and normally fails here too.
            if (next - here >= kVarDistanceLimit)
                throw ToolError("references to variable '" + chain.name + "' lie too far apart");
            // The flags are already in the assembled operand and must be kept; only the low 27
            // bits are replaced.
            uint32_t word = out.ReadU32(here + 4);
            out.PatchU32(here + 4, (word & kVarFlagBits) | (next - here));
        }

    for (size_t i = 0; i < layout.codeList.size(); ++i) {
        const ProgramLayout::Entry& entry = layout.codeList[i];
        const CodeEntryDef& def = *entry.def;
        const int locals = layout.EntryLocalsCount(i);
        out.Define(CodeEntryLabel(i));
        out.TextRef(def.name);
        // Entries that share a block each give the whole block's size; def.start tells them apart.
        out.U32(static_cast<uint32_t>(program.blocks[entry.block].bytes.size()));
        out.U16(static_cast<uint16_t>(locals));
        // The argument count takes bits 0-12 and the flags bits 13-15: 2 arguments with flags 1
        // give 0x2002.
        out.U16(static_cast<uint16_t>((def.arguments & 0x1FFF) | (def.argumentFlags & 7) << 13));
        // The offset is relative to this very field, as Offset() is read before the word is
        // written. It is negative, because the blocks come before the records.
        out.I32(static_cast<int32_t>(blockAt[entry.block] - out.Offset()));
        out.U32(def.start);
    }
}

void FunctionChunk::Write(GameDataWriter& out) const
{
    const ProgramLayout& layout = out.Layout();
    out.U32(static_cast<uint32_t>(layout.functions.size()));
    for (const ReferenceChain& chain : layout.functions) {
        out.TextRef(chain.name);
        out.U32(static_cast<uint32_t>(chain.sites.size()));
        if (chain.sites.empty())
            out.U32(0);
        else // the operand word of the first call
            out.OffsetOf(BlockLabel(chain.sites[0].block), static_cast<int32_t>(chain.sites[0].at + 4));
    }
    // The code-locals table: each entry's locals by name, with the ids its VARI records carry.
    if (layout.kind == VariableLayout::LocalsFirst) {
        // With this layout the table is left empty, with a count of 0.
        out.U32(0);
        return;
    }
    out.U32(static_cast<uint32_t>(layout.codeList.size()));
    for (size_t i = 0; i < layout.codeList.size(); ++i) {
        const std::vector<std::string>& locals = layout.entryLocals[i];
        out.U32(static_cast<uint32_t>(locals.size()));
        out.TextRef(layout.codeList[i].def->name);
        for (size_t k = 0; k < locals.size(); ++k) {
            // Local ids start at 2, so the first local in the list gets 2 and the second 3.
            out.U32(static_cast<uint32_t>(k + 2));
            out.TextRef(locals[k]);
        }
    }
}

void VariableChunk::Write(GameDataWriter& out) const
{
    const ProgramLayout& layout = out.Layout();
    out.U32(m_claimedGlobals.value_or(static_cast<uint32_t>(layout.globalVariableCount)));
    out.U32(static_cast<uint32_t>(layout.instanceVariableCount));
    out.U32(static_cast<uint32_t>(layout.localVariableCount));
    for (size_t k = 0; k < layout.variables.size(); ++k) {
        const ReferenceChain& chain = layout.variables[k];
        out.TextRef(chain.name);
        out.I32(chain.scope);
        // A negative id means that none was assigned; the record's position in the table is
        // written instead.
        out.I32(chain.id >= 0 ? chain.id : static_cast<int32_t>(k));
        out.U32(static_cast<uint32_t>(chain.sites.size()));
        if (chain.sites.empty())
            out.U32(0);
        else // the instruction word; its reference operand follows
            out.OffsetOf(BlockLabel(chain.sites[0].block), static_cast<int32_t>(chain.sites[0].at));
    }
}

void ScriptChunk::Write(GameDataWriter& out) const
{
    const ProgramLayout& layout = out.Layout();
    const auto& scripts = layout.program.scripts;
    out.U32(static_cast<uint32_t>(scripts.size()));
    for (size_t i = 0; i < scripts.size(); ++i) {
        if (scripts[i].empty)
            out.U32(0);
        else
            out.OffsetOf("script." + std::to_string(i));
    }
    for (size_t i = 0; i < scripts.size(); ++i) {
        if (scripts[i].empty)
            continue;
        out.Define("script." + std::to_string(i));
        out.TextRef(scripts[i].name);
        // Bit 31 marks a constructor, and the code index takes the bits below it.
        out.U32(static_cast<uint32_t>(layout.CodeIndex(scripts[i].code)) | (scripts[i].constructor ? 0x80000000u : 0));
    }
}

void CodeListChunk::Write(GameDataWriter& out) const
{
    const ProgramLayout& layout = out.Layout();
    // The names become indices into the code list, so their order here is the order in the chunk.
    const auto& names = m_gameEnd ? layout.program.gameEnd : layout.program.globalInit;
    out.U32(static_cast<uint32_t>(names.size()));
    for (const std::string& name : names)
        out.U32(static_cast<uint32_t>(layout.CodeIndex(name)));
}

} // namespace tools
