// Loading builder-made game data files: what the two passes record and resolve, and how they
// refuse unknown, damaged and dangerous files.
#include "support/Game_Data_Load.h"
#include "support/Sample_Programs.h"
#include "game/Game_Data_Test_Util.h"
#include "sprite/Skeleton_Fixture.h"

#include "GameDataBuilder.h"
#include "SpritesChunk.h"
#include "core/Game_Data.h"
#include "core/Runner_State.h"
#include "game/Game_Header.h"
#include "game/Runner_Form.h"
#include "game/Tag_Manager.h"
#include "vm/Code_Entry.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Main.h"
#include "vm/GC_Thread.h"
#include "vm/Code_Function.h"
#include "vm/Script_Main.h"
#include "vm/Variable_Builtin.h"
#include "vm/VMBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include <sys/resource.h>

namespace {

tools::GameDataBuilder GameWithProgram(const char* assembly = kSampleProgram)
{
    tools::GameDataBuilder game;
    game.AddAssembly(assembly);
    return game;
}

std::vector<Instruction> CodeOf(int index)
{
    CCode code(index, 0);
    return Instructions(code.m_pCode->m_pCode, uint32_t(code.m_pCode->m_size));
}

TEST(GameDataLoad, HeaderValuesAndRoomOrderAreRead)
{
    tools::GameDataBuilder game = GameWithProgram();
    tools::GameHeader& h = game.Header();
    h.windowWidth = 1024;
    h.windowHeight = 768;
    h.gameId = 42;
    h.lastInstanceId = 100500;
    h.roomOrder = {2, 0, 1};
    h.gameSpeed = 30.0f;
    h.displayName = "Shown";
    h.debuggerPort = 6510;
    std::vector<uint8_t> image = game.Build();
    LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;

    EXPECT_EQ(g_BytecodeVersion, 17);
    EXPECT_TRUE(g_NewCodeFormat);
    EXPECT_TRUE(g_IsVersion2Data);
    EXPECT_EQ(g_HeaderVersion, 800);
    EXPECT_EQ(g_GameHeader.windowWidth, 1024);
    EXPECT_EQ(g_GameHeader.windowHeight, 768);
    EXPECT_EQ(g_GameHeader.gameId, 42);
    EXPECT_EQ(g_GameHeader.lastInstanceId, 100500);
    EXPECT_EQ(g_GameHeader.roomOrder, (std::vector<int32_t>{2, 0, 1}));
    EXPECT_DOUBLE_EQ(g_GameHeader.gameSpeed, 30.0);
    EXPECT_EQ(g_GameHeader.configName, "Default");
    EXPECT_EQ(g_GameHeader.displayName, "Shown");
    EXPECT_EQ(g_GameHeader.debuggerPort, 6510);
    EXPECT_EQ(g_GameHeader.gameFlags, 0u);
}

TEST(GameDataLoad, ScriptsCodeEntriesAndInitialisationListsAreRecorded)
{
    std::vector<uint8_t> image = GameWithProgram().Build();
    LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;

    ASSERT_EQ(Script_Count(), 1);
    EXPECT_EQ(Script_Find("helper"), 100000);
    EXPECT_STREQ(Script_GetName(100000), "helper");
    EXPECT_EQ(g_CodeList.count, 2u);
    ASSERT_EQ(g_GlobalInitCodes.count, 1u);
    EXPECT_EQ(GameDataWord(g_GlobalInitCodes, 0), 0u);

    CCode helper(1, 0);
    EXPECT_STREQ(helper.m_pName, "helper");
    EXPECT_EQ(helper.m_arguments, 2);
    EXPECT_EQ(helper.m_kind, 1);
    ASSERT_NE(helper.m_pCode, nullptr);
    EXPECT_EQ(helper.m_pCode->m_size, 12);
    CCode beyond(7, 0);
    EXPECT_EQ(beyond.m_pCode, nullptr);
    EXPECT_STREQ(beyond.m_pSource, "");
}

TEST(GameDataLoad, FunctionAndVariableOperandsHoldResolvedIds)
{
    std::vector<uint8_t> image = GameWithProgram().Build();
    LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;

    int32_t showDebugMessage = -1;
    ASSERT_TRUE(Function_Find("show_debug_message", &showDebugMessage));
    ASSERT_LT(showDebugMessage, g_BuiltinCount);

    std::vector<uint32_t> calls;
    std::vector<uint32_t> variables;
    for (const Instruction& i : CodeOf(0)) {
        if (VM_IsOp(i.word, Opcode::Call))
            calls.push_back(i.operand);
        if (VM_HasOperand(i.word) && VM_FirstType(i.word) == VM_TYPE_VARIABLE)
            variables.push_back(i.operand);
    }
    EXPECT_EQ(calls, (std::vector<uint32_t>{uint32_t(showDebugMessage), 100000u}));

    ASSERT_EQ(variables.size(), 3u);
    const uint32_t hits = variables[0] & 0x07FFFFFFu;
    EXPECT_GE(hits, 100000u);
    EXPECT_EQ(variables[2] & 0x07FFFFFFu, hits) << "both uses of hits get one id";
    EXPECT_EQ(variables[1] & 0x07FFFFFFu, uint32_t(FindBuiltinVariable("x"))) << "x is the built-in";
    // The scope and index bits around the id survive the patch.
    EXPECT_EQ(variables[1] & 0xF8000000u, 0xA0000000u);
}

TEST(GameDataLoad, AssetTagsAnswer)
{
    tools::GameDataBuilder game = GameWithProgram();
    game.AddTags({1, 3, {"enemy", "boss"}});
    game.AddTags({0, 5, {"enemy"}});
    std::vector<uint8_t> image = game.Build();
    LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;

    const char* boss[] = {"boss"};
    const char* both[] = {"boss", "friend"};
    const char* enemy[] = {"enemy"};
    EXPECT_TRUE(Tags_HasTags(3, 1, boss, 1, false));
    EXPECT_FALSE(Tags_HasTags(3, 1, both, 2, true)) << "a text no asset carries makes an all-query false";
    EXPECT_TRUE(Tags_HasTags(3, 1, both, 2, false));
    EXPECT_FALSE(Tags_HasTags(5, 0, boss, 1, false));
    EXPECT_EQ(Tags_GetAssetIds(enemy, 1, 1), std::vector<int32_t>{3});
    EXPECT_EQ(Tags_GetAssetIds(enemy, -1, 1).size(), 2u);
    ASSERT_NE(Tags_Find(3, 1), nullptr);
    EXPECT_EQ(Tags_Find(3, 1)->tags.size(), 2u);
}

// Every unknown chunk is named; the file is then refused as damaged, at the first of them.
TEST(GameDataLoad, UnknownTagsFailTheLoadAfterReadingEveryChunk)
{
    tools::GameDataBuilder game = GameWithProgram();
    game.AddChunk(std::make_unique<tools::RawChunk>("ZZZZ", std::vector<uint8_t>{1, 2, 3, 4}));
    game.AddChunk(std::make_unique<tools::RawChunk>("YYYY", std::vector<uint8_t>{1, 2, 3, 4}));
    game.AddChunk(std::make_unique<tools::RawChunk>("XXXX", std::vector<uint8_t>{}));
    game.AddChunk(std::make_unique<tools::RawChunk>("NINE", std::vector<uint8_t>{0, 0, 0, 0}));
    std::vector<uint8_t> image = game.Build();
    const std::string zzzz = std::to_string(ChunkPayload(image, "ZZZZ") - 8);
    testing::internal::CaptureStdout();
    LoadOutcome outcome = LoadImage(image);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(outcome.loaded);
    EXPECT_EQ(outcome.error, "Error on load\nThe game data is damaged: chunk ZZZZ at offset " + zzzz +
                                 ": no chunk of this name is known (a damaged tag, or a file this runner cannot read)\n"
                                 "While reading game file (not named): chunk ZZZZ, record at file offset " + zzzz + "\n");
    EXPECT_NE(out.find("unknown Chunk ZZZZ:" + std::to_string(int32_t(ReadU32LE(reinterpret_cast<const uint8_t*>("ZZZZ"))))),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("unknown Chunk YYYY:"), std::string::npos);
    EXPECT_EQ(out.find("unknown Chunk XXXX:"), std::string::npos) << "an empty chunk is skipped";
    EXPECT_NE(out.find("Nine-slice resource type not handled yet\n"), std::string::npos);
}

TEST(GameDataLoad, LengthWordOffByOneRaisesTheSizeErrorAndLoadsNothing)
{
    std::vector<uint8_t> image = GameWithProgram().Build();
    SetWord(image, 4, WordAt(image, 4) + 1);
    LoadOutcome outcome = LoadImage(image);
    EXPECT_FALSE(outcome.loaded);
    EXPECT_EQ(outcome.error, "Error attempting to load wad file with unexpected size " + std::to_string(image.size()) +
                                 "\nWhile reading game file (not named): chunk FORM, record at file offset 4\n");
    // Even when the error returns, the second pass refuses the file instead of loading nothing.
    EXPECT_FALSE(ProcessChunks(image.data(), image.size()));
}

TEST(GameDataLoad, TexturePageEntriesMustLieInsideTheFile)
{
    tools::GameDataBuilder game = GameWithProgram();
    game.AddChunk(std::make_unique<tools::RawChunk>("TPAG", std::vector<uint8_t>{1, 0, 0, 0, 0xf0, 0xff, 0xff, 0x0f}));
    std::vector<uint8_t> image = game.Build();
    LoadOutcome outcome = LoadImage(image);
    EXPECT_FALSE(outcome.loaded);
    EXPECT_NE(outcome.error.find("texture page entry 0 at 268435440 runs past the end of the file"), std::string::npos)
        << outcome.error;
}

TEST(GameDataLoad, SlackAfterTheLastStructureOfAChunkIsAccepted)
{
    tools::GameDataBuilder game = GameWithProgram();
    // The builder writes a tags chunk of its own: it is left out, so that the file holds only this one.
    game.SetChunkOrder({"GEN8", "SCPT", "GLOB", "TQEN", "FUNC", "CODE", "STRG", "VARI"});
    std::vector<uint8_t> padded = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    padded.resize(padded.size() + 16, 0);
    std::vector<uint8_t> image = game.Build();
    AppendChunk(image, "TAGS", padded);
    LoadOutcome outcome = LoadImage(image);
    EXPECT_TRUE(outcome.loaded) << outcome.error;
}

// Files carry counts above their records: the global object records the count, and its cells
// are made as variables are set, so a claim of a hundred million globals costs no memory.
TEST(GameDataLoad, VariableCountsAboveTheRecordsLoad)
{
    std::vector<uint8_t> image = GameWithProgram().Build();
    const size_t vari = ChunkPayload(image, "VARI");
    SetWord(image, vari, 335);
    SetWord(image, vari + 4, 300);
    LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    ASSERT_NE(g_pGlobalObject, nullptr);
    EXPECT_GE(g_pGlobalObject->m_numSlots, 335);

    tools::GameDataBuilder claiming = GameWithProgram();
    claiming.ClaimGlobalVariables(100'000'000);
    std::vector<uint8_t> large = claiming.Build();
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    outcome = LoadImage(large);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    EXPECT_EQ(g_pGlobalObject->m_numSlots, 100'000'000);
    EXPECT_EQ(g_pGlobalObject->m_slots, nullptr);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024) << "kilobytes more at the peak";
}

