// Stack and variable instructions: push, pop, dup, popz and the typed slots they move. What a
// variable reference reads and writes in each scope is in VM_Variable_Access.cpp.
#include "vm/Breakpoints.h"
#include "vm/Code_Check_Types.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Main.h"
#include "vm/Code_Variable.h"
#include "vm/GC_Object.h"
#include "vm/Language_Exceptions.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RefString.h"
#include "vm/RuntimeError.h"
#include "vm/VMBuffer.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Variable_Access.h"
#include "vm/Variable_Builtin.h"
#include "vm/Variable_Scope.h"
#include "vm/With_List.h"

#include "core/Game_Data.h"

#include <cstring>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace {

// Entry 0 stays null, so handle 0 can stand for no string in a stack slot. Each other entry owns
// one reference to its string, or is null while its handle is free.
std::vector<RefString*> s_strings{nullptr};
// Handles given back, reused last in first out. A handle belongs here just while its entry in
// s_strings is null, or two slots could end up sharing one entry.
std::vector<uint32_t> s_freeHandles;
int32_t s_liveStrings = 0;

// A value of a declared type at p as a 16-byte value; returns the address after it.
uint8_t* TakeValue(int type, uint8_t* p, RValue* out, bool int64AsNumber)
{
    // Ownership moves from the slot to out: no case adds a reference, so the caller must free the
    // value or hand it on, and must not drop the slot as well.
    switch (type) {
    case VM_TYPE_DOUBLE:
        RValue_SetReal(out, Slot_Load<double>(p));
        return p + 8;
    case VM_TYPE_INT:
        RValue_SetReal(out, Slot_Load<int32_t>(p));
        return p + 4;
    case VM_TYPE_LONG:
        // The caller picks what a 64-bit integer becomes: a real, which is exact only up to 2^53
        // in magnitude, or an int64 value that keeps all its bits.
        if (int64AsNumber) {
            RValue_SetReal(out, double(Slot_Load<int64_t>(p)));
        } else {
            out->v64 = Slot_Load<int64_t>(p);
            out->flags = 0;
            out->kind = VALUE_INT64;
        }
        return p + 8;
    case VM_TYPE_BOOL:
        RValue_SetBool(out, Slot_Load<int32_t>(p) != 0);
        return p + 4;
    case VM_TYPE_VARIABLE:
        *out = Slot_Load<RValue>(p);
        return p + 16;
    case VM_TYPE_STRING:
        // Taking empties the handle's entry, so the reference the table held is now the value's. A
        // handle with no string gives an empty text instead of a string value with a null pointer.
        out->pRefString = StackString_Take(Slot_Load<uint32_t>(p));
        out->flags = 0;
        out->kind = VALUE_STRING;
        if (!out->pRefString)
            RValue_SetString(out, "");
        return p + 4;
    default:
        // The null return is the failure signal: callers must test it before using the address,
        // and out then holds no value to free.
        out->kind = VALUE_UNSET;
        return nullptr;
    }
}

} // namespace

// Takes over the caller's reference without adding one. Handles are reused before the table grows:
// after two adds give 1 and 2, taking 1 puts it on the free list and the next add returns 1 again.
// A null string gives handle 0 and isn't counted.
uint32_t StackString_Add(RefString* s)
{
    if (!s)
        return 0;
    ++s_liveStrings;
    if (!s_freeHandles.empty()) {
        const uint32_t h = s_freeHandles.back();
        s_freeHandles.pop_back();
        s_strings[h] = s;
        return h;
    }
    s_strings.push_back(s);
    return uint32_t(s_strings.size() - 1);
}

// The string is only lent: the table keeps its reference, so the pointer must not be released and
// may dangle once the handle is taken or released.
RefString* StackString_Get(uint32_t handle) { return handle < s_strings.size() ? s_strings[handle] : nullptr; }

// Hands the table's reference to the caller and frees the handle. The check for an empty entry
// makes a second take of the same handle harmless: it returns null, and the handle doesn't enter
// the free list twice or lower the count again.
RefString* StackString_Take(uint32_t handle)
{
    if (handle == 0 || handle >= s_strings.size() || !s_strings[handle])
        return nullptr;
    RefString* s = s_strings[handle];
    s_strings[handle] = nullptr;
    s_freeHandles.push_back(handle);
    --s_liveStrings;
    return s;
}

void StackString_Release(uint32_t handle)
{
    if (RefString* s = StackString_Take(handle))
        RefString_Release(s);
}

int32_t StackString_LiveCount() { return s_liveStrings; }

// Empty entries are passed over by the check in StackString_Take. The table keeps its size, and
// the emptied handles all become available for reuse.
void StackString_ReleaseAll()
{
    for (uint32_t h = 1; h < s_strings.size(); ++h)
        StackString_Release(h);
}

namespace {
void DropSlot(int type, uint8_t* p)
{
    if (type == VM_TYPE_STRING) {
        // The handle is set to 0 after the release. If it stayed, a second drop of this slot could
        // release a string that had since been given the same handle.
        StackString_Release(Slot_Load<uint32_t>(p));
        Slot_Store<uint32_t>(p, 0);
    } else if (type == VM_TYPE_VARIABLE) {
        VM_DropVariables(p, 1);
    }
}
} // namespace

