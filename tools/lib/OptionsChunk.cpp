/*
 * Turns the "options" and "languages" values of a JSON game description into chunk writers, and
 * writes those chunks word by word. Each reader fills a plain definition struct, so a key left out
 * keeps the struct's default, and moves it into a writer. Write runs later on that stored copy and
 * doesn't change it. The words carry no field names, so their order is the format.
 */
#include "OptionsChunk.h"

namespace tools {

void OptionsChunk::Write(GameDataWriter& out) const
{
    out.I32(-1);                      // the newer layout
    out.I32(m_options.version);
    out.U32(m_options.flags);
    out.U32(0);                       // the flag word's upper half
    out.U32(0);
    out.U32(m_options.windowColour);
    // Six words are out by now (0 to 5), so this fills words 6 to 14 and puts the constant count
    // in word 15.
    for (int word = 6; word < 15; ++word)
        out.U32(0);
    out.U32(static_cast<uint32_t>(m_options.constants.size()));
    for (const auto& [name, value] : m_options.constants) {
        out.TextRef(name);
        out.TextRef(value);
    }
}

void LanguagesChunk::Write(GameDataWriter& out) const
{
    out.U32(1);
    out.U32(static_cast<uint32_t>(m_languages.languages.size()));
    out.U32(static_cast<uint32_t>(m_languages.entries.size()));
    for (const std::string& entry : m_languages.entries)
        out.TextRef(entry);
    for (const LanguageDef& language : m_languages.languages) {
        out.TextRef(language.name);
        out.TextRef(language.region);
        // No text count goes out per language, so each must supply exactly entries.size() texts. A
        // short list is padded with empty strings and a long one is cut: with 3 entries and 2
        // texts, the third reference is to an empty string.
        for (size_t e = 0; e < m_languages.entries.size(); ++e)
            out.TextRef(e < language.texts.size() ? language.texts[e] : std::string());
    }
}

namespace {

struct FlagName
{
    const char* key;
    uint32_t bit;
};

// Serves twice in ReadOptionsChunk: it extends the list of accepted keys and maps a key to its
// bit, so a row added here needs no new branch there.
constexpr FlagName kFlagNames[] = {
    {"audio", OPTION_AUDIO},
    {"show_cursor", OPTION_SHOW_CURSOR},
    {"fullscreen_switch", OPTION_FULLSCREEN_SWITCH},
    {"freeze_while_inactive", OPTION_FREEZE_WHILE_INACTIVE},
    {"errors_abort", OPTION_ERRORS_ABORT},
    {"integer_collisions", OPTION_INTEGER_COLLISIONS},
    {"free_file_access", OPTION_FREE_FILE_ACCESS},
    {"array_copy_on_write", OPTION_ARRAY_COPY_ON_WRITE},
};

} // namespace

std::unique_ptr<ChunkWriter> ReadOptionsChunk(const JsonField& value)
{
    OptionsDef o;
    std::vector<std::string> keys = {"version", "window_colour", "constants"};
    for (const FlagName& flag : kFlagNames)
        keys.push_back(flag.key);
    for (const auto& [key, v] : value.Members(keys)) {
        if (key == "version") {
            o.version = static_cast<int32_t>(v.Int(INT32_MIN, INT32_MAX));
        } else if (key == "window_colour") {
            o.windowColour = static_cast<uint32_t>(v.Int(0, UINT32_MAX));
        } else if (key == "constants") {
            for (const JsonField& pair : v.Array()) {
                std::vector<std::string> texts = pair.Strings();
                // Both indexes below need two elements. Pairs keep their JSON order, and a
                // repeated name stays as a second pair.
                if (texts.size() != 2)
                    pair.Fail("expected [name, value]");
                o.constants.emplace_back(texts[0], texts[1]);
            }
        } else {
            // A flag key sets or clears its own bit on top of the defaults: "show_cursor": false
            // drops bit 4 and leaves the other default bits set.
            for (const FlagName& flag : kFlagNames)
                if (key == flag.key)
                    o.flags = v.Bool() ? (o.flags | flag.bit) : (o.flags & ~flag.bit);
        }
    }
    return std::make_unique<OptionsChunk>(std::move(o));
}

std::unique_ptr<ChunkWriter> ReadLanguagesChunk(const JsonField& value)
{
    LanguagesDef def;
    for (const auto& [key, v] : value.Members({"entries", "languages"})) {
        if (key == "entries") {
            def.entries = v.Strings();
        } else {
            // Texts match entry names by position. Their number isn't compared here, since
            // "languages" may be read before "entries"; Write evens it out.
            for (const JsonField& item : v.Array()) {
                LanguageDef language;
                for (const auto& [lk, lv] : item.Members({"name", "region", "texts"})) {
                    if (lk == "name")
                        language.name = lv.String();
                    else if (lk == "region")
                        language.region = lv.String();
                    else
                        language.texts = lv.Strings();
                }
                def.languages.push_back(std::move(language));
            }
        }
    }
    return std::make_unique<LanguagesChunk>(std::move(def));
}

} // namespace tools
