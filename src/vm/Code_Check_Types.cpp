#include "vm/Code_Check_Types.h"

#include "core/Little_Endian.h"
#include "vm/Code_Function.h"
#include "vm/Function_Language_Routines.h"
#include "vm/VMBuffer.h"

#include <algorithm>
#include <span>
#include <vector>

// The stack holds values of mixed widths with no tags: each instruction's type fields say what
// lies on top, and the interpreter believes them. Code that says a string index where a variable
// lies, or a variable where a number lies, makes it read a reference out of plain bytes. This
// walk follows every path through a block with a model of what each instruction leaves on the
// stack and refuses the block where an instruction takes a kind of value the code has plainly
// not left there.
//
// The model is deliberately forgiving: it only knows what was pushed since the last place it
// lost track (a merge of paths that disagree, an instruction whose effect depends on run-time
// values, the exchange forms), and below that it assumes nothing and refuses nothing.
// So whatever the language's compiler writes passes, and what is refused is refused for certain.
//
// A model that starts at an entry begins with a Base slot: the bottom of the call's stack. While
// it stays, the model knows every value the call has on its stack (an error that unwinds the call
// releases them by it); a model that lost track has none. A try's catch and finally landings,
// where an unwind resumes with the thrown value above what the try left, start from the model at
// its hook, so that the code after a try keeps the call's whole stack too.

namespace {

// The walk settles on every input, since a merge only ever takes knowledge away; the bound is a
// second line, so that no block can keep a load busy past a few dozen visits of each instruction.
constexpr uint64_t kStepsPerWord = 64;
// A model deeper than this forgets its oldest slots (the stack below them is then untracked, which
// refuses nothing): a long run of pushes, an array literal of thousands of elements say, would
// otherwise keep a copy of thousands of slots at each of its instructions.
constexpr size_t kMaxTrackedDepth = 256;

enum class SlotKind : uint8_t { Narrow, Wide, String, Variable, With, Base };
static_assert(uint8_t(SlotKind::With) == uint8_t(StackValueKind::With), "the kinds a query gives are the walk's own");

struct Slot
{
    SlotKind kind;
    bool constant = false; // a 32-bit value known at load time (push.i, pushi.e)
    int32_t value = 0;
    bool operator==(const Slot&) const = default;
};

// What the stack holds above the part the walk no longer tracks.
struct StackModel
{
    bool reached = false;
    std::vector<Slot> slots;
};

const char* KindName(SlotKind kind)
{
    switch (kind) {
    case SlotKind::Narrow: return "a 32-bit number";
    case SlotKind::Wide: return "a 64-bit number";
    case SlotKind::String: return "a string";
    case SlotKind::Variable: return "a variable";
    case SlotKind::With: return "a with-block record";
    case SlotKind::Base: return "nothing";
    }
    return "a value";
}

// The kind of stack value an instruction's type field names; false for the codes that name none.
bool KindOfType(int type, SlotKind& kind)
{
    switch (type) {
    case VM_TYPE_DOUBLE: case VM_TYPE_LONG: kind = SlotKind::Wide; return true;
    case VM_TYPE_FLOAT: case VM_TYPE_INT: case VM_TYPE_BOOL: kind = SlotKind::Narrow; return true;
    case VM_TYPE_STRING: kind = SlotKind::String; return true;
    case VM_TYPE_VARIABLE: kind = SlotKind::Variable; return true;
    default: return false;
    }
}

// What a walk is for: the load check, which checks every instruction, or following the calls
// entered at an entry, which walks only what runs from there.
enum class WalkMode : uint8_t { Check, Follow };

class TypeWalk
{
public:
    TypeWalk(uint32_t entryIndex, const char* name, const uint8_t* code, uint32_t size, CodeCheckRefuse refuse,
             WalkMode mode = WalkMode::Check)
        : m_entryIndex(entryIndex), m_name(name), m_code(code), m_size(size), m_refuse(refuse), m_mode(mode),
          m_states(size / 4 + 1), m_floors(size / 4 + 1, -1)
    {
    }