// The operand of the first type lies on top at sp and the second just above it in memory, since
// the stack grows downward. With a 4-byte first operand the second starts at sp + 4, with a
// 16-byte one at sp + 16.
void VM_DropOperands(uint32_t word, uint8_t* sp)
{
    const int first = VM_FirstType(word);
    DropSlot(first, sp);
    DropSlot(VM_SecondType(word), sp + VM_StackWidth(first));
}

void VM_DropOperand(uint32_t word, uint8_t* sp) { DropSlot(VM_FirstType(word), sp); }

// Frees n adjacent 16-byte values from sp upward and leaves undefined in each slot, so that
// dropping the same range again finds nothing to release. The stack pointer itself is the caller's
// to move.
void VM_DropVariables(uint8_t* sp, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        RValue v = Slot_Load<RValue>(sp + 16 * i);
        VM_FreeValue(&v);
        RValue_SetUndefined(&v);
        Slot_Store(sp + 16 * i, v);
    }
}

namespace {

// These widths must match what the pushes really occupy: VM_DropValuesUnderCall steps down the
// stack by them, and one wrong width would make it read each later value from the wrong address.
int StackValueWidth(StackValueKind kind)
{
    switch (kind) {
    case StackValueKind::Narrow: return 4;
    case StackValueKind::Wide: return 8;
    case StackValueKind::String: return 4;
    case StackValueKind::Variable: return 16;
    case StackValueKind::With: return 16;
    }
    return 0;
}

// What lies under each instruction of an entry's block, found when an error first leaves a call
// of it. A changed code list may put other code at a freed block's address: the table goes with
// every change of it.
struct FloorsKey {
    // The start offset is part of the key along with address and size, because the table is built
    // from that offset: two entries that share a block but start at different places need separate
    // tables.
    const uint8_t* code;
    uint32_t size;
    int32_t startOffset;
    bool operator==(const FloorsKey&) const = default;
};

struct FloorsKeyHash {
    size_t operator()(const FloorsKey& k) const
    {
        // The offset goes through uint32_t first so that a negative one is not sign-extended over
        // the upper bits before the shift. Collisions cost only time, since equality compares all
        // three fields.
        return std::hash<const void*>()(k.code) ^ (size_t(k.size) * 0x9E3779B97F4A7C15ull) ^ (size_t(uint32_t(k.startOffset)) << 24);
    }
};

struct FloorsTable {
    std::unordered_map<FloorsKey, std::unique_ptr<CodeStackFloors>, FloorsKeyHash> entries;
    uint32_t generation = 0;
};

// Builds the table for a block on first request and answers from the cache afterwards. The
// returned reference holds until a call made after g_CodeGeneration has changed, which clears
// every entry, so callers should use it at once and not store it.
const CodeStackFloors& FloorsOf(const CCode* code)
{
    static FloorsTable table;
    if (table.generation != g_CodeGeneration) {
        table.entries.clear();
        table.generation = g_CodeGeneration;
    }
    const VMBuffer* block = code->m_pCode;
    auto [found, made] = table.entries.try_emplace(FloorsKey{block->m_pCode, uint32_t(block->m_size), code->m_startOffset});
    if (made) {
        found->second = std::make_unique<CodeStackFloors>();
        // The walk reads the clean code, never a breakpoint's break word.
        const BreakpointsLifted clean;
        found->second->Build(block->m_pCode, uint32_t(block->m_size), code->m_startOffset);
    }
    return *found->second;
}

} // namespace

// Releases what the code had pushed before a call that is being left by an error. FloorsOf tells
// which kinds of value lie there, and the walk goes from the stack top toward lower addresses.
// Numbers need no release and are just stepped over. When the layout is unknown or doesn't fit the
// real stack, nothing is touched.
void VM_DropValuesUnderCall(VMFrame* frame, int32_t callOffset, int32_t callTop, const uint8_t* keepDownTo)
{
    const CCode* code = frame->code;
    const VMBuffer* block = code ? code->m_pCode : nullptr;
    if (!block || !block->m_pCode || block->m_size <= 0 || callOffset < 0 || callTop < 0)
        return;
    std::span<const StackValueKind> kinds;
    if (!FloorsOf(code).Below(uint32_t(callOffset), kinds))
        return;
    // The call's first value lies just under its record's guard, each later one below the last.
    uint8_t* const top = VM_StackTop(frame);
    int64_t width = 0;
    for (StackValueKind kind : kinds)
        width += StackValueWidth(kind);
    // Cross-check of the computed layout before any slot is read as a value. With a known callTop
    // the widths must end exactly that far below the chunk's end; with 0 the only test left is
    // that they stay inside the chunk. Freeing by a wrong layout would treat arbitrary bytes as
    // references.
    if (callTop != 0 ? top - width != VM_ChunkEnd(frame) - callTop : top - width < frame->chunkBase)
        return;
    uint8_t* at = top;
    for (StackValueKind kind : kinds) {
        at -= StackValueWidth(kind);
        // Values that end above keepDownTo are left alone. For a variable and then a string under
        // a top of 1000, the slots are 984 to 1000 and 980 to 984; with keepDownTo at 984 the
        // variable is kept and the string dropped.
        if (keepDownTo && at + StackValueWidth(kind) > keepDownTo)
            continue;
        if (kind == StackValueKind::Variable)
            VM_DropVariables(at, 1);
        else if (kind == StackValueKind::String)
            DropSlot(VM_TYPE_STRING, at);
        else if (kind == StackValueKind::With)
            WithList_FreeOfRecord(at);
    }
}