// The code-locals table: after FUNC's count and its 12-byte function records.
size_t CodeLocalsTable(const std::vector<uint8_t>& image)
{
    const size_t func = ChunkPayload(image, "FUNC");
    return func + 4 + 12 * size_t(WordAt(image, func));
}

struct Damage
{
    const char* what;
    void (*apply)(std::vector<uint8_t>& image);
    const char* expected; // part of the error text
    bool withSprite = false; // the game also holds one sprite
};

// A second SPRT chunk, after the last chunk, holding the first one's sprites: its offset table is
// moved with it, so that their entries lie inside it as a reader wants them.
void AppendCopyOfTheSprites(std::vector<uint8_t>& image)
{
    const size_t sprites = ChunkPayload(image, "SPRT");
    std::vector<uint8_t> copy(image.begin() + long(sprites), image.begin() + long(sprites + WordAt(image, sprites - 4)));
    const uint32_t moved = uint32_t(image.size() + 8 - sprites);
    for (uint32_t slot = 0; slot < WordAt(copy, 0); ++slot)
        SetWord(copy, 4 + 4 * size_t(slot), WordAt(copy, 4 + 4 * size_t(slot)) + moved);
    AppendChunk(image, "SPRT", copy);
}

const char kSecondSpriteChunk[] = "a second SPRT chunk (the first is at offset ";

