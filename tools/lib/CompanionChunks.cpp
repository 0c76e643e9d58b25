/*
 * Writes the debug companion's chunks: line records and source texts, taken from the program's
 * blocks, and the instance names given to the constructor. Line records and sources are stored
 * once per block, and the code entries point to them, so entries of one block share the data.
 * Offsets go out first as labels, which are defined further on in the same Write.
 */
#include "CompanionChunks.h"

#include "ProgramLayout.h"

namespace tools {

namespace {

// A text written in place, with its zero byte, where `label` says.
void InlineText(GameDataWriter& out, const std::string& label, const std::string& text)
{
    out.Define(label);
    out.Bytes(text.data(), text.size());
    // The zero byte is not counted in a source record's length. The padding after it puts whatever
    // follows on a word boundary.
    out.U8(0);
    out.Align(4);
}

} // namespace

void DebugLinesChunk::Write(GameDataWriter& out) const
{
    const ProgramLayout& layout = out.Layout();
    const std::vector<CodeBlock>& blocks = layout.program.blocks;
    // The same value serves as the "none" number in the output and as the mark by which the loop
    // below skips a block.
    std::vector<uint32_t> numberOfBlock(blocks.size(), 0xFFFFFFFFu);
    uint32_t count = 0;
    // Blocks without lines get no number: if only blocks 0 and 2 have lines, they become 0 and 1.
    for (size_t b = 0; b < blocks.size(); ++b)
        if (!blocks[b].lines.empty())
            numberOfBlock[b] = count++;
    out.U32(static_cast<uint32_t>(layout.codeList.size()));
    for (const ProgramLayout::Entry& entry : layout.codeList)
        out.U32(numberOfBlock[entry.block]);
    out.U32(count);
    for (uint32_t n = 0; n < count; ++n)
        out.OffsetOf("dbgi." + std::to_string(n));
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (numberOfBlock[b] == 0xFFFFFFFFu)
            continue;
        out.Define("dbgi." + std::to_string(numberOfBlock[b]));
        // The count is in words, two per record, so 3 records give 6.
        out.U32(static_cast<uint32_t>(2 * blocks[b].lines.size()));
        for (const LineRecord& record : blocks[b].lines) {
            out.U32(record.offset);
            out.U32(record.position);
        }
    }
}

void SourcesChunk::Write(GameDataWriter& out) const
{
    const ProgramLayout& layout = out.Layout();
    const std::vector<CodeBlock>& blocks = layout.program.blocks;
    out.U32(static_cast<uint32_t>(layout.codeList.size()));
    for (const ProgramLayout::Entry& entry : layout.codeList) {
        if (blocks[entry.block].source)
            out.OffsetOf("scpt.record." + std::to_string(entry.block));
        else
            out.U32(0);
    }
    // This runs over blocks and not over entries, so that each label is defined once even when
    // several entries refer to it.
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (!blocks[b].source)
            continue;
        out.Define("scpt.record." + std::to_string(b));
        out.OffsetOf("scpt.text." + std::to_string(b));
        out.U32(static_cast<uint32_t>(blocks[b].source->size()));
    }
    for (size_t b = 0; b < blocks.size(); ++b)
        if (blocks[b].source)
            InlineText(out, "scpt.text." + std::to_string(b), *blocks[b].source);
}

void InstanceNamesChunk::Write(GameDataWriter& out) const
{
    out.U32(static_cast<uint32_t>(m_names.size()));
    for (size_t i = 0; i < m_names.size(); ++i)
        out.OffsetOf("inst." + std::to_string(i));
    for (size_t i = 0; i < m_names.size(); ++i) {
        out.Define("inst." + std::to_string(i));
        // A nameless instance still has its own entry, holding 0, so the indices of the others do
        // not move.
        if (m_names[i].empty())
            out.U32(0);
        else
            out.OffsetOf("inst.name." + std::to_string(i));
    }
    for (size_t i = 0; i < m_names.size(); ++i)
        if (!m_names[i].empty())
            InlineText(out, "inst.name." + std::to_string(i), m_names[i]);
}

} // namespace tools