// Returns the byte offset of the instruction that ends at pc, or -1 if there is none or pc is not
// on an instruction boundary.
int32_t VM_InstructionBeforePc(const VMFrame* frame)
{
    const VMBuffer* block = frame->code ? frame->code->m_pCode : nullptr;
    if (!block || !block->m_pCode)
        return -1;
    // The predecoded tables give it at once: the frame's index is that of the instruction at pc.
    const int32_t index = frame->instructionIndex;
    // Entry i holds the offset after instruction i, so the start of instruction index - 1 is entry
    // index - 2, or 0 for the first one. For lengths 4, 8 and 4 the entries are 4, 12 and 16: pc
    // 12 with index 2 matches entry 1, and entry 0 gives 4. The comparison with pc rejects an
    // index that is out of step.
    if (block->m_pNextOffset && index >= 1 && block->m_pNextOffset[index - 1] == frame->pc)
        return index >= 2 ? block->m_pNextOffset[index - 2] : 0;
    // Without usable tables the block is walked from its start, since instructions vary in length
    // and can't be read backward. A pc of 0 leaves before at -1, and a pc inside an instruction is
    // stepped over and fails the final comparison.
    int32_t before = -1, at = 0;
    while (at < frame->pc && at < block->m_size) {
        before = at;
        at += int32_t(VM_InstructionLength(Slot_Load<uint32_t>(block->m_pCode + at)));
    }
    return at == frame->pc ? before : -1;
}

// Reads a slot without consuming it, unlike TakeValue: strings and variables come out with no
// reference added, so the slot stays the owner and out must not be freed as well.
uint8_t* VM_LoadStackValue(RValue* out, int type, uint8_t* slot)
{
    switch (type) {
    case VM_TYPE_DOUBLE:
        RValue_SetReal(out, Slot_Load<double>(slot));
        return slot + 8;
    case VM_TYPE_LONG:
        // The conversion rounds beyond 2^53: 9007199254740993 comes out as 9007199254740992.
        RValue_SetReal(out, double(Slot_Load<int64_t>(slot)));
        return slot + 8;
    case VM_TYPE_FLOAT:
        RValue_SetReal(out, double(Slot_Load<float>(slot)));
        return slot + 4;
    case VM_TYPE_INT:
        RValue_SetReal(out, Slot_Load<int32_t>(slot));
        return slot + 4;
    case VM_TYPE_BOOL:
        out->val = Slot_Load<int32_t>(slot);
        out->flags = 0;
        out->kind = VALUE_BOOL;
        return slot + 4;
    case VM_TYPE_VARIABLE:
        *out = Slot_Load<RValue>(slot);
        return slot + 16;
    case VM_TYPE_STRING:
    case VM_TYPE_DEBUG_STRING: {
        // The value borrows the slot's string: it holds the slot's reference.
        out->pRefString = StackString_Get(Slot_Load<uint32_t>(slot));
        out->flags = 0;
        out->kind = VALUE_STRING;
        return slot + 4;
    }
    case 9:
        // This type occupies no stack bytes, so the address is returned unmoved.
        RValue_SetUndefined(out);
        return slot;
    default:
        return slot;
    }
}

// Constant strings of the game data are made once and then shared: pushing one costs a
// reference, not an allocation and a copy. An entry serves while the string table is the one it
// was made under (see GameData_StringGeneration), so that no push reads the table or compares
// texts. The table is never destroyed, so its strings stay reachable until the process ends.
const VMConstantString* g_pConstantStrings = nullptr;
// Bounds the index into g_pConstantStrings. The two are set together after each resize, because
// growing the vector may move its storage and leave the old pointer dangling.
uint32_t g_ConstantStringCount = 0;

namespace {
std::vector<VMConstantString>& Constants()
{
    static std::vector<VMConstantString>* s_constants = new std::vector<VMConstantString>();
    return *s_constants;
}
} // namespace