const Damage kDamage[] = {
    {"no FORM", [](std::vector<uint8_t>& i) { i[0] = 'X'; }, "does not start with \"FORM\""},
    {"cut inside a chunk", [](std::vector<uint8_t>& i) { i.resize(i.size() - 10); FixLength(i); }, "runs past the end of the file"},
    {"bytes after the last chunk", [](std::vector<uint8_t>& i) { i.resize(i.size() + 5, 0); FixLength(i); }, "a chunk header needs 8 bytes"},
    {"chunk size past the end", [](std::vector<uint8_t>& i) { SetWord(i, ChunkPayload(i, "SCPT") - 4, 0x7fffffff); }, "chunk SCPT of"},
    {"string count", [](std::vector<uint8_t>& i) { SetWord(i, ChunkPayload(i, "STRG"), 0x40000000); }, "chunk STRG at offset"},
    {"string offset", [](std::vector<uint8_t>& i) { SetWord(i, ChunkPayload(i, "STRG") + 4, 0xfffffff0); }, "does not end inside the file"},
    {"code list count", [](std::vector<uint8_t>& i) { SetWord(i, ChunkPayload(i, "CODE"), 1000); }, "code list count 1000 runs past"},
    {"code entry offset", [](std::vector<uint8_t>& i) { SetWord(i, ChunkPayload(i, "CODE") + 4, 3); }, "code entry (20 bytes) runs past"},
    {"bytecode length",
     [](std::vector<uint8_t>& i) {
         size_t entry = WordAt(i, ChunkPayload(i, "CODE") + 4);
         SetWord(i, entry + 4, 0x10000);
     },
     "lies outside the CODE chunk"},
    {"function reference count",
     [](std::vector<uint8_t>& i) { SetWord(i, ChunkPayload(i, "FUNC") + 8, 0x7fffffff); }, "references, more than the code holds"},
    {"function reference outside the code",
     [](std::vector<uint8_t>& i) { SetWord(i, ChunkPayload(i, "FUNC") + 12, 8); }, "lies outside the code"},
    {"function name", [](std::vector<uint8_t>& i) { SetWord(i, ChunkPayload(i, "FUNC") + 4, 0xfffffff0); }, "function name at file offset"},
    {"variable counts", [](std::vector<uint8_t>& i) { SetWord(i, ChunkPayload(i, "VARI"), 0x7fffffff); }, "variable counts"},
    {"variable reference", [](std::vector<uint8_t>& i) { SetWord(i, ChunkPayload(i, "VARI") + 12 + 16, 4); }, "lies outside the code"},
    {"room order count", [](std::vector<uint8_t>& i) { SetWord(i, ChunkPayload(i, "GEN8") + 4 * 32, 0x10000000); }, "room order count"},
    {"chunk sizes that do not add up", [](std::vector<uint8_t>& i) { SetWord(i, ChunkPayload(i, "GEN8") - 4, 40); },
     "runs past the end of the file"},
    {"script entry", [](std::vector<uint8_t>& i) { SetWord(i, ChunkPayload(i, "SCPT") + 4, 0xfffffff0); }, "script entry (8 bytes) runs past"},
    {"global-initialisation count", [](std::vector<uint8_t>& i) { SetWord(i, ChunkPayload(i, "GLOB"), 99); }, "global-initialisation list count 99"},
    {"code-locals count", [](std::vector<uint8_t>& i) { SetWord(i, CodeLocalsTable(i), 0x10000000); },
     "chunk FUNC at offset"},
    {"code-locals entry name", [](std::vector<uint8_t>& i) { SetWord(i, CodeLocalsTable(i) + 8, 0xfffffff0); },
     "code-locals entry name at file offset"},
    {"code-locals local count", [](std::vector<uint8_t>& i) { SetWord(i, CodeLocalsTable(i) + 4, 0x01000000); },
     "locals, more than the chunk holds"},
    {"code-locals local name", [](std::vector<uint8_t>& i) { SetWord(i, CodeLocalsTable(i) + 16, 0xfffffff0); },
     "local variable name at file offset"},
    // Readers fill their tables from one chunk: the sprites of a first SPRT chunk were dropped
    // from a table a second one sized smaller, or overwritten in it, and never freed.
    {"a second sprite chunk with no sprites", [](std::vector<uint8_t>& i) { AppendChunk(i, "SPRT", {0, 0, 0, 0}); },
     kSecondSpriteChunk, true},
    {"a second sprite chunk with the same sprites", AppendCopyOfTheSprites, kSecondSpriteChunk, true},
};

