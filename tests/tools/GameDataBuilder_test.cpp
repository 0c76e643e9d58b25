// A built game data file read back with a small reader of its own: the container, the chunk
// order, the string table, the header, the code list and the reference chains the loader walks.
#include "CodeChunks.h"
#include "Disassembler.h"
#include "GameDataBuilder.h"
#include "GameDataJson.h"
#include "GameDataListing.h"

#include "support/TempDir.h"
#include "support/RunProcess.h"
#include "support/Test_Paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

using tools::GameDataBuilder;
using tools::ToolError;

// Reads what the file says, knowing nothing of how the builder wrote it.
class FileReader
{
public:
    // Inside the parentheses bytes means the parameter, which hides the member of the same name,
    // so the caller's buffer is moved into the member.
    explicit FileReader(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}

    uint32_t U32(size_t at) const
    {
        // EXPECT_LE records a failure but does not stop, so the copy has its own range check and a
        // read past the end yields 0.
        EXPECT_LE(at + 4, bytes.size());
        uint32_t v = 0;
        if (at + 4 <= bytes.size())
            std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
    // Offset 0 means that no text was given, as for the header's configuration name. Otherwise the
    // text runs up to its terminating NUL; the length word stored before it is not used.
    std::string Text(size_t at) const { return at ? std::string(reinterpret_cast<const char*>(bytes.data() + at)) : ""; }

    struct Chunk
    {
        std::string tag;
        // Counted from the start of the file, past the 8 bytes of tag and size.
        size_t payload;
        uint32_t size;
    };
    std::vector<Chunk> Chunks() const
    {
        std::vector<Chunk> chunks;
        // The first 8 bytes are "FORM" and the file size. Each step then skips a tag, a size word
        // and the payload, so a first chunk with 188 bytes of payload puts the next one at 8 + 8 +
        // 188 = 204.
        for (size_t at = 8; at + 8 <= bytes.size(); at += 8 + U32(at + 4))
            chunks.push_back(Chunk{std::string(reinterpret_cast<const char*>(bytes.data() + at), 4), at + 8, U32(at + 4)});
        return chunks;
    }
    Chunk Find(const std::string& tag) const
    {
        for (const Chunk& c : Chunks())
            if (c.tag == tag)
                return c;
        // The failure does not end the test; the caller goes on with payload 0 and size 0.
        ADD_FAILURE() << "no chunk " << tag;
        return Chunk{tag, 0, 0};
    }

    // Code entry i: name, length, locals, argument word, code offset, start.
    struct Entry
    {
        std::string name;
        uint32_t length;
        // Both come from one word: locals is its low 16 bits and argWord its high 16 bits.
        uint16_t locals, argWord;
        size_t code;
        uint32_t start;
    };
    Entry CodeEntry(uint32_t i) const
    {
        // CODE starts with a count, followed by one file offset per entry. The entry's fourth word
        // is a distance from its own position, which is why e + 12 is added to the value read
        // there.
        size_t e = U32(Find("CODE").payload + 4 + 4 * i);
        return Entry{Text(U32(e)), U32(e + 4), static_cast<uint16_t>(U32(e + 8)), static_cast<uint16_t>(U32(e + 8) >> 16),
                     e + 12 + I32(e + 12), U32(e + 16)};
    }

    // Follows a chain the way the loader does and returns the patch-word offsets it visits.
    std::vector<size_t> FunctionChain(const std::string& name) const
    {
        // FUNC holds a count and then 12-byte records: name, number of references, offset of the
        // first. Each referenced word holds the distance to the next one. The walk ends by the
        // count, so what the last word holds does not matter.
        Chunk func = Find("FUNC");
        for (uint32_t i = 0; i < U32(func.payload); ++i) {
            size_t record = func.payload + 4 + 12 * i;
            if (Text(U32(record)) != name)
                continue;
            std::vector<size_t> visited;
            size_t ref = U32(record + 8);
            for (uint32_t k = 0; k < U32(record + 4); ++k) {
                visited.push_back(ref);
                ref += I32(ref);
            }
            return visited;
        }
        ADD_FAILURE() << "no function " << name;
        return {};
    }
    struct VariableRecord
    {
        // kind is the scope number: -1 for self, -5 for global, -7 for local.
        int32_t kind = 0, id = 0;
        std::vector<size_t> patchWords;
    };
    VariableRecord Variable(const std::string& name) const
    {
        Chunk vari = Find("VARI");
        // Records of 20 bytes follow three header words. The first record with the name is
        // returned, so for "arguments", which has one record per code entry, this gives the first
        // entry's.
        for (size_t record = vari.payload + 12; record + 20 <= vari.payload + vari.size; record += 20) {
            if (Text(U32(record)) != name)
                continue;
            VariableRecord out{I32(record + 4), I32(record + 8), {}};
            // Unlike a function reference, this offset points at the instruction word; the chain
            // word is the operand 4 bytes later. The distances run from instruction to
            // instruction.
            size_t ref = U32(record + 16);
            for (uint32_t k = 0; k < U32(record + 12); ++k) {
                out.patchWords.push_back(ref + 4);
                // The left shift drops bits 28-31, which hold flags, and the signed shift back
                // restores the distance. For the first reference to x, 0xA0000024 becomes
                // 0x00000240 and then 0x24, so the next one lies 36 bytes on.
                ref += static_cast<int32_t>(U32(ref + 4) << 4) >> 4; // bits 0-27, sign-extended
            }
            return out;
        }
        ADD_FAILURE() << "no variable " << name;
        return {};
    }

    // Public, so that tests can index the file directly and patch a copy of it.
    std::vector<uint8_t> bytes;
};

// The tests below count on exact byte offsets. An instruction with a name or string operand takes
// 8 bytes; popz, ret and exit take 4. The first block is therefore 6 * 8 + 2 * 4 = 56 bytes and
// the second 52, and adding or removing an instruction shifts the expected offsets.
const char* kProgram = R"(
.code tql_Script_step args=1
    push.v self.x
    pop.v.v global.score
    call.i helper, 0
    popz.v
    push.s "hi there"
    push.v self.x[]
    pushl.v local.count
    ret.v
.code helper_code
    call.i helper, 1
    call.i print, 1
    pop.v.v self.x
    pushl.v local.tmp
    push.s "hi there"
    push.s "second"
    exit.i
.script helper helper_code
.script tql_Script_step tql_Script_step constructor
.globalinit helper_code
.gameend tql_Script_step
.gameend helper_code
)";

