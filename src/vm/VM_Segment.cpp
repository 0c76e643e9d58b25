// Translated numeric statements (see VM_Segment.h). The translation assumes that every local and
// argument a statement reads holds a real: then every operation the statement does is a real
// operation whose result the general handlers give bit for bit, int32 constants mixing in as
// reals. Where the assumption fails at run time the statement is left to the single instructions.
#include "vm/VM_Segment.h"

#include "vm/Locals_Layout.h"

#include "core/Message_Pump.h"
#include "vm/Builtin_Args.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/Code_Variable.h"
#include "vm/Function_Math_Routines.h"
#include "vm/GC_Object.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RefString.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Fused.h"
#include "vm/VM_Handlers.h"
#include "vm/VM_InPlace_Call.h"
#include "vm/VM_Number_Ops.h"
#include "vm/Variable_Builtin.h"
#include "vm/Variable_Scope.h"
#include "vm/ZqObjectBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace {

constexpr int32_t kMaxRegisters = 64;
constexpr uint32_t kMaxStatementLength = 64;
constexpr size_t kMaxChainStatements = 64;
// A constant divisor takes a register and those of its VMConstantDivisor.
constexpr int32_t kDivisorRegisters = 1 + int32_t(sizeof(VMConstantDivisor) / sizeof(double));
// A built-in called inside a statement takes at most this many arguments.
constexpr int32_t kMaxCallArguments = 8;

// Operation codes. A binary operation's code is its operation * 27 + left mode * 9 + right mode * 3
// + destination mode (see BinaryCode); a negation's OP_NEG + operand mode; a test's OP_TEST + ((comparison - 1) * 4
// + left mode * 2 + right mode) * 4 + jump if true * 2 + loop; a jump's OP_JUMP + loop (loop: the
// branch goes to a statement of the same chain). OP_STORE stores a register into a local. B_MODK
// and B_QUOTK are mod and the integer division by an int32 constant other than 0: their right
// operand is a register holding the constant (truncated for B_QUOTK), the next three its
// VMConstantDivisor.
enum Binary { B_ADD, B_SUB, B_MUL, B_DIV, B_MOD, B_QUOT, B_MODK, B_QUOTK, B_COUNT };

// The binary operation of an arithmetic instruction's slot; -1 for the other slots.
int BinaryOf(int slot)
{
    switch (slot) {
    case Opcode_Slot(Opcode::Add): return B_ADD;
    case Opcode_Slot(Opcode::Sub): return B_SUB;
    case Opcode_Slot(Opcode::Mul): return B_MUL;
    case Opcode_Slot(Opcode::Div): return B_DIV;
    case Opcode_Slot(Opcode::Mod): return B_MOD;
    case Opcode_Slot(Opcode::Rem): return B_QUOT;
    default: return -1;
    }
}
// Where a binary operation's result goes: a register, a local, or the local its left operand
// read (whose kind that read has checked).
constexpr int D_REG = 0, D_LOCAL = 1, D_SAME = 2;
// An operand in a register, in a local, or the result of the operation just before (a binary one,
// which leaves it where the next can take it without a store and a load: the chain of an
// expression's operations is the longest wait of a loop's turn).
constexpr int M_REG = 0, M_LOCAL = 1, M_ACC = 2;
constexpr int I_LENGTH = 2;
constexpr uint16_t BinaryCode(int binary, int left, int right, int dst) { return uint16_t(binary * 27 + left * 9 + right * 3 + dst); }
constexpr int BinaryOfCode(uint16_t code) { return code / 27; }
constexpr int LeftMode(uint16_t code) { return (code % 27) / 9; }
constexpr int RightMode(uint16_t code) { return (code % 9) / 3; }
constexpr int DestMode(uint16_t code) { return code % 3; }
constexpr uint16_t OP_NEG = B_COUNT * 27, OP_TEST = OP_NEG + 2, OP_JUMP = OP_TEST + 6 * 16, OP_STORE = OP_JUMP + 2,
                  OP_END = OP_STORE + 1;
// Accesses of a member of the struct a local holds and of an element of the array a local
// holds. A member read's a is the local, b the member's id, dst a register; a member write's
// OP_MWRITE + value mode, a the value, b the id, dst the local. An element read's OP_EREAD +
// index mode, a the local, b the real the index truncates, dst a register; an element write's
// OP_EWRITE + index mode * 2 + value mode, a the value, b the index's real, dst the local.
// A member read, an operation on it and a write of the result back into that member become one
// update: OP_MUPDATE + operation * 2 + right mode, a the right operand, b the id, dst the local.
// A whole variable of self: a read's b is the variable's id, dst a register; a write's
// OP_SWRITE + value mode, a the value, b the id.
// An operation on two int32s (registers): OP_INT + its VMInt32Op * 2 + destination mode (a
// register, or a local the result is stored into as a real).
// A loop's jump back to the test at its head runs that test itself: OP_JTEST + the test's code
// - OP_TEST, with the test's operands, branch and loop, jump the jump's branch and next the
// operation after the test. It belongs to the test's statement.
// A call of a pure built-in (BuiltinCall::Pure): a is its record among the chain's calls; OP_CALL
// takes a real result into register dst, OP_CALLSTORE stores the result, whatever its kind, into
// the whole local dst and ends the statement.
// The length of the array a local holds, as array_length gives it: a is the call's record (its
// one argument the local), dst a register. A constant text written into an element of a local
// array: OP_ETEXT + index mode, a the text's index in the game data's strings, b the index's
// real, dst the local; index mode I_LENGTH takes for the index the length an OP_ALEN would give,
// b being its call's record (an append: the length goes into the index without a real between).
// A call of a built-in the dispatch loop may call in place (BuiltinCall::InPlace) whose result the
// next instruction drops, its arguments numbers: OP_CALLDROP, a its record; the call is the
// statement.
// A whole global variable: a read's b is the variable's id, dst a register (OP_GREAD).
constexpr uint16_t OP_MREAD = OP_END + 1, OP_MWRITE = OP_MREAD + 1, OP_EREAD = OP_MWRITE + 2, OP_EWRITE = OP_EREAD + 2,
                   OP_MUPDATE = OP_EWRITE + 4, OP_SREAD = OP_MUPDATE + B_COUNT * 2, OP_SWRITE = OP_SREAD + 1,
                   OP_INT = OP_SWRITE + 2, OP_JTEST = OP_INT + 10, OP_CALL = OP_JTEST + (OP_JUMP - OP_TEST),
                   OP_CALLSTORE = OP_CALL + 1, OP_ALEN = OP_CALLSTORE + 1, OP_ETEXT = OP_ALEN + 1,
                   OP_CALLDROP = OP_ETEXT + 3, OP_GREAD = OP_CALLDROP + 1, OP_LAST = OP_GREAD;
// Not operation codes but labels: a counter's step (a local plus or minus a register, stored back
// into it: B_ADD or B_SUB from M_LOCAL and M_REG to D_SAME) run together with the test of that
// local right after it, the test taking the new value where the step leaves it. The step keeps
// its code and the test stays the next operation, which a branch into the chain enters alone.
// A step's label: OP_STEP + (jump back * 6 + comparison - 1) * 16 + subtraction * 8 + the
// test's right mode * 4 + jump if true * 2 + loop.
constexpr uint16_t OP_STEP = OP_LAST + 1, OP_STEP_END = OP_STEP + 2 * 6 * 16;
// A label too: an accumulation by mod, local.t = (local.t + b) mod a constant (B_ADD from M_LOCAL
// to D_REG, then B_MODK from M_ACC to D_LOCAL into the same local). An unchecked run keeps the
// integer it last stored into local.t in a register as well, and takes it in place of the local
// while the local still holds it and it and b are integers whose sum the reals keep exact: the
// turns of a loop that accumulates so then wait on integer operations alone, not on the local's
// store and load and two conversions (the test that the local still holds it waits on them, but
// nothing waits on the test). The sum then takes the step of the division too. OP_ACCMOD + the
// sum's right mode.
constexpr uint16_t OP_ACCMOD = OP_STEP_END, OP_LABEL_END = OP_ACCMOD + 3;

// A built-in call's arguments, argument 0 first: registers, or locals whose whole values go as
// they are (flags and all, as a push of the local copies them).
struct SegCall {
    int32_t function;
    int32_t count;
    int32_t args[kMaxCallArguments];
    bool fromLocal[kMaxCallArguments];
    // A one-argument built-in's real form, called directly while the built-in keeps its routine.
    TRoutine routine = nullptr;
    MathRealForm real = nullptr;
    // OP_CALLSTORE's local is one the chain reads or writes as a number: a result that is not a
    // real ends an unchecked run.
    bool intoNumberLocal = false;
    // OP_CALLDROP's call instruction: its offset and index, and the offset after it, where the
    // frame stands while the built-in runs (an error it raises names the call).
    int32_t pc = 0, index = 0, nextPc = 0;
};

struct SegStatement {
    int32_t pc, index, nextPc; // the first instruction and the offset after it
    int32_t firstOp;
    VMHandler first;           // the first instruction's own handler
};

struct SegBranch {
    int32_t pc;                // of the branch instruction
    int32_t target;
    int32_t loopStatement;     // the chain's statement at the target, or -1
    int32_t nextPc, nextIndex; // after the branch
    // A branch back to the start of a loop that only the branch not taken leaves: the locals
    // the loop reads or writes as numbers (the loop runs unchecked once they are all reals).
    bool closedLoop = false;
    std::vector<int32_t> loopLocals;
};

} // namespace

// One operation of a chain (see the operation codes above).
struct VMSegmentOp {
    uint16_t code;
    int16_t statement;  // the statement the operation belongs to
    int32_t a, b;       // operands: a register, or a local's slot
    int32_t dst;        // a register, a local's slot, or a branch's record
    int32_t loop = -1;  // a branch's target in the chain: the operation there
    int32_t jump = -1, next = -1; // OP_JTEST's
    // loop and next as byte offsets from the first operation: a taken branch adds one.
    int32_t loopAt = 0, nextAt = 0;
    const void* label[2] = {nullptr, nullptr}; // where the unchecked and the checked run go for it
};

struct VMSegment {
    std::vector<VMSegmentOp> ops;
    std::vector<SegStatement> statements;
    std::vector<SegBranch> branches;
    std::vector<SegCall> calls;
    std::vector<std::pair<int32_t, double>> constants;   // register, value
    // Registers are never written once they hold a constant, so a chain keeps one register for each
    // constant and one set for each divisor (a loop's body would run out of registers otherwise, and
    // be cut into chains entered again at every turn): the registers of each, by their bits.
    std::vector<std::pair<uint64_t, int32_t>> constantRegisters, divisorRegisters;
    // The constants' values, which Finish puts in the first registers (and pads to an even count).
    std::vector<double> constantValues;
    std::vector<std::pair<int32_t, int32_t>> arguments;  // register, argument variable id
    int32_t registers = 0;
    int32_t maxSlot = -1; // the highest local slot read or written
    int32_t localsLayout = 0; // the layout those slots belong to
    std::vector<int32_t> locals; // the slots read or written
    int32_t endPc = 0, endIndex = 0;
};