    bool Run(const std::vector<uint8_t>& starts, const std::vector<int32_t>& entryOffsets)
    {
        m_starts = &starts;
        for (int32_t offset : entryOffsets)
            Reach(uint32_t(offset), {Slot{SlotKind::Base}});
        const uint64_t stepLimit = kStepsPerWord * (uint64_t(m_size / 4) + 1);
        uint64_t steps = 0;
        // Code no path reaches from an entry (a catch handler's landing, say) is checked from an
        // empty model too.
        for (uint32_t word = 0;; ++word) {
            while (!m_work.empty()) {
                const uint32_t offset = m_work.back();
                m_work.pop_back();
                if (++steps > stepLimit)
                    return m_refuse(m_entryIndex, m_name, offset,
                                    "the stack-type check did not settle within %llu steps over the block of %u bytes",
                                    static_cast<unsigned long long>(stepLimit), m_size);
                if (!Step(offset))
                    return false;
            }
            if (m_mode == WalkMode::Follow)
                return true;
            while (word < m_size / 4 && (starts[word] == 0 || m_states[word].reached))
                ++word;
            if (word >= m_size / 4)
                return true;
            Reach(word * 4, {});
        }
    }

    // The call's values below those the instruction at offset takes, from the bottom up, when the
    // walk followed the call's whole stack to it; null otherwise.
    const Slot* Below(uint32_t offset, size_t& count) const
    {
        count = 0;
        if (offset >= m_size || offset % 4 != 0 || !m_states[offset / 4].reached)
            return nullptr;
        const std::vector<Slot>& slots = m_states[offset / 4].slots;
        const int32_t floor = m_floors[offset / 4];
        if (floor < 1 || slots.empty() || slots.front().kind != SlotKind::Base || size_t(floor) > slots.size())
            return nullptr;
        count = size_t(floor) - 1;
        return slots.data() + 1;
    }

private:
    void Reach(uint32_t offset, const std::vector<Slot>& all)
    {
        if (offset >= m_size)
            return;
        const size_t forgotten = all.size() > kMaxTrackedDepth ? all.size() - kMaxTrackedDepth : 0;
        const std::span<const Slot> slots(all.begin() + std::ptrdiff_t(forgotten), all.end());
        StackModel& state = m_states[offset / 4];
        if (!state.reached) {
            state.reached = true;
            state.slots.assign(slots.begin(), slots.end());
        } else if (!Merge(state.slots, slots)) {
            return;
        }
        m_work.push_back(offset);
    }

    // Joins what another path leaves; true only when the model changed. A model only ever loses
    // what it knows (a constant, then everything), so reporting no change where nothing changed
    // is what lets the walk settle: a loop that keeps changing the stack would otherwise be
    // walked again for ever.
    static bool Merge(std::vector<Slot>& into, std::span<const Slot> other)
    {
        if (into.empty())
            return false;
        bool sameKinds = into.size() == other.size();
        for (size_t i = 0; i < into.size() && sameKinds; ++i)
            sameKinds = into[i].kind == other[i].kind;
        if (!sameKinds) {
            into.clear();
            return true;
        }
        bool changed = false;
        for (size_t i = 0; i < into.size(); ++i)
            if (into[i].constant && !(into[i] == other[i])) {
                into[i].constant = false;
                into[i].value = 0;
                changed = true;
            }
        return changed;
    }

    bool Conflict(uint32_t offset, uint32_t word, SlotKind wanted, SlotKind found)
    {
        return m_refuse(m_entryIndex, m_name, offset, "opcode 0x%02X takes %s from the stack where the code leaves %s",
                        VM_OpcodeByte(word), KindName(wanted), KindName(found));
    }

    // Takes a value of the wanted kind off the model; false (after the report) where a value of
    // another kind lies there.
    bool Take(std::vector<Slot>& slots, uint32_t offset, uint32_t word, SlotKind wanted, Slot* taken = nullptr)
    {
        if (Depth(slots) == 0) {
            // Below the call's own values: the model no longer knows what lies there.
            Lose(slots);
            if (taken)
                *taken = Slot{wanted};
            return true;
        }
        const Slot top = slots.back();
        if (top.kind != wanted)
            return Conflict(offset, word, wanted, top.kind);
        slots.pop_back();
        m_floor = std::min(m_floor, slots.size());
        if (taken)
            *taken = top;
        return true;
    }

    // The instruction takes or leaves what the model does not follow: nothing is known past it,
    // nor what it leaves of the values below it.
    void Lose(std::vector<Slot>& slots)
    {
        slots.clear();
        m_floorKnown = false;
    }

    bool TakeType(std::vector<Slot>& slots, uint32_t offset, uint32_t word, int type)
    {
        SlotKind kind;
        if (!KindOfType(type, kind)) {
            Lose(slots);
            return true;
        }
        return Take(slots, offset, word, kind);
    }