// The room order is not ascending, so a sorted copy would fail the header test. "boss" is given to
// two assets, which lets the tag test check that they share one text.
FileReader BuildSample()
{
    GameDataBuilder builder;
    builder.Header().roomOrder = {3, 1, 2};
    builder.Header().gameSpeed = 30.0f;
    builder.Header().debuggingOff = 0;
    builder.AddAssembly(kProgram);
    builder.AddTags({6, 1, {"enemy", "boss"}});
    builder.AddTags({1, 4, {"boss"}});
    return FileReader(builder.Build());
}

TEST(GameDataBuilder, WritesTheContainerWithTheChunksInLoadOrder)
{
    FileReader file = BuildSample();
    ASSERT_GE(file.bytes.size(), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.bytes.data()), 4), "FORM");
    // The size word leaves out "FORM" and itself, 8 bytes in all.
    EXPECT_EQ(file.U32(4), file.bytes.size() - 8);

    std::vector<std::string> tags;
    size_t end = 8;
    for (const auto& chunk : file.Chunks()) {
        tags.push_back(chunk.tag);
        EXPECT_EQ(chunk.payload % 4, 0u) << chunk.tag;
        end = chunk.payload + chunk.size;
    }
    EXPECT_EQ(end, file.bytes.size()); // the chunks fill the file exactly
    EXPECT_EQ(tags, (std::vector<std::string>{"GEN8", "SCPT", "GLOB", "TQEN", "TAGS", "FUNC", "CODE", "STRG", "VARI"}));
}