namespace {

uint32_t WordAt(const uint8_t* p) { return Slot_Load<uint32_t>(p); }

// A whole-variable reference of the operand: no index, scope in the instruction, no element ref.
bool WholeVariable(uint32_t ref) { return (ref & 0xf0000000u) == 0xa0000000u; }

// The stack types of a constant text that push.s pushed and of the variable conv.s.v makes of it:
// no operation but an element write takes either.
constexpr int kStackText = 100, kText = 101;

// A value on the translated stack.
struct Entry {
    int mode;
    int32_t value;    // register or local slot
    int type;         // the stack type the instructions declare for it
    bool isInt;       // an int32: an operation on two of them is int32 arithmetic, not translated
    int32_t producer; // the binary operation whose result it is, or -1
    bool isConst;     // a constant, of value constant
    double constant;
    bool isIndex = false; // conv.v.i of the real in value: only an element access takes it
    // A copy of an argument, a member or an element, or what a negation or a built-in made of
    // one: the single instructions' value keeps flags that the register does not.
    bool loaded = false;
    int32_t call = -1;    // the built-in call whose result it is
};

template <bool Checked>
uint8_t* RunOps(const VMSegment* chain, const VMSegmentOp* op, double* R, RValue* slots, uint8_t* sp, VMFrame* frame,
                const VMSegmentOp* guard);

template <bool Checked> const void* const* Labels()
{
    return reinterpret_cast<const void* const*>(RunOps<Checked>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

class Translator {
public:
    Translator(const uint8_t* code, uint32_t size, uint32_t count, VMHandler* handlers, int32_t localsLayout)
        : m_code(code), m_size(size), m_count(count), m_handlers(handlers), m_localsLayout(localsLayout),
          m_start(size / 4 + 1, -1)
    {
        uint32_t offset = 0;
        for (uint32_t n = 0; n < count && offset + 4 <= size; ++n) {
            const uint32_t length = VM_InstructionLength(WordAt(code + offset));
            if (offset + length > size)
                break;
            m_offsets.push_back(offset);
            m_start[offset / 4] = int32_t(n);
            offset += length;
            m_ends.push_back(offset);
        }
        m_count = uint32_t(m_offsets.size());
    }

    std::vector<VMSegmentStart> Run()
    {
        std::vector<VMSegmentStart> starts;
        for (uint32_t n = 0; n < m_count;) {
            auto chain = std::make_shared<VMSegment>();
            chain->localsLayout = m_localsLayout;
            uint32_t k = n;
            while (k < m_count && chain->statements.size() < kMaxChainStatements) {
                uint32_t next = 0;
                bool closes = false;
                if (!Statement(*chain, k, next, closes))
                    break;
                k = next;
                if (closes)
                    break;
            }
            if (chain->statements.empty()) {
                ++n;
                continue;
            }
            Finish(*chain, k);
            if (!Worthwhile(*chain)) {
                // One operation alone is what a fused handler runs as cheaply.
                n = k;
                continue;
            }
            for (size_t s = 0; s < chain->statements.size(); ++s) {
                const uint32_t index = uint32_t(chain->statements[s].index);
                m_handlers[index] = RunSegment;
                starts.push_back({index, chain, int32_t(s), chain->ops.data() + chain->statements[s].firstOp});
            }
            n = k;
        }
        return starts;
    }

    static uint8_t* RunSegment(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame);

private:
    static void UseLocal(VMSegment& seg, int32_t slot)
    {
        seg.maxSlot = std::max(seg.maxSlot, slot);
        if (std::find(seg.locals.begin(), seg.locals.end(), slot) == seg.locals.end())
            seg.locals.push_back(slot);
    }

    // The slot of a local in the block's layout; -1 (not translated) for one it gives no slot.
    int32_t SlotOf(int32_t id) const
    {
        const int32_t slot = LocalsLayout_Slot(m_localsLayout, id);
        return slot >= 0 ? slot : -1;
    }

    int32_t NewRegister(VMSegment& seg) { return seg.registers < kMaxRegisters ? seg.registers++ : -1; }

    // The pc a branch instruction at index k goes to, or -1 when it starts no instruction.
    int32_t Target(uint32_t k) const
    {
        const int64_t target = int64_t(m_offsets[k]) + 4 * int64_t(VM_BranchWords(WordAt(m_code + m_offsets[k])));
        if (target < 0 || target > int64_t(m_size) || (target & 3) != 0)
            return -1;
        if (target < int64_t(m_size) && m_start[size_t(target / 4)] < 0)
            return -1;
        return int32_t(target);
    }

    void AddBranch(VMSegment& seg, uint32_t k, int32_t target, uint16_t code, int32_t a, int32_t b)
    {
        seg.branches.push_back({int32_t(m_offsets[k]), target, -1, int32_t(m_ends[k]), int32_t(k + 1)});
        seg.ops.push_back({code, int16_t(seg.statements.size()), a, b, int32_t(seg.branches.size() - 1)});
    }

    // Translates the statement at instruction k into the chain; next is where the chain goes on,
    // closes whether it cannot go on (an unconditional branch). False, the chain unchanged, for
    // anything that is not a translatable statement.
    bool Statement(VMSegment& seg, uint32_t k, uint32_t& next, bool& closes)
    {
        const size_t ops = seg.ops.size(), constants = seg.constants.size(), arguments = seg.arguments.size(),
                     branches = seg.branches.size(), locals = seg.locals.size(), calls = seg.calls.size(),
                     constantRegisters = seg.constantRegisters.size(), divisorRegisters = seg.divisorRegisters.size();
        const int32_t registers = seg.registers, maxSlot = seg.maxSlot;
        closes = false;
        if (Translate(seg, k, next, closes)) {
            seg.statements.push_back({int32_t(m_offsets[k]), int32_t(k), int32_t(m_ends[k]), int32_t(ops), m_handlers[k]});
            return true;
        }
        seg.ops.resize(ops);
        seg.constants.resize(constants);
        seg.constantRegisters.resize(constantRegisters);
        seg.divisorRegisters.resize(divisorRegisters);
        seg.arguments.resize(arguments);
        seg.branches.resize(branches);
        seg.calls.resize(calls);
        seg.locals.resize(locals);
        seg.registers = registers;
        seg.maxSlot = maxSlot;
        return false;
    }

    bool Translate(VMSegment& seg, uint32_t k, uint32_t& next, bool& closes)
    {
        const int16_t statement = int16_t(seg.statements.size());
        const size_t firstOp = seg.ops.size();
        const uint32_t w0 = WordAt(m_code + m_offsets[k]);
        if (VM_IsOp(w0, Opcode::B) && !VM_HasOperand(w0)) {
            // An unconditional branch after a statement of the chain: the chain's last.
            const int32_t target = Target(k);
            if (statement == 0 || target < 0)
                return false;
            AddBranch(seg, k, target, OP_JUMP, 0, 0);
            next = k + 1;
            closes = true;
            return true;
        }
        std::vector<Entry> stack;
        for (uint32_t n = k; n < m_count && n - k < kMaxStatementLength; ++n) {
            const uint32_t word = WordAt(m_code + m_offsets[n]);
            const uint8_t* operand = m_code + m_offsets[n] + 4;
            const int slot = VM_Slot(word);
            const int mode = int((word >> 8) & 0xf);
            if (slot == Opcode_Slot(Opcode::PushShort)) {
                if (!PushConstant(seg, stack, VM_Immediate(word), true))
                    return false;
                continue;
            }
            if (LocalRead(word, operand) && IsArrayLength(n + 1)) {
                if (!ArrayLength(seg, stack, n, statement))
                    return false;
                ++n;
                continue;
            }
            if (LocalRead(word, operand) && IsMemberAccess(n)) {
                const int access = MemberAccess(seg, stack, n, statement);
                if (access < 0)
                    return false;
                n += 2;
                if (access == 0)
                    continue;
                next = n + 1;
                return true;
            }
            if ((slot == Opcode_Slot(Opcode::Push) || slot == Opcode_Slot(Opcode::Pop)) && VM_HasOperand(word) &&
                VM_FirstType(word) == VM_TYPE_VARIABLE &&
                ((VM_Immediate(word) == -7 && (WordAt(operand) & 0xf0000000u) == 0x20000000u) ||
                 (WordAt(operand) & 0xf0000000u) == 0)) {
                // An element of a local array: the scope in the instruction, or a constant -7
                // pushed below the index.
                const bool popped = (WordAt(operand) & 0xf0000000u) == 0;
                if (popped && !TakeLocalScope(stack))
                    return false;
                if (!ElementAccess(seg, stack, word, operand, statement))
                    return false;
                if (slot == Opcode_Slot(Opcode::Push))
                    continue;
                next = n + 1;
                return true;
            }
            if (slot == Opcode_Slot(Opcode::Push)) {
                if (!VM_HasOperand(word) || !PushOperand(seg, stack, word, operand))
                    return false;
                continue;
            }
            if (slot == Opcode_Slot(Opcode::PushLocal)) {
                // pushl.v reads the local its operand names, whatever the operand's other bits.
                if (!LocalRead(word, operand) || !PushLocalEntry(seg, stack, int32_t(WordAt(operand) & 0x7ffffff)))
                    return false;
                continue;
            }
            if (IsDroppedCall(n)) {
                if (!DroppedCall(seg, stack, n, statement))
                    return false;
                next = n + 2;
                return true;
            }
            if (VM_IsOp(word, Opcode::Call) && VM_FirstType(word) == VM_TYPE_INT && VM_HasOperand(word)) {
                if (!BuiltinCall(seg, stack, word, operand, statement))
                    return false;
                continue;
            }
            if (VM_HasOperand(word) && slot != Opcode_Slot(Opcode::Pop))
                return false;
            if (slot == Opcode_Slot(Opcode::Conv)) {
                // Conversions between the number types that keep a real a real only retype it.
                const int from = VM_FirstType(word), to = VM_SecondType(word);
                if (stack.empty() || stack.back().isIndex)
                    return false;
                if (from == VM_TYPE_STRING && to == VM_TYPE_VARIABLE && mode == 0 && stack.back().type == kStackText) {
                    stack.back().type = kText;
                    continue;
                }
                if (from == VM_TYPE_VARIABLE && to == VM_TYPE_INT && mode == 0) {
                    // A real truncated to an index, for the element access that follows.
                    Entry& e = stack.back();
                    if (e.type != VM_TYPE_VARIABLE || e.isConst || e.isInt)
                        return false;
                    e.type = VM_TYPE_INT;
                    e.isIndex = true;
                    continue;
                }
                const bool retype = (from == VM_TYPE_INT && (to == VM_TYPE_VARIABLE || to == VM_TYPE_DOUBLE)) ||
                                    (from == VM_TYPE_DOUBLE && to == VM_TYPE_VARIABLE) ||
                                    (from == VM_TYPE_VARIABLE && to == VM_TYPE_DOUBLE);
                if (mode != 0 || !retype || stack.empty() || stack.back().type != from)
                    return false;
                stack.back().type = to;
                stack.back().isInt = false;
                continue;
            }
            if (slot == Opcode_Slot(Opcode::Neg)) {
                // neg keeps the flags of a variable it negates: never a statement's result.
                if (stack.empty() || stack.back().type != VM_FirstType(word) || stack.back().isInt || stack.back().isIndex)
                    return false;
                const int32_t r = NewRegister(seg);
                if (r < 0)
                    return false;
                Entry& e = stack.back();
                seg.ops.push_back({uint16_t(OP_NEG + e.mode), statement, e.value, 0, r});
                e = {M_REG, r, e.type, false, -1, false, 0, false, e.loaded || e.mode == M_LOCAL};
                continue;
            }
            const int binary = BinaryOf(slot);
            if (binary >= 0 || slot == Opcode_Slot(Opcode::Set)) {
                const int rt = VM_FirstType(word), lt = VM_SecondType(word);
                if (stack.size() < 2)
                    return false;
                const Entry right = stack.back();
                const Entry left = stack[stack.size() - 2];
                // Two int32s take int32 arithmetic; their comparison is left to the single instructions.
                const bool ints = right.isInt && left.isInt;
                if (right.type != rt || left.type != lt || right.isIndex || left.isIndex ||
                    (ints && slot == Opcode_Slot(Opcode::Set)))
                    return false;
                stack.resize(stack.size() - 2);
                if (slot == Opcode_Slot(Opcode::Set)) {
                    // A comparison decides the conditional branch right after it.
                    if (mode < 1 || mode > 6 || !stack.empty() || n + 1 >= m_count)
                        return false;
                    const uint32_t branch = WordAt(m_code + m_offsets[n + 1]);
                    const int32_t target = Target(n + 1);
                    if ((!VM_IsOp(branch, Opcode::Bt) && !VM_IsOp(branch, Opcode::Bf)) || VM_HasOperand(branch) ||
                        target < 0)
                        return false;
                    AddBranch(seg, n + 1, target,
                              uint16_t(OP_TEST + ((mode - 1) * 4 + left.mode * 2 + right.mode) * 4 +
                                      (VM_IsOp(branch, Opcode::Bt) ? 2 : 0)),
                              left.value, right.value);
                    next = n + 2;
                    return true;
                }
                const int32_t r = NewRegister(seg);
                if (mode != 0 || r < 0)
                    return false;
                if (ints) {
                    // Both are registers: constants or results of int32 operations.
                    seg.ops.push_back({uint16_t(OP_INT + int(Int32OpOf(binary)) * 2), statement, left.value, right.value, r});
                    stack.push_back({M_REG, r, VM_TYPE_INT, true, int32_t(seg.ops.size() - 1), false, 0});
                    continue;
                }
                int32_t divisor = right.value;
                const int divided = ConstantDivision(seg, binary, right, divisor);
                seg.ops.push_back({BinaryCode(divided, OperandMode(seg, left), divided == binary ? OperandMode(seg, right) : M_REG,
                                              D_REG),
                                   statement, left.value, divisor, r});
                const int type = rt == VM_TYPE_VARIABLE || lt == VM_TYPE_VARIABLE ? VM_TYPE_VARIABLE : VM_TYPE_DOUBLE;
                stack.push_back({M_REG, r, type, false, int32_t(seg.ops.size() - 1), false, 0});
                continue;
            }
            if (slot == Opcode_Slot(Opcode::Pop) && VM_FirstType(word) == VM_TYPE_VARIABLE &&
                VM_SecondType(word) == VM_TYPE_VARIABLE && VM_Immediate(word) == -1 && VM_HasOperand(word) &&
                WholeVariable(WordAt(operand))) {
                // The store of the statement's result into a whole variable of self: as for a
                // member, any real will do but a constant.
                if (stack.size() != 1 || stack.back().type != VM_TYPE_VARIABLE || stack.back().isConst ||
                    stack.back().isIndex)
                    return false;
                const Entry& value = stack.back();
                seg.ops.push_back({uint16_t(OP_SWRITE + value.mode), statement, value.value,
                                   int32_t(WordAt(operand) & 0x7ffffff), 0});
                next = n + 1;
                return true;
            }
            if (slot == Opcode_Slot(Opcode::Pop) && VM_FirstType(word) == VM_TYPE_VARIABLE && VM_Immediate(word) == -7 &&
                VM_HasOperand(word) && WholeVariable(WordAt(operand))) {
                // The store of the statement's result into a whole local.
                const int stored = VM_SecondType(word);
                const int32_t local = SlotOf(int32_t(WordAt(operand) & 0x7ffffff));
                if (stack.size() != 1 || local < 0 || stack.back().type != stored || stack.back().isIndex ||
                    (stored != VM_TYPE_VARIABLE && stored != VM_TYPE_INT && stored != VM_TYPE_DOUBLE))
                    return false;
                const Entry& root = stack.back();
                if (root.call >= 0 && root.call == int32_t(seg.ops.size() - 1) && stored == VM_TYPE_VARIABLE) {
                    // The built-in's result goes into the local whole. Its flags are the
                    // single instructions' only when its arguments' are.
                    if (root.loaded)
                        return false;
                    VMSegmentOp& call = seg.ops.back();
                    call.code = OP_CALLSTORE;
                    call.dst = local;
                    UseObjectLocal(seg, local);
                    next = n + 1;
                    return true;
                }
                if (root.producer >= 0 && root.producer == int32_t(seg.ops.size() - 1) && seg.ops.size() > firstOp) {
                    // The operation that made the result writes the local itself (an int32 one as a
                    // real, as the typed store gives it).
                    VMSegmentOp& last = seg.ops.back();
                    const bool same = last.code < OP_NEG && LeftMode(last.code) == M_LOCAL && last.a == local;
                    last.code = uint16_t(last.code + (same ? D_SAME : D_LOCAL));
                    last.dst = local;
                } else if (stored != VM_TYPE_VARIABLE && root.mode == M_REG) {
                    // A typed value is stored as a real without flags, whatever made it. (A
                    // variable's flags would go with it: a copy is not translated.)
                    seg.ops.push_back({OP_STORE, statement, root.value, 0, local});
                } else {
                    return false;
                }
                UseLocal(seg, local);
                next = n + 1;
                return true;
            }
            return false;
        }
        return false;
    }

    // call.i of a pure built-in (see BuiltinCall::Pure) with as many arguments as it takes, each a
    // real: the call's result (a real) becomes a register, unless a store into a local follows.
    bool BuiltinCall(VMSegment& seg, std::vector<Entry>& stack, uint32_t word, const uint8_t* operand, int16_t statement)
    {
        const int32_t id = Slot_Load<int32_t>(operand);
        const int32_t count = int32_t(word & 0xffff);
        if (id < 0 || id >= g_BuiltinCount || !g_BuiltinFunctions[id].m_pure || count > kMaxCallArguments ||
            size_t(count) > stack.size())
            return false;
        const int32_t registered = g_BuiltinFunctions[id].m_argumentCount;
        if (registered >= 0 && registered != count)
            return false;
        SegCall call{id, count, {}, {}};
        if (count == 1) {
            call.routine = g_BuiltinFunctions[id].m_routine;
            call.real = Math_RealFormOf(call.routine);
        }
        bool loaded = false;
        for (int32_t i = 0; i < count; ++i) {
            // Argument 0 is on top.
            const Entry& e = stack[stack.size() - 1 - size_t(i)];
            if (e.type != VM_TYPE_VARIABLE || e.isIndex || e.isInt)
                return false;
            call.args[i] = e.value;
            call.fromLocal[i] = e.mode == M_LOCAL;
            loaded = loaded || e.loaded;
        }
        const int32_t r = NewRegister(seg);
        if (r < 0)
            return false;
        stack.resize(stack.size() - size_t(count));
        seg.calls.push_back(call);
        seg.ops.push_back({OP_CALL, statement, int32_t(seg.calls.size() - 1), 0, r});
        Entry result{M_REG, r, VM_TYPE_VARIABLE, false, -1, false, 0, false, loaded};
        result.call = int32_t(seg.ops.size() - 1);
        stack.push_back(result);
        return true;
    }

    // call.i of a built-in at n that the dispatch loop may call in place, then popz.v.
    bool IsDroppedCall(uint32_t n) const
    {
        if (n + 1 >= m_count)
            return false;
        const uint32_t word = WordAt(m_code + m_offsets[n]);
        const uint32_t drop = WordAt(m_code + m_offsets[n + 1]);
        if (!VM_IsOp(word, Opcode::Call) || VM_FirstType(word) != VM_TYPE_INT || !VM_HasOperand(word) ||
            !VM_IsOp(drop, Opcode::Popz) || VM_FirstType(drop) != VM_TYPE_VARIABLE || VM_HasOperand(drop))
            return false;
        const int32_t id = Slot_Load<int32_t>(m_code + m_offsets[n] + 4);
        return id >= 0 && id < g_BuiltinCount && g_BuiltinFunctions[id].m_inPlace;
    }

    // The dropped call at n (see IsDroppedCall) on exactly the statement's values, as many as the
    // built-in takes at least, each a number: they become its arguments (see CallInPlace).
    bool DroppedCall(VMSegment& seg, std::vector<Entry>& stack, uint32_t n, int16_t statement)
    {
        const uint32_t word = WordAt(m_code + m_offsets[n]);
        const int32_t id = Slot_Load<int32_t>(m_code + m_offsets[n] + 4);
        const int32_t count = int32_t(word & 0xffff);
        const int32_t registered = g_BuiltinFunctions[id].m_argumentCount;
        if (count > kMaxCallArguments || size_t(count) != stack.size() || registered > count)
            return false;
        SegCall call{id, count, {}, {}};
        for (int32_t i = 0; i < count; ++i) {
            // Argument 0 is on top.
            const Entry& e = stack[stack.size() - 1 - size_t(i)];
            if (e.type != VM_TYPE_VARIABLE || e.isIndex || e.isInt)
                return false;
            call.args[i] = e.value;
            call.fromLocal[i] = e.mode == M_LOCAL;
        }
        call.pc = int32_t(m_offsets[n]);
        call.index = int32_t(n);
        call.nextPc = int32_t(m_ends[n]);
        stack.clear();
        seg.calls.push_back(call);
        seg.ops.push_back({OP_CALLDROP, statement, int32_t(seg.calls.size() - 1), 0, 0});
        return true;
    }

    // call.i of array_length (or array_length_1d) on one argument, while it keeps its own routine.
    bool IsArrayLength(uint32_t n) const
    {
        if (n >= m_count)
            return false;
        const uint32_t word = WordAt(m_code + m_offsets[n]);
        if (!VM_IsOp(word, Opcode::Call) || VM_FirstType(word) != VM_TYPE_INT || !VM_HasOperand(word) ||
            (word & 0xffff) != 1)
            return false;
        const int32_t id = Slot_Load<int32_t>(m_code + m_offsets[n] + 4);
        return id >= 0 && id < g_BuiltinCount && Math_IsArrayLength(g_BuiltinFunctions[id].m_routine);
    }

    // The read of a local at n and the array_length call on it after (see IsArrayLength): the
    // length becomes a register. The local is reached into, not read as a number.
    bool ArrayLength(VMSegment& seg, std::vector<Entry>& stack, uint32_t n, int16_t statement)
    {
        const int32_t local = SlotOf(int32_t(WordAt(m_code + m_offsets[n] + 4) & 0x7ffffff));
        const int32_t id = Slot_Load<int32_t>(m_code + m_offsets[n + 1] + 4);
        const int32_t r = NewRegister(seg);
        if (local < 0 || r < 0)
            return false;
        UseObjectLocal(seg, local);
        SegCall call{id, 1, {local}, {true}};
        call.routine = g_BuiltinFunctions[id].m_routine;
        seg.calls.push_back(call);
        seg.ops.push_back({OP_ALEN, statement, int32_t(seg.calls.size() - 1), 0, r});
        stack.push_back({M_REG, r, VM_TYPE_VARIABLE, false, -1, false, 0});
        return true;
    }

    // mod and the integer division by a constant whose truncation is an int32 other than 0 become
    // B_MODK and B_QUOTK, given four registers, the first into divisorRegister: the divisor
    // (truncated for the division) and the words of its VMConstantDivisor, new unless an earlier
    // division by the same integer has them. Any other operation stays binary (as when no register
    // is left).
    int ConstantDivision(VMSegment& seg, int binary, const Entry& right, int32_t& divisorRegister)
    {
        if ((binary != B_MOD && binary != B_QUOT) || !right.isConst)
            return binary;
        const double t = binary == B_QUOT ? std::trunc(right.constant) : right.constant;
        if (t != std::trunc(t) || !(std::fabs(t) >= 1 && std::fabs(t) < 2147483648.0))
            return binary;
        const uint64_t key = std::bit_cast<uint64_t>(t);
        for (const auto& [bits, r] : seg.divisorRegisters)
            if (bits == key) {
                divisorRegister = r;
                return binary == B_MOD ? B_MODK : B_QUOTK;
            }
        if (seg.registers + kDivisorRegisters > kMaxRegisters)
            return binary;
        const int32_t d = NewRegister(seg);
        divisorRegister = d;
        seg.divisorRegisters.push_back({key, d});
        seg.constants.push_back({d, t});
        const VMConstantDivisor divisor = VM_ConstantDivisor(std::fabs(t));
        double words[kDivisorRegisters - 1];
        std::memcpy(words, &divisor, sizeof words);
        for (double word : words)
            seg.constants.push_back({NewRegister(seg), word});
        return binary == B_MOD ? B_MODK : B_QUOTK;
    }

    // How a binary operation takes an operand: the result of the binary operation just before
    // from where that one leaves it, anything else from where it is.
    static int OperandMode(const VMSegment& seg, const Entry& e)
    {
        if (e.mode == M_REG && e.producer >= 0 && size_t(e.producer) + 1 == seg.ops.size() &&
            seg.ops.back().code < OP_NEG)
            return M_ACC;
        return e.mode;
    }

    static VMInt32Op Int32OpOf(int binary)
    {
        switch (binary) {
        case B_ADD: return VMInt32Op::Add;
        case B_SUB: return VMInt32Op::Sub;
        case B_MUL: return VMInt32Op::Mul;
        case B_MOD: return VMInt32Op::Remainder;
        default: return VMInt32Op::Quotient; // div and the integer division both truncate two int32s
        }
    }

    // A read of a whole local: push.v of it, or pushl.v.
    static bool LocalRead(uint32_t word, const uint8_t* operand)
    {
        if (!VM_HasOperand(word) || VM_FirstType(word) != VM_TYPE_VARIABLE)
            return false;
        if (VM_IsOp(word, Opcode::PushLocal))
            return true;
        return VM_IsOp(word, Opcode::Push) && VM_Immediate(word) == -7 && WholeVariable(WordAt(operand));
    }

    // Drops the constant -7 below the index on the translated stack: the scope of a local array
    // element that the access takes from the stack. False when the scope is anything else.
    static bool TakeLocalScope(std::vector<Entry>& stack)
    {
        if (stack.size() < 2)
            return false;
        const Entry& scope = stack[stack.size() - 2];
        if (!scope.isConst || !scope.isInt || scope.type != VM_TYPE_INT || scope.constant != -7)
            return false;
        stack.erase(stack.end() - 2);
        return true;
    }

    bool PushLocalEntry(VMSegment& seg, std::vector<Entry>& stack, int32_t id)
    {
        const int32_t local = SlotOf(id);
        if (local < 0)
            return false;
        UseLocal(seg, local);
        stack.push_back({M_LOCAL, local, VM_TYPE_VARIABLE, false, -1, false, 0});
        return true;
    }

    // A push of a local at n then pushi.e -9 and a push or pop.v.v of a member of that scope.
    bool IsMemberAccess(uint32_t n) const
    {
        if (n + 2 >= m_count)
            return false;
        const uint32_t scope = WordAt(m_code + m_offsets[n + 1]);
        const uint32_t access = WordAt(m_code + m_offsets[n + 2]);
        const uint8_t* operand = m_code + m_offsets[n + 2] + 4;
        return VM_IsOp(scope, Opcode::PushShort) && VM_Immediate(scope) == -9 && VM_FirstType(access) == VM_TYPE_VARIABLE &&
               VM_HasOperand(access) && (WordAt(operand) & 0xf0000000u) == 0x80000000u &&
               (VM_IsOp(access, Opcode::Push) ||
                (VM_IsOp(access, Opcode::Pop) && VM_SecondType(access) == VM_TYPE_VARIABLE));
    }

    // Marks a local whose object the chain reaches into: its kind is tested at every access.
    static void UseObjectLocal(VMSegment& seg, int32_t slot) { seg.maxSlot = std::max(seg.maxSlot, slot); }

    // Translates the member access at n (see IsMemberAccess): 0 for a read, whose value joins the
    // stack, 1 for a write, which ends the statement, -1 when it cannot be translated.
    int MemberAccess(VMSegment& seg, std::vector<Entry>& stack, uint32_t n, int16_t statement)
    {
        const int32_t local = SlotOf(int32_t(WordAt(m_code + m_offsets[n] + 4) & 0x7ffffff));
        const uint32_t access = WordAt(m_code + m_offsets[n + 2]);
        const int32_t id = int32_t(WordAt(m_code + m_offsets[n + 2] + 4) & 0x7ffffff);
        if (local < 0)
            return -1;
        UseObjectLocal(seg, local);
        if (VM_IsOp(access, Opcode::Push)) {
            const int32_t r = NewRegister(seg);
            if (r < 0)
                return -1;
            seg.ops.push_back({OP_MREAD, statement, local, id, r});
            stack.push_back({M_REG, r, VM_TYPE_VARIABLE, false, -1, false, 0, false, true});
            return 0;
        }
        // The member takes the value's number and kind and keeps its own flags: any real will do
        // but a constant, which the single instructions would store as an int32.
        if (stack.size() != 1 || stack.back().type != VM_TYPE_VARIABLE || stack.back().isConst ||
            stack.back().isIndex)
            return -1;
        const Entry& value = stack.back();
        const size_t count = seg.ops.size();
        if (value.mode == M_REG && value.producer >= 0 && size_t(value.producer) + 1 == count && count >= 2) {
            const VMSegmentOp& read = seg.ops[count - 2];
            const VMSegmentOp& operation = seg.ops[count - 1];
            if (read.code == OP_MREAD && read.a == local && read.b == id && read.statement == statement &&
                operation.code < OP_NEG && LeftMode(operation.code) == M_REG && RightMode(operation.code) != M_ACC &&
                operation.a == read.dst) {
                const uint16_t code = uint16_t(OP_MUPDATE + BinaryOfCode(operation.code) * 2 + RightMode(operation.code));
                const int32_t right = operation.b;
                seg.ops.resize(count - 2);
                seg.ops.push_back({code, statement, right, id, local});
                return 1;
            }
        }
        seg.ops.push_back({uint16_t(OP_MWRITE + value.mode), statement, value.value, id, local});
        return 1;
    }

    // An element of a local array, the index (a truncated real) on the stack: a read becomes a
    // register; a write of the value below the index ends the statement.
    bool ElementAccess(VMSegment& seg, std::vector<Entry>& stack, uint32_t word, const uint8_t* operand, int16_t statement)
    {
        const int32_t local = SlotOf(int32_t(WordAt(operand) & 0x7ffffff));
        if (local < 0 || stack.empty() || !stack.back().isIndex)
            return false;
        const Entry index = stack.back();
        UseObjectLocal(seg, local);
        if (VM_IsOp(word, Opcode::Push)) {
            const int32_t r = NewRegister(seg);
            if (r < 0)
                return false;
            seg.ops.push_back({uint16_t(OP_EREAD + index.mode), statement, local, index.value, r});
            stack.back() = {M_REG, r, VM_TYPE_VARIABLE, false, -1, false, 0, false, true};
            return true;
        }
        // The element takes the whole value, flags and all: an operation's result (a real
        // without flags) or a local's copy.
        if (VM_SecondType(word) != VM_TYPE_VARIABLE || stack.size() != 2)
            return false;
        const Entry& value = stack[0];
        if (value.type == kText) {
            VMSegmentOp write{uint16_t(OP_ETEXT + index.mode), statement, value.value, index.value, local};
            if (index.mode == M_REG && !seg.ops.empty() && seg.ops.back().code == OP_ALEN &&
                seg.ops.back().dst == index.value && seg.ops.back().statement == statement) {
                write.code = OP_ETEXT + I_LENGTH;
                write.b = seg.ops.back().a;
                seg.ops.pop_back();
            }
            seg.ops.push_back(write);
            return true;
        }
        if (value.type != VM_TYPE_VARIABLE || value.isIndex || (value.mode != M_LOCAL && value.producer < 0))
            return false;
        seg.ops.push_back({uint16_t(OP_EWRITE + index.mode * 2 + value.mode), statement, value.value, index.value, local});
        return true;
    }

    bool PushConstant(VMSegment& seg, std::vector<Entry>& stack, double value, bool isInt)
    {
        const uint64_t bits = std::bit_cast<uint64_t>(value);
        int32_t r = -1;
        for (const auto& [held, reg] : seg.constantRegisters)
            if (held == bits)
                r = reg;
        if (r < 0) {
            r = NewRegister(seg);
            if (r < 0)
                return false;
            seg.constantRegisters.push_back({bits, r});
            seg.constants.push_back({r, value});
        }
        stack.push_back({M_REG, r, isInt ? VM_TYPE_INT : VM_TYPE_DOUBLE, isInt, -1, true, value});
        return true;
    }

    bool PushOperand(VMSegment& seg, std::vector<Entry>& stack, uint32_t word, const uint8_t* operand)
    {
        switch (VM_FirstType(word)) {
        case VM_TYPE_INT:
            return PushConstant(seg, stack, Slot_Load<int32_t>(operand), true);
        case VM_TYPE_DOUBLE:
            return PushConstant(seg, stack, Slot_Load<double>(operand), false);
        case VM_TYPE_ERROR:
            // push.e: the 16-bit constant in the word, pushed as an int32.
            return PushConstant(seg, stack, VM_Immediate(word), true);
        case VM_TYPE_STRING:
            // The text's index in the game data's strings, which its write takes the text by.
            stack.push_back({M_REG, int32_t(WordAt(operand)), kStackText, false, -1, false, 0});
            return true;
        case VM_TYPE_VARIABLE:
            break;
        default:
            return false;
        }
        const uint32_t ref = WordAt(operand);
        if (!WholeVariable(ref))
            return false;
        const int32_t id = int32_t(ref & 0x7ffffff);
        if (VM_Immediate(word) == -7)
            return PushLocalEntry(seg, stack, id);
        if (VM_Immediate(word) == -1 || VM_Immediate(word) == -5) {
            // A variable of self, or a global one.
            const int32_t r = NewRegister(seg);
            if (r < 0)
                return false;
            seg.ops.push_back({VM_Immediate(word) == -1 ? OP_SREAD : OP_GREAD, int16_t(seg.statements.size()), 0, id, r});
            stack.push_back({M_REG, r, VM_TYPE_VARIABLE, false, -1, false, 0, false, true});
            return true;
        }
        if (VM_Immediate(word) != -15)
            return false;
        const int32_t r = NewRegister(seg);
        if (r < 0)
            return false;
        seg.arguments.push_back({r, id});
        stack.push_back({M_REG, r, VM_TYPE_VARIABLE, false, -1, false, 0, false, true});
        return true;
    }

    static bool Worthwhile(const VMSegment& seg)
    {
        int operations = 0;
        for (const VMSegmentOp& op : seg.ops) {
            if (op.loop >= 0)
                return true;
            operations += op.code != OP_END;
        }
        return operations >= 2;
    }

    // Closes a chain that ends before instruction k.
    void Finish(VMSegment& seg, uint32_t k)
    {
        if (seg.ops.empty() || seg.ops.back().code != OP_JUMP)
            seg.ops.push_back({OP_END, int16_t(seg.statements.size() - 1), 0, 0, 0});
        seg.endPc = k < m_count ? int32_t(m_offsets[k]) : int32_t(m_ends[k - 1]);
        seg.endIndex = int32_t(k);
        for (SegBranch& b : seg.branches)
            for (size_t s = 0; s < seg.statements.size(); ++s)
                if (seg.statements[s].pc == b.target)
                    b.loopStatement = int32_t(s);
        for (VMSegmentOp& op : seg.ops)
            if (op.code >= OP_TEST && op.code < OP_STORE && seg.branches[size_t(op.dst)].loopStatement >= 0) {
                op.loop = seg.statements[size_t(seg.branches[size_t(op.dst)].loopStatement)].firstOp;
                op.code += 1;
            }
        FindClosedLoops(seg);
        JoinJumpsToTests(seg);
        // The constants move to the first registers, in their order (a divisor stays just before
        // its VMConstantDivisor), so that entering the chain copies them in one sweep.
        std::vector<int32_t> renumbered(size_t(seg.registers), -1);
        int32_t next = 0;
        for (auto& [r, value] : seg.constants) {
            renumbered[size_t(r)] = next;
            r = next++;
            seg.constantValues.push_back(value);
        }
        if (seg.constantValues.size() % 2 != 0)
            seg.constantValues.push_back(0);
        for (int32_t& r : renumbered)
            if (r < 0)
                r = next++;
        for (auto& [r, id] : seg.arguments)
            r = renumbered[size_t(r)];
        // Registers and slots become byte offsets: the operations then index with no scaling.
        const auto offset = [&renumbered](int mode, int32_t& x) {
            if (mode == M_LOCAL)
                x *= int32_t(sizeof(RValue));
            else if (x >= 0 && size_t(x) < renumbered.size())
                x = renumbered[size_t(x)] * 8;
        };
        for (SegCall& call : seg.calls)
            for (int32_t i = 0; i < call.count; ++i)
                offset(call.fromLocal[i] ? M_LOCAL : M_REG, call.args[i]);
        for (VMSegmentOp& op : seg.ops) {
            if (op.code == OP_CALL) {
                offset(M_REG, op.dst);
            } else if (op.code == OP_CALLDROP) {
                // The call's record holds its operands.
            } else if (op.code == OP_ALEN || op.code == OP_GREAD) {
                offset(M_REG, op.dst);
            } else if (op.code >= OP_ETEXT) {
                if (op.code - OP_ETEXT != I_LENGTH)
                    offset(op.code - OP_ETEXT, op.b);
                offset(M_LOCAL, op.dst);
            } else if (op.code == OP_CALLSTORE) {
                seg.calls[size_t(op.a)].intoNumberLocal =
                    std::find(seg.locals.begin(), seg.locals.end(), op.dst) != seg.locals.end();
                offset(M_LOCAL, op.dst);
            } else if (op.code < OP_NEG) {
                offset(LeftMode(op.code), op.a);
                offset(RightMode(op.code), op.b);
                offset(DestMode(op.code) == D_REG ? M_REG : M_LOCAL, op.dst);
            } else if (op.code < OP_TEST) {
                offset(op.code - OP_NEG, op.a);
                offset(M_REG, op.dst);
            } else if (op.code < OP_JUMP) {
                const int operands = (op.code - OP_TEST) / 4;
                offset((operands % 4) / 2, op.a);
                offset(operands % 2, op.b);
            } else if (op.code == OP_STORE) {
                offset(M_REG, op.a);
                offset(M_LOCAL, op.dst);
            } else if (op.code == OP_MREAD) {
                offset(M_LOCAL, op.a);
                offset(M_REG, op.dst);
            } else if (op.code >= OP_MWRITE && op.code < OP_EREAD) {
                offset(op.code - OP_MWRITE, op.a);
                offset(M_LOCAL, op.dst);
            } else if (op.code >= OP_EREAD && op.code < OP_EWRITE) {
                offset(M_LOCAL, op.a);
                offset(op.code - OP_EREAD, op.b);
                offset(M_REG, op.dst);
            } else if (op.code == OP_SREAD) {
                offset(M_REG, op.dst);
            } else if (op.code >= OP_JTEST) {
                const int operands = (op.code - OP_JTEST) / 4;
                offset((operands % 4) / 2, op.a);
                offset(operands % 2, op.b);
            } else if (op.code >= OP_INT) {
                offset(M_REG, op.a);
                offset(M_REG, op.b);
                offset((op.code - OP_INT) % 2 == D_REG ? M_REG : M_LOCAL, op.dst);
            } else if (op.code >= OP_SWRITE) {
                offset(op.code - OP_SWRITE, op.a);
            } else if (op.code >= OP_MUPDATE) {
                offset((op.code - OP_MUPDATE) % 2, op.a);
                offset(M_LOCAL, op.dst);
            } else if (op.code >= OP_EWRITE) {
                offset((op.code - OP_EWRITE) % 2, op.a);
                offset((op.code - OP_EWRITE) / 2, op.b);
                offset(M_LOCAL, op.dst);
            }
            op.label[0] = Labels<false>()[op.code];
            op.label[1] = Labels<true>()[op.code];
        }
        for (VMSegmentOp& op : seg.ops) {
            op.loopAt = std::max(op.loop, 0) * int32_t(sizeof(VMSegmentOp));
            op.nextAt = std::max(op.next, 0) * int32_t(sizeof(VMSegmentOp));
        }
        for (size_t k = 0; k + 1 < seg.ops.size(); ++k)
            if (const int step = StepLabel(seg.ops[k], seg.ops[k + 1]); step >= 0) {
                seg.ops[k].label[0] = Labels<false>()[step];
                seg.ops[k].label[1] = Labels<true>()[step];
            }
        for (size_t k = 0; k + 1 < seg.ops.size(); ++k) {
            const VMSegmentOp& sum = seg.ops[k];
            const VMSegmentOp& mod = seg.ops[k + 1];
            if (BinaryOfCode(sum.code) != B_ADD || sum.code >= OP_NEG || LeftMode(sum.code) != M_LOCAL ||
                DestMode(sum.code) != D_REG || mod.code != BinaryCode(B_MODK, M_ACC, M_REG, D_LOCAL) ||
                mod.dst != sum.a || mod.statement != sum.statement)
                continue;
            seg.ops[k].label[0] = Labels<false>()[OP_ACCMOD + RightMode(sum.code)];
        }
    }

    // The label of a counter's step run with the test after it (see OP_STEP), or -1.
    static int StepLabel(const VMSegmentOp& step, const VMSegmentOp& test)
    {
        const bool sub = step.code == BinaryCode(B_SUB, M_LOCAL, M_REG, D_SAME);
        if (!sub && step.code != BinaryCode(B_ADD, M_LOCAL, M_REG, D_SAME))
            return -1;
        const bool jumpBack = test.code >= OP_JTEST && test.code < OP_CALL;
        if (!jumpBack && !(test.code >= OP_TEST && test.code < OP_JUMP))
            return -1;
        const int variant = test.code - (jumpBack ? OP_JTEST : OP_TEST);
        const int operands = variant / 4, comparison = operands / 4;
        if ((operands % 4) / 2 != M_LOCAL || test.a != step.a)
            return -1;
        return OP_STEP + (int(jumpBack) * 6 + comparison) * 16 + int(sub) * 8 + (operands % 2) * 4 + variant % 4;
    }

    // The locals an operation reads or writes as numbers (not those whose object it reaches into,
    // nor one a built-in's result of any kind is stored into).
    static void NumberLocals(const VMSegment& seg, const VMSegmentOp& op, std::vector<int32_t>& out)
    {
        const auto add = [&out](bool local, int32_t slot) {
            if (local && std::find(out.begin(), out.end(), slot) == out.end())
                out.push_back(slot);
        };
        const int code = op.code;
        if (code == OP_ALEN || code == OP_GREAD)
            return;
        if (code == OP_CALLDROP) {
            const SegCall& call = seg.calls[size_t(op.a)];
            for (int32_t i = 0; i < call.count; ++i)
                add(call.fromLocal[i], call.args[i]);
            return;
        }
        if (code >= OP_ETEXT) {
            add(code - OP_ETEXT == M_LOCAL, op.b);
            return;
        }
        if (code == OP_CALL || code == OP_CALLSTORE) {
            const SegCall& call = seg.calls[size_t(op.a)];
            for (int32_t i = 0; i < call.count; ++i)
                add(call.fromLocal[i], call.args[i]);
        } else if (code < OP_NEG) {
            add(LeftMode(op.code) == M_LOCAL, op.a);
            add(RightMode(op.code) == M_LOCAL, op.b);
            add(DestMode(op.code) != D_REG, op.dst);
        } else if (code < OP_TEST) {
            add(code - OP_NEG == M_LOCAL, op.a);
        } else if (code < OP_JUMP) {
            const int operands = (code - OP_TEST) / 4;
            add((operands % 4) / 2 == M_LOCAL, op.a);
            add(operands % 2 == M_LOCAL, op.b);
        } else if (code == OP_STORE) {
            add(true, op.dst);
        } else if (code >= OP_MWRITE && code < OP_EREAD) {
            add(code - OP_MWRITE == M_LOCAL, op.a);
        } else if (code >= OP_EREAD && code < OP_EWRITE) {
            add(code - OP_EREAD == M_LOCAL, op.b);
        } else if (code >= OP_EWRITE && code < OP_MUPDATE) {
            add((code - OP_EWRITE) % 2 == M_LOCAL, op.a);
            add((code - OP_EWRITE) / 2 == M_LOCAL, op.b);
        } else if (code >= OP_MUPDATE && code < OP_SREAD) {
            add((code - OP_MUPDATE) % 2 == M_LOCAL, op.a);
        } else if (code >= OP_INT && code <= OP_LAST) {
            add((code - OP_INT) % 2 == D_LOCAL, op.dst);
        } else if (code >= OP_SWRITE) {
            add(code - OP_SWRITE == M_LOCAL, op.a);
        }
    }

    // A jump back to a test (the head of a loop tested at the top) runs the test itself: one
    // operation less for each turn of the loop.
    static void JoinJumpsToTests(VMSegment& seg)
    {
        for (VMSegmentOp& op : seg.ops) {
            if (op.code != OP_JUMP + 1)
                continue;
            const VMSegmentOp& test = seg.ops[size_t(op.loop)];
            if (test.code < OP_TEST || test.code >= OP_JUMP)
                continue;
            op.code = uint16_t(OP_JTEST + (test.code - OP_TEST));
            op.statement = test.statement;
            op.jump = op.dst;
            op.next = op.loop + 1;
            op.a = test.a;
            op.b = test.b;
            op.dst = test.dst;
            op.loop = test.loop;
        }
    }

    // A branch back within the chain closes a loop when no branch of the loop's operations goes
    // out of it (but to leave the chain): only the branch back, not taken, leaves it then.
    static void FindClosedLoops(VMSegment& seg)
    {
        for (size_t k = 0; k < seg.ops.size(); ++k) {
            const VMSegmentOp& back = seg.ops[k];
            if (back.loop < 0 || back.loop > int32_t(k))
                continue;
            bool closed = true;
            std::vector<int32_t> locals;
            for (size_t m = size_t(back.loop); m <= k; ++m) {
                const VMSegmentOp& op = seg.ops[m];
                if (op.loop >= 0 && (op.loop < back.loop || op.loop > int32_t(k)))
                    closed = false;
                NumberLocals(seg, op, locals);
            }
            SegBranch& b = seg.branches[size_t(back.dst)];
            b.closedLoop = closed;
            b.loopLocals = std::move(locals);
        }
    }

    const uint8_t* m_code;
    uint32_t m_size;
    uint32_t m_count;
    VMHandler* m_handlers;
    int32_t m_localsLayout;
    std::vector<int32_t> m_start; // instruction index by offset / 4, -1 inside one
    std::vector<uint32_t> m_offsets, m_ends;
};

// Checked says whether the locals' kinds are tested at each access: a chain entered with every
// local it names holding a real keeps them reals (it stores nothing else), so it need not.
// Operands and destinations are byte offsets into the registers or the locals' slots.
// The result of the operation before (M_ACC) is already in v.
template <int M, bool Checked>
[[gnu::always_inline]] inline bool Read(int32_t x, const double* R, const RValue* slots, double& v)
{
    if constexpr (M == M_ACC) {
        return true;
    } else if constexpr (M == M_REG) {
        v = *reinterpret_cast<const double*>(reinterpret_cast<const char*>(R) + x);
        return true;
    } else {
        const RValue& cell = *reinterpret_cast<const RValue*>(reinterpret_cast<const char*>(slots) + x);
        if (Checked && (cell.kind & KIND_MASK) != VALUE_REAL)
            return false;
        v = cell.val;
        return true;
    }
}

// The store of a statement's result into a local, where the pop's own fast way would store it.
template <int M, bool Checked> [[gnu::always_inline]] inline bool Write(int32_t x, double* R, RValue* slots, double v)
{
    if constexpr (M == D_REG) {
        *reinterpret_cast<double*>(reinterpret_cast<char*>(R) + x) = v;
        return true;
    } else {
        RValue& cell = *reinterpret_cast<RValue*>(reinterpret_cast<char*>(slots) + x);
        if (Checked && M == D_LOCAL && (RValue_KindIsRefCounted(cell.kind) || (cell.kind & KIND_MASK) == VALUE_PTR))
            return false;
        RValue out;
        out.val = v;
        out.flags = 0;
        out.kind = VALUE_REAL;
        std::memcpy(static_cast<void*>(&cell), &out, sizeof out);
        return true;
    }
}

// A constant divisor's VMConstantDivisor: the registers after the divisor's.
template <int OP, int MB> [[gnu::always_inline]] inline VMConstantDivisor DivisorOf(int32_t b, const double* R)
{
    VMConstantDivisor d{};
    if constexpr ((OP == B_MODK || OP == B_QUOTK) && MB == M_REG) {
        // Word by word: a copy of the whole would go through memory.
        const char* words = reinterpret_cast<const char*>(R) + b + 8;
        std::memcpy(&d.multiplier, words, 8);
        std::memcpy(&d.magnitude, words + 8, 8);
        std::memcpy(&d.bound, words + 16, 8);
    }
    return d;
}

// a op b for reals, as the arithmetic instructions give it; false where they raise an error.
// divisor is a constant divisor's (B_MODK and B_QUOTK).
template <int OP>
[[gnu::always_inline]] inline bool Apply(double a, double b, const VMConstantDivisor& divisor, double& r)
{
    if constexpr (OP == B_ADD)
        r = a + b;
    else if constexpr (OP == B_SUB)
        r = a - b;
    else if constexpr (OP == B_MUL)
        r = a * b;
    else if constexpr (OP == B_DIV)
        r = a / b;
    else if constexpr (OP == B_MOD) {
        if (VM_ModByZero(b))
            return false;
        r = VM_RemainderInline(a, b);
    } else if constexpr (OP == B_MODK) {
        r = VM_RemainderByConstant(a, b, divisor);
    } else if constexpr (OP == B_QUOTK) {
        r = VM_QuotientByConstant(a, b, divisor);
    } else {
        if (VM_QuotientByZero(b))
            return false;
        r = double(VM_Quotient64(VM_Trunc64(a), VM_Trunc64(b)));
    }
    return true;
}

// The cell of member id of the struct in the local at byte offset x, when a direct access may
// read or write it (as the fused member handlers take it); null otherwise.
[[gnu::always_inline]] inline RValue* MemberOf(int32_t x, RValue* slots, int32_t id)
{
    const RValue& local = *reinterpret_cast<const RValue*>(reinterpret_cast<const char*>(slots) + x);
    if ((local.kind & KIND_MASK) != VALUE_OBJECT)
        return nullptr;
    return VM_MemberCellOf(local.pObj, id);
}

// Variable id of self as a real: a motion variable of an instance from its float (as its getter
// gives it), an own plain member holding a real from its cell (as the specialised push reads
// it); false for anything the single push must read.
[[gnu::always_inline]] inline bool ReadSelf(ZqObjectBase* self, int32_t id, double& v)
{
    if (const float* field = VM_InstanceFloatOf(self, id)) {
        v = *field;
        return true;
    }
    const RValue* cell = self ? VM_MemberCellOf(self, id) : nullptr;
    if (!cell || (cell->kind & KIND_MASK) != VALUE_REAL)
        return false;
    v = cell->val;
    return true;
}

// Global variable id as a real, from its cell in the global object (as the member handlers find
// a struct's); false for anything the single push must read (a variable not set, any other kind).
[[gnu::always_inline]] inline bool ReadGlobal(int32_t id, double& v)
{
    ZqObjectBase* global = g_pGlobalObject;
    const RValue* cell = global && global->m_numSlots != 0 ? VM_MemberCellOf(global, id) : nullptr;
    if (!cell || (cell->kind & KIND_MASK) != VALUE_REAL)
        return false;
    v = cell->val;
    return true;
}

// Stores a real into variable id of self as the specialised pop stores a number: a motion
// variable through its setter, an own plain member keeping its flags; false, nothing changed,
// for anything the single pop must store.
[[gnu::always_inline]] inline bool WriteSelf(ZqObjectBase* self, int32_t id, RValue value)
{
    if (VM_InstanceFloatOf(self, id)) {
        const BuiltinVariableEntry& entry = g_BuiltinVariables[id];
        if (!entry.canSet || !entry.setter)
            return false;
        entry.setter(AsInstance(self), ARRAY_INDEX_NONE, &value);
        return true;
    }
    RValue* cell = self ? VM_MemberCellOf(self, id) : nullptr;
    if (!cell)
        return false;
    cell->v64 = value.v64;
    cell->kind = value.kind;
    return true;
}

// Element index of the array in the local at byte offset x, when it is there and a real.
[[gnu::always_inline]] inline const RValue* ElementOf(int32_t x, const RValue* slots, int32_t index)
{
    const RValue& local = *reinterpret_cast<const RValue*>(reinterpret_cast<const char*>(slots) + x);
    const RefDynamicArrayOfRValue* array = local.pArray;
    if ((local.kind & KIND_MASK) != VALUE_ARRAY || !array || index >= array->m_length)
        return nullptr;
    const RValue* element = &array->m_elements[index];
    return (element->kind & KIND_MASK) == VALUE_REAL ? element : nullptr;
}

// A store that grows the array takes the general store's own way; the value is let go when that
// store is refused (never, after StoreElement's checks).
[[gnu::noinline]] bool StoreGrowing(RValue& local, int32_t index, RValue value)
{
    if (VM_MoveIntoElement(&local, index, value))
        return true;
    RValue_Free(&value);
    return false;
}

// Stores the value make gives into element index (not negative) of the array in the local at
// byte offset x, in place or one past the end, as the general pop stores a number or a text;
// false, nothing changed and make not called, for any other store (a gap, an array shared with
// another owner, an element holding a reference).
// The value's words are stored one by one: the local a value comes from has just been written
// so, and a whole copy would wait on those stores.
template <typename Make>
[[gnu::always_inline]] inline bool StoreElement(int32_t x, RValue* slots, int32_t index, const Make& make)
{
    RValue& local = *reinterpret_cast<RValue*>(reinterpret_cast<char*>(slots) + x);
    RefDynamicArrayOfRValue* array = local.pArray;
    if ((local.kind & KIND_MASK) != VALUE_ARRAY || !array || index > array->m_length)
        return false;
    if ((array->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) ||
        (g_ArrayCopyOnWrite && array->m_owner != g_CurrentArrayOwner && array->m_refCount != 1))
        return false;
    RValue* element = &array->m_elements[index];
    if (index < array->m_length) {
        if (RValue_KindIsRefCounted(element->kind) || (element->kind & KIND_MASK) == VALUE_PTR)
            return false;
    } else if (index >= array->m_capacity) {
        return StoreGrowing(local, index, make());
    } else {
        array->m_length = index + 1;
    }
    ArraySetOwner(array);
    const RValue value = make();
    element->v64 = value.v64;
    element->flags = value.flags;
    element->kind = value.kind;
    return true;
}

[[gnu::always_inline]] inline bool StoreReal(int32_t x, RValue* slots, int32_t index, double val, uint32_t flags,
                                             uint32_t kind)
{
    return StoreElement(x, slots, index, [&] {
        RValue value;
        value.val = val;
        value.flags = flags;
        value.kind = kind;
        return value;
    });
}

// The text push.s and conv.s.v make of constant text of the game data: the shared constant, one
// reference more, which the element the text is stored into takes.
[[gnu::always_inline]] inline bool StoreText(int32_t x, RValue* slots, int32_t index, uint32_t text)
{
    return StoreElement(x, slots, index, [text] {
        RValue value;
        value.pRefString = VM_ConstantString(text);
        value.flags = 0;
        value.kind = VALUE_STRING;
        return value;
    });
}

// The length of the array a local holds, as array_length gives it while it keeps its own routine;
// false, nothing changed, for anything else (where the call's result would not be a real).
// The routine cannot raise, so no name is set for it; what the single instructions leave besides
// the result is left here too: the argument's copy stamps the array with the running frame and
// tells the collector of it, and the call resets the argument scratch area.
[[gnu::always_inline]] inline bool ArrayLength(const SegCall& call, const RValue* slots, int32_t& out)
{
    if (call.function >= g_BuiltinCount || g_BuiltinFunctions[call.function].m_routine != call.routine) [[unlikely]]
        return false;
    const RValue& local = *reinterpret_cast<const RValue*>(reinterpret_cast<const char*>(slots) + call.args[0]);
    RefDynamicArrayOfRValue* array = local.pArray;
    if (local.kind != VALUE_ARRAY || !array)
        return false;
    ArraySetOwner(array);
    if (g_GCEnabled) [[unlikely]]
        GCWriteBarrier(GetContextStackTop(), array);
    ArgScratch_Reset();
    out = array->m_length;
    return true;
}

// A call record's arguments into args: a register's real, or a local's whole value (as a push of
// the local copies it); false when a local holds anything but a real (in a checked run).
template <bool Checked>
[[gnu::always_inline]] inline bool GatherArguments(const SegCall& call, const double* R, const RValue* slots, RValue* args)
{
    for (int32_t i = 0; i < call.count; ++i) {
        if (call.fromLocal[i]) {
            const RValue& cell = *reinterpret_cast<const RValue*>(reinterpret_cast<const char*>(slots) + call.args[i]);
            if (Checked && (cell.kind & KIND_MASK) != VALUE_REAL)
                return false;
            args[i] = cell;
        } else {
            RValue_SetReal(&args[i], *reinterpret_cast<const double*>(reinterpret_cast<const char*>(R) + call.args[i]));
        }
    }
    return true;
}

// Calls the built-in of a call record on its arguments, as the dispatch loop calls a built-in in
// place: its name set for the time of the call, the argument scratch area reset after it. Unset,
// nothing called, when an argument is not a real or the built-in is no longer a pure one (its
// routine replaced since).
// Out of line, like ReleaseResult: RunOps then has no local whose address a call could keep, and
// its switches between the checked and the unchecked run stay jumps, not calls that would deepen
// the native stack at every switch.
template <bool Checked>
[[gnu::noinline]] RValue CallPure(const SegCall& call, const double* R, const RValue* slots, const VMFrame* frame)
{
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNSET;
    if (call.function >= g_BuiltinCount) [[unlikely]]
        return result;
    const RFunction& f = g_BuiltinFunctions[call.function];
    if (!f.m_pure) [[unlikely]]
        return result;
    RValue args[kMaxCallArguments];
    if (!GatherArguments<Checked>(call, R, slots, args))
        return result;
    const char* savedName = g_CurrentBuiltinName;
    g_CurrentBuiltinName = f.m_name;
    RValue_SetUndefined(&result);
    f.m_routine(result, AsInstance(frame->self), AsInstance(frame->other), call.count, args);
    g_CurrentBuiltinName = savedName;
    ArgScratch_Reset();
    return result;
}

// Calls the built-in of a dropped call's record on its arguments, as the dispatch loop calls a
// built-in in place: the frame at the call instruction, the built-in's name set for the time of
// the call, the argument scratch area reset and the result let go after it. False, nothing
// called, when an argument is not a number or the built-in may no longer be called in place.
// An argument read from a register is a real without flags: a built-in reads a real argument's
// number, never its flags.
template <bool Checked>
[[gnu::noinline]] bool CallInPlace(const SegCall& call, const double* R, const RValue* slots, uint8_t* sp, VMFrame* frame)
{
    if (call.function >= g_BuiltinCount) [[unlikely]]
        return false;
    const RFunction& f = g_BuiltinFunctions[call.function];
    if (!f.m_inPlace) [[unlikely]]
        return false;
    RValue args[kMaxCallArguments];
    if (!GatherArguments<Checked>(call, R, slots, args))
        return false;
    frame->currentInstruction = call.pc;
    frame->pc = call.nextPc;
    frame->instructionIndex = call.index + 1;
    RValue result;
    VM_RunInPlace(f, result, frame, call.count, args, sp, sp, [] {});
    if (VM_HoldsRelease(result.kind)) [[unlikely]]
        RValue_Free(&result);
    return true;
}

// The real form of a one-argument built-in on its argument, while the built-in keeps the routine
// whose form it is; false, nothing called, otherwise or when the argument is not a real.
template <bool Checked>
[[gnu::always_inline]] inline bool RealForm(const SegCall& call, const double* R, const RValue* slots, double& out)
{
    if (call.function >= g_BuiltinCount || g_BuiltinFunctions[call.function].m_routine != call.routine) [[unlikely]]
        return false;
    double x;
    if (call.fromLocal[0] ? !Read<M_LOCAL, Checked>(call.args[0], R, slots, x) : !Read<M_REG, Checked>(call.args[0], R, slots, x))
        return false;
    out = call.real(x);
    return true;
}

// The operation at a byte offset from the first.
[[gnu::always_inline]] inline const VMSegmentOp* At(const VMSegmentOp* ops, int32_t offset)
{
    return reinterpret_cast<const VMSegmentOp*>(reinterpret_cast<const char*>(ops) + offset);
}

// Whether an integer is one the reals hold exactly, their sums too while those are (below 2^53 in
// magnitude).
[[gnu::always_inline]] inline bool InExactRange(int64_t n) { return n < (int64_t(1) << 53) && n > -(int64_t(1) << 53); }

// The integer a real holds, when it is one InExactRange takes (not -0).
[[gnu::always_inline]] inline bool ExactInteger(double v, int64_t& n)
{
    n = VM_TruncateAny(v);
    return std::bit_cast<uint64_t>(double(n)) == std::bit_cast<uint64_t>(v) && InExactRange(n);
}

// n mod the constant divisor d, with n's sign (what VM_RemainderByConstant gives of the real n,
// but a zero is +0).
[[gnu::always_inline]] inline int64_t RemainderOf(int64_t n, const VMConstantDivisor& d)
{
    const uint64_t a = n < 0 ? uint64_t(-n) : uint64_t(n);
    // The bound is below 2^63: its conversion does not wait on n.
    const uint64_t q = a < uint64_t(d.bound) ? VM_QuotientByMultiplier(a, d) : a / d.magnitude;
    const int64_t r = int64_t(a - q * d.magnitude);
    return n < 0 ? -r : r;
}

// Lets go of a built-in's result that the statement does not take.
[[gnu::noinline]] void ReleaseResult(RValue result) { RValue_Free(&result); }

// Stores a built-in's result into a whole local as the pop into a local stores it: a value
// without a reference, or a text, over a value without a reference or a text (which is let go).
// False, nothing changed, for any store the pop's general way must make.
[[gnu::always_inline]] inline bool StoreResult(RValue& cell, const RValue& value)
{
    if (RValue_KindIsRefCounted(value.kind) && (value.kind & KIND_MASK) != VALUE_STRING)
        return false;
    if ((cell.kind & KIND_MASK) == VALUE_STRING) {
        if (cell.pRefString)
            RefString_Release(cell.pRefString);
    } else if (RValue_KindIsRefCounted(cell.kind) || (cell.kind & KIND_MASK) == VALUE_PTR) {
        return false;
    }
    cell = value;
    return true;
}

// Whether every local the chain reads or writes as a number holds a real.
bool LocalsReal(const std::vector<int32_t>& locals, const RValue* slots)
{
    for (int32_t local : locals)
        if ((slots[local].kind & KIND_MASK) != VALUE_REAL)
            return false;
    return true;
}

// Where the frame goes on after a branch the chain leaves by.
uint8_t* Leave(const SegBranch& b, bool taken, uint8_t* sp, VMFrame* frame)
{
    if (taken) {
        frame->currentInstruction = b.pc;
        VM_Jump(frame, b.target);
    } else {
        frame->pc = b.nextPc;
        frame->instructionIndex = b.nextIndex;
    }
    return sp;
}

// Leaves a statement to the single instructions: its first instruction runs with its own handler.
uint8_t* Fallback(const VMSegment& seg, int32_t statement, uint8_t* sp, VMFrame* frame)
{
    const SegStatement& s = seg.statements[size_t(statement)];
    frame->currentInstruction = s.pc;
    frame->pc = s.nextPc;
    frame->instructionIndex = s.index + 1;
    const uint8_t* at = frame->codeBytes + s.pc;
    return s.first(WordAt(at), sp, at + 4, frame);
}

// The operations run with one indirect jump each, to the label the operation holds.
#define SEG_NEXT()                                                                                                 \
    do {                                                                                                           \
        ++op;                                                                                                      \
        goto* op->label[Checked];                                                                                  \
    } while (0)
// The right operand taken from the operation before is taken first: the left's read replaces it.
#define SEG_BINARY(OP, MA, MB, MD)                                                                                 \
    L_##OP##_##MA##MB##MD : if constexpr (MB == M_ACC) y = x;                                                      \
    if (!Read<MA, Checked>(op->a, R, slots, x) || (MB != M_ACC && !Read<MB, Checked>(op->b, R, slots, y)) ||      \
        !Apply<OP>(x, y, DivisorOf<OP, MB>(op->b, R), x) || !Write<MD, Checked>(op->dst, R, slots, x))           \
        goto fail;                                                                                                 \
    SEG_NEXT();
#define SEG_BINARY_RIGHT(OP, MA, MB) SEG_BINARY(OP, MA, MB, 0) SEG_BINARY(OP, MA, MB, 1)
#define SEG_BINARY_ALL(OP)                                                                                         \
    SEG_BINARY_RIGHT(OP, 0, 0) SEG_BINARY_RIGHT(OP, 0, 1) SEG_BINARY_RIGHT(OP, 0, 2)                               \
    SEG_BINARY_RIGHT(OP, 1, 0) SEG_BINARY(OP, 1, 0, 2) SEG_BINARY_RIGHT(OP, 1, 1) SEG_BINARY(OP, 1, 1, 2)          \
    SEG_BINARY_RIGHT(OP, 1, 2) SEG_BINARY(OP, 1, 2, 2)                                                             \
    SEG_BINARY_RIGHT(OP, 2, 0) SEG_BINARY_RIGHT(OP, 2, 1) SEG_BINARY_RIGHT(OP, 2, 2)
// By BinaryCode: a destination the same as the left operand only for a local one.
#define SEG_BINARY_RIGHT_LABELS(OP, MA, MB) &&L_##OP##_##MA##MB##0, &&L_##OP##_##MA##MB##1, &&L_END
#define SEG_BINARY_LABELS(OP)                                                                                      \
    SEG_BINARY_RIGHT_LABELS(OP, 0, 0), SEG_BINARY_RIGHT_LABELS(OP, 0, 1), SEG_BINARY_RIGHT_LABELS(OP, 0, 2),      \
        &&L_##OP##_100, &&L_##OP##_101, &&L_##OP##_102, &&L_##OP##_110, &&L_##OP##_111, &&L_##OP##_112,           \
        &&L_##OP##_120, &&L_##OP##_121, &&L_##OP##_122, SEG_BINARY_RIGHT_LABELS(OP, 2, 0),                       \
        SEG_BINARY_RIGHT_LABELS(OP, 2, 1), SEG_BINARY_RIGHT_LABELS(OP, 2, 2)
// A branch: counted as the branch instructions count; a loop back into the chain goes on here.
// A chain (or a closed loop of it) whose locals have all become reals, the chain having written
// them first, goes on unchecked from the branch's target (to); an unchecked loop that was entered
// so (guard is its branch back) goes back to checking where it ends.
#define SEG_GO_UNCHECKED(BRANCH, TO)                                                                               \
    if constexpr (Checked) {                                                                                       \
        if ((branches & 0x3f) == 0) {                                                                              \
            const SegBranch& b = seg.branches[size_t(BRANCH)];                                                     \
            const bool all = LocalsReal(seg.locals, slots);                                                        \
            if (all || (b.closedLoop && LocalsReal(b.loopLocals, slots))) {                                        \
                g_BranchCounter = branches;                                                                        \
                return RunOps<false>(chain, TO, R, slots, sp, frame, all ? nullptr : op);                          \
            }                                                                                                      \
        }                                                                                                          \
    }
// ON goes on after a branch not taken. A guarded one (any but a loop's head test run by its jump
// back, whose jump is always taken) ends there the unchecked run of the loop it closes.
#define SEG_BRANCH_ON(LP, GUARDED, ON)                                                                             \
    if ((++branches & 0xfff) == 0) [[unlikely]]                                                                    \
        goto pump;                                                                                                 \
    SEG_TAKE(LP, GUARDED, ON)
// A branch once counted.
#define SEG_TAKE(LP, GUARDED, ON)                                                                                  \
    if (!taken) {                                                                                                  \
        if constexpr (!Checked && LP && GUARDED) {                                                                 \
            if (op == guard) [[unlikely]] {                                                                        \
                g_BranchCounter = branches;                                                                        \
                return RunOps<true>(chain, op + 1, R, slots, sp, frame, nullptr);                                  \
            }                                                                                                      \
        }                                                                                                          \
        ON;                                                                                                        \
    }                                                                                                              \
    if constexpr (LP) {                                                                                            \
        SEG_GO_UNCHECKED(op->dst, At(ops, op->loopAt))                                                             \
        op = At(ops, op->loopAt);                                                                                  \
        goto* op->label[Checked];                                                                                  \
    }                                                                                                              \
    goto leave;
#define SEG_BRANCH(LP) SEG_BRANCH_ON(LP, true, SEG_NEXT())
// The comparison of a test: taken, whether its branch is.
#define SEG_COMPARE(K, MA, MB, J)                                                                                  \
    if (!Read<MA, Checked>(op->a, R, slots, x) || !Read<MB, Checked>(op->b, R, slots, y))                          \
        goto fail;                                                                                                 \
    /* A finite difference has finite operands; any other is left to the general comparison. */                    \
    x -= y;                                                                                                        \
    if (!std::isfinite(x))                                                                                         \
        goto fail;                                                                                                 \
    if (x != x)                                                                                                    \
        __builtin_unreachable();                                                                                   \
    taken = VM_EpsilonCompare(K, x, g_MathEpsilon) == bool(J);
#define SEG_TEST_BODY(K, MA, MB, J, LP) SEG_COMPARE(K, MA, MB, J) SEG_BRANCH(LP)
#define SEG_TEST(K, MA, MB, J, LP) L_T##K##_##MA##MB##J##LP : SEG_TEST_BODY(K, MA, MB, J, LP)
// The jump back counts as a branch of its own; the test then goes on at the operation after the
// loop's head.
// An unchecked run tests once for a pump at either count; the jump's is made before the
// comparison, which may leave the statement to the single instructions.
#define SEG_JTEST_BODY(K, MA, MB, J, LP)                                                                           \
    if constexpr (!Checked) {                                                                                      \
        if (((branches + 2) & 0xffe) != 0) [[likely]] {                                                            \
            ++branches;                                                                                            \
            SEG_COMPARE(K, MA, MB, J)                                                                              \
            ++branches;                                                                                            \
            SEG_TAKE(LP, false, SEG_AFTER_HEAD())                                                                  \
        }                                                                                                          \
    }                                                                                                              \
    if ((++branches & 0xfff) == 0) [[unlikely]]                                                                    \
        goto pumpJump;                                                                                             \
    SEG_GO_UNCHECKED(op->jump, At(ops, op->nextAt) - 1)                                                            \
    SEG_COMPARE(K, MA, MB, J)                                                                                      \
    SEG_BRANCH_ON(LP, false, SEG_AFTER_HEAD())
#define SEG_AFTER_HEAD()                                                                                           \
    op = At(ops, op->nextAt);                                                                                      \
    goto* op->label[Checked]
#define SEG_JTEST(K, MA, MB, J, LP) L_JT##K##_##MA##MB##J##LP : SEG_JTEST_BODY(K, MA, MB, J, LP)
// A counter's step (SUB: 0 adds, 1 takes away), then the test after it with the new value as its
// left operand (see OP_STEP).
#define SEG_STEP(SUB)                                                                                              \
    if (!Read<M_LOCAL, Checked>(op->a, R, slots, x))                                                               \
        goto fail;                                                                                                 \
    Read<M_REG, Checked>(op->b, R, slots, y);                                                                      \
    Apply<(SUB ? B_SUB : B_ADD)>(x, y, {}, x);                                                                      \
    Write<D_SAME, Checked>(op->dst, R, slots, x);                                                                  \
    ++op;
#define SEG_STEP_TEST(K, SUB, MB, J, LP) L_ST##K##_##SUB##MB##J##LP : SEG_STEP(SUB) SEG_TEST_BODY(K, M_ACC, MB, J, LP)
#define SEG_STEP_JTEST(K, SUB, MB, J, LP)                                                                          \
    L_SJ##K##_##SUB##MB##J##LP : SEG_STEP(SUB) SEG_JTEST_BODY(K, M_ACC, MB, J, LP)
// Every test of comparison K, by its operands' modes, jump sense and loop; M makes one of them.
#define SEG_EACH_BRANCH(M, K, MA, MB) M(K, MA, MB, 0, 0) M(K, MA, MB, 0, 1) M(K, MA, MB, 1, 0) M(K, MA, MB, 1, 1)
#define SEG_EACH_TEST(M, K)                                                                                        \
    SEG_EACH_BRANCH(M, K, 0, 0) SEG_EACH_BRANCH(M, K, 0, 1) SEG_EACH_BRANCH(M, K, 1, 0) SEG_EACH_BRANCH(M, K, 1, 1)
#define SEG_TEST_ALL(K) SEG_EACH_TEST(SEG_TEST, K)
#define SEG_JTEST_ALL(K) SEG_EACH_TEST(SEG_JTEST, K)
// A step's labels follow its test's, its subtraction in place of the test's left mode.
#define SEG_STEP_ALL(K) SEG_EACH_TEST(SEG_STEP_TEST, K) SEG_EACH_TEST(SEG_STEP_JTEST, K)
#define SEG_BRANCH_LABELS(P, K, MA, MB)                                                                            \
    &&L_##P##K##_##MA##MB##00, &&L_##P##K##_##MA##MB##01, &&L_##P##K##_##MA##MB##10, &&L_##P##K##_##MA##MB##11
#define SEG_EACH_TEST_LABEL(P, K)                                                                                  \
    SEG_BRANCH_LABELS(P, K, 0, 0), SEG_BRANCH_LABELS(P, K, 0, 1), SEG_BRANCH_LABELS(P, K, 1, 0),                  \
        SEG_BRANCH_LABELS(P, K, 1, 1)
#define SEG_TEST_LABELS(K) SEG_EACH_TEST_LABEL(T, K)
#define SEG_JTEST_LABELS(K) SEG_EACH_TEST_LABEL(JT, K)
#define SEG_STEP_LABELS(P)                                                                                         \
    SEG_EACH_TEST_LABEL(P, 1), SEG_EACH_TEST_LABEL(P, 2), SEG_EACH_TEST_LABEL(P, 3), SEG_EACH_TEST_LABEL(P, 4),   \
        SEG_EACH_TEST_LABEL(P, 5), SEG_EACH_TEST_LABEL(P, 6)

// A member write: the value (a real) goes into the member's cell, which keeps its flags; a
// local's copy brings its kind word as the single store would.
#define SEG_MWRITE(MV)                                                                                             \
    L_MWRITE##MV : if (RValue* cell = MemberOf(op->dst, slots, op->b)) {                                            \
        if constexpr (MV == M_REG) {                                                                               \
            cell->val = *reinterpret_cast<const double*>(reinterpret_cast<const char*>(R) + op->a);              \
            cell->kind = VALUE_REAL;                                                                               \
            SEG_NEXT();                                                                                            \
        } else {                                                                                                   \
            const RValue& value = *reinterpret_cast<const RValue*>(reinterpret_cast<const char*>(slots) + op->a); \
            if ((value.kind & KIND_MASK) == VALUE_REAL) {                                                          \
                cell->v64 = value.v64;                                                                             \
                cell->kind = value.kind;                                                                           \
                SEG_NEXT();                                                                                        \
            }                                                                                                      \
        }                                                                                                          \
    }                                                                                                              \
    goto fail;
// The index: the real truncated as conv.v.i truncates it; any outside int32, or negative, is
// left to the general access.
#define SEG_INDEX(MI)                                                                                              \
    if (!Read<MI, Checked>(op->b, R, slots, y))                                                                    \
        goto fail;                                                                                                 \
    index = _mm_cvttsd_si32(_mm_set_sd(y));                                                                        \
    if (index < 0)                                                                                                 \
        goto fail;
#define SEG_EREAD(MI)                                                                                              \
    L_EREAD##MI : SEG_INDEX(MI) if (const RValue* element = ElementOf(op->a, slots, index)) {                       \
        g_AccessInstanceMissing = false;                                                                           \
        ArraySetOwner(reinterpret_cast<const RValue*>(reinterpret_cast<const char*>(slots) + op->a)->pArray);     \
        g_LastArrayWritten = nullptr;                                                                              \
        Write<D_REG, Checked>(op->dst, R, slots, element->val);                                                    \
        SEG_NEXT();                                                                                                \
    }                                                                                                              \
    goto fail;
// An element write stores as the pop's own fast way stores: in place, or one past the end.
#define SEG_EWRITE(MI, MV)                                                                                         \
    L_EWRITE##MI##MV : SEG_INDEX(MI) if constexpr (MV == M_REG) {                                                  \
        if (!StoreReal(op->dst, slots, index,                                                                      \
                       *reinterpret_cast<const double*>(reinterpret_cast<const char*>(R) + op->a), 0, VALUE_REAL)) \
            goto fail;                                                                                             \
    } else {                                                                                                       \
        const RValue& value = *reinterpret_cast<const RValue*>(reinterpret_cast<const char*>(slots) + op->a);     \
        if ((value.kind & KIND_MASK) != VALUE_REAL || !StoreReal(op->dst, slots, index, value.val, value.flags, value.kind)) \
            goto fail;                                                                                             \
    }                                                                                                              \
    SEG_NEXT();
