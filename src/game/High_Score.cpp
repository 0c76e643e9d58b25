/*
 * Keeps a short ranking in memory and stores it in the save area as a little-endian binary file.
 * HighScore_Add relies on the scores running from high to low and inserts so that they still do,
 * then sets the flag that HighScore_Save tests before writing. The file has an 8-byte header, the
 * magic and the total size, followed by a name and a score for each entry.
 */
#include "game/High_Score.h"

#include "core/Little_Endian.h"
#include "core/Memory_Manager.h"
#include "data/Save_Area.h"

#include <cstring>
#include <vector>

HighScoreEntry g_HighScores[kHighScoreCount];
bool g_HighScoresChanged = false;

namespace {

const char* const kFileName = "hiscore.dat";
const char* const kDefaultName = "<nobody>";
constexpr uint8_t kMagic[4] = {'H', 'I', 'S', 'C'};
constexpr uint32_t kLongestName = 256;
constexpr uint8_t kPadding = 0xF0;

void PutU32(std::vector<uint8_t>* out, uint32_t value)
{
    // Growing the vector may move its storage, so the write address is taken only after the
    // resize.
    out->resize(out->size() + 4);
    WriteU32LE(out->data() + out->size() - 4, value);
}

// Reads the entries of a file whose header was accepted. An entry with a name longer than 256
// bytes, or one that runs past the end of the file, ends the reading with no name; the entries
// after it keep their values.
void ReadEntries(const uint8_t* data, size_t size)
{
    size_t at = 8;
    for (HighScoreEntry& entry : g_HighScores) {
        entry.name.reset();
        if (size - at < 4)
            return;
        const uint32_t length = ReadU32LE(data + at);
        at += 4;
        if (length > kLongestName)
            return;
        // Names fill whole groups of 4 bytes: a length of 5 takes 8. The check below covers the
        // padded name and its 4-byte score together.
        const size_t padded = (size_t(length) + 3) & ~size_t(3);
        if (size - at < padded + 4)
            return;
        if (length > 0)
            entry.name.emplace(reinterpret_cast<const char*>(data + at), length);
        at += padded;
        entry.score = int32_t(ReadU32LE(data + at));
        at += 4;
    }
}

} // namespace

void HighScore_Clear()
{
    for (HighScoreEntry& entry : g_HighScores) {
        entry.name = kDefaultName;
        entry.score = 0;
    }
}

void HighScore_Add(const char* name, int32_t score)
{
    int32_t position = 0;
    while (position < kHighScoreCount && g_HighScores[position].score >= score)
        ++position;
    if (position == kHighScoreCount)
        return;
    // Shifting runs from the last entry backwards, so each one is moved on before its slot is
    // overwritten.
    for (int32_t i = kHighScoreCount - 1; i > position; --i)
        g_HighScores[i] = std::move(g_HighScores[i - 1]);
    g_HighScores[position].name = name != nullptr ? name : "";
    g_HighScores[position].score = score;
    g_HighScoresChanged = true;
}

const char* HighScore_GetName(int32_t position)
{
    if (position < 1 || position > kHighScoreCount || !g_HighScores[position - 1].name)
        return nullptr;
    // The pointer belongs to the entry's string and must not be kept across a change of the table.
    return g_HighScores[position - 1].name->c_str();
}

int32_t HighScore_GetValue(int32_t position)
{
    return position < 1 || position > kHighScoreCount ? 0 : g_HighScores[position - 1].score;
}

void HighScore_Load()
{
    size_t size = 0;
    if (uint8_t* data = LoadFileFromSavePath(kFileName, &size)) {
        // A file shorter than the size in its own header is refused here, before any entry is
        // touched.
        if (size >= 8 && std::memcmp(data, kMagic, 4) == 0 && size >= ReadU32LE(data + 4))
            ReadEntries(data, size);
        MM_FREE(data);
    }
    g_HighScoresChanged = false;
}

void HighScore_Save()
{
    if (!g_HighScoresChanged)
        return;
    std::vector<uint8_t> file(kMagic, kMagic + 4);
    // The total size is not known yet; this zero holds its place until the end.
    PutU32(&file, 0);
    for (const HighScoreEntry& entry : g_HighScores) {
        // A name loaded as absent is written empty, with the score it was read with.
        const std::string& name = entry.name ? *entry.name : std::string();
        PutU32(&file, uint32_t(name.size()));
        file.insert(file.end(), name.begin(), name.end());
        file.resize((file.size() + 3) & ~size_t(3), kPadding);
        PutU32(&file, uint32_t(entry.score));
    }
    WriteU32LE(file.data() + 4, uint32_t(file.size()));
    WriteFileUtf8(kFileName, file.data(), file.size());
    g_HighScoresChanged = false;
}