TEST(GameDataBuilder, StringTableHoldsEveryTextOnceAndReferencesPointAtItsCharacters)
{
    // The table is walked first, collecting the texts by index and the file offset of each first
    // character; the later checks look references up in those two collections. An entry is a
    // length word, the characters and a NUL.
    FileReader file = BuildSample();
    auto strg = file.Find("STRG");
    uint32_t count = file.U32(strg.payload);
    std::vector<std::string> texts;
    std::set<size_t> characters;
    for (uint32_t i = 0; i < count; ++i) {
        size_t entry = file.U32(strg.payload + 4 + 4 * i);
        // ASSERT rather than EXPECT, so that an offset outside the chunk ends the test before it
        // is used to read the entry.
        ASSERT_GE(entry, strg.payload);
        ASSERT_LT(entry, strg.payload + strg.size);
        uint32_t length = file.U32(entry);
        std::string text = file.Text(entry + 4);
        EXPECT_EQ(text.size(), length);
        EXPECT_EQ(file.bytes[entry + 4 + length], 0);
        texts.push_back(text);
        characters.insert(entry + 4);
    }
    // A set drops duplicates, so equal sizes mean that there were none.
    EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), texts.size()) << "a text written twice";

    // Every text reference elsewhere is the offset of a string's first character.
    auto gen8 = file.Find("GEN8");
    for (int word : {1, 10, 25})
        EXPECT_EQ(characters.count(file.U32(gen8.payload + 4 * word)), 1u) << "header word " << word;
    EXPECT_EQ(file.U32(gen8.payload + 8), 0u); // no configuration name
    auto code = file.Find("CODE");
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(characters.count(file.U32(file.U32(code.payload + 4 + 4 * i))), 1u) << "name of code entry " << i;

    // push.s carries the index of its text in the table.
    auto step = file.CodeEntry(0);
    // The push.s starts at byte 28, after three instructions of 8 bytes and the 4 bytes of popz.v.
    // Its operand is the word at 32.
    EXPECT_EQ(file.U32(step.code + 28), 0xC0060000u);
    EXPECT_EQ(texts.at(file.U32(step.code + 32)), "hi there");
    auto helper = file.CodeEntry(1);
    // Four 8-byte instructions come before the first push.s of this block, so the two operands lie
    // at 36 and 44.
    EXPECT_EQ(texts.at(file.U32(helper.code + 36)), "hi there");
    EXPECT_EQ(texts.at(file.U32(helper.code + 44)), "second");
}

TEST(GameDataBuilder, HeaderCarriesDebuggingByteRoomOrderAndGameSpeed)
{
    FileReader file = BuildSample();
    auto gen8 = file.Find("GEN8");
    size_t p = gen8.payload;
    EXPECT_EQ(file.bytes[p], 0);          // debugging on, as asked
    EXPECT_EQ(file.bytes[p + 1], 17);     // bytecode version
    EXPECT_EQ(file.Text(file.U32(p + 4)), "Game");
    EXPECT_EQ(file.U32(p + 4 * 3), 100000u);
    EXPECT_EQ(file.I32(p + 4 * 11), 2);   // version-2 data
    EXPECT_EQ(file.U32(p + 4 * 15), 800u);
    EXPECT_EQ(file.U32(p + 4 * 16), 480u);
    EXPECT_EQ(file.U32(p + 4 * 31), 6502u);
    // The room order begins at word 32 with its count, and what follows it moves with the number
    // of rooms.
    size_t r = p + 4 * 32;
    ASSERT_EQ(file.U32(r), 3u);
    EXPECT_EQ(file.I32(r + 4), 3);
    EXPECT_EQ(file.I32(r + 8), 1);
    EXPECT_EQ(file.I32(r + 12), 2);
    float speed;
    // With three rooms, the count and the rooms are words 32 to 35 and the speed is word 32 + 14 =
    // 46, the last of the chunk's 47.
    std::memcpy(&speed, file.bytes.data() + r + 4 * (11 + 3), 4);
    EXPECT_EQ(speed, 30.0f);
    EXPECT_EQ(gen8.size, 4u * (32 + 1 + 3 + 11));

    // The sample sets the debugging byte to 0 itself, so the default needs a builder that was
    // given nothing.
    GameDataBuilder quiet;
    FileReader defaults(quiet.Build());
    EXPECT_EQ(defaults.bytes[defaults.Find("GEN8").payload], 1); // debugging off unless asked
}

TEST(GameDataBuilder, LastInstanceIdFollowsThePlacedInstancesUnlessGiven)
{
    const char* rooms = R"("objects": [{"name": "o"}], "rooms": [
        {"name": "a", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100007}]},
        {"name": "b", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100003}]}])";
    const char* lowIds = R"("objects": [{"name": "o"}], "rooms": [
        {"name": "a", "instances": [{"x": 0, "y": 0, "object": 0, "id": 12}]}])";
    struct Case
    {
        std::string json;
        uint32_t expected;
    };
    // Without rooms the value is 100000. Placed ids give the highest one, 100007, although the
    // later room holds 100003. An id of 12 does not pull the value below 100000. A header value of
    // 100002 is kept even though 100007 is placed.
    for (const Case& c : {Case{"{}", 100000u}, Case{std::string("{") + rooms + "}", 100007u},
                          Case{std::string("{") + lowIds + "}", 100000u},
                          Case{std::string(R"({"header": {"last_instance_id": 100002}, )") + rooms + "}", 100002u}}) {
        GameDataBuilder builder;
        tools::LoadGameDescription(builder, c.json);
        FileReader file(builder.Build());
        EXPECT_EQ(file.U32(file.Find("GEN8").payload + 4 * 3), c.expected) << c.json;
    }
}

