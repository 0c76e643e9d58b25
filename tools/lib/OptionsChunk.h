#pragma once
// The options chunk OPTN (the newer layout, version 2) and the languages chunk LANG.
#include "GameDataWriter.h"
#include "JsonField.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tools {

// Bits of the options flag word.
constexpr uint32_t OPTION_AUDIO = 1u << 2;
constexpr uint32_t OPTION_SHOW_CURSOR = 1u << 4;
constexpr uint32_t OPTION_FULLSCREEN_SWITCH = 1u << 9;
constexpr uint32_t OPTION_FREEZE_WHILE_INACTIVE = 1u << 15;
constexpr uint32_t OPTION_ERRORS_ABORT = 1u << 21;
constexpr uint32_t OPTION_INTEGER_COLLISIONS = 1u << 27;
constexpr uint32_t OPTION_FREE_FILE_ACCESS = 1u << 28;
constexpr uint32_t OPTION_ARRAY_COPY_ON_WRITE = 1u << 29;

struct OptionsDef
{
    int32_t version = 2;
    uint32_t flags = OPTION_SHOW_CURSOR | OPTION_FULLSCREEN_SWITCH | OPTION_ARRAY_COPY_ON_WRITE;
    uint32_t windowColour = 0xFFFFFF;
    std::vector<std::pair<std::string, std::string>> constants; // name, value text
};

class OptionsChunk : public ChunkWriter
{
public:
    explicit OptionsChunk(OptionsDef options) : m_options(std::move(options)) {}
    std::string Tag() const override { return "OPTN"; }
    void Write(GameDataWriter& out) const override;

private:
    OptionsDef m_options;
};

struct LanguageDef
{
    std::string name;
    std::string region;
    std::vector<std::string> texts; // one per entry name
};

struct LanguagesDef
{
    std::vector<std::string> entries;
    std::vector<LanguageDef> languages;
};

class LanguagesChunk : public ChunkWriter
{
public:
    explicit LanguagesChunk(LanguagesDef languages) : m_languages(std::move(languages)) {}
    std::string Tag() const override { return "LANG"; }
    void Write(GameDataWriter& out) const override;

private:
    LanguagesDef m_languages;
};

// The "options" and "languages" keys of a game description.
std::unique_ptr<ChunkWriter> ReadOptionsChunk(const JsonField& value);
std::unique_ptr<ChunkWriter> ReadLanguagesChunk(const JsonField& value);

} // namespace tools