    // A variable reference's inputs on the stack (its index, its scope), and then the instance or
    // container values the scope pops. Sets scope to the scope when it is known.
    bool TakeReference(std::vector<Slot>& slots, uint32_t offset, uint32_t word, bool& known, int32_t& scope)
    {
        known = true;
        scope = VM_Immediate(word);
        if (!VM_HasOperand(word))
            return true;
        const uint32_t ref = ReadU32LE(m_code + offset + 4);
        const bool noIndex = (ref >> 31) & 1;
        const bool grow = noIndex && ((ref >> 28) & 1);
        if ((!noIndex || grow) && !Take(slots, offset, word, SlotKind::Narrow))
            return false;
        if (!((ref >> 29) & 1)) {
            Slot s;
            if (!Take(slots, offset, word, SlotKind::Narrow, &s))
                return false;
            known = s.constant;
            scope = s.value;
        }
        if ((ref >> 30) & 1)
            scope += 100000;
        return true;
    }

    // The reference's inputs and then the instance (-9) or the container and key (-10) its scope
    // takes; where the scope is only known at run time the model stops tracking.
    bool TakeReferenceAndTargets(std::vector<Slot>& s, uint32_t offset, uint32_t word)
    {
        bool known;
        int32_t scope;
        if (!TakeReference(s, offset, word, known, scope))
            return false;
        if (!known) {
            Lose(s);
            return true;
        }
        if (scope == -9 && !Take(s, offset, word, SlotKind::Variable))
            return false;
        return scope != -10 || (Take(s, offset, word, SlotKind::Variable) && Take(s, offset, word, SlotKind::Variable));
    }

    void Push(std::vector<Slot>& slots, SlotKind kind) { slots.push_back(Slot{kind}); }

    // The values the model knows, above the base when it has one.
    static size_t Depth(const std::vector<Slot>& slots)
    {
        return !slots.empty() && slots.front().kind == SlotKind::Base ? slots.size() - 1 : slots.size();
    }

    bool StepPush(std::vector<Slot>& s, uint32_t offset, uint32_t word)
    {
        const int type = VM_FirstType(word);
        if (type == VM_TYPE_VARIABLE) {
            if (!TakeReferenceAndTargets(s, offset, word))
                return false;
            Push(s, SlotKind::Variable);
            return true;
        }
        if (type == VM_TYPE_DEBUG_STRING) {
            Push(s, SlotKind::String);
            return true;
        }
        if (!VM_HasOperand(word)) {
            if (type == VM_TYPE_ERROR)
                s.push_back(Slot{SlotKind::Narrow, true, VM_Immediate(word)});
            else
                Lose(s);
            return true;
        }
        SlotKind kind;
        if (!KindOfType(type, kind)) {
            Lose(s);
            return true;
        }
        if (type == VM_TYPE_INT)
            s.push_back(Slot{kind, true, int32_t(ReadU32LE(m_code + offset + 4))});
        else
            Push(s, kind);
        return true;
    }

    bool StepPop(std::vector<Slot>& s, uint32_t offset, uint32_t word)
    {
        const int first = VM_FirstType(word), second = VM_SecondType(word);
        if (first != VM_TYPE_VARIABLE && first != VM_TYPE_INT) {
            Lose(s); // the exchange form, or a malformed pop the interpreter refuses itself
            return true;
        }
        const bool noValue = second == 8 || second == 9;
        if (first == VM_TYPE_INT && !noValue && !TakeType(s, offset, word, second))
            return false;
        if (!TakeReferenceAndTargets(s, offset, word))
            return false;
        if (first == VM_TYPE_VARIABLE) {
            if (second == 8)
                Push(s, SlotKind::Variable);
            else if (second != 9 && !TakeType(s, offset, word, second))
                return false;
        }
        return true;
    }