TEST(GameDataBuilder, CodeEntriesPointAtTheirBytecode)
{
    FileReader file = BuildSample();
    EXPECT_EQ(file.U32(file.Find("CODE").payload), 2u);
    auto step = file.CodeEntry(0);
    EXPECT_EQ(step.name, "tql_Script_step");
    EXPECT_EQ(step.length, 56u);
    EXPECT_EQ(step.argWord, 1);
    EXPECT_EQ(step.start, 0u);
    EXPECT_EQ(step.code % 4, 0u);
    EXPECT_EQ(file.U32(step.code), 0xC005FFFFu); // push.v self.x
    auto helper = file.CodeEntry(1);
    EXPECT_EQ(helper.name, "helper_code");
    EXPECT_EQ(file.U32(helper.code + helper.length - 4), 0x9D020000u); // exit.i ends the block

    // Each entry counts its locals, "arguments" among them.
    EXPECT_EQ(step.locals, 2);   // arguments, count
    EXPECT_EQ(helper.locals, 2); // arguments, tmp

    // SCPT: name and code index, bit 31 for constructors; GLOB and TQEN: code indices.
    size_t scpt = file.Find("SCPT").payload;
    ASSERT_EQ(file.U32(scpt), 2u);
    // After the count, SCPT stores file offsets of its records, in the order of the .script lines:
    // helper comes first although its code is entry 1.
    size_t first = file.U32(scpt + 4), second = file.U32(scpt + 8);
    EXPECT_EQ(file.Text(file.U32(first)), "helper");
    EXPECT_EQ(file.U32(first + 4), 1u);
    EXPECT_EQ(file.Text(file.U32(second)), "tql_Script_step");
    // Code index 0 with the constructor bit set.
    EXPECT_EQ(file.U32(second + 4), 0x80000000u);
    // .globalinit names helper_code, which is entry 1; the two .gameend lines name entries 0 and
    // 1, and TQEN keeps their order.
    size_t glob = file.Find("GLOB").payload;
    EXPECT_EQ(file.U32(glob), 1u);
    EXPECT_EQ(file.U32(glob + 4), 1u);
    size_t tqen = file.Find("TQEN").payload;
    EXPECT_EQ(file.U32(tqen), 2u);
    EXPECT_EQ(file.U32(tqen + 4), 0u);
    EXPECT_EQ(file.U32(tqen + 8), 1u);
}

TEST(GameDataBuilder, FunctionChainsVisitTheOperandOfEveryCall)
{
    FileReader file = BuildSample();
    auto step = file.CodeEntry(0), helper = file.CodeEntry(1);
    // helper is called at byte 16 of the first block and byte 0 of the second; print at 8.
    EXPECT_EQ(file.FunctionChain("helper"), (std::vector<size_t>{step.code + 20, helper.code + 4}));
    EXPECT_EQ(file.FunctionChain("print"), (std::vector<size_t>{helper.code + 12}));
    // The word before each operand must be the call itself. The shift removes the low half, which
    // is the argument count and differs between the two calls: 0 in the first block, 1 in the
    // second.
    for (size_t at : file.FunctionChain("helper"))
        EXPECT_EQ(file.U32(at - 4) >> 16, 0xD902u); // call.i
    EXPECT_EQ(file.U32(helper.code) & 0xFFFF, 1u);   // argument count stays in the word
}

