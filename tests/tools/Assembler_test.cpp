// The assembler writes the instruction words the interpreter reads, and the disassembler prints
// text that assembles back to the same bytes.
#include "Assembler.h"
#include "Disassembler.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using tools::Assemble;
using tools::ToolError;

std::vector<uint32_t> Words(const tools::CodeBlock& block)
{
    std::vector<uint32_t> words(block.bytes.size() / 4);
    std::memcpy(words.data(), block.bytes.data(), words.size() * 4);
    return words;
}

// Assembles one instruction between two labelled ones, so that branches have targets on both
// sides (named as the disassembler names them); returns the words of the instruction alone.
std::vector<uint32_t> AssembleOne(const std::string& line)
{
    tools::Program program = Assemble(".code t\nL0000:\n    popz.v\n    " + line + "\nL0008:\n    popz.v\n");
    std::vector<uint32_t> words = Words(program.blocks.at(0));
    return std::vector<uint32_t>(words.begin() + 1, words.end() - 1);
}

struct Case
{
    const char* text;                // canonical text, as the disassembler prints it
    std::vector<uint32_t> words;     // the instruction word and its operand words
};

// One instruction of every form, with words worked out by hand from the instruction layout:
// opcode byte 24-31, second type 20-23, first type 16-19, immediate 0-15.
const Case kCases[] = {
    {"push.d 1.5", {0xC0000000, 0x00000000, 0x3FF80000}},
    {"push.f -2.25", {0xC0010000, 0xC0100000}},
    {"push.i -7", {0xC0020000, 0xFFFFFFF9}},
    {"push.l -4294967296", {0xC0030000, 0x00000000, 0xFFFFFFFF}},
    {"push.b 1", {0xC0040000, 0x00000001}},
    {"push.v self.x", {0xC005FFFF, 0xA0000000}},
    {"push.v global.#7[]", {0xC005FFFB, 0x20000007}},
    {"push.v popped.#3[ref]", {0xC0050000, 0x10000003}},
    {"push.v popped(-1).#3[grow]", {0xC005FFFF, 0x90000003}},
    {"push.v 100005.#9", {0xC0050005, 0xE0000009}},
    {"push.v 12.#9", {0xC005000C, 0xA0000009}},
    {"push.v localchain.#100001", {0xC005FFF4, 0xA00186A1}},
    {"push.s #4", {0xC0060000, 0x00000004}},
    {"push.ds 2", {0xC0070000, 0x00000002}},
    {"push.u", {0xC0090000}},
    {"push.e -32768", {0xC00F8000}},
    {"pushv.v container", {0x8005FFF6}},
    {"pushl.v local.#1", {0xC105FFF9, 0xA0000001}},
    {"pushg.v global.#2", {0xC205FFFB, 0xA0000002}},
    {"pushb.v builtin.#3", {0xC305FFFA, 0xA0000003}},
    {"pushi.e 32767", {0x840F7FFF}},
    {"pop.v.v local.#5", {0x4555FFF9, 0xA0000005}},
    {"pop.i.l self.#5", {0x4532FFFF, 0xA0000005}},
    {"pop.e.v 4, -2", {0x455FFE04}},
    {"popv.v.v target", {0x0555FFF7}},
    {"dup.v 0", {0x86050000}},
    {"dup.i swap 1, 2", {0x86029001}},
    {"conv.i.v", {0x07520000}},
    {"conv.v.b mode=1", {0x07450100}},
    {"mul.d.d", {0x08000000}},
    {"div.i.i", {0x09220000}},
    {"rem.v.v mode=2", {0x0A550200}},
    {"mod.l.l", {0x0B330000}},
    {"add.v.s mode=1", {0x0C650100}},
    {"sub.d.i", {0x0D200000}},
    {"and.b.b", {0x0E440000}},
    {"or.i.l", {0x0F320000}},
    {"xor.v.v mode=1", {0x10550100}},
    {"neg.d", {0x11000000}},
    {"not.b mode=1", {0x12040100}},
    {"shl.i.i", {0x13220000}},
    {"shr.i.i unsigned", {0x14228000}},
    {"shr.v.v mode=1 unsigned", {0x14558100}},
    {"set.i.i <", {0x15220100}},
    {"set.v.v s>=", {0x15550A00}},
    {"set.v.v !==", {0x15550F00}},
    {"set.v.v kind=16", {0x15551000}},
    {"b L0008", {0xB6000001}},
    {"bt L0000", {0xB77FFFFF}},
    {"bf L0008", {0xB8000001}},
    {"pushenv L0008", {0xBA000001}},
    {"pushenv struct L0008", {0xBA800001}},
    {"popenv L0000", {0xBB7FFFFF}},
    {"popenv exit", {0xBBF00000}},
    {"call.i #100003, 2", {0xD9020002, 0x000186A3}},
    {"callv.v 3", {0x99050003}},
    {"ret.v", {0x9C050000}},
    {"exit.i", {0x9D020000}},
    {"popz.s", {0x9E060000}},
    {"break.e chkindex", {0xFF0FFFFF}},
    {"break.e restorearef", {0xFF0FFFF7}},
    {"break.e -10", {0xFF0FFFF6}},
    {"break.i setowner, 77", {0xFF02FFFB, 77}},
    {".word 0x12345678", {0x12345678}},
    {".word 0x4203ffff, 0x00000001, 0x00000002", {0x4203FFFF, 1, 2}},
};

