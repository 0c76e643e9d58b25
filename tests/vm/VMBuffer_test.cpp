// Predecoding: handler choice per instruction, the offset map, and the shared predecode cache.
#include "Assembler.h"
#include "vm/VMBuffer.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Fused.h"
#include "vm/VM_Handlers.h"
#include "vm/VM_Paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// Lays each word out lowest byte first, whatever the host's byte order: 0xD9020000 becomes the
// bytes 00 00 02 D9.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(w >> (8 * i)));
    return bytes;
}

// Keeps bytecode and the buffer decoded from it together. The buffer points into the vector, and
// as members are destroyed in reverse order it goes before the bytes do. Use an object where it
// was built: a copied vector has other storage than the one the buffer points at.
struct Predecoded
{
    std::vector<uint8_t> code;
    VMBuffer buffer;

    explicit Predecoded(std::vector<uint8_t> bytes) : code(std::move(bytes))
    {
        // The data pointer of an empty vector may be null, so the object's own address serves as a
        // non-null block address. With size 0 there is no code to read there.
        buffer.m_pCode = code.empty() ? reinterpret_cast<uint8_t*>(this) : code.data();
        buffer.m_size = int32_t(code.size());
        buffer.Predecode();
    }
};

// Decodes a lone call, the instruction word followed by the function id as its operand, and
// returns the handler picked for it. The result is a function pointer, so it stays valid after the
// buffer is gone.
VMHandler CallHandler(int32_t id)
{
    Predecoded p(Words({0xD9020000u, uint32_t(id)}));
    return p.buffer.m_pHandlers[0];
}

TEST(Predecode, AnEmptyBlockHasOnlyTheClosingNullHandler)
{
    Predecoded p({});
    // Even with no instructions the tables exist and hold one closing entry.
    ASSERT_NE(p.buffer.m_pHandlers, nullptr);
    EXPECT_EQ(p.buffer.m_pHandlers[0], nullptr);
    EXPECT_EQ(p.buffer.m_pOffsetMap[0], 0);
}

TEST(Predecode, CallsAreSpecialisedByFunctionId)
{
    // The ids sit on both sides of each boundary: below 100000 is a builtin, 100000 to 499998 a
    // script, and from 499999 the general call handler takes over.
    EXPECT_EQ(CallHandler(99999), &VM::CallBuiltin);
    EXPECT_EQ(CallHandler(100000), &VM::CallScriptById);
    EXPECT_EQ(CallHandler(499998), &VM::CallScriptById);
    EXPECT_EQ(CallHandler(499999), &DoCall);
    // Extension function 0.
    EXPECT_EQ(CallHandler(500000), &DoCall);
    EXPECT_EQ(CallHandler(500001), &DoCall);
}

TEST(Predecode, OnlyTheExactFormsGetTheFastHandlers)
{
    Predecoded p(Words({
        0x07520000u,             // conv.i.v
        0x07520100u,             // conv.i.v, mode 1
        0x4555FFF9u, 0xA0000001u, // pop.v.v local with an operand
        0x0555FFF9u,             // popv.v.v local, no operand
    }));
    // Handlers are indexed by instruction, not by word. The five words make four instructions,
    // because the third one takes an operand, so the closing null is at index 4.
    EXPECT_EQ(p.buffer.m_pHandlers[0], &VM::ConvIntToRealFast);
    EXPECT_EQ(p.buffer.m_pHandlers[1], &DoConv);
    EXPECT_EQ(p.buffer.m_pHandlers[2], &VM::PopLocalFast);
    EXPECT_EQ(p.buffer.m_pHandlers[3], &DoPop);
    EXPECT_EQ(p.buffer.m_pHandlers[4], nullptr);
    // The offset map: instruction 2 starts at byte 8, its operand word starts none.
    EXPECT_EQ(p.buffer.m_pOffsetMap[2], 2);
    EXPECT_EQ(p.buffer.m_pOffsetMap[3], -1);
    // This map is indexed by word: the last instruction starts at word 4, byte 16, but is number 3
    // because the operand used up a word. The entry just past the code is 0, not the -1 of an
    // operand word.
    EXPECT_EQ(p.buffer.m_pOffsetMap[4], 3);
    EXPECT_EQ(p.buffer.m_pOffsetMap[5], 0);
}