TEST(GameDataBuilder, VariableChainsVisitEveryReferenceAndKeepItsFlags)
{
    FileReader file = BuildSample();
    auto step = file.CodeEntry(0), helper = file.CodeEntry(1);
    auto x = file.Variable("x");
    // One chain spans both code blocks and takes in reads and writes alike: the pushes at bytes 0
    // and 36 of the first block and the pop at byte 16 of the second, each with its operand 4
    // bytes further on.
    EXPECT_EQ(x.patchWords, (std::vector<size_t>{step.code + 4, step.code + 40, helper.code + 20}));
    EXPECT_EQ(x.kind, -1);
    // Top five bits survive the loader's patch: no index + scope in the word; index popped;
    // no index again.
    EXPECT_EQ(file.U32(step.code + 4) & 0xF8000000, 0xA0000000u);
    EXPECT_EQ(file.U32(step.code + 40) & 0xF8000000, 0x20000000u);
    EXPECT_EQ(file.U32(helper.code + 20) & 0xF8000000, 0xA0000000u);

    auto count = file.Variable("count"), tmp = file.Variable("tmp"), score = file.Variable("score");
    EXPECT_EQ(count.patchWords, (std::vector<size_t>{step.code + 48}));
    EXPECT_EQ(tmp.patchWords, (std::vector<size_t>{helper.code + 28}));
    EXPECT_EQ(score.patchWords, (std::vector<size_t>{step.code + 12}));
    EXPECT_EQ(score.kind, -5);
    EXPECT_EQ(count.kind, -7);

    // Patching the chains as the loader does gives instructions naming the ids.
    FileReader loaded = file;
    // The ids are picked here to stand for the ones given at load time; the record of x in the
    // file has id 0.
    for (auto [name, id] : {std::pair<const char*, uint32_t>{"x", 100002}, {"count", 100000}})
        for (size_t at : file.Variable(name).patchWords) {
            // The flags stay and the id replaces the distance: 0xA0000024 keeps 0xA0000000 and
            // takes 100002, which is 0x186A2, giving 0xA00186A2.
            uint32_t word = (loaded.U32(at) & 0xF8000000) | id;
            std::memcpy(loaded.bytes.data() + at, &word, 4);
        }
    // Just the bytes of the block are passed, without any table of names, so variables are listed
    // by number.
    std::string listing = tools::Disassemble(loaded.bytes.data() + step.code, step.length);
    EXPECT_NE(listing.find("push.v self.#100002\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("push.v self.#100002[]\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("pushl.v local.#100000\n"), std::string::npos) << listing;
}

// The compiler's layout: instance and global variables first, then per code entry its
// "arguments" and its locals, numbered from 2 within the entry; FUNC ends with the code-locals
// table that lists them.
TEST(GameDataBuilder, VariablesAndCodeLocalsFollowTheCompilersLayout)
{
    FileReader file = BuildSample();
    size_t vari = file.Find("VARI").payload;
    EXPECT_EQ(file.U32(vari), 1u);     // score
    EXPECT_EQ(file.U32(vari + 4), 2u); // x, score
    EXPECT_EQ(file.U32(vari + 8), 2u); // the most locals of one entry
    struct Record
    {
        std::string name;
        int32_t kind, id;
        uint32_t references;
    };
    // Ids restart at 2 in each entry, so count and tmp both have 3. "arguments" has its records
    // although no instruction refers to it, hence 0 references.
    const std::vector<Record> expected = {{"x", -1, 0, 3},         {"score", -5, 1, 1}, {"arguments", -7, 2, 0},
                                          {"count", -7, 3, 1},     {"arguments", -7, 2, 0}, {"tmp", -7, 3, 1}};
    for (size_t k = 0; k < expected.size(); ++k) {
        const size_t record = vari + 12 + 20 * k;
        EXPECT_EQ(file.Text(file.U32(record)), expected[k].name) << k;
        EXPECT_EQ(file.I32(record + 4), expected[k].kind) << k;
        EXPECT_EQ(file.I32(record + 8), expected[k].id) << k;
        EXPECT_EQ(file.U32(record + 12), expected[k].references) << k;
    }
    // Six records of 20 bytes after the 12 header bytes make 132, with nothing behind them.
    EXPECT_EQ(vari + 12 + 20 * expected.size(), vari + file.Find("VARI").size);

    auto func = file.Find("FUNC");
    // The code-locals table has no offset of its own; it is found by skipping the function count
    // and that many 12-byte records.
    size_t table = func.payload + 4 + 12 * file.U32(func.payload);
    ASSERT_EQ(file.U32(table), 2u);
    const std::vector<std::pair<std::string, std::vector<std::string>>> locals = {
        {"tql_Script_step", {"arguments", "count"}}, {"helper_code", {"arguments", "tmp"}}};
    size_t at = table + 4;
    for (const auto& [entry, names] : locals) {
        ASSERT_EQ(file.U32(at), names.size()) << entry;
        EXPECT_EQ(file.Text(file.U32(at + 4)), entry);
        at += 8;
        for (size_t k = 0; k < names.size(); ++k, at += 8) {
            // An entry is a count and its name, followed by pairs of index and name. The index k +
            // 2 is the id from VARI: 2 for arguments, 3 for count or tmp.
            EXPECT_EQ(file.U32(at), k + 2) << entry;
            EXPECT_EQ(file.Text(file.U32(at + 4)), names[k]) << entry;
        }
    }
    EXPECT_EQ(at, func.payload + func.size);
}

// The older layout, kept for tests that need it: locals first, one record per name, the locals
// word counting slots from id 100000, and an empty code-locals table.
TEST(GameDataBuilder, TheLocalsFirstLayoutPutsLocalsFirst)
{
    GameDataBuilder builder;
    builder.SetVariableLayout(tools::VariableLayout::LocalsFirst);
    builder.AddAssembly(kProgram);
    FileReader file(builder.Build());
    size_t vari = file.Find("VARI").payload;
    EXPECT_EQ(file.U32(vari), 1u);
    EXPECT_EQ(file.U32(vari + 4), 4u);
    EXPECT_EQ(file.U32(vari + 8), 2u);
    EXPECT_EQ(file.Text(file.U32(vari + 12)), "count");
    // The second record starts at 12 + 20 = 32.
    EXPECT_EQ(file.Text(file.U32(vari + 32)), "tmp");
    EXPECT_EQ(file.CodeEntry(0).locals, 1); // count: id 100000
    // The word covers the slots up to the entry's highest id, 100001 - 100000 + 1 = 2, although
    // tmp is the one local that the block names.
    EXPECT_EQ(file.CodeEntry(1).locals, 2); // tmp: id 100001
    auto func = file.Find("FUNC");
    EXPECT_EQ(file.U32(func.payload + 4 + 12 * file.U32(func.payload)), 0u);
}

// As the compiler writes them, an event without code runs an entry of 0 bytes at the address of
// the entry after it.
TEST(GameDataBuilder, AnEventWithoutCodeRunsAnEmptyEntryAtTheNextEntrysAddress)
{
    GameDataBuilder builder;
    // The first event has an empty code name. It still gets an entry, ahead of step, named after
    // the object, the event type and the subtype.
    tools::LoadGameDescription(builder, R"({"code": [".code step", "    pushi.e 1", "    popz.i"],
        "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": ""},
                                             {"type": 3, "subtype": 0, "code": "step"}]}]})");
    FileReader file(builder.Build());
    ASSERT_EQ(file.U32(file.Find("CODE").payload), 2u);
    const auto empty = file.CodeEntry(0), step = file.CodeEntry(1);
    EXPECT_EQ(empty.name, "tql_Object_o_0_0");
    EXPECT_EQ(empty.length, 0u);
    // The two addresses can be equal because the first entry takes up no bytes; step holds two
    // instructions of 4 bytes each.
    EXPECT_EQ(empty.code, step.code);
    EXPECT_EQ(step.length, 8u);
}