// Fills or renews the table's entry for this index and returns a reference that belongs to the
// caller.
[[gnu::noinline]] RefString* VM_MakeConstantString(uint32_t index)
{
    const char* text = GameData_String(index);
    // A missing text or an index of 16777216 or more is served uncached, so that a stray index
    // can't make the table grow to a huge size. The caller gets the only reference.
    if (!text || index >= (1u << 24))
        return RefString_New(text ? text : "");
    std::vector<VMConstantString>& constants = Constants();
    if (index >= constants.size()) {
        constants.resize(size_t(index) + 1);
        g_pConstantStrings = constants.data();
        g_ConstantStringCount = uint32_t(constants.size());
    }
    VMConstantString& entry = constants[index];
    // An entry made under an earlier string table gives up just the table's own reference; slots
    // and variables that still hold the old string keep theirs.
    if (entry.string)
        RefString_Release(entry.string);
    entry.string = RefString_New(text);
    entry.generation = GameData_StringGeneration();
    // Two references are needed: the one from RefString_New stays with the table, this one goes to
    // the caller. Without it, the first pop of the constant would free the string under the table.
    RefString_AddRef(entry.string);
    return entry.string;
}

uint8_t* DoPush(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    const int type = VM_FirstType(word);
    switch (type) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_LONG:
        sp -= 8;
        std::memcpy(sp, operand, 8);
        return sp;
    case VM_TYPE_INT:
    case VM_TYPE_BOOL:
    case VM_TYPE_FLOAT:
        sp -= 4;
        std::memcpy(sp, operand, 4);
        return sp;
    case VM_TYPE_ERROR:
        sp -= 4;
        Slot_Store<int32_t>(sp, VM_Immediate(word));
        return sp;
    case VM_TYPE_STRING: {
        const uint32_t index = Slot_Load<uint32_t>(operand);
        sp -= 4;
        Slot_Store<uint32_t>(sp, StackString_Add(VM_ConstantString(index)));
        return sp;
    }
    case VM_TYPE_DEBUG_STRING: {
        // A string constant of the debugger's watch or condition code: a new string each time.
        const uint32_t index = Slot_Load<uint32_t>(operand);
        const bool known = g_DebuggerStrings != nullptr && index < g_DebuggerStrings->size();
        // The slot gets a valid handle, with an empty text if the index is unknown, before the
        // error is raised, so it doesn't hold stray bytes read as a handle.
        sp -= 4;
        Slot_Store<uint32_t>(sp, StackString_Add(RefString_New(known ? (*g_DebuggerStrings)[index].c_str() : "")));
        if (!known)
            FatalError(frame, "Push :: Execution Error - debugger string %u out of range", index);
        return sp;
    }
    case VM_TYPE_VARIABLE: {
        if (VM_Immediate(word) == -15 && VM_HasOperand(word)) {
            // A whole argument: a copy of it (undefined beyond the argument count).
            const uint32_t ref = Slot_Load<uint32_t>(operand);
            // The low 27 bits are the variable's id, and arguments start two ids after
            // ArgumentBase(): were that 100, id 103 would give n = 1. The top-bit pattern tested
            // next admits only a reference with no inputs on the stack, and anything else goes on
            // to the general read.
            const int32_t n = int32_t(ref & 0x7ffffff) - (ArgumentBase() + 2);
            if ((ref & 0xf0000000u) == 0xa0000000u && n >= 0) {
                sp -= 16;
                const RValue* cell = ArgumentCell(n);
                if (cell && !RValue_KindIsRefCounted(cell->kind)) {
                    Slot_Store(sp, *cell);
                    return sp;
                }
                RValue copy;
                if (cell) {
                    copy.kind = cell->kind;
                    copy.flags = cell->flags;
                    RValue_Copy(&copy, cell);
                } else {
                    RValue_SetUndefined(&copy);
                }
                Slot_Store(sp, copy);
                return sp;
            }
        }
        if (VM_Immediate(word) == -7 && VM_HasOperand(word)) {
            // A whole local holding a number: a plain copy.
            const uint32_t ref = Slot_Load<uint32_t>(operand);
            if ((ref & 0xf0000000u) == 0xa0000000u) {
                const RValue* cell = LocalCell(frame->locals, int32_t(ref & 0x7ffffff));
                if (cell) {
                    const uint32_t kind = cell->kind & KIND_MASK;
                    // Only plain numbers take this path. Strings, arrays, unset and missing cells
                    // fall through to ReadByScope, which has to count references or report the
                    // failure.
                    if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL) {
                        sp -= 16;
                        Slot_Store(sp, *cell);
                        return sp;
                    }
                }
            }
        }
        VarRef r;
        sp = DecodeRef(word, operand, sp, r);
        RValue target, key;
        RValue_SetUndefined(&target);
        RValue_SetUndefined(&key);
        // The result replaces the inputs. For -9 the target's slot is reused as it is; for -10 the
        // target lies at sp with the key 16 bytes above, and moving up by 16 puts the result over
        // the key, so two slots become one. Other scopes open a new slot.
        if (r.scope == -9) {
            target = Slot_Load<RValue>(sp);
        } else if (r.scope == -10) {
            target = Slot_Load<RValue>(sp);
            key = Slot_Load<RValue>(sp + 16);
            sp += 16;
        } else {
            sp -= 16;
        }
        RValue out;
        out.v64 = 0;
        out.flags = 0;
        // Starting as unset lets the test after the read notice that nothing was delivered, even
        // if the read itself reports success.
        out.kind = VALUE_UNSET;
        // This entry must be popped on both ways out, normal and by exception, or the context
        // stack would stay one deeper than before.
        PushContextStack(nullptr);
        bool ok = false;
        try {
            ok = ReadByScope(frame, r, &out, &target, &key);
        } catch (...) {
            // A popped target or container the read refuses (a text that names no instance) is
            // the push's own operand: no unwind gives it back.
            PopContextStack(1);
            RValue_Free(&target);
            RValue_Free(&key);
            throw;
        }
        PopContextStack(1);
        if (r.elementRef)
            VM_MakeElementRef(&out);
        if (r.scope == -9 || r.scope == -10) {
            RValue_Free(&target);
            RValue_Free(&key);
        }
        if (!ok || RValue_Kind(&out) == VALUE_UNSET) {
            // The slot is written before the failure is reported, as it may still hold the bytes
            // of the target or key freed just above. If the report returns, the push carries on
            // with undefined.
            Slot_Store(sp, out);
            ReportReadFailure(frame, r, &out, ok);
            RValue_SetUndefined(&out);
        }
        Slot_Store(sp, out);
        return sp;
    }
    default:
        return sp;
    }
}