// The opcode names against the handler table they index: each form of an instruction reaches its
// own handler.
TEST(Predecode, EveryOpcodeRunsInItsHandler)
{
    // Several opcodes share a handler, such as Push with PushImmScope and Call with CallValue.
    // These are the general handlers, looked up by slot without predecoding, so no specialised one
    // can appear here.
    const std::pair<Opcode, VMHandler> kOps[] = {
        {Opcode::Push, DoPush},       {Opcode::PushImmScope, DoPush}, {Opcode::PushLocal, DoPushLocal},
        {Opcode::PushGlobal, DoPushGlobal}, {Opcode::PushBuiltin, DoPushBuiltin}, {Opcode::PushShort, DoPushI},
        {Opcode::Pop, DoPop},         {Opcode::PopImmScope, DoPop},   {Opcode::Dup, DoDup},
        {Opcode::Conv, DoConv},       {Opcode::Mul, DoMul},           {Opcode::Div, DoDiv},
        {Opcode::Rem, DoRem},         {Opcode::Mod, DoMod},           {Opcode::Add, DoAdd},
        {Opcode::Sub, DoSub},         {Opcode::And, DoAnd},           {Opcode::Or, DoOr},
        {Opcode::Xor, DoXor},         {Opcode::Neg, DoNeg},           {Opcode::Not, DoNot},
        {Opcode::Shl, DoShl},         {Opcode::Shr, DoShr},           {Opcode::Set, DoSet},
        {Opcode::B, DoB},             {Opcode::Bt, DoBT},             {Opcode::Bf, DoBF},
        {Opcode::Call, DoCall},       {Opcode::CallValue, DoCall},    {Opcode::PushEnv, DoPushEnv},
        {Opcode::PopEnv, DoPopEnv},   {Opcode::Ret, DoRet},           {Opcode::Exit, DoExit},
        {Opcode::Popz, DoPopNull},    {Opcode::Break, DoPopNull},
    };
    for (const auto& [op, handler] : kOps)
        EXPECT_EQ(g_SlotHandlers[Opcode_Slot(op)], handler) << "opcode 0x" << std::hex << int(op);
}

TEST(Predecode, BranchOffsetsAreSignedWords)
{
    // The offset is the low 23 bits in two's complement. 0x7FFFFF has them all set and gives -1,
    // while 0x400000 has just the sign bit, bit 22, and gives the lowest value, -4194304.
    EXPECT_EQ(VM_BranchWords(0xB67FFFFFu), -1);
    EXPECT_EQ(VM_BranchWords(0xB6000001u), 1);
    EXPECT_EQ(VM_BranchWords(0xB6400000u), -(1 << 22));
}

TEST(Predecode, BuffersOverOneBlockShareItsArraysUntilTheOwnerGoes)
{
    std::vector<uint8_t> code = Words({0x84020001u, 0x9D020000u});
    // Allocated on the heap so that it can be destroyed halfway through the test while the second
    // buffer still exists.
    auto* owner = new VMBuffer();
    owner->m_pCode = code.data();
    owner->m_size = int32_t(code.size());
    owner->Predecode();
    VMBuffer second;
    second.m_pCode = code.data();
    second.m_size = int32_t(code.size());
    second.Predecode();
    EXPECT_EQ(second.m_pHandlers, owner->m_pHandlers);
    // The first buffer to decode a block owns the arrays; a later one over the same code address
    // borrows them.
    EXPECT_EQ(VM_PredecodeOwner(second), owner);
    delete owner;
    // Ownership does not pass to the borrower. The block has no owner until another buffer decodes
    // it, which the third one does below.
    EXPECT_EQ(VM_PredecodeOwner(second), nullptr) << "a later buffer at this address decodes afresh";
    VMBuffer third;
    third.m_pCode = code.data();
    third.m_size = int32_t(code.size());
    third.Predecode();
    EXPECT_EQ(VM_PredecodeOwner(second), &third);
    EXPECT_EQ(second.m_pHandlers, nullptr) << "its arrays went with the owner";
    // A buffer that lost its arrays has to be predecoded again before use, and then borrows from
    // the new owner.
    second.Predecode();
    EXPECT_EQ(second.m_pHandlers, third.m_pHandlers);
}