TEST(GameDataBuilder, TagsChunkListsTagNamesAndAssets)
{
    FileReader file = BuildSample();
    size_t tags = file.Find("TAGS").payload;
    EXPECT_EQ(file.U32(tags), 1u);
    ASSERT_EQ(file.U32(tags + 4), 2u);
    EXPECT_EQ(file.Text(file.U32(tags + 8)), "enemy");
    EXPECT_EQ(file.Text(file.U32(tags + 12)), "boss");
    // The asset count follows the two tag names, at 8 + 2 * 4 = 16, and after it come file offsets
    // of the asset records.
    ASSERT_EQ(file.U32(tags + 16), 2u);
    size_t asset = file.U32(tags + 20);
    // The asset kind is in the top byte and the index below it: kind 6, index 1 gives 0x06000001.
    // A count and the tag texts follow.
    EXPECT_EQ(file.U32(asset), (6u << 24) | 1u);
    EXPECT_EQ(file.U32(asset + 4), 2u);
    EXPECT_EQ(file.Text(file.U32(asset + 12)), "boss");
    // one text for one tag, wherever it is used
    EXPECT_EQ(file.U32(asset + 12), file.U32(tags + 12));
    // The second asset has a single tag, so "boss" is at byte 8 of its record. Comparing offsets
    // instead of characters shows that the text is shared.
    EXPECT_EQ(file.U32(file.U32(tags + 24) + 8), file.U32(tags + 12));
}

// A chunk added from outside takes its place by tag and can point into other chunks.
class PointerChunk : public tools::ChunkWriter
{
public:
    // The tag decides the place: in the default order ROOM falls between TAGS and FUNC.
    std::string Tag() const override { return "ROOM"; }
    void Write(tools::GameDataWriter& out) const override
    {
        out.U32(1);
        // The label is used before it is defined, and the code block below lies in a later chunk,
        // so neither offset is known yet when it is asked for. Here the result must be the
        // position of the third word, 8 bytes into the payload.
        out.OffsetOf("room.0");
        out.Define("room.0");
        out.TextRef("room_first");
        // Block 0 in the test is pushi.e and popz.i, 4 bytes each, so 8 points just past its end.
        out.OffsetOf(tools::BlockLabel(0), 8);
    }
};