#define SEG_ETEXT(MI)                                                                                              \
    L_ETEXT##MI : SEG_INDEX(MI) if (!StoreText(op->dst, slots, index, uint32_t(op->a))) goto fail;                \
    SEG_NEXT();

// A member updated in place: read (a real), the operation (which may fail), the write.
#define SEG_MUPDATE(OP, MR)                                                                                        \
    L_U##OP##_##MR : if (RValue* cell = MemberOf(op->dst, slots, op->b)) {                                          \
        if ((cell->kind & KIND_MASK) == VALUE_REAL && Read<MR, Checked>(op->a, R, slots, y) &&                     \
            Apply<OP>(cell->val, y, DivisorOf<OP, MR>(op->a, R), x)) {                                            \
            g_AccessInstanceMissing = false;                                                                       \
            cell->val = x;                                                                                         \
            cell->kind = VALUE_REAL;                                                                               \
            SEG_NEXT();                                                                                            \
        }                                                                                                          \
    }                                                                                                              \
    goto fail;
#define SEG_MUPDATE_ALL(OP) SEG_MUPDATE(OP, 0) SEG_MUPDATE(OP, 1)

// The accumulation by mod of OP_ACCMOD, in the unchecked run: held stands for a local that holds
// the real it was stored as (every accumulation of the chain shares it), and a local that holds
// another integer is converted; a sum that is no integer the reals keep exact takes the two
// operations' own way. The remainder takes the dividend's sign, a zero too.
#define SEG_ACCMOD(MB)                                                                                             \
    L_ACCMOD##MB : if constexpr (!Checked) {                                                                       \
        double addend;                                                                                             \
        int64_t base = held, term, sum;                                                                            \
        if constexpr (MB == M_ACC)                                                                                 \
            addend = x;                                                                                            \
        else                                                                                                       \
            Read<MB, false>(op->b, R, slots, addend);                                                              \
        const double local = reinterpret_cast<const RValue*>(reinterpret_cast<const char*>(slots) + op->a)->val;  \
        if ((heldBits == std::bit_cast<uint64_t>(local) || ExactInteger(local, base)) &&                           \
            ExactInteger(addend, term) && InExactRange(sum = base + term)) {                                       \
            ++op;                                                                                                  \
            held = RemainderOf(sum, DivisorOf<B_MODK, M_REG>(op->b, R));                                           \
            x = held == 0 && sum < 0 ? -0.0 : double(held);                                                        \
            heldBits = std::bit_cast<uint64_t>(x);                                                                 \
            Write<D_LOCAL, false>(op->dst, R, slots, x);                                                           \
            SEG_NEXT();                                                                                            \
        }                                                                                                          \
        goto* kLabels[op->code];                                                                                   \
    } else {                                                                                                       \
        goto fail;                                                                                                 \
    }
