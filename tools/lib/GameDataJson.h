#pragma once
// The JSON description of a game (tools/README.md lists its keys) read into a builder.
#include "GameDataBuilder.h"
#include "JsonField.h"

#include <filesystem>
#include <string>

namespace tools {

// Reads a description into `builder`; "code_files" are found relative to `baseDir`.
void LoadGameDescription(GameDataBuilder& builder, const std::string& json, const std::filesystem::path& baseDir = {});

std::vector<uint8_t> BuildGameDataFromJson(const std::string& json, const std::filesystem::path& baseDir = {});

// A top-level key of the description that a further chunk's writer reads. An issue that adds a
// chunk adds its entry to the table in GameDataJson.cpp.
struct JsonChunkKind
{
    const char* key;
    std::unique_ptr<ChunkWriter> (*make)(const JsonField& value);
};

} // namespace tools