TEST(GameDataBuilder, FurtherChunksPlugInAndTheOrderCanBeGiven)
{
    GameDataBuilder builder;
    builder.AddAssembly(".code c\n    pushi.e 1\n    popz.i\n");
    builder.AddChunk(std::make_unique<PointerChunk>());
    // A tag that the default order does not list goes to the end, after VARI.
    builder.AddChunk(std::make_unique<tools::RawChunk>("ZZZZ", std::vector<uint8_t>{1, 2, 3}));
    FileReader file(builder.Build());
    std::vector<std::string> tags;
    for (const auto& chunk : file.Chunks())
        tags.push_back(chunk.tag);
    EXPECT_EQ(tags, (std::vector<std::string>{"GEN8", "SCPT", "GLOB", "TQEN", "TAGS", "ROOM", "FUNC", "CODE", "STRG",
                                              "VARI", "ZZZZ"}));
    auto room = file.Find("ROOM");
    EXPECT_EQ(file.U32(room.payload + 4), room.payload + 8);
    EXPECT_EQ(file.Text(file.U32(room.payload + 8)), "room_first");
    EXPECT_EQ(file.U32(room.payload + 12), file.CodeEntry(0).code + 8);
    EXPECT_EQ(file.Find("ZZZZ").size, 4u); // payloads are padded to whole words

    // The same builder is built a second time. The given order also selects: the seven chunks it
    // does not name, ROOM and ZZZZ among them, are left out.
    builder.SetChunkOrder({"VARI", "GEN8", "CODE", "STRG"});
    FileReader reordered(builder.Build());
    tags.clear();
    for (const auto& chunk : reordered.Chunks())
        tags.push_back(chunk.tag);
    EXPECT_EQ(tags, (std::vector<std::string>{"VARI", "GEN8", "CODE", "STRG"}));

    builder.SetChunkOrder({"GEN8", "CODE"}); // code names need the string table
    EXPECT_THROW(builder.Build(), ToolError);
}

TEST(GameDataBuilder, RefusesWhatTheFileCannotHold)
{
    GameDataBuilder missingCode;
    // A script may name code that is not there yet; the name is looked up in Build. A code name
    // used twice, below, is refused by the second AddAssembly itself.
    missingCode.AddAssembly(".script s nowhere\n");
    EXPECT_THROW(missingCode.Build(), ToolError);

    GameDataBuilder oldLayout;
    // The default version is 17, as the header test shows.
    oldLayout.Header().bytecodeVersion = 14;
    EXPECT_THROW(oldLayout.Build(), ToolError);

    GameDataBuilder twice;
    twice.AddAssembly(".code a\n");
    EXPECT_THROW(twice.AddAssembly(".code a\n"), ToolError);
}