class GameDataDamage : public testing::TestWithParam<Damage>
{
};

TEST_P(GameDataDamage, FailsTheLoadWithAClearMessage)
{
    tools::GameDataBuilder game = GameWithProgram();
    if (GetParam().withSprite) {
        tools::SpriteSpec sprite;
        sprite.name = "spr";
        sprite.frames = {-1};
        game.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{sprite}));
    }
    std::vector<uint8_t> image = game.Build();
    GetParam().apply(image);
    LoadOutcome outcome = LoadImage(image);
    EXPECT_FALSE(outcome.loaded);
    EXPECT_NE(outcome.error.find(GetParam().expected), std::string::npos) << outcome.error;
}

INSTANTIATE_TEST_SUITE_P(Cases, GameDataDamage, testing::ValuesIn(kDamage), [](const auto& info) {
    std::string name = info.param.what;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

// Each failure keeps its own text and adds a line naming the game file, the chunk and the file
// offset of the record being read (never a damaged value); a name nothing knows is shown as it is.
TEST(GameDataLoad, LoadFailuresNameTheFileTheChunkAndTheRecord)
{
    ReplaceStateText(g_pGameFileName, "/games/broken.win");
    const std::vector<uint8_t> good = GameWithProgram().Build();
    const size_t func = ChunkPayload(good, "FUNC"), code = ChunkPayload(good, "CODE"), gen8 = ChunkPayload(good, "GEN8");
    const std::string file = "While reading game file /games/broken.win: ";
    struct Case
    {
        const char* what;
        size_t offset; // of the word to change; 0 cuts the file short instead
        uint32_t value;
        std::string text, place;
    } cases[] = {
        {"a file cut short", 0, 0, "unexpected size", "chunk FORM, record at file offset 4\n"},
        // Offset 7 is the high byte of the FORM length: a zero byte, an empty text.
        {"an empty function name", func + 4, 7, "Unable to find function \n",
         "chunk FUNC, record at file offset " + std::to_string(func + 4) + ", named <empty>\n"},
        {"an unprintable function name", func + 4, uint32_t(gen8 + 1), "Unable to find function \x11\n",
         "chunk FUNC, record at file offset " + std::to_string(func + 4) + ", named <hex 11>\n"},
        {"a damaged code entry offset", code + 4, 3756543476u, "chunk CODE at offset 3756543476",
         "chunk CODE, record at file offset " + std::to_string(code + 4) + "\n"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = good;
        if (c.offset == 0)
            image.resize(image.size() - 10);
        else
            SetWord(image, c.offset, c.value);
        const LoadOutcome outcome = LoadImage(image);
        EXPECT_FALSE(outcome.loaded) << c.what;
        EXPECT_NE(outcome.error.find(c.text), std::string::npos) << c.what << ": " << outcome.error;
        EXPECT_NE(outcome.error.find(file + c.place), std::string::npos) << c.what << ": " << outcome.error;
    }
    ReplaceStateText(g_pGameFileName, nullptr);
}

// A variable's name may be any text of the file, even one in a code word that resolving its own
// references rewrites: a later reference outside the code is reported under the name the file
// stored, not the bytes of its id.
TEST(GameDataLoad, AVariableNamedByACodeWordItRewritesIsReportedAsStored)
{
    std::vector<uint8_t> image = GameWithProgram().Build();
    const size_t record = ChunkPayload(image, "VARI") + 12;
    // The first reference's operand word holds "ab" and its zero byte; read as the distance to
    // the second reference, those bytes put it outside the code.
    const size_t word = WordAt(image, record + 16) + 4;
    const uint8_t text[4] = {'a', 'b', 0, 0x80};
    std::memcpy(&image[word], text, sizeof text);
    SetWord(image, record, uint32_t(word));
    SetWord(image, record + 12, 2);
    const LoadOutcome outcome = LoadImage(image);
    EXPECT_FALSE(outcome.loaded);
    EXPECT_NE(outcome.error.find("reference 1 of variable ab at file offset"), std::string::npos) << outcome.error;
}

// The strings are checked by the first pass; a skeleton's texts are de-scrambled by the second,
// where they lie in the image. A string whose text lies in one and ends the file there no longer
// ends inside the file: the load is refused, naming the string, before any code reads it.
TEST(GameDataLoad, AStringInsideASkeletonPayloadThatLosesItsEndFailsTheLoad)
{
    const std::string text = "spare";
    tools::GameDataBuilder game = GameWithProgram();
    game.AddString(text);
    tools::SpriteSpec sprite;
    sprite.name = "spr";
    sprite.kind = 2;
    sprite.skeletonPayload = tools::SkeletonPayload(1, SkeletonJsonStoringText(text), "", {});
    game.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{sprite}));
    game.SetChunkOrder({"GEN8", "SCPT", "GLOB", "TQEN", "TAGS", "FUNC", "CODE", "STRG", "VARI", "SPRT"});
    std::vector<uint8_t> image = game.Build();
    const size_t inside = image.size() - text.size() - 1;
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(&image[inside])), text);
    const size_t strings = ChunkPayload(image, "STRG");
    uint32_t index = 0;
    while (index < WordAt(image, strings) && std::string(reinterpret_cast<const char*>(&image[WordAt(image, strings + 4 + 4 * index) + 4])) != text)
        ++index;
    ASSERT_LT(index, WordAt(image, strings));
    SetWord(image, strings + 4 + 4 * index, uint32_t(inside - 4));

    const LoadOutcome outcome = LoadImage(image);
    EXPECT_FALSE(outcome.loaded);
    EXPECT_NE(outcome.error.find("string " + std::to_string(index) + " at file offset " + std::to_string(inside - 4) +
                                 " no longer ends inside the file"),
              std::string::npos)
        << outcome.error;
}

