// The SEQN chunk: every sequence of the game data, in the sequence table in chunk order. A
// sequence entry holds its timing, its message-event keyframes, its tracks, the script functions
// of its events and its moment keyframes; sprites carry entries of the same layout.
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Keyframe_Lists.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Reader.h"
#include "sequence/Sequence_Table.h"

#include "core/Little_Endian.h"
#include "core/Memory_Manager.h"
#include "vm/Code_Function.h"

// A failed read leaves both out and pos untouched, because the word goes to a local first and pos
// moves by 4 only after success. Callers can therefore chain reads with || and stop at the first
// failure.
bool SequenceCursor::Int(int32_t& out, const char* what)
{
    uint32_t word = 0;
    if (!chunk.Word(pos, word, what))
        return false;
    out = int32_t(word);
    pos += 4;
    return true;
}

// The word is taken as the bit pattern of a float, not converted as a number: 0x3F800000 gives
// 1.0.
bool SequenceCursor::Real(float& out, const char* what)
{
    uint32_t word = 0;
    if (!chunk.Word(pos, word, what))
        return false;
    out = FloatFromBits(word);
    pos += 4;
    return true;
}

// The record holds an offset to the characters, not the characters themselves, so the cursor steps
// over 4 bytes however long the text is.
bool SequenceCursor::Text(const char*& out, const char* what)
{
    uint32_t offset = 0;
    if (!chunk.Word(pos, offset, what) || !chunk.Text(offset, out, what))
        return false;
    pos += 4;
    return true;
}

namespace {

constexpr int32_t kEventCount = 7; // "event_create" to "event_async_system"

// The key is already in its channel map when this runs, so after a false return the caller's map
// drops it together with the messages copied so far.
bool LoadMessageRecord(SequenceCursor& at, CMessageEventKey* key)
{
    int32_t count = 0;
    if (!at.Int(count, "message count"))
        return false;
    if (count <= 0)
        return true;
    // The whole list of offsets must fit before memory is asked for, so a wild count fails here
    // instead of in the allocator. A count of 3 needs 12 bytes.
    if (!at.chunk.Need(at.pos, size_t(count) * 4, "messages"))
        return false;
    key->m_pMessages = static_cast<char**>(MM_ALLOC(sizeof(char*) * size_t(count), true));
    for (int32_t i = 0; i < count; ++i) {
        const char* text = nullptr;
        if (!at.Text(text, "message"))
            return false;
        key->m_pMessages[i] = Sequence_CopyText(text);
        // The count follows the copies one by one, so it covers filled entries only: if the third
        // text fails, it stays at 2.
        key->m_messageCount = i + 1;
    }
    return true;
}

// A count, then one function name whatever the count when it is above 0.
bool LoadMomentRecord(SequenceCursor& at, CMomentEventKey* key)
{
    int32_t count = 0;
    if (!at.Int(count, "moment count"))
        return false;
    if (count <= 0)
        return true;
    const char* name = nullptr;
    if (!at.Text(name, "moment function name"))
        return false;
    // For a count of 3 the cursor has moved 8 bytes in all, 4 for the count and 4 for the one name
    // offset.
    key->m_pEventName = Sequence_CopyText(name);
    return true;
}

bool LoadEventFunctions(SequenceCursor& at, CSequence* sequence)
{
    int32_t count = 0;
    if (!at.Int(count, "event function count"))
        return false;
    sequence->m_namedEventFunctionCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t event = 0;
        const char* name = nullptr;
        if (!at.Int(event, "event index") || !at.Text(name, "event function name"))
            return false;
        // Both words of the pair are already consumed, so skipping an unnamed entry leaves the
        // cursor on the next pair.
        if (!name || !*name)
            continue;
        int32_t id = -1;
        // The range test comes first, so an event index outside 0 to 6 never reaches the map.
        if (event >= 0 && event < kEventCount && Function_Find(name, &id))
            sequence->m_eventFunctionMap.Insert(event, id);
        // This counts names given, not functions found: three named entries for different events,
        // one of them unknown, give 3 here and two map entries.
        ++sequence->m_namedEventFunctionCount;
    }
    return true;
}

} // namespace

// The lists follow one another with no offsets between them, so each must be read to its end and
// in this order. A false return leaves the members read so far changed.
bool CSequence::Load(const ChunkReader& chunk, size_t entry)
{
    if (entry == 0 || !chunk.base)
        return false;
    SequenceCursor at{chunk, entry};
    const char* name = nullptr;
    int32_t xOrigin = 0, yOrigin = 0;
    if (!at.Text(name, "sequence name") || !at.Int(m_loopMode, "sequence loop mode") ||
        !at.Real(m_playbackSpeed, "sequence playback speed") ||
        !at.Int(m_playbackSpeedType, "sequence playback speed type") || !at.Real(m_length, "sequence length") ||
        !at.Int(xOrigin, "sequence origin") || !at.Int(yOrigin, "sequence origin") ||
        !at.Real(m_volume, "sequence volume"))
        return false;
    // The old name is freed only once the whole header has been read, so a failed header read
    // keeps it.
    Sequence_FreeText(m_pName);
    m_pName = Sequence_CopyText(name);
    m_xOrigin = float(xOrigin);
    m_yOrigin = float(yOrigin);
    // The length must be read before the messages, as their frames are adjusted by it: with length
    // 60, a message at 59.9999 moves to 60 and one at 59.9 stays.
    const float length = m_length;
    // A message just short of the end is taken to be at the end, where the last frame plays it.
    auto messageFrame = [length](float frame) { return length - 0.0002f < frame && frame < length ? length : frame; };
    if (!KeyframeList_LoadEvents(at, m_pMessageEventStore, messageFrame, LoadMessageRecord))
        return false;
    int32_t trackCount = 0;
    if (!at.Int(trackCount, "track count"))
        return false;
    for (int32_t i = 0; i < trackCount; ++i)
        if (!Track_Load(at, this, nullptr, 0))
            return false;
    if (!LoadEventFunctions(at, this))
        return false;
    auto sameFrame = [](float frame) { return frame; };
    if (!KeyframeList_LoadEvents(at, m_pMomentStore, sameFrame, LoadMomentRecord))
        return false;
    BumpStamp();
    return true;
}

bool Sequence_Load(const ChunkReader& chunk)
{
    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
    if (chunk.size == 0)
        return true;
    if (!chunk.WordTable(chunk.start + 4, count, offsets, "sequence offsets"))
        return false;
    // Position of the first offset word, used to report failures at the entry concerned: entry 3
    // is reported at chunk.start + 20.
    const size_t table = chunk.start + 8;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32LE(offsets + 4 * size_t(i));
        if (offset == 0 || !chunk.Holds(offset, 4))
            return chunk.Fail(table + 4 * size_t(i), "sequence entry %u at %u lies outside the chunk", i, offset);
        CSequence* sequence = g_SequenceManager.NewSequence();
        if (!sequence)
            return chunk.Fail(table + 4 * size_t(i), "no slot for sequence %u", i);
        chunk.record = offset;
        const bool read = sequence->Load(chunk, offset);
        // Cleared before the result is tested, so the record is reset after a failed read too.
        chunk.record = 0;
        if (!read)
            return false;
        // NewSequence has already stored the slot here; the two numbers agree when the table was
        // empty before loading, since slots are then filled from 0 up.
        sequence->m_index = int32_t(i);
        sequence->m_isEditorAsset = 1;
    }
    g_SequenceManager.m_sequencesFromFile = int32_t(count);
    return true;
}
