// The TMLN chunk: a count and the offsets of the timeline entries (0 for an empty slot); each entry
// its name, its moment count and per moment its time and the offset of its code entry.
#include "sequence/Timeline.h"

#include "core/Game_Data.h"
#include "core/Game_Data_Reader.h"
#include "core/Little_Endian.h"
#include "game/Object_Type.h"
#include "vm/Code_Entry.h"

namespace {

// The code-list index of the code entry at a file offset, or -1 when the list has none there.
int32_t CodeIndexAt(uint32_t offset)
{
    for (uint32_t i = 0; i < g_CodeList.count; ++i)
        if (GameDataWord(g_CodeList, i) == offset)
            return int32_t(i);
    return -1;
}

} // namespace

bool CTimeLine::Load(const ChunkReader& chunk, uint32_t entry)
{
    Clear();
    chunk.record = entry;
    uint32_t count = 0;
    if (!chunk.Word(size_t(entry) + 4, count, "timeline moment count"))
        return false;
    if (!chunk.Need(size_t(entry) + 8, 8 * size_t(count), "timeline moments"))
        return false;
    const uint8_t* records = chunk.base + entry + 8;
    m_times.resize(count);
    m_code.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
        m_times[k] = int32_t(ReadU32LE(records + 8 * size_t(k)));
        const uint32_t codeOffset = ReadU32LE(records + 8 * size_t(k) + 4);
        auto* event = new CEvent();
        m_code[k].event = event;
        if (codeOffset == 0)
            continue;
        const int32_t codeIndex = CodeIndexAt(codeOffset);
        if (codeIndex < 0)
            return chunk.Fail(entry + 8 + 8 * size_t(k) + 4, "moment %u of a timeline names no code entry (offset %u)", k,
                              codeOffset);
        event->code = new CCode(codeIndex, 0);
    }
    return true;
}

bool TimeLine_Load(const ChunkReader& chunk)
{
    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
    if (!chunk.WordTable(chunk.start, count, offsets, "timeline list"))
        return false;
    TimeLine_ResetTable(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = ReadU32LE(offsets + 4 * size_t(i));
        if (entry == 0)
            continue;
        chunk.record = size_t(offsets - chunk.base) + 4 * size_t(i);
        uint32_t nameOffset = 0;
        const char* name = nullptr;
        if (!chunk.Word(entry, nameOffset, "timeline entry") || !chunk.Text(nameOffset, name, "timeline name"))
            return false;
        auto* timeline = new CTimeLine();
        TimeLine_SetSlot(int32_t(i), timeline, name);
        if (!timeline->Load(chunk, entry))
            return false;
    }
    return true;
}