TEST(Assembler, EncodesEveryFormAndReadsItsOwnListingBack)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        std::vector<uint32_t> words = AssembleOne(c.text);
        EXPECT_EQ(words, c.words);

        tools::Program program = Assemble(std::string(".code t\nL0000:\n    popz.v\n    ") + c.text +
                                          "\nL0008:\n    popz.v\n");
        std::string listing = tools::DisassembleBlock(program.blocks[0]);
        EXPECT_NE(listing.find(std::string("    ") + c.text + "\n"), std::string::npos) << listing;
        tools::Program again = Assemble(listing);
        EXPECT_EQ(again.blocks.at(0).bytes, program.blocks[0].bytes) << listing;
    }
}

TEST(Assembler, KeepsNamesForTheBuilderAndRoundTripsAWholeProgram)
{
    const char* text = R"(.code main locals=2 args=3 argflags=1
    push.s "line\n\"quoted\"\t\x01"
    call.i show, 1
    popz.v
    pushl.v local.i
    pop.v.v global.total[]
    b end
.entry tail args=1
    exit.i
end:
.code empty
.script show main constructor
.emptyscript
.globalinit main
.gameend empty
.function unused
)";
    tools::Program program = Assemble(text);
    ASSERT_EQ(program.blocks.size(), 2u);
    const tools::CodeBlock& block = program.blocks[0];
    ASSERT_EQ(block.strings.size(), 1u);
    EXPECT_EQ(block.strings[0].name, "line\n\"quoted\"\t\x01");
    ASSERT_EQ(block.functions.size(), 1u);
    EXPECT_EQ(block.functions[0].name, "show");
    EXPECT_EQ(block.functions[0].at, 8u);
    ASSERT_EQ(block.variables.size(), 2u);
    EXPECT_TRUE(block.variables[0].local);
    EXPECT_EQ(block.variables[1].scope, -5);
    ASSERT_EQ(block.entries.size(), 2u);
    EXPECT_EQ(block.entries[1].start, 40u);
    EXPECT_EQ(program.blocks[1].bytes.size(), 0u);
    EXPECT_TRUE(program.scripts[0].constructor);
    EXPECT_TRUE(program.scripts[1].empty);

    std::string listing = tools::DisassembleProgram(program);
    tools::Program again = Assemble(listing);
    EXPECT_EQ(tools::DisassembleProgram(again), listing);
    EXPECT_EQ(again.blocks[0].bytes, block.bytes);
}