// A counting loop that every faster path takes a part of, and what each path left in a block's
// tables.
constexpr const char* kLoop = R"(.code loop
    pushi.e 0
    conv.i.v
    pop.v.v local.#100000
top:
    push.v local.#100000
    pushi.e 1
    add.i.v
    pop.v.v local.#100000
    push.v local.#100000
    pushi.e 10
    set.i.v <
    bt top
    push.v local.#100000
    ret.v
)";

// Records which of the faster paths left a mark anywhere in a block.
struct PathsTaken {
    bool specialised = false, fused = false, inPlace = false, statements = false;
};

// Walks the instructions of a buffer that has already been predecoded, since the step from one to
// the next comes from its tables. The byte offset and the instruction index advance together, and
// a flag once set stays set.
PathsTaken TakenBy(const VMBuffer& b)
{
    PathsTaken taken;
    uint32_t n = 0;
    for (int32_t offset = 0; offset < b.m_size; offset = b.m_pNextOffset[n++]) {
        const uint32_t word = Slot_Load<uint32_t>(b.m_pCode + offset);
        // The fused table may be absent, in which case neither fused steps nor statements are
        // counted.
        const VMFusedStep* step = b.m_pFused ? &b.m_pFused[n] : nullptr;
        const bool fused = step && step->first, statement = step && step->segment;
        taken.fused |= fused;
        taken.statements |= statement;
        taken.inPlace |= b.m_pInline[n] != VM_INLINE_NONE;
        // A handler other than the general one counts as specialised just where the instruction
        // has no fused step or statement, so that those paths are not mistaken for this one.
        taken.specialised |= !fused && !statement && b.m_pHandlers[n] != g_SlotHandlers[VM_Slot(word)];
    }
    return taken;
}

TEST(Predecode, EachPathIsLeftOutWhenItIsSwitchedOff)
{
    tools::Program program = tools::Assemble(kLoop);
    std::vector<uint8_t> code = program.blocks.at(0).bytes;
    VMBuffer buffer;
    buffer.m_pCode = code.data();
    buffer.m_size = int32_t(code.size());
    buffer.Predecode();
    const PathsTaken all = TakenBy(buffer);
    // If a path were missing here, the later check that switching it off removes it would pass
    // without proving anything.
    ASSERT_TRUE(all.specialised && all.fused && all.inPlace && all.statements) << "the loop shows every path";

    // Member pointers pair each switch with the flag it must turn off, so one loop can test all
    // four.
    const struct {
        const char* name;
        bool VMPaths::*path;
        bool PathsTaken::*taken;
    } kSwitches[] = {
        {"specialised handlers", &VMPaths::specialisedHandlers, &PathsTaken::specialised},
        {"fused steps", &VMPaths::fusedSteps, &PathsTaken::fused},
        {"in-place steps", &VMPaths::inPlaceSteps, &PathsTaken::inPlace},
        {"translated statements", &VMPaths::translatedStatements, &PathsTaken::statements},
    };
    for (const auto& s : kSwitches) {
        // Starts from the defaults in each round, which turns the switch from the round before
        // back on.
        VMPaths paths;
        paths.*s.path = false;
        VM_SetPaths(paths);
        EXPECT_EQ(buffer.m_pHandlers, nullptr) << "a change drops what was decoded";
        // The change of paths dropped the tables, and TakenBy reads them, so decoding must come
        // first.
        buffer.Predecode();
        EXPECT_FALSE(TakenBy(buffer).*s.taken) << s.name;
    }
    VM_SetPaths(VMPaths{false, false, false, false});
    buffer.Predecode();
    const PathsTaken none = TakenBy(buffer);
    EXPECT_FALSE(none.specialised || none.fused || none.inPlace || none.statements);
    // The path settings outlive the buffer, so the defaults are restored for later tests.
    VM_SetPaths(VMPaths{});
}

} // namespace