TEST(GameDataLoad, EveryTruncationFailsCleanly)
{
    const std::vector<uint8_t> whole = GameWithProgram().Build();
    for (size_t size = 0; size < whole.size(); size += 3) {
        std::vector<uint8_t> image(whole.begin(), whole.begin() + long(size));
        if (image.size() >= 8)
            FixLength(image);
        LoadOutcome outcome = LoadImage(image);
        EXPECT_FALSE(outcome.loaded && outcome.error.empty() && size < whole.size() - 64) << "cut at " << size;
    }
}

} // namespace

TEST(GameDataLoad, GlobalObjectHoldsTheContainerAndRootsEveryCollection)
{
    std::vector<uint8_t> image = GameWithProgram().Build();
    LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;

    ASSERT_NE(g_pGlobalObject, nullptr);
    ASSERT_NE(g_pGCObjectContainer, nullptr);
    EXPECT_EQ(g_pGlobalObject->m_generation, 4);
    EXPECT_EQ(g_pGCObjectContainer->m_generation, 4);
    RValue* held = g_pGlobalObject->FindVarByName("ObjectContainer");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->pObj, g_pGCObjectContainer);
    EXPECT_NE(g_GCGenerations[4].m_remembered.Find(g_pGlobalObject), nullptr);
    EXPECT_TRUE(GC_ThreadExists());
    EXPECT_EQ(GC_NewObjectGeneration(), 0) << "objects made after the load are young";

    // A member of the container outlives every collection; an unheld struct does not.
    RValue kept;
    RValue_NewStruct(&kept);
    GCContainerAdd(kept.pObj);
    RValue dropped;
    RValue_NewStruct(&dropped);
    int32_t droppedSlot = dropped.pObj->m_slotIndex;
    GC_Step(3);
    GC_WaitForFreeingThread();
    GC_ProcessFreeLists();
    EXPECT_EQ(ObjectSlotTable_Get(kept.pObj->m_slotIndex), kept.pObj);
    EXPECT_NE(ObjectSlotTable_Get(droppedSlot), dropped.pObj);
    GCContainerRemove(kept.pObj);
}
