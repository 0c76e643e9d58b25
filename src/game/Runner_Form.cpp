// The game data container: "FORM", its length, then tagged chunks. The first pass reads what the
// start-up needs before the window exists; the second hands every chunk to its reader.
#include "game/Runner_Form.h"
#include "game/Frame_Hooks.h"
#include "gfx/Embedded_Blocks.h"
#include "core/Message_Box.h"
#include "core/Timing.h"
#include "gfx/Texture_Pages.h"

#include "game/Chunk_Readers.h"
#include "gfx/Texture_Chunks.h"
#include "game/Extensions.h"
#include "game/Language_Manager.h"
#include "game/Object_Type.h"
#include "game/Option_Main.h"
#include "gfx/Game_Shaders.h"
#include "core/Game_Data.h"
#include "core/Game_Data_Reader.h"
#include "game/Game_Header.h"
#include "game/Game_Load.h"
#include "game/Path_Main.h"
#include "game/Tag_Manager.h"
#include "game/Room.h"
#include "core/Console.h"
#include "sprite/Sprite_Main.h"
#include "vm/Code_Check.h"
#include "vm/Script_Main.h"
#include "vm/RuntimeError.h"
#include "vm/GC_Main.h"
#include "vm/Locals_Layout.h"
#include "vm/ZqObjectBase.h"
#include "vm/RValue.h"

#include <cstring>
#include <optional>
#include <unordered_map>


// Both ends count as inside: a blob that ends the image still belongs to it.
void GameData_ResetTables()
{
    GameData_SetStringTable({});
    g_CodeList = {};
    g_CodePresent = false;
    g_GlobalInitCodes = {};
    g_GameEndCodes = {};
    LocalsLayout_ClearCodes();
    TexturePages_Free();
}

// Until the folders above fill it: their chunks are taken and nothing more.
constinit ChunkReaderHooks g_ChunkReaderHooks = {
    .sounds = [](const ChunkReader&) { return true; },
    .audioGroups = [](const ChunkReader&) { return true; },
    .audioWaves = [](const ChunkReader&, int) { return true; },
    .backgrounds = [](const ChunkReader&) { return true; },
    .fonts = [](const ChunkReader&) { return true; },
    .timeLines = [](const ChunkReader&) { return true; },
    .animCurves = [](const ChunkReader&) { return true; },
    .sequences = [](const ChunkReader&) { return true; },
    .filterEffects = [](const ChunkReader&) { return true; },
    .resetSounds = [] {},
    .resetBackgrounds = [] {},
    .resetFonts = [] {},
    .resetTimeLines = [] {},
    .forgetLayerEffects = [] {},
    .resetCameras = [] {},
    .resetLayers = [] {},
    .initBackgroundTextures = [] {},
};