namespace {
// RValue_Copy gives the slot a reference of its own, so the variable can change or be freed while
// the pushed value lives on. Kind and flags are set beforehand so that the copy doesn't work on an
// uninitialised value.
uint8_t* PushSlotCopy(uint8_t* sp, RValue* cell)
{
    RValue copy;
    copy.kind = cell->kind;
    copy.flags = cell->flags;
    RValue_Copy(&copy, cell);
    sp -= 16;
    Slot_Store(sp, copy);
    return sp;
}
} // namespace

namespace {
// Pushes a copy of a variable's cell; an unset (or missing) cell fails with the message.
uint8_t* PushCellOrFail(uint8_t* sp, VMFrame* frame, RValue* cell, const char* format, int32_t id)
{
    if (!cell || RValue_Kind(cell) == VALUE_UNSET) {
        // If the error call returns, undefined is pushed, which keeps the stack depth what the
        // following instructions expect.
        FatalError(frame, format, Variable_GetName(id), id);
        RValue undefinedValue;
        RValue_SetUndefined(&undefinedValue);
        return PushSlotCopy(sp, &undefinedValue);
    }
    return PushSlotCopy(sp, cell);
}
} // namespace

uint8_t* DoPushLocal(uint32_t, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    const int32_t id = int32_t(Slot_Load<uint32_t>(operand) & 0x7ffffff);
    // The common read: a value without a reference is copied whole, as the copy below would.
    if (const RValue* cell = LocalCell(frame->locals, id);
        cell && RValue_Kind(cell) != VALUE_UNSET && !RValue_KindIsRefCounted(cell->kind)) [[likely]] {
        sp -= 16;
        Slot_Store(sp, *cell);
        return sp;
    }
    return PushCellOrFail(sp, frame, LocalCell(frame->locals, id), "local variable %s(%d) not set before reading it.", id);
}

uint8_t* DoPushGlobal(uint32_t, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    const int32_t id = int32_t(Slot_Load<uint32_t>(operand) & 0x7ffffff);
    return PushCellOrFail(sp, frame, FindOwnCell(g_pGlobalObject, id),
                          "global variable name '%s' index (%d) not set before reading it.", id);
}

uint8_t* DoPushBuiltin(uint32_t, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    const int32_t id = int32_t(Slot_Load<uint32_t>(operand) & 0x7ffffff);
    RValue out;
    // Real 0 is what gets pushed when the index is out of range or the variable has no getter. The
    // mask above keeps id from being negative, so the upper bound is the only one to test.
    RValue_SetReal(&out, 0.0);
    if (id >= g_BuiltinVariableCount) {
        FatalError(frame, "DoPushBuiltin :: variable index is out of range %d max is %d", id, g_BuiltinVariableCount);
    } else if (BuiltinVarGetter getter = g_BuiltinVariables[id].getter) {
        getter(nullptr, ARRAY_INDEX_NONE, &out);
    }
    sp -= 16;
    Slot_Store(sp, out);
    return sp;
}

uint8_t* DoPushI(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame*)
{
    sp -= 4;
    Slot_Store<int32_t>(sp, VM_Immediate(word));
    return sp;
}

namespace {
// A store that met an index out of range reports it at once, against its own variable.
bool ReportStoreIndexError(VMFrame* frame, int32_t scope, int32_t id, int32_t index)
{
    if (!g_IndexError.m_set)
        return false;
    // Cleared before the report, so that the same error isn't raised again by the next store that
    // checks the flag.
    g_IndexError.m_set = false;
    FatalError(frame, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
               g_IndexError.m_index, g_IndexError.m_length, scope, Variable_GetName(id), id, index);
    return true;
}
} // namespace