TEST(GameDataJson, DescriptionGivesTheSameFileAsTheInterface)
{
    const std::string json = R"({
        "header": {"debugging_off": 0, "room_order": [0, 2], "game_speed": 45, "name": "Demo",
                   "config": null, "display_name": "Demo!", "window_width": 320, "window_height": 240},
        "code": [".code main", "    push.s \"hello\"", "    call.i show, 1", "    popz.v", ".script show main"],
        "strings": ["unused text"],
        "tags": [{"kind": "script", "index": 0, "tags": ["a"]}],
        "chunks": [{"tag": "NINE", "hex": "01020304"}]
    })";
    std::vector<uint8_t> fromJson = tools::BuildGameDataFromJson(json);

    // These calls mirror the description key by key, because the files are compared byte for byte.
    // "script" is asset kind 6, the code lines are joined with newlines, and a null "config"
    // equals a configuration that was never set.
    GameDataBuilder builder;
    builder.Header().debuggingOff = 0;
    builder.Header().roomOrder = {0, 2};
    builder.Header().gameSpeed = 45;
    builder.Header().name = "Demo";
    builder.Header().displayName = "Demo!";
    builder.Header().windowWidth = 320;
    builder.Header().windowHeight = 240;
    builder.AddAssembly(".code main\n    push.s \"hello\"\n    call.i show, 1\n    popz.v\n.script show main\n");
    builder.AddString("unused text");
    builder.AddTags({6, 0, {"a"}});
    builder.AddChunk(std::make_unique<tools::RawChunk>("NINE", std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(fromJson, builder.Build());
}

TEST(GameDataJson, ComplaintsNameThePlace)
{
    const char* cases[][2] = {
        {R"({"header": {"room_ordr": []}})", "header: unknown key \"room_ordr\""},
        {R"({"header": {"room_order": [1, "x"]}})", "header.room_order[1]: expected an integer"},
        {R"({"tags": [{"kind": "spritz", "index": 0, "tags": []}]})", "tags[0].kind: unknown asset kind"},
        {R"({"code": ".code a\n  frob.v\n"})", "code:2: unknown instruction"},
        {R"({"header": )", "description is not valid JSON"},
        {R"({"chunks": [{"tag": "AB", "hex": ""}]})", "chunks[0]: \"tag\" must be four characters"},
        {R"({"extensions": [{"name": "P", "layout": "both"}]})", "extensions[0].layout: expected \"inline\" or \"lists\""},
        // The compiler's layout has no room for options.
        {R"({"extensions": [{"name": "P", "options": [{"name": "o", "value": "1"}]}]})",
         "extension package P: options need the \"lists\" layout"},
    };
    for (const auto& [json, message] : cases) {
        try {
            tools::BuildGameDataFromJson(json);
            ADD_FAILURE() << "accepted: " << json;
        } catch (const ToolError& error) {
            // rfind with position 0 matches at the start or not at all, so each message is a
            // prefix and the error may say more after it.
            EXPECT_EQ(std::string(error.what()).rfind(message, 0), 0u) << error.what();
        }
    }
}

TEST(GameDataListing, NamesTheCodeOfABuiltFileAndSurvivesDamagedFiles)
{
    FileReader file = BuildSample();
    std::string listing = tools::ListGameData(file.bytes);
    EXPECT_NE(listing.find(".code tql_Script_step locals=2 args=1\n    push.v self.x\n    pop.v.v global.score\n"
                           "    call.i helper, 0\n    popz.v\n    push.s \"hi there\"\n"),
              std::string::npos)
        << listing;

    // Cut short or with words overwritten, a file gives a listing or a ToolError, never a crash.
    for (size_t cut = 0; cut < file.bytes.size(); cut += 7) {
        std::vector<uint8_t> bytes(file.bytes.begin(), file.bytes.begin() + cut);
        // ToolError alone is caught, so any other exception fails the test.
        try {
            tools::ListGameData(bytes);
        } catch (const ToolError&) {
        }
    }
    // Starts behind "FORM" and the size word, which stay intact.
    for (size_t at = 8; at + 4 <= file.bytes.size(); at += 4) {
        // A new copy for each position keeps the damage to one word at a time; the second value
        // simply replaces the first.
        std::vector<uint8_t> bytes = file.bytes;
        // As an unsigned offset 0xFFFFFFF0 wraps past 32 bits once 16 or more is added, and as a
        // signed distance it is -16. 0x7FFFFFFF is the largest positive signed value.
        for (uint32_t value : {0xFFFFFFF0u, 0x7FFFFFFFu}) {
            std::memcpy(bytes.data() + at, &value, 4);
            try {
                tools::ListGameData(bytes);
            } catch (const ToolError&) {
            }
        }
    }
}

// The tool programs are built beside the runner, in its tools folder.
std::string ToolPath(const char* name)
{
    return (std::filesystem::path(RunnerExePath()).parent_path() / "tools" / name).string();
}

TEST(GameDataPrograms, BuildFromJsonAndListTheCodeBack)
{
    TempDir dir;
    dir.WriteFile("main.asm", ".code main\n    push.v self.hp\n    call.i show, 1\n    popz.v\n");
    auto json = dir.WriteFile("game.json", R"({"code_files": ["main.asm"], "header": {"room_order": [0]}})");
    ProcessResult built = RunProcess(ToolPath("gamedata_build"), {json.string(), (dir / "game.win").string()});
    // ASSERT, because the steps below read the file that this program writes.
    ASSERT_EQ(built.exitCode, 0) << built.err;
    std::string bytes = ReadWholeFile(dir / "game.win");
    EXPECT_EQ(bytes.substr(0, 4), "FORM");

    ProcessResult listed = RunProcess(ToolPath("bytecode_dis"), {(dir / "game.win").string()});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("    push.v self.hp\n    call.i show, 1\n    popz.v\n"), std::string::npos) << listed.out;

    auto bad = dir.WriteFile("bad.asm", ".code x\n    frob.v\n");
    ProcessResult refused = RunProcess(ToolPath("bytecode_asm"), {bad.string()});
    EXPECT_EQ(refused.exitCode, 1);
    // The program was given a full path, so the message is searched for the file name and line
    // instead of being compared from its start.
    EXPECT_NE(refused.err.find("bad.asm:2: unknown instruction"), std::string::npos) << refused.err;
}

} // namespace