    bool StepDup(std::vector<Slot>& s, uint32_t offset, uint32_t word)
    {
        const int type = VM_FirstType(word);
        const uint32_t imm = word & 0xffff;
        if (imm & 0x8000) {
            Lose(s); // the swap form moves bytes by counts the model does not follow
            return true;
        }
        const size_t n = (imm & 0x7fff) + 1;
        if (type == VM_TYPE_VARIABLE || type == VM_TYPE_STRING) {
            const SlotKind kind = type == VM_TYPE_VARIABLE ? SlotKind::Variable : SlotKind::String;
            const size_t known = std::min(n, Depth(s));
            for (size_t i = 0; i < known; ++i)
                if (s[s.size() - 1 - i].kind != kind)
                    return Conflict(offset, word, kind, s[s.size() - 1 - i].kind);
            if (known < n)
                s.clear();
            else
                s.insert(s.end(), s.end() - std::ptrdiff_t(n), s.end());
            return true;
        }
        // The number forms copy bytes: the copy is followed only when it covers whole numbers.
        const int width = VM_TYPE_DOUBLE == type || VM_TYPE_LONG == type ? 8 : 4;
        size_t bytes = size_t(width) * n, count = 0, covered = 0;
        while (covered < bytes && count < s.size()) {
            const SlotKind kind = s[s.size() - 1 - count].kind;
            if (kind != SlotKind::Narrow && kind != SlotKind::Wide)
                break;
            covered += kind == SlotKind::Wide ? 8 : 4;
            ++count;
        }
        if (covered != bytes)
            s.clear();
        else
            s.insert(s.end(), s.end() - std::ptrdiff_t(count), s.end());
        return true;
    }

    // The binary operators: a variable operand gives a variable; otherwise the result's width
    // follows the operands' values, which the model leaves alone.
    bool StepBinary(std::vector<Slot>& s, uint32_t offset, uint32_t word)
    {
        if (!TakeType(s, offset, word, VM_FirstType(word)) || !TakeType(s, offset, word, VM_SecondType(word)))
            return false;
        if (VM_FirstType(word) == VM_TYPE_VARIABLE || VM_SecondType(word) == VM_TYPE_VARIABLE)
            Push(s, SlotKind::Variable);
        else
            s.clear();
        return true;
    }

    bool StepPushEnv(std::vector<Slot>& s, uint32_t offset, uint32_t word)
    {
        if (word & 0x800000) {
            if (!Take(s, offset, word, SlotKind::Variable))
                return false;
        } else {
            Slot scope;
            if (!Take(s, offset, word, SlotKind::Narrow, &scope))
                return false;
            if (!scope.constant)
                Lose(s); // -9 takes an instance value as well
            else if (scope.value == -9 && !Take(s, offset, word, SlotKind::Variable))
                return false;
        }
        Push(s, SlotKind::With);
        return true;
    }

    // Each array and statics sub-operation takes and leaves a fixed set of values. The breakpoint
    // trap runs the word it stands in for, which the walk does not see, and any other value raises.
    bool StepBreak(std::vector<Slot>& s, uint32_t offset, uint32_t word)
    {
        switch (VM_Immediate(word)) {
        case -1: // chkindex: checks the index on top and leaves it
            return Depth(s) == 0 || s.back().kind == SlotKind::Narrow || Conflict(offset, word, SlotKind::Narrow, s.back().kind);
        case -2: // pushaf: the element in place of the index and the array (or reference) under it
        case -4: // pushac: a reference to the row in place of the index and the array (or reference)
            if (!Take(s, offset, word, SlotKind::Narrow) || !Take(s, offset, word, SlotKind::Variable))
                return false;
            Push(s, SlotKind::Variable);
            return true;
        case -3: // popaf: the index, the reference under it and the value stored
            return Take(s, offset, word, SlotKind::Narrow) && Take(s, offset, word, SlotKind::Variable) &&
                   Take(s, offset, word, SlotKind::Variable);
        case -5: // setowner
            return Take(s, offset, word, SlotKind::Narrow);
        case -6: // isstaticok: answers whether the statics were set up
            Push(s, SlotKind::Narrow);
            return true;
        case -7: case -8: case -9: // setstatic, savearef, restorearef: registers only
            return true;
        case -10: // answers whether the variable on top is nullish, above it
            if (Depth(s) != 0 && s.back().kind != SlotKind::Variable)
                return Conflict(offset, word, SlotKind::Variable, s.back().kind);
            Push(s, SlotKind::Narrow);
            return true;
        default:
            Lose(s);
            return true;
        }
    }

    bool Step(uint32_t offset)
    {
        m_floor = m_states[offset / 4].slots.size();
        m_floorKnown = true;
        const bool ok = StepInstruction(offset);
        m_floors[offset / 4] = m_floorKnown ? int32_t(m_floor) : -1;
        return ok;
    }