// An operation on two int32s held as reals in registers; the result goes to a register, or to a
// local as a real. A quotient or remainder by zero is left to the single instructions' error.
#define SEG_INT_TO(OP, MD)                                                                                         \
    L_I##OP##_##MD : Read<M_REG, Checked>(op->a, R, slots, x);                                                      \
    Read<M_REG, Checked>(op->b, R, slots, y);                                                                      \
    if (!VM_Int32Arith(VMInt32Op(OP), int32_t(x), int32_t(y), result32) ||                                         \
        !Write<MD, Checked>(op->dst, R, slots, double(result32)))                                                  \
        goto fail;                                                                                                 \
    SEG_NEXT();
#define SEG_INT(OP) SEG_INT_TO(OP, 0) SEG_INT_TO(OP, 1)
#define SEG_INT_LABELS(OP) &&L_I##OP##_0, &&L_I##OP##_1

// Without a chain, gives the table of its labels by operation code.
template <bool Checked>
uint8_t* RunOps(const VMSegment* chain, const VMSegmentOp* op, double* R, RValue* slots, uint8_t* sp, VMFrame* frame,
                const VMSegmentOp* guard)
{
    static const void* const kLabels[] = {
        SEG_BINARY_LABELS(0), SEG_BINARY_LABELS(1), SEG_BINARY_LABELS(2), SEG_BINARY_LABELS(3),
        SEG_BINARY_LABELS(4), SEG_BINARY_LABELS(5), SEG_BINARY_LABELS(6), SEG_BINARY_LABELS(7), &&L_NEG0, &&L_NEG1,
        SEG_TEST_LABELS(1), SEG_TEST_LABELS(2), SEG_TEST_LABELS(3), SEG_TEST_LABELS(4),
        SEG_TEST_LABELS(5), SEG_TEST_LABELS(6), &&L_JUMP0, &&L_JUMP1, &&L_STORE, &&L_END,
        &&L_MREAD, &&L_MWRITE0, &&L_MWRITE1, &&L_EREAD0, &&L_EREAD1,
        &&L_EWRITE00, &&L_EWRITE01, &&L_EWRITE10, &&L_EWRITE11,
        &&L_U0_0, &&L_U0_1, &&L_U1_0, &&L_U1_1, &&L_U2_0, &&L_U2_1, &&L_U3_0, &&L_U3_1, &&L_U4_0, &&L_U4_1,
        &&L_U5_0, &&L_U5_1, &&L_U6_0, &&L_U6_1, &&L_U7_0, &&L_U7_1, &&L_SREAD, &&L_SWRITE0, &&L_SWRITE1,
        SEG_INT_LABELS(0), SEG_INT_LABELS(1), SEG_INT_LABELS(2), SEG_INT_LABELS(3), SEG_INT_LABELS(4),
        SEG_JTEST_LABELS(1), SEG_JTEST_LABELS(2), SEG_JTEST_LABELS(3), SEG_JTEST_LABELS(4),
        SEG_JTEST_LABELS(5), SEG_JTEST_LABELS(6), &&L_CALL, &&L_CALLSTORE, &&L_ALEN, &&L_ETEXT0, &&L_ETEXT1, &&L_ETEXT2,
        &&L_CALLDROP, &&L_GREAD, SEG_STEP_LABELS(ST), SEG_STEP_LABELS(SJ), &&L_ACCMOD0, &&L_ACCMOD1, &&L_ACCMOD2,
    };
    static_assert(sizeof kLabels / sizeof kLabels[0] == OP_LABEL_END);
    static_assert(B_ADD == 0 && B_SUB == 1 && B_MUL == 2 && B_DIV == 3 && B_MOD == 4 && B_QUOT == 5 && B_MODK == 6 &&
                  B_QUOTK == 7 && B_COUNT == 8);
    static_assert(int(VMInt32Op::Add) == 0 && int(VMInt32Op::Remainder) == 4);
    if (!chain)
        return reinterpret_cast<uint8_t*>(const_cast<void**>(kLabels));
    const VMSegment& seg = *chain;
    const VMSegmentOp* const ops = seg.ops.data();
    // Branches are counted here and written back on every way out.
    uint32_t branches = g_BranchCounter;
    double x, y;
    bool taken;
    int32_t index, result32;
    // The integer an accumulation last stored (see OP_ACCMOD) and the bits of the real it stored.
    int64_t held = 0;
    uint64_t heldBits = 0;
    goto* op->label[Checked];

    SEG_BINARY_ALL(0)
    SEG_BINARY_ALL(1)
    SEG_BINARY_ALL(2)
    SEG_BINARY_ALL(3)
    SEG_BINARY_ALL(4)
    SEG_BINARY_ALL(5)
    SEG_BINARY_ALL(6)
    SEG_BINARY_ALL(7)
    SEG_INT(0)
    SEG_INT(1)
    SEG_INT(2)
    SEG_INT(3)
    SEG_INT(4)
    SEG_ACCMOD(0)
    SEG_ACCMOD(1)
    SEG_ACCMOD(2)
L_NEG0:
    Read<M_REG, Checked>(op->a, R, slots, x);
    Write<D_REG, Checked>(op->dst, R, slots, -x);
    SEG_NEXT();
L_NEG1:
    if (!Read<M_LOCAL, Checked>(op->a, R, slots, x))
        goto fail;
    Write<D_REG, Checked>(op->dst, R, slots, -x);
    SEG_NEXT();
    SEG_TEST_ALL(1)
    SEG_TEST_ALL(2)
    SEG_TEST_ALL(3)
    SEG_TEST_ALL(4)
    SEG_TEST_ALL(5)
    SEG_TEST_ALL(6)
    SEG_JTEST_ALL(1)
    SEG_JTEST_ALL(2)
    SEG_JTEST_ALL(3)
    SEG_JTEST_ALL(4)
    SEG_JTEST_ALL(5)
    SEG_JTEST_ALL(6)
    SEG_STEP_ALL(1)
    SEG_STEP_ALL(2)
    SEG_STEP_ALL(3)
    SEG_STEP_ALL(4)
    SEG_STEP_ALL(5)
    SEG_STEP_ALL(6)
L_JUMP0:
    taken = true;
    SEG_BRANCH(0)
L_JUMP1:
    taken = true;
    SEG_BRANCH(1)
L_STORE:
    Read<M_REG, Checked>(op->a, R, slots, x);
    if (!Write<D_LOCAL, Checked>(op->dst, R, slots, x))
        goto fail;
    SEG_NEXT();
L_MREAD:
    if (const RValue* cell = MemberOf(op->a, slots, op->b)) {
        if ((cell->kind & KIND_MASK) == VALUE_REAL) {
            g_AccessInstanceMissing = false;
            Write<D_REG, Checked>(op->dst, R, slots, cell->val);
            SEG_NEXT();
        }
    }
    goto fail;
    SEG_MWRITE(0)
    SEG_MWRITE(1)
    SEG_EREAD(0)
    SEG_EREAD(1)
    SEG_EWRITE(0, 0)
    SEG_EWRITE(0, 1)
    SEG_EWRITE(1, 0)
    SEG_EWRITE(1, 1)
    SEG_MUPDATE_ALL(0)
    SEG_MUPDATE_ALL(1)
    SEG_MUPDATE_ALL(2)
    SEG_MUPDATE_ALL(3)
    SEG_MUPDATE_ALL(4)
    SEG_MUPDATE_ALL(5)
    SEG_MUPDATE_ALL(6)
    SEG_MUPDATE_ALL(7)
L_SREAD:
    if (!ReadSelf(frame->self, op->b, x))
        goto fail;
    g_AccessInstanceMissing = false;
    Write<D_REG, Checked>(op->dst, R, slots, x);
    SEG_NEXT();
L_GREAD:
    if (!ReadGlobal(op->b, x))
        goto fail;
    g_AccessInstanceMissing = false;
    Write<D_REG, Checked>(op->dst, R, slots, x);
    SEG_NEXT();
L_SWRITE0: {
    RValue value;
    value.val = *reinterpret_cast<const double*>(reinterpret_cast<const char*>(R) + op->a);
    value.flags = 0;
    value.kind = VALUE_REAL;
    if (!WriteSelf(frame->self, op->b, value))
        goto fail;
    SEG_NEXT();
}
L_SWRITE1: {
    const RValue value = *reinterpret_cast<const RValue*>(reinterpret_cast<const char*>(slots) + op->a);
    if ((value.kind & KIND_MASK) != VALUE_REAL || !WriteSelf(frame->self, op->b, value))
        goto fail;
    SEG_NEXT();
}
L_CALL: {
    const SegCall& call = seg.calls[size_t(op->a)];
    if (call.real) {
        if (!RealForm<Checked>(call, R, slots, x))
            goto fail;
        Write<D_REG, Checked>(op->dst, R, slots, x);
        SEG_NEXT();
    }
    const RValue result = CallPure<Checked>(call, R, slots, frame);
    // Anything but a real without flags (never, from a pure built-in given reals) is left to the
    // single instructions, which call the built-in again: it changed nothing.
    if ((result.kind & KIND_MASK) != VALUE_REAL || result.flags != 0) [[unlikely]] {
        ReleaseResult(result);
        goto fail;
    }
    Write<D_REG, Checked>(op->dst, R, slots, result.val);
    SEG_NEXT();
}
L_CALLSTORE: {
    const SegCall& call = seg.calls[size_t(op->a)];
    RValue result;
    if (call.real) {
        if (!RealForm<Checked>(call, R, slots, x))
            goto fail;
        RValue_SetReal(&result, x);
    } else {
        result = CallPure<Checked>(call, R, slots, frame);
    }
    if ((result.kind & KIND_MASK) == VALUE_UNSET)
        goto fail;
    if (!StoreResult(*reinterpret_cast<RValue*>(reinterpret_cast<char*>(slots) + op->dst), result)) [[unlikely]] {
        ReleaseResult(result);
        goto fail;
    }
    // The unchecked run counts on the chain's number locals holding reals.
    if (!Checked && call.intoNumberLocal && (result.kind & KIND_MASK) != VALUE_REAL) [[unlikely]]
        goto checkedAfter;
    SEG_NEXT();
}
L_ALEN:
    if (!ArrayLength(seg.calls[size_t(op->a)], slots, index))
        goto fail;
    Write<D_REG, Checked>(op->dst, R, slots, double(index));
    SEG_NEXT();
    SEG_ETEXT(0)
    SEG_ETEXT(1)
L_ETEXT2:
    if (!ArrayLength(seg.calls[size_t(op->b)], slots, index) || !StoreText(op->dst, slots, index, uint32_t(op->a)))
        goto fail;
    SEG_NEXT();
L_CALLDROP:
    // The branches so far are counted before the built-in runs, as the single instructions count them.
    g_BranchCounter = branches;
    if (!CallInPlace<Checked>(seg.calls[size_t(op->a)], R, slots, sp, frame))
        goto fail;
    // A throw the built-in's error became: the dispatch loop resumes at its handler.
    if (g_UnwindPending) [[unlikely]]
        return sp;
    SEG_NEXT();
checkedAfter:
    // One tail for every switch of an unchecked run to the checked one after op (see CallPure).
    g_BranchCounter = branches;
    return RunOps<true>(chain, op + 1, R, slots, sp, frame, nullptr);
L_END:
    g_BranchCounter = branches;
    frame->pc = seg.endPc;
    frame->instructionIndex = seg.endIndex;
    return sp;
pump:
    g_BranchCounter = branches;
    frame->currentInstruction = seg.branches[size_t(op->dst)].pc;
    PumpMessages();
    return Leave(seg.branches[size_t(op->dst)], taken, sp, frame);
pumpJump:
    g_BranchCounter = branches;
    frame->currentInstruction = seg.branches[size_t(op->jump)].pc;
    PumpMessages();
    return Leave(seg.branches[size_t(op->jump)], true, sp, frame);
leave:
    g_BranchCounter = branches;
    return Leave(seg.branches[size_t(op->dst)], true, sp, frame);
fail:
    g_BranchCounter = branches;
    return Fallback(seg, op->statement, sp, frame);
}