TEST(Assembler, RejectsBranchesThatDoNotLandOnAnInstruction)
{
    const char* bad[] = {
        // into the operand of push.d (12 bytes long)
        ".code t\n    b +2\n    push.d 1\n",
        ".code t\n    push.d 1\n    b -1\n",
        // beyond either end of the block
        ".code t\n    b +2\n",
        ".code t\n    b -1\n",
        // a label only another block defines
        ".code a\nthere:\n    popz.v\n.code b\n    b there\n",
        // a .word that says an operand follows, so the next line is no instruction of its own
        ".code t\n    .word 0xc0000000\n    popz.v\n    popz.v\n    popz.v\n",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Assemble(text), ToolError);
    }
    // The end of the block is a valid target: it ends the run.
    EXPECT_NO_THROW(Assemble(".code t\n    b end\n    popz.v\nend:\n"));
}

TEST(Assembler, ReportsTheLineOfAFault)
{
    const char* cases[][2] = {
        {".code t\n    popz.v\n    frob.v\n", "x.asm:3: unknown instruction 'frob'"},
        {".code t\n    push.i 4294967296\n", "x.asm:2: expected an integer"},
        {".code t\n    call.v f, 1\n", "x.asm:2: call takes .i"},
        {".code t\n    push.v self.x[idx]\n", "x.asm:2: unknown index form"},
        {".code t\n    push.v 200000.x\n", "x.asm:2: scope 200000 does not fit"},
        {"    popz.v\n", "x.asm:1: instruction outside a .code block"},
        {".code t\n.code t\n", "x.asm:2: code entry 't' defined twice"},
        {".code t\n    push.s \"open\n", "x.asm:2: unterminated string"},
        {".code t\n    b nowhere\n", "x.asm:2: unknown label 'nowhere'"},
        {".code t\n    .line 1\n", "x.asm:2: .line before the block's .source"},
        {".code t\n    .source \"a\\nb\"\n    .line 3\n", "x.asm:3: the source has no line 3"},
        {".code t\n    .source \"a\"\n    .source \"b\"\n", "x.asm:3: the block already has a source text"},
    };
    for (const auto& [text, message] : cases) {
        try {
            Assemble(text, "x.asm");
            ADD_FAILURE() << "accepted: " << text;
        } catch (const ToolError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(message, 0), 0u) << error.what();
        }
    }
}

// A line record names the next instruction and where its line starts, in code points.
TEST(Assembler, LineRecordsGiveTheInstructionAndTheLineStart)
{
    const tools::Program program =
        Assemble(".code t\n    .source \"\xc3\xa9;\\n\\nb;\"\n    .line 1\n    push.d 1\n    .line 3\n    popz.v\n");
    const std::vector<tools::LineRecord>& lines = program.blocks.at(0).lines;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(program.blocks[0].source, "\xc3\xa9;\n\nb;");
    EXPECT_EQ(lines[0].offset, 0u);
    EXPECT_EQ(lines[0].position, 0u);
    EXPECT_EQ(lines[1].offset, 12u);
    EXPECT_EQ(lines[1].position, 4u);
}

TEST(Disassembler, ShowsWordsItCannotNameAsRawWords)
{
    // A pushl with a double type, ret with an immediate, a word with an unknown opcode, and a
    // truncated push.d at the end of the block.
    const uint32_t words[] = {0xC1000000, 0, 0, 0x9C050001, 0x1F000000, 0xC0000000, 0};
    std::string text = tools::Disassemble(reinterpret_cast<const uint8_t*>(words), sizeof words);
    EXPECT_EQ(text,
              "    .word 0xc1000000, 0x00000000, 0x00000000\n"
              "    .word 0x9c050001\n"
              "    .word 0x1f000000\n"
              "    .word 0xc0000000, 0x00000000\n");
}

} // namespace