    // A try's hook: a call of the hook built-in with its two targets as constants. Both landings
    // start with the thrown value above what the code has once the hook's arguments are gone.
    void ReachLandings(const std::vector<Slot>& s, uint32_t offset, uint32_t word, const Slot& first, const Slot& second)
    {
        const int32_t id = int32_t(ReadU32LE(m_code + offset + 4));
        if (VM_FirstType(word) != VM_TYPE_INT || (word & 0xffff) != 2 || id < 0 || id >= g_BuiltinCount ||
            g_BuiltinFunctions[id].m_routine != F_TryHook)
            return;
        std::vector<Slot> landing = s;
        Push(landing, SlotKind::Variable);
        for (const Slot& target : {first, second})
            if (target.constant && target.value >= 0 && uint32_t(target.value) < m_size && target.value % 4 == 0 &&
                (*m_starts)[size_t(target.value) / 4] != 0)
                Reach(uint32_t(target.value), landing);
    }

    bool StepInstruction(uint32_t offset)
    {
        std::vector<Slot> s = m_states[offset / 4].slots;
        const uint32_t word = ReadU32LE(m_code + offset);
        const uint32_t next = offset + VM_InstructionLength(word);
        const uint32_t target = uint32_t(int64_t(offset) + 4 * int64_t(VM_BranchWords(word)));
        const int first = VM_FirstType(word), second = VM_SecondType(word);
        bool ok = true;
        switch (VM_Slot(word)) {
        case Opcode_Slot(Opcode::Push):
            ok = StepPush(s, offset, word);
            break;
        case Opcode_Slot(Opcode::PushLocal):
        case Opcode_Slot(Opcode::PushGlobal):
        case Opcode_Slot(Opcode::PushBuiltin):
            Push(s, SlotKind::Variable);
            break;
        case Opcode_Slot(Opcode::PushShort):
            s.push_back(Slot{SlotKind::Narrow, true, VM_Immediate(word)});
            break;
        case Opcode_Slot(Opcode::Pop):
            ok = StepPop(s, offset, word);
            break;
        case Opcode_Slot(Opcode::Dup):
            ok = StepDup(s, offset, word);
            break;
        case Opcode_Slot(Opcode::Conv): {
            const int mode = int((word >> 8) & 0xf);
            SlotKind to;
            Slot from{SlotKind::Narrow};
            if (mode == 0 && first == VM_TYPE_INT && second == VM_TYPE_VARIABLE) {
                // A constant stays one as a variable: a try's targets reach its hook this way.
                ok = Take(s, offset, word, SlotKind::Narrow, &from);
                s.push_back(Slot{SlotKind::Variable, from.constant, from.value});
                break;
            }
            ok = TakeType(s, offset, word, first);
            if (mode & 1)
                Push(s, SlotKind::Narrow);
            else if (mode & 2)
                Push(s, SlotKind::Variable);
            else if (KindOfType(second, to))
                Push(s, to);
            else
                s.clear();
            break;
        }
        case Opcode_Slot(Opcode::Mul): case Opcode_Slot(Opcode::Div): case Opcode_Slot(Opcode::Rem):
        case Opcode_Slot(Opcode::Mod): case Opcode_Slot(Opcode::Add): case Opcode_Slot(Opcode::Sub):
        case Opcode_Slot(Opcode::And): case Opcode_Slot(Opcode::Or): case Opcode_Slot(Opcode::Xor):
        case Opcode_Slot(Opcode::Shl): case Opcode_Slot(Opcode::Shr):
            ok = StepBinary(s, offset, word);
            break;
        case Opcode_Slot(Opcode::Neg):
        case Opcode_Slot(Opcode::Not):
            ok = TakeType(s, offset, word, first);
            if (first == VM_TYPE_VARIABLE)
                Push(s, SlotKind::Variable);
            else
                s.clear();
            break;
        case Opcode_Slot(Opcode::Set):
            ok = TakeType(s, offset, word, first) && TakeType(s, offset, word, second);
            Push(s, SlotKind::Narrow);
            break;
        case Opcode_Slot(Opcode::B):
            Reach(target, s);
            return true;
        case Opcode_Slot(Opcode::Bt):
        case Opcode_Slot(Opcode::Bf):
            if (!Take(s, offset, word, SlotKind::Narrow))
                return false;
            Reach(target, s);
            break;
        case Opcode_Slot(Opcode::Call): {
            const int32_t argc = int32_t(word & 0xffff) + (first == VM_TYPE_VARIABLE ? 2 : 0);
            if (first != VM_TYPE_VARIABLE && first != VM_TYPE_INT) {
                Lose(s);
                break;
            }
            // The first argument lies on top.
            Slot arguments[2] = {Slot{SlotKind::Variable}, Slot{SlotKind::Variable}};
            for (int32_t i = 0; i < argc && ok; ++i)
                ok = Take(s, offset, word, SlotKind::Variable, i < 2 ? &arguments[i] : nullptr);
            if (ok && argc == 2 && VM_HasOperand(word))
                ReachLandings(s, offset, word, arguments[0], arguments[1]);
            Push(s, SlotKind::Variable);
            break;
        }
        case Opcode_Slot(Opcode::PushEnv):
            if (!StepPushEnv(s, offset, word))
                return false;
            Reach(target, s);
            break;
        case Opcode_Slot(Opcode::PopEnv):
            if (((word >> 16) & 0xff) != 0xF0)
                Reach(target, s);
            ok = Take(s, offset, word, SlotKind::With);
            break;
        case Opcode_Slot(Opcode::Ret):
            return TakeType(s, offset, word, first);
        case Opcode_Slot(Opcode::Exit):
            return true;
        case Opcode_Slot(Opcode::Popz): {
            SlotKind kind;
            if (KindOfType(first, kind))
                ok = Take(s, offset, word, kind);
            break;
        }
        case Opcode_Slot(Opcode::Break):
            ok = StepBreak(s, offset, word);
            break;
        default:
            Lose(s);
            break;
        }
        if (!ok)
            return false;
        Reach(next, s);
        return true;
    }

