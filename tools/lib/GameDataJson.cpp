/*
 * Fills a GameDataBuilder from a JSON description. LoadGameDescription walks the top-level keys:
 * header, code, texts, tags, raw chunks and audio group files are handled here, and the other keys
 * go to the reader functions listed in ChunkKinds, each of which returns a finished chunk writer.
 * Values are checked while they are read, so a fault can be reported at the JSON field that caused
 * it. Nothing is laid out until the builder's Build runs.
 */
#include "GameDataJson.h"

#include "AnimCurvesChunk.h"
#include "SequencesChunk.h"
#include "AudioChunks.h"
#include "EffectsChunk.h"
#include "ExtensionsChunk.h"
#include "ObjectsChunk.h"
#include "OptionsChunk.h"
#include "PathsChunk.h"
#include "RoomsChunk.h"
#include "ShadersChunk.h"
#include "TimelinesChunk.h"

#include <fstream>
#include <memory>
#include <sstream>

namespace tools {

namespace {

// Writers of further chunks, by the key that describes them.
const std::vector<JsonChunkKind>& ChunkKinds()
{
    // This table supplies both the accepted top-level keys and the function called for each, so a
    // new kind of chunk needs only a line here.
    static const std::vector<JsonChunkKind> kinds = {
        {"options", ReadOptionsChunk},
        {"languages", ReadLanguagesChunk},
        {"objects", ReadObjectsChunk},
        {"rooms", ReadRoomsChunk},
        {"paths", ReadPathsChunk},
        {"extensions", ReadExtensionsChunk},
        {"effects", ReadEffectsChunk},
        {"shaders", ReadShadersChunk},
        {"anim_curves", ReadAnimCurvesChunk},
        {"sequences", ReadSequencesChunk},
        {"timelines", ReadTimelinesChunk},
        {"sounds", ReadSoundChunk},
        {"audio_groups", ReadAudioGroupChunk},
        {"audio", ReadAudioDataChunk},
    };
    return kinds;
}

// Null clears a header text, which differs from leaving the key out: then the header keeps the
// value it had.
std::optional<std::string> OptionalText(const JsonField& field)
{
    if (json_object_is_type(field.Raw(), json_type_null))
        return std::nullopt;
    return field.String();
}

void ReadHeader(GameHeader& h, const JsonField& field)
{
    // The limits passed to Int lie within each target field's range, so the casts lose nothing.
    // For game_flags they stop at INT64_MAX, which leaves the top bit of the 64 out of reach.
    for (const auto& [key, value] : field.Members(
             {"debugging_off", "bytecode_version", "name", "config", "last_instance_id", "last_tile_id", "game_id",
              "project_name", "version", "window_width", "window_height", "window_flags", "display_name",
              "game_flags", "debugger_port", "room_order", "game_speed"})) {
        if (key == "debugging_off")
            h.debuggingOff = static_cast<uint8_t>(value.Int(0, 255));
        else if (key == "bytecode_version")
            h.bytecodeVersion = static_cast<uint8_t>(value.Int(15, 255));
        else if (key == "name")
            h.name = OptionalText(value);
        else if (key == "config")
            h.config = OptionalText(value);
        else if (key == "last_instance_id")
            h.lastInstanceId = static_cast<uint32_t>(value.Int(0, UINT32_MAX));
        else if (key == "last_tile_id")
            h.lastTileId = static_cast<uint32_t>(value.Int(0, UINT32_MAX));
        else if (key == "game_id")
            h.gameId = static_cast<uint32_t>(value.Int(0, UINT32_MAX));
        else if (key == "project_name")
            h.projectName = OptionalText(value);
        else if (key == "version") {
            auto parts = value.Array();
            // The loop below reads parts 0 to 3 without further checks, so the count has to be
            // exact.
            if (parts.size() != 4)
                value.Fail("expected [major, minor, release, build]");
            for (int i = 0; i < 4; ++i)
                h.version[i] = static_cast<int32_t>(parts[i].Int(INT32_MIN, INT32_MAX));
        } else if (key == "window_width")
            h.windowWidth = static_cast<uint32_t>(value.Int(0, UINT32_MAX));
        else if (key == "window_height")
            h.windowHeight = static_cast<uint32_t>(value.Int(0, UINT32_MAX));
        else if (key == "window_flags")
            h.windowFlags = static_cast<uint32_t>(value.Int(0, UINT32_MAX));
        else if (key == "display_name")
            h.displayName = OptionalText(value);
        else if (key == "game_flags")
            h.gameFlags = static_cast<uint64_t>(value.Int(0, INT64_MAX));
        else if (key == "debugger_port")
            h.debuggerPort = static_cast<uint32_t>(value.Int(0, 65535));
        else if (key == "room_order") {
            // A given room order replaces the one in the header instead of extending it, so []
            // leaves no rooms in it.
            h.roomOrder.clear();
            for (const JsonField& room : value.Array())
                h.roomOrder.push_back(static_cast<int32_t>(room.Int(INT32_MIN, INT32_MAX)));
        } else if (key == "game_speed")
            h.gameSpeed = static_cast<float>(value.Number());
    }
}

AssetTags ReadTags(const JsonField& field)
{
    AssetTags tags;
    for (const auto& [key, value] : field.Members({"kind", "index", "tags"})) {
        if (key == "kind") {
            // The kind may be a name or a plain number. A name is looked up, and a negative result
            // means it is unknown.
            if (value.IsString()) {
                tags.kind = AssetKindFromName(value.String());
                if (tags.kind < 0)
                    value.Fail("unknown asset kind \"" + value.String() + "\"");
            } else {
                // A number is only held to one byte and not compared with the known kinds, so a
                // description can also use kinds that have no name.
                tags.kind = static_cast<int>(value.Int(0, 255));
            }
        } else if (key == "index") {
            // The index may take up to 24 bits, that is 16777215 at most.
            tags.index = static_cast<int>(value.Int(0, 0xFFFFFF));
        } else if (key == "tags") {
            tags.tags = value.Strings();
        }
    }
    return tags;
}

std::unique_ptr<ChunkWriter> ReadRawChunk(const JsonField& field)
{
    std::string tag;
    std::vector<uint8_t> bytes;
    for (const auto& [key, value] : field.Members({"tag", "hex"})) {
        if (key == "tag")
            tag = value.String();
        else
            bytes = value.Hex();
    }
    // Tested after the loop, so a missing tag, still empty, fails here as well. A missing "hex" is
    // accepted and gives a chunk with no content.
    if (tag.size() != 4)
        field.Fail("\"tag\" must be four characters");
    return std::make_unique<RawChunk>(tag, std::move(bytes));
}

// {"group": N, "audio": [blobs]}: the AUDO chunk of an audio group's own file.
void ReadAudioGroupFile(GameDataBuilder& builder, const JsonField& field)
{
    // 0 can stand for "not given" because the range below starts at 1.
    int32_t group = 0;
    std::unique_ptr<ChunkWriter> audio;
    for (const auto& [key, value] : field.Members({"group", "audio"})) {
        if (key == "group")
            group = static_cast<int32_t>(value.Int(1, INT32_MAX));
        else
            audio = ReadAudioDataChunk(value);
    }
    if (group == 0 || audio == nullptr)
        field.Fail("expected \"group\" and \"audio\"");
    builder.AddAudioGroupFile(group, std::move(audio));
}

std::string ReadFile(const std::filesystem::path& path, const JsonField& field)
{
    // Binary mode keeps the text byte for byte, with no translation of line ends.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        field.Fail("cannot read " + path.string());
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

void LoadGameDescription(GameDataBuilder& builder, const std::string& json, const std::filesystem::path& baseDir)
{
    // The deleter releases the parsed tree on every way out, including a thrown error. The tree
    // lives to the end of the function, so the fields below can refer into it.
    std::unique_ptr<json_object, int (*)(json_object*)> root(ParseJson(json), json_object_put);
    std::vector<std::string> keys = {"header",      "code",   "code_files", "strings", "tags", "chunks",
                                     "chunk_order", "audio_group_files"};
    for (const JsonChunkKind& kind : ChunkKinds())
        keys.push_back(kind.key);

    for (const auto& [key, value] : JsonField(root.get(), "").Members(keys)) {
        if (key == "header") {
            ReadHeader(builder.Header(), value);
        } else if (key == "code") {
            // Code is either one text or an array of lines. Each line gets its own line end, so
            // ["a", "b"] becomes "a\nb\n".
            std::string text;
            if (value.IsString()) {
                text = value.String();
            } else {
                for (const std::string& line : value.Strings())
                    text += line + "\n";
            }
            builder.AddAssembly(text, "code");
        } else if (key == "code_files") {
            for (const JsonField& file : value.Array()) {
                // A relative name is taken from baseDir; an absolute one replaces it, as the path
                // operator does.
                std::filesystem::path path = baseDir / file.String();
                // The path goes along as the source name, which tells this file's code apart from
                // the other sources.
                builder.AddAssembly(ReadFile(path, file), path.string());
            }
        } else if (key == "strings") {
            for (std::string& text : value.Strings())
                builder.AddString(std::move(text));
        } else if (key == "tags") {
            for (const JsonField& item : value.Array())
                builder.AddTags(ReadTags(item));
        } else if (key == "chunks") {
            for (const JsonField& item : value.Array())
                builder.AddChunk(ReadRawChunk(item));
        } else if (key == "chunk_order") {
            // Once set, this order also decides which chunks are written at all, the program's own
            // included, whether they come from keys before or after this one.
            builder.SetChunkOrder(value.Strings());
        } else if (key == "audio_group_files") {
            for (const JsonField& item : value.Array())
                ReadAudioGroupFile(builder, item);
        } else {
            // The key list was extended from this same table, so a key that reaches this branch is
            // one of its entries.
            for (const JsonChunkKind& kind : ChunkKinds())
                if (key == kind.key)
                    builder.AddChunk(kind.make(value));
        }
    }
}

// Returns only the main file's bytes. Audio group files and the debug companion need a builder of
// the caller's own, filled with LoadGameDescription.
std::vector<uint8_t> BuildGameDataFromJson(const std::string& json, const std::filesystem::path& baseDir)
{
    GameDataBuilder builder;
    LoadGameDescription(builder, json, baseDir);
    return builder.Build();
}

} // namespace tools
