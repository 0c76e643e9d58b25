// The LANG chunk's tables.
#include "game/Language_Manager.h"

#include "core/Game_Data.h"
#include "core/Game_Data_Reader.h"

#include <vector>

namespace {

// One block of the chunk once decoded; texts is indexed like s_entryNames, so both hold the same
// number of elements.
struct Language
{
    const char* name = nullptr;
    const char* region = nullptr;
    std::vector<const char*> texts;
};

std::vector<const char*> s_entryNames;
std::vector<Language> s_languages;
// Only LoadLanguages makes this 0, the first language; every reset puts it back to -1.
int32_t s_current = -1;

bool ReadText(const ChunkReader& chunk, const uint8_t* word, const char*& out, const char* what)
{
    return chunk.Text(ReadU32LE(word), out, what);
}

} // namespace

void Language_Reset()
{
    s_entryNames.clear();
    s_languages.clear();
    s_current = -1;
}

bool LoadLanguages(const ChunkReader& chunk)
{
    // Resetting before the first read means that a failed load leaves empty tables rather than
    // those of the previous chunk.
    Language_Reset();
    uint32_t languageWord = 0;
    uint32_t entryWord = 0;
    if (!chunk.Word(chunk.start + 4, languageWord, "language count") ||
        !chunk.Word(chunk.start + 8, entryWord, "language entry count"))
        return false;
    const int32_t languages = int32_t(languageWord);
    const int32_t entries = int32_t(entryWord);
    // A count of zero, or one above 0x7fffffff that turns negative here, is a successful load with
    // no languages: the tables stay empty and the current language stays -1.
    if (languages < 1 || entries < 1)
        return true;
    const size_t namesAt = chunk.start + 12;
    // A language block is a name word, a region word and one word per entry, hence the 2.
    const size_t blockWords = size_t(entries) + 2;
    const size_t available = (chunk.End() - namesAt) / 4;
    // Dividing instead of multiplying keeps huge counts from overflowing, and the first test keeps
    // the subtraction from wrapping. With 3 entries and 2 languages 13 words are needed; if 12 are
    // available, (12 - 3) / 5 gives 1, below 2, and the load fails.
    if (size_t(entries) > available || size_t(languages) > (available - size_t(entries)) / blockWords)
        return chunk.Fail(chunk.start + 4, "%d languages of %d entries run past the end of the chunk at %zu", languages,
                          entries, chunk.End());
    std::vector<const char*> names(size_t(entries), nullptr);
    for (size_t e = 0; e < names.size(); ++e)
        if (!ReadText(chunk, chunk.base + namesAt + 4 * e, names[e], "language entry name"))
            return false;
    std::vector<Language> table(static_cast<size_t>(languages));
    const uint8_t* block = chunk.base + namesAt + 4 * size_t(entries);
    for (Language& language : table) {
        if (!ReadText(chunk, block, language.name, "language name") ||
            !ReadText(chunk, block + 4, language.region, "language region"))
            return false;
        language.texts.resize(size_t(entries), nullptr);
        for (size_t e = 0; e < language.texts.size(); ++e)
            if (!ReadText(chunk, block + 8 + 4 * e, language.texts[e], "language text"))
                return false;
        block += 4 * blockWords;
    }
    // The tables are only replaced once every text has been read, so no caller sees half a load.
    s_entryNames = std::move(names);
    s_languages = std::move(table);
    s_current = 0;
    return true;
}

int32_t Language_Count() { return int32_t(s_languages.size()); }
int32_t Language_EntryCount() { return int32_t(s_entryNames.size()); }
int32_t Language_Current() { return s_current; }

const char* Language_Name(int32_t language)
{
    return language >= 0 && size_t(language) < s_languages.size() ? s_languages[size_t(language)].name : nullptr;
}

const char* Language_Region(int32_t language)
{
    return language >= 0 && size_t(language) < s_languages.size() ? s_languages[size_t(language)].region : nullptr;
}

const char* Language_EntryName(int32_t entry)
{
    return entry >= 0 && size_t(entry) < s_entryNames.size() ? s_entryNames[size_t(entry)] : nullptr;
}

const char* Language_Text(int32_t language, int32_t entry)
{
    if (language < 0 || size_t(language) >= s_languages.size())
        return nullptr;
    const Language& l = s_languages[size_t(language)];
    return entry >= 0 && size_t(entry) < l.texts.size() ? l.texts[size_t(entry)] : nullptr;
}