    uint32_t m_entryIndex;
    const char* m_name;
    const uint8_t* m_code;
    uint32_t m_size;
    CodeCheckRefuse m_refuse;
    WalkMode m_mode;
    std::vector<StackModel> m_states;
    std::vector<uint32_t> m_work;
    const std::vector<uint8_t>* m_starts = nullptr;
    // Per word: the model's size once the instruction there has taken its values (its Base
    // included), -1 when it takes what the model does not follow.
    std::vector<int32_t> m_floors;
    // The same for the instruction being stepped.
    size_t m_floor = 0;
    bool m_floorKnown = true;
};

} // namespace

bool Code_CheckStackTypes(uint32_t entryIndex, const char* name, const uint8_t* code, uint32_t size,
                          const std::vector<uint8_t>& starts, const std::vector<int32_t>& entryOffsets, CodeCheckRefuse refuse)
{
    return TypeWalk(entryIndex, name, code, size, refuse).Run(starts, entryOffsets);
}

namespace {

bool RefuseNothing(uint32_t, const char*, uint32_t, const char*, ...)
{
    return false;
}

} // namespace

bool CodeStackFloors::Build(const uint8_t* code, uint32_t size, int32_t startOffset)
{
    m_span.clear();
    m_spans.clear();
    m_kinds.clear();
    if (!code || size % 4 != 0 || startOffset < 0 || uint32_t(startOffset) >= size)
        return false;
    std::vector<uint8_t> starts(size / 4 + 1, 0);
    starts[size / 4] = 1;
    for (uint32_t at = 0; at < size;) {
        const uint32_t length = VM_InstructionLength(ReadU32LE(code + at));
        if (length > size - at)
            return false;
        starts[at / 4] = 1;
        at += length;
    }
    if (starts[size_t(startOffset) / 4] == 0)
        return false;
    TypeWalk walk(0, "", code, size, RefuseNothing, WalkMode::Follow);
    if (!walk.Run(starts, {startOffset}))
        return false;
    // Neighbouring instructions mostly have the same values below them: they share one span.
    m_span.assign(size / 4, -1);
    for (uint32_t word = 0; word < size / 4; ++word) {
        size_t count = 0;
        const Slot* below = walk.Below(word * 4, count);
        if (!below)
            continue;
        bool same = !m_spans.empty() && m_spans.back().count == count;
        for (size_t i = 0; same && i < count; ++i)
            same = m_kinds[m_spans.back().begin + i] == StackValueKind(below[i].kind);
        if (!same) {
            m_spans.push_back(Span{uint32_t(m_kinds.size()), uint32_t(count)});
            for (size_t i = 0; i < count; ++i)
                m_kinds.push_back(StackValueKind(below[i].kind));
        }
        m_span[word] = int32_t(m_spans.size() - 1);
    }
    return true;
}

bool CodeStackFloors::Below(uint32_t offset, std::span<const StackValueKind>& kinds) const
{
    kinds = {};
    if (offset % 4 != 0 || offset / 4 >= m_span.size() || m_span[offset / 4] < 0)
        return false;
    const Span& span = m_spans[size_t(m_span[offset / 4])];
    kinds = std::span<const StackValueKind>(m_kinds.data() + span.begin, span.count);
    return true;
}