// Two stack layouts are handled. With a first type of int the value is on top and the reference's
// inputs beneath; with variable the inputs come first and the value last. Both end with p just
// past everything consumed, which is the new stack pointer.
uint8_t* DoPop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    const int first = VM_FirstType(word);
    const int second = VM_SecondType(word);
    if (first == VM_TYPE_ERROR) {
        // Exchange: the top value of the second type's width changes places with the bytes
        // beneath it when both are as wide; then the stack pointer moves.
        const int width = VM_StackWidth(second);
        // The low byte counts 4-byte units: for a variable, 16 bytes wide, only a low byte of 4
        // makes the swap happen. The next byte is signed and moves the pointer, so 0x04 drops 16
        // bytes and 0xff makes room for 4.
        const int below = 4 * (word & 0xff);
        if (width > 0 && width == below) {
            uint8_t tmp[16];
            std::memcpy(tmp, sp, size_t(width));
            std::memmove(sp, sp + width, size_t(width));
            std::memcpy(sp + width, tmp, size_t(width));
        }
        return sp + 4 * int8_t((word >> 8) & 0xff);
    }
    if (first != VM_TYPE_VARIABLE && first != VM_TYPE_INT) {
        FatalError(frame, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    RValue value;
    uint8_t* p = sp;
    VarRef r;
    if (first == VM_TYPE_INT) {
        // The value is on top, above the reference's inputs.
        if (second == 8 || second == 9) {
            RValue_SetUndefined(&value);
        } else {
            // In this layout a 64-bit integer is stored as a real; the other layout passes false
            // and keeps it an int64.
            p = TakeValue(second, p, &value, true);
            if (!p) {
                FatalError(frame, "Pop :: Execution Engine");
                return sp;
            }
        }
        p = DecodeRef(word, operand, p, r);
        if (VM_HasOperand(word) && ((Slot_Load<uint32_t>(operand) >> 28) & 1))
            value.flags &= ~uint32_t(RVF_CONFIGURABLE);
    } else {
        p = DecodeRef(word, operand, p, r);
    }
    RValue target, key;
    RValue_SetUndefined(&target);
    RValue_SetUndefined(&key);
    // DecodeRef leaves the popped target, and for -10 the key above it, still on the stack.
    // Reading them here moves their references into target and key, so each path that uses them
    // must free both.
    if (r.scope == -9) {
        target = Slot_Load<RValue>(p);
        p += 16;
    } else if (r.scope == -10) {
        target = Slot_Load<RValue>(p);
        key = Slot_Load<RValue>(p + 16);
        p += 32;
    }
    if (first == VM_TYPE_VARIABLE) {
        if (second == 8) {
            // delete: answers whether the variable could be removed.
            bool answer = false;
            if (r.scope == -7) {
                RValue* cell = LocalCell(frame->locals, r.id);
                answer = cell && RValue_Kind(cell) == VALUE_UNDEFINED;
            } else if (r.scope == -11) {
                answer = DeleteFromGlobalScopeChain(r.id, r.index);
            } else if (r.scope == -12) {
                // The search goes from the frame's own locals outward through the prototypes and
                // stops at the first cell that is set, so a variable of the same name further out
                // is untouched.
                for (ZqObjectBase* locals = frame->locals; locals; locals = locals->m_prototype)
                    if (RValue* cell = LocalCell(locals, r.id); cell && RValue_Kind(cell) != VALUE_UNSET) {
                        answer = (cell->flags & RVF_CONFIGURABLE) != 0;
                        RValue_Free(cell);
                        RValue_SetUndefined(cell);
                        break;
                    }
            } else if ((r.scope == -9 || r.scope == -10) && RValue_Kind(&target) == VALUE_UNSET) {
                ThrowReferenceError("Cannot find variable to delete");
            }
            RValue_Free(&target);
            RValue_Free(&key);
            RValue b;
            RValue_SetBool(&b, answer);
            // The answer is pushed as a 16-byte bool value, since the delete consumed the inputs
            // but has no stored value to pop.
            p -= 16;
            Slot_Store(p, b);
            return p;
        }
        if (second == 9) {
            if (r.scope == -12 && r.id != FIRST_USER_VARIABLE_ID) {
                RValue* cell = LocalCellForWrite(VM_LocalsForStore(frame), r.id);
                RValue_Free(cell);
                RValue_SetUndefined(cell);
            }
            return p;
        }
        p = TakeValue(second, p, &value, false);
        if (!p) {
            FatalError(frame, "Pop :: Execution Engine");
            return sp;
        }
    }
    bool ok;
    try {
        // The store doesn't take value over: it is freed here on success and failure alike, so
        // whatever keeps it needs its own reference. Failures are reported only after the three
        // are freed, as the report may not return.
        ok = StoreByScope(frame, r, &value, &target, &key);
    } catch (...) {
        RValue_Free(&value);
        RValue_Free(&target);
        RValue_Free(&key);
        throw;
    }
    RValue_Free(&value);
    RValue_Free(&target);
    RValue_Free(&key);
    ReportStoreFailure(frame, r, ok);
    return p;
}

void ReportStoreFailure(VMFrame* frame, const VarRef& r, bool ok)
{
    // An index error is the more exact report and replaces the general one. A failed store in
    // scope -15 passes silently.
    if (ReportStoreIndexError(frame, r.scope, r.id, r.index)) {
    } else if (!ok && r.scope != -15) {
        FatalError(frame, "Pop :: Execution Error - Variable set failed %s - read only variable?", Variable_GetName(r.id));
    }
}

namespace {
// A value that holds a reference or a pointer: a store that drops or takes one goes the general way.
inline bool HoldsReference(uint32_t kind)
{
    kind &= KIND_MASK;
    // The bound of 32 guards the shift, which is undefined for larger counts. Pointers are added
    // to the mask because they are not reference counted yet still need the general way.
    return kind < 32 && (((REFCOUNTED_KIND_MASK | (1u << VALUE_PTR)) >> kind) & 1u) != 0;
}

// A store past the room the array has: it grows (the elements between are the number 0).
[[gnu::noinline]] void StoreGrowing(RefDynamicArrayOfRValue* array, int32_t index, const RValue& value)
{
    // The sum is made in 64 bits because the largest int32 index plus one would overflow.
    array->Resize(int64_t{index} + 1);
    if (index < array->m_length)
        array->m_elements[index] = value;
}
} // namespace

// Moves value into the array element without touching its reference count. True means the array
// owns the value now and the caller must not free it; false means nothing was changed and the
// caller still owns it and has to store it the general way.
bool VM_MoveIntoElement(RValue* cell, int32_t index, const RValue& value)
{
    RefDynamicArrayOfRValue* array = cell->pArray;
    if (RValue_Kind(cell) != VALUE_ARRAY || !array || index < 0 ||
        (HoldsReference(value.kind) && RValue_Kind(&value) != VALUE_STRING))
        return false;
    // An immutable array is refused, and so is one that copy-on-write may have to duplicate first:
    // it belongs to another owner and more than one reference to it exists.
    if ((array->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) ||
        (g_ArrayCopyOnWrite && array->m_owner != g_CurrentArrayOwner && array->m_refCount != 1))
        return false;
    const int32_t length = array->m_length;
    if (index < length) {
        RValue* element = &array->m_elements[index];
        // A text the element held is let go here; anything else it may hold takes the general
        // way, which keeps the collector's records of what refers to what.
        if (RValue_Kind(element) == VALUE_STRING) {
            if (element->pRefString)
                RefString_Release(element->pRefString);
        } else if (HoldsReference(element->kind)) {
            return false;
        }
        ArraySetOwner(array);
        *element = value;
        return true;
    }
    ArraySetOwner(array);
    // With length 3 and capacity 8, a store at index 3 only writes the element and makes the
    // length 4. A store at index 5 goes to StoreGrowing, which resizes to 6.
    if (index == length && index < array->m_capacity) {
        // Filling in order: the room is there already, and the new element is this value.
        array->m_elements[index] = value;
        array->m_length = index + 1;
        return true;
    }
    StoreGrowing(array, index, value);
    return true;
}

// Pops a 16-byte value into a local, trying the cheap moves first and falling back to
// RValue_SetIndexed. Each early return has moved the value's reference into the variable, which is
// why those paths skip the final free.
uint8_t* VM::PopLocalFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    const uint32_t ref = Slot_Load<uint32_t>(operand);
    int32_t index = ARRAY_INDEX_NONE;
    // A clear bit 31 means an index on top of the stack, a clear bit 29 another 4 bytes to skip.
    // For 0xa0000005 both are set and the value is at sp; for 0x00000005 it is at sp + 8 and the
    // pointer ends up 24 higher.
    if (!((ref >> 31) & 1)) {
        index = Slot_Load<int32_t>(sp);
        sp += 4;
    }
    if (!((ref >> 29) & 1))
        sp += 4;
    (void)word;
    RValue value = Slot_Load<RValue>(sp);
    if (RValue* cell = LocalCellForWrite(VM_LocalsForStore(frame), int32_t(ref & 0x7ffffff))) {
        // Neither side holds a counted reference or a pointer, so overwriting the cell has nothing
        // to release.
        if (index == ARRAY_INDEX_NONE && !RValue_KindIsRefCounted(value.kind) && !RValue_KindIsRefCounted(cell->kind) &&
            (cell->kind & KIND_MASK) != VALUE_PTR) {
            *cell = value;
            return sp + 16;
        }
        if (index != ARRAY_INDEX_NONE && VM_MoveIntoElement(cell, index, value))
            return sp + 16;
        // A text over a text or a number: no collector object is let go or taken, so the owner
        // the general way records is not needed.
        if (index == ARRAY_INDEX_NONE && RValue_Kind(&value) == VALUE_STRING &&
            (RValue_Kind(cell) == VALUE_STRING || !HoldsReference(cell->kind))) {
            if (RValue_Kind(cell) == VALUE_STRING && cell->pRefString)
                RefString_Release(cell->pRefString);
            *cell = value;
            return sp + 16;
        }
        ContextStackScope owner(frame->locals);
        if (index == ARRAY_INDEX_NONE && !RValue_IsPropertyObject(cell)) {
            // The common case: the local takes the value over.
            RValue_Free(cell);
            *cell = value;
            return sp + 16;
        }
        RValue_SetIndexed(cell, &value, AsInstance(frame->locals), index);
    }
    // Reached when there is no cell or after the indexed store, neither of which takes over the
    // popped reference.
    RValue_Free(&value);
    ReportStoreIndexError(frame, -7, int32_t(ref & 0x7ffffff), index);
    return sp + 16;
}

uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame)
{
    // The break instruction shares this handler, so it has to be sorted out before the word's type
    // bits are read as a pop.
    if (VM_OpcodeByte(word) == uint32_t(Opcode::Break))
        return DoBreak(word, sp, operand, frame, true);
    switch (VM_FirstType(word)) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_LONG:
        return sp + 8;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT:
    case VM_TYPE_BOOL:
        return sp + 4;
    case VM_TYPE_STRING:
        StackString_Release(Slot_Load<uint32_t>(sp));
        return sp + 4;
    case VM_TYPE_VARIABLE: {
        RValue v = Slot_Load<RValue>(sp);
        if (RValue_Kind(&v) == VALUE_UNSET)
            ThrowReferenceError("DoPopNull : Could not find variable");
        VM_FreeValue(&v);
        return sp + 16;
    }
    default:
        return sp;
    }
}

uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* frame)
{
    const int type = VM_FirstType(word);
    const uint32_t imm = word & 0xffff;
    // Swap mode: the top a units change places with the b units beneath. For variables an
    // immediate of 0x8801 gives a = 1 and b = 1, exchanging the top two values. Bytes are only
    // moved, so no reference count changes and sp stays where it was.
    if (imm & 0x8000) {
        const int a = int(imm & 0x7ff);
        const int b = int((imm >> 11) & 0xf);
        int unit = type == VM_TYPE_INT ? 4 : type == VM_TYPE_VARIABLE ? 16 : 0;
        if (unit == 0) {
            RuntimeError("Argument type %d currently unhandled by DoDup swap mode", type);
            return sp;
        }
        if (!VM_CanPop(frame, sp, int64_t(a + b) * unit)) {
            FatalError(frame, "Stack underflow - the code popped values it never pushed");
            return sp;
        }
        std::vector<uint8_t> top(sp, sp + a * unit);
        std::memmove(sp, sp + a * unit, size_t(b * unit));
        std::memcpy(sp + b * unit, top.data(), top.size());
        return sp;
    }
    // The immediate is one less than the count, so 0 duplicates one value and 1 duplicates two.
    const int n = int(imm & 0x7fff) + 1;
    const int64_t bytes = int64_t(VM_StackWidth(type == VM_TYPE_STRING ? VM_TYPE_INT : type)) * n;
    if (!VM_CanPop(frame, sp, bytes)) {
        FatalError(frame, "Stack underflow - the code popped values it never pushed");
        return sp;
    }
    // Room is made before any copy is written. VM_GrowStack may return a different stack pointer,
    // so the copies below must work from the returned one.
    if (bytes + VM_STACK_MARGIN > sp - frame->chunkBase)
        sp = VM_GrowStack(frame, sp, int32_t(bytes) + VM_STACK_MARGIN);
    switch (type) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_LONG:
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT:
    case VM_TYPE_BOOL: {
        const int bytes = VM_StackWidth(type) * n;
        std::memmove(sp - bytes, sp, size_t(bytes));
        return sp - bytes;
    }
    case VM_TYPE_VARIABLE:
        for (int i = n - 1; i >= 0; --i) {
            // The source offset is fixed while sp moves down, so each round reads the next value
            // toward the top. For n = 2 it reads the deeper value first, then the old top, and the
            // copies end up in the original order.
            RValue v = Slot_Load<RValue>(sp + 16 * (n - 1));
            RValue copy;
            copy.kind = v.kind;
            copy.flags = v.flags;
            RValue_Copy(&copy, &v);
            sp -= 16;
            Slot_Store(sp, copy);
        }
        return sp;
    case VM_TYPE_STRING:
        for (int i = n - 1; i >= 0; --i) {
            RefString* s = StackString_Get(Slot_Load<uint32_t>(sp + 4 * (n - 1)));
            sp -= 4;
            // Each copy needs a handle of its own: releasing a handle empties its entry, so two
            // slots with the same one would leave the second without a string.
            Slot_Store<uint32_t>(sp, StackString_Add(RefString_New(s && s->m_pString ? s->m_pString : "")));
        }
        return sp;
    default:
        return sp;
    }
}

uint8_t* VM::ConvIntToRealFast(uint32_t, uint8_t* sp, const uint8_t*, VMFrame*)
{
    // The integer must be read first, because the 16-byte result covers its 4 bytes: the value
    // runs from 12 below the old sp to 4 above it, a net growth of 12.
    const int32_t i = Slot_Load<int32_t>(sp);
    sp -= 12;
    RValue v;
    RValue_SetReal(&v, i);
    Slot_Store(sp, v);
    return sp;
}