namespace {

// The image the first pass checked; the second pass only reads an image it has seen.
const uint8_t* s_checkedImage = nullptr;
size_t s_checkedSize = 0;
// The string table's chunk, whose texts are checked again once the second pass is done.
std::optional<ChunkReader> s_stringChunk;
// Counts of the VARI header, recorded as the global object's slot count.
uint32_t s_globalVariableCount = 0;
uint32_t s_instanceVariableCount = 0;

bool IsTag(const ChunkReader& chunk, const char* tag)
{
    return std::memcmp(chunk.tag, tag, 4) == 0;
}

// Walks the chunks of a checked container, calling visit for each; stops when it answers false.
template <class Visit> bool ForEachChunk(uint8_t* image, size_t size, Visit visit)
{
    size_t position = 8;
    while (position < size) {
        if (size - position < 8)
            return GameData_FailContainer(position, "a chunk header needs 8 bytes, the file has %zu left", size - position);
        ChunkReader chunk;
        chunk.base = image;
        chunk.fileSize = size;
        std::memcpy(chunk.tag, image + position, 4);
        for (int i = 0; i < 4; ++i)
            if (chunk.tag[i] < 0x20 || chunk.tag[i] > 0x7e)
                chunk.tag[i] = '?';
        chunk.start = position + 8;
        chunk.size = ReadU32LE(image + position + 4);
        if (chunk.size > size - chunk.start)
            return GameData_FailContainer(position, "chunk %s of %zu bytes runs past the end of the file at %zu",
                                          chunk.tag, chunk.size, size);
        if (!visit(chunk))
            return false;
        position = chunk.End();
    }
    return true;
}

// A second chunk of a tag that is not empty is damage: every reader fills its tables from one
// chunk, and a second would rewrite what the first resolved in place, or drop or overwrite what it
// made without freeing it. Both passes skip empty chunks, so those may repeat. firstOfTag maps
// each tag met so far to its chunk's header offset.
bool IsFirstOfItsTag(const ChunkReader& chunk, std::unordered_map<uint32_t, size_t>& firstOfTag)
{
    if (chunk.size == 0)
        return true;
    const size_t header = chunk.start - 8;
    // The stored bytes, not the shown tag: two different unprintable tags show alike.
    const auto [first, isFirst] = firstOfTag.emplace(ReadU32LE(chunk.base + header), header);
    if (isFirst)
        return true;
    chunk.record = header;
    return chunk.Fail(header, "a second %s chunk (the first is at offset %zu); a file holds each chunk once",
                      chunk.tag, first->second);
}

bool ContainerIsSound(const uint8_t* image, size_t size)
{
    if (image == nullptr)
        return false;
    if (size < 8 || std::memcmp(image, "FORM", 4) != 0)
        return GameData_FailContainer(0, "the file does not start with \"FORM\"");
    if (size_t(ReadU32LE(image + 4)) + 8 != size) {
        RuntimeError("Error attempting to load wad file with unexpected size %d\n%s", int(size),
                     GameData_PlaceLine(nullptr, "FORM", 4).c_str());
        return false;
    }
    return true;
}

// Every string of the table ends inside the file; fault says how one that does not went wrong.
bool CheckStrings(const ChunkReader& chunk, const GameDataWordTable& table, const char* fault)
{
    for (uint32_t i = 0; i < table.count; ++i) {
        uint32_t entry = GameDataWord(table, i);
        // An entry is a length word, the text and its zero byte; the text is what code uses.
        if (entry > chunk.fileSize - 4 || GameData_CheckedText(chunk.base, chunk.fileSize, entry + 4) == nullptr)
            return chunk.Fail(chunk.start + 4 + 4 * size_t(i), "string %u at file offset %u %s", i, entry, fault);
    }
    return true;
}

bool RecordStrings(const ChunkReader& chunk)
{
    GameDataWordTable table;
    if (!chunk.WordTable(chunk.start, table.count, table.words, "string table"))
        return false;
    if (!CheckStrings(chunk, table, "does not end inside the file"))
        return false;
    GameData_SetStringTable(table);
    s_stringChunk = chunk;
    return true;
}

bool RecordCodeList(const ChunkReader& chunk)
{
    GameDataWordTable table;
    if (!chunk.WordTable(chunk.start, table.count, table.words, "code list"))
        return false;
    g_CodeList = table;
    g_CodePresent = true;
    return true;
}

bool RecordCodeIndices(const ChunkReader& chunk, GameDataWordTable& table, const char* what)
{
    GameDataWordTable read;
    if (!chunk.WordTable(chunk.start, read.count, read.words, what))
        return false;
    table = read;
    return true;
}

bool NineSlice(const ChunkReader&)
{
    g_pDebugConsole->Printf("Nine-slice resource type not handled yet\n");
    return true;
}

bool Ignore(const ChunkReader&) { return true; }

bool OlderHeader(const ChunkReader& chunk)
{
    g_HeaderVersion = 700;
    return GeneralInfo_Load(chunk);
}

bool Sounds(const ChunkReader& chunk) { return g_ChunkReaderHooks.sounds(chunk); }
bool AudioGroups(const ChunkReader& chunk)
{
    return !Option_AudioOn() || g_ChunkReaderHooks.audioGroups(chunk);
}
bool Backgrounds(const ChunkReader& chunk) { return g_ChunkReaderHooks.backgrounds(chunk); }
bool Fonts(const ChunkReader& chunk) { return g_ChunkReaderHooks.fonts(chunk); }
bool TimeLines(const ChunkReader& chunk) { return g_ChunkReaderHooks.timeLines(chunk); }
bool AnimCurves(const ChunkReader& chunk) { return g_ChunkReaderHooks.animCurves(chunk); }
bool Sequences(const ChunkReader& chunk) { return g_ChunkReaderHooks.sequences(chunk); }
bool FilterEffects(const ChunkReader& chunk) { return g_ChunkReaderHooks.filterEffects(chunk); }

bool EmbeddedImages(const ChunkReader& chunk)
{
    bool ok = EmbeddedImage_Load(chunk);
    g_FrameDrawHooks.findParticleShapeImages();
    return ok;
}

bool GlobalInit(const ChunkReader& chunk) { return RecordCodeIndices(chunk, g_GlobalInitCodes, "global-initialisation list"); }
bool GameEnd(const ChunkReader& chunk) { return RecordCodeIndices(chunk, g_GameEndCodes, "game-end list"); }
bool MainAudio(const ChunkReader& chunk) { return g_ChunkReaderHooks.audioWaves(chunk, 0); }

struct ChunkHandler
{
    char tag[5];
    bool (*read)(const ChunkReader& chunk);
};

// The second pass's tag table: each chunk goes to the reader of the subsystem that owns it.
constexpr ChunkHandler kChunkHandlers[] = {
    {"GEN8", GeneralInfo_Load},
    {"GEN7", OlderHeader},
    {"GENL", OlderHeader},
    {"OPTN", Option_Load},
    {"LANG", LoadLanguages},
    {"EXTN", Extension_Load},
    {"SOND", Sounds},
    {"AGRP", AudioGroups},
    {"SPRT", Sprite_Load},
    {"BGND", Backgrounds},
    {"PATH", Path_Load},
    {"SCPT", Script_Load},
    {"GLOB", GlobalInit},
    {"TQEN", GameEnd},
    {"SHDR", Shader_Load},
    {"FONT", Fonts},
    {"TMLN", TimeLines},
    {"OBJT", Object_Load},
    {"ACRV", AnimCurves},
    {"SEQN", Sequences},
    {"TAGS", Tags_Load},
    {"ROOM", Room_Load},
    {"TGIN", TextureGroup_Load},
    {"EMBI", EmbeddedImages},
    {"FEDS", FilterEffects},
    {"TXTR", TexturePages_Load},
    {"TPAG", TexturePageEntries_Load},
    {"AUDO", MainAudio},
    {"FUNC", Function_Load},
    {"CODE", Code_RewriteOlderFormat},
    {"STRG", Ignore},
    {"VARI", Ignore},
    {"NINE", NineSlice},
    {"DAFL", Ignore},
    {"STAT", Ignore},
    {"PSPS", Ignore},
    {"HELP", Ignore},
    {"RASP", Ignore},
};

const ChunkHandler* FindHandler(const char* tag)
{
    for (const ChunkHandler& handler : kChunkHandlers)
        if (std::memcmp(handler.tag, tag, 4) == 0)
            return &handler;
    return nullptr;
}

void ResetAssetTables()
{
    Sprite_Reset();
    g_ChunkReaderHooks.resetSounds();
    g_ChunkReaderHooks.resetBackgrounds();
    PathFreeAll();
    Script_Init();
    g_ChunkReaderHooks.resetFonts();
    g_ChunkReaderHooks.resetTimeLines();
    g_ChunkReaderHooks.forgetLayerEffects();
    Object_Init();
    Room_Init();
    Option_SetDefaults();
    Language_Reset();
    Extension_Reset();
    if (g_IsVersion2Data) {
        g_ChunkReaderHooks.resetCameras();
        Room_MakeDefaultCamera();
        g_ChunkReaderHooks.resetLayers();
    }
}

void MakeGlobalObject()
{
    uint32_t slots = s_globalVariableCount > s_instanceVariableCount ? s_globalVariableCount : s_instanceVariableCount;
    // The count is recorded, not allocated: files claim far more globals than they use, so cells
    // are made in the property map as variables are first set.
    g_pGlobalObject = AllocObject(int32_t(slots), int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    GlobalObject_AddContainer(g_pGlobalObject);
}

} // namespace

void VARI_SetGlobalObjectCounts(uint32_t globals, uint32_t instances)
{
    s_globalVariableCount = globals;
    s_instanceVariableCount = instances;
}

bool LoadChunkHeaders(uint8_t* image, size_t size)
{
    g_GameDataLoadFailed = false;
    GameData_ResetTables();
    Header_Reset();
    Tags_Reset();
    s_checkedImage = nullptr;
    s_checkedSize = 0;
    s_stringChunk.reset();
    g_pGameDataBase = image;
    g_pGameDataEnd = image != nullptr ? image + size : nullptr;
    if (!ContainerIsSound(image, size))
        return false;

    // The whole container is walked once before any chunk is acted on, so that no reader of either
    // pass runs on a file whose chunk sizes do not add up or that holds a chunk twice.
    g_CodeChunkStart = g_CodeChunkEnd = 0;
    std::unordered_map<uint32_t, size_t> firstOfTag;
    if (!ForEachChunk(image, size, [&firstOfTag](const ChunkReader& chunk) {
            if (!IsFirstOfItsTag(chunk, firstOfTag))
                return false;
            // The references of VARI patch words of the code, wherever CODE stands in the file.
            if (IsTag(chunk, "CODE") && chunk.size > 0) {
                g_CodeChunkStart = chunk.start;
                g_CodeChunkEnd = chunk.End();
            }
            return true;
        }))
        return false;
    VARI_SetGlobalObjectCounts(0, 0);
    bool ok = ForEachChunk(image, size, [](const ChunkReader& chunk) {
        if (chunk.size == 0)
            return true;
        if (IsTag(chunk, "GEN7") || IsTag(chunk, "GEN8") || IsTag(chunk, "GENL"))
            return Header_ReadEarly(chunk);
        if (IsTag(chunk, "CODE")) {
            g_pTraceConsole->Printf("Code_Load()\n");
            return RecordCodeList(chunk);
        }
        if (IsTag(chunk, "STRG")) {
            g_pTraceConsole->Printf("ID_STRG\n");
            return RecordStrings(chunk);
        }
        if (IsTag(chunk, "VARI")) {
            g_pTraceConsole->Printf("VARI_Load()\n");
            VARI_Load(chunk);
            return !g_GameDataLoadFailed;
        }
        return true;
    });
    if (ok) {
        s_checkedImage = image;
        s_checkedSize = size;
    }
    return ok;
}

bool ProcessChunks(uint8_t* image, size_t size)
{
    g_pTraceConsole->Printf("initialise everything! %p, %u\n", static_cast<void*>(image), unsigned(size));
    ResetAssetTables();
    if (image == nullptr)
        return false;
    // A file the first pass refused (length word, damaged container or chunk) is not read and the
    // load fails: it never looks like a game with empty tables.
    if (image != s_checkedImage || size != s_checkedSize)
        return false;
    g_GameDataLoadFailed = false;
    // Everything made while the chunks are read lives as long as the game: generation 4.
    struct LoadGeneration {
        LoadGeneration() { GC_BeginGameDataLoad(); }
        ~LoadGeneration() { GC_EndGameDataLoad(); }
    } loadGeneration;
    MakeGlobalObject();

    // The first chunk of a tag nothing reads. The walk goes on past it, so that every such chunk
    // is named, and the file is then refused as any other damaged file is.
    std::optional<ChunkReader> unknown;
    bool ok = ForEachChunk(image, size, [&unknown](const ChunkReader& chunk) {
        g_pTraceConsole->Printf("Process Chunk: %s   %u  (%4.2fMB)\n", chunk.tag, unsigned(chunk.size),
                                double(chunk.size) * (1.0 / 1048576.0));
        if (chunk.size == 0)
            return true;
        const ChunkHandler* handler = FindHandler(chunk.tag);
        if (handler == nullptr) {
            g_pDebugConsole->Printf("unknown Chunk %s:%d\n", chunk.tag, int32_t(ReadU32LE(chunk.base + chunk.start - 8)));
            if (!unknown)
                unknown = chunk;
            return true;
        }
        // Readers answer a flag that the pass ignores; a damaged chunk is what stops the load.
        handler->read(chunk);
        return !g_GameDataLoadFailed;
    });
    if (!ok)
        return false;
    if (unknown) {
        const size_t header = unknown->start - 8;
        unknown->record = header;
        return unknown->Fail(header, "no chunk of this name is known (a damaged tag, or a file this runner cannot read)");
    }
    // Readers change the image in place after the first pass checked the strings (skeleton texts
    // are de-scrambled, reference chains and older code rewritten, page entries renumbered): a
    // string whose text lies in those bytes may have lost its end.
    if (s_stringChunk && !CheckStrings(*s_stringChunk, g_StringTable, "no longer ends inside the file once the chunks were read"))
        return false;
    if (g_CodePresent && !Code_CheckAll())
        return false;
    return !g_GameDataLoadFailed;
}

bool LoadGameData()
{
    g_pTraceConsole->Printf("LoadGameData()\n");
    return ProcessChunks(g_pGameData, g_GameDataSize);
}