uint8_t* Translator::RunSegment(uint32_t, uint8_t* sp, const uint8_t*, VMFrame* frame)
{
    const VMFusedStep& step = frame->block->m_pFused[frame->instructionIndex - 1];
    const VMSegment& seg = *step.segment;
    const VMSegmentOp* op = step.segmentOp;
    RValue* slots = nullptr;
    if (seg.maxSlot >= 0) {
        ZqObjectBase* locals = frame->locals;
        if (!locals || !locals->m_slots || seg.maxSlot >= locals->m_numSlots || locals->m_localsLayout != seg.localsLayout)
            return Fallback(seg, step.segmentStatement, sp, frame);
        slots = locals->m_slots;
    }
    double R[kMaxRegisters];
    const double* constants = seg.constantValues.data();
    for (size_t r = 0, n = seg.constantValues.size(); r < n; r += 2)
        _mm_storeu_pd(R + r, _mm_loadu_pd(constants + r));
    if (!seg.arguments.empty()) {
        const int32_t base = g_FirstGlobalBuiltinVariable + 2;
        for (const auto& [r, id] : seg.arguments) {
            const int32_t k = id - base;
            if (k < 0 || k >= g_ArgCount || !g_pArgs || RValue_Kind(&g_pArgs[k]) != VALUE_REAL)
                return Fallback(seg, step.segmentStatement, sp, frame);
            R[r] = g_pArgs[k].val;
        }
    }
    return LocalsReal(seg.locals, slots) ? RunOps<false>(&seg, op, R, slots, sp, frame, nullptr)
                                         : RunOps<true>(&seg, op, R, slots, sp, frame, nullptr);
}

} // namespace

std::vector<VMSegmentStart> VM_SegmentBlock(const uint8_t* code, uint32_t size, uint32_t count, VMHandler* handlers,
                                            int32_t localsLayout)
{
    return Translator(code, size, count, handlers, localsLayout).Run();
}
