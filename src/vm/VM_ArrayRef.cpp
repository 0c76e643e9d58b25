// Element references of multi-dimensional array access, and the break sub-operations that use
// them. A reference on the value stack is a ptr value whose payload names an entry of a small
// table (the array, held by a reference, and the index), never an address: a ptr payload can come
// from a script, and each use checks the index against the array's current length.
#include "vm/Code_Entry.h"
#include "vm/Code_Main.h"
#include "vm/GC_Object.h"
#include "vm/Language_Exceptions.h"
#include "vm/RuntimeError.h"
#include "vm/VM_Exec.h"
#include "vm/Variable_Scope.h"

namespace {

constexpr uint64_t kRefTag = 0x5eef000000000000ull;
constexpr uint32_t kRefCount = 256;

struct ElementRef {
    RefDynamicArrayOfRValue* array = nullptr;
    int32_t index = 0;
};
ElementRef s_refs[kRefCount];
uint32_t s_nextRef = 0;
RefDynamicArrayOfRValue* s_currentArrayOwner = nullptr;
RefDynamicArrayOfRValue* s_savedArrayOwner = nullptr;

RValue MakeRef(RefDynamicArrayOfRValue* array, int32_t index)
{
    const uint32_t slot = s_nextRef++ % kRefCount;
    ElementRef& e = s_refs[slot];
    if (e.array)
        ArrayRelease(e.array);
    ArrayAddRef(array);
    e.array = array;
    e.index = index;
    RValue v;
    v.v64 = int64_t(kRefTag | slot);
    v.flags = 0;
    v.kind = VALUE_PTR;
    return v;
}

// The element a reference names, or null.
RValue* Deref(const RValue& v, RefDynamicArrayOfRValue** array = nullptr)
{
    if (RValue_Kind(&v) != VALUE_PTR || (uint64_t(v.v64) & ~uint64_t(0xffff)) != kRefTag)
        return nullptr;
    const uint32_t slot = uint32_t(v.v64 & 0xffff);
    if (slot >= kRefCount)
        return nullptr;
    ElementRef& e = s_refs[slot];
    if (!e.array || e.index < 0 || e.index >= e.array->m_length || !e.array->m_elements)
        return nullptr;
    if (array)
        *array = e.array;
    return &e.array->m_elements[e.index];
}

// Lets go of the array or value a break sub-operation took from the stack; an element reference
// holds nothing of its own.
void FreeHolder(RValue& holder)
{
    if (RValue_Kind(&holder) != VALUE_PTR)
        RValue_Free(&holder);
}

// The same for a step that fails with the holder's slot still on the stack: while errors are held
// back the code goes on and pops that slot, which must not let go of the holder a second time.
void DropHolder(RValue& holder, uint8_t* slot)
{
    FreeHolder(holder);
    RValue_SetUndefined(&holder);
    Slot_Store(slot, holder);
}

void IndexError(VMFrame* frame)
{
    g_IndexError.m_set = false;
    FatalError(frame, "Variable Index [%d] out of range [%d]", g_IndexError.m_index, g_IndexError.m_length);
}

} // namespace

// Turns the raw element pointer that a read for write returns into a checked reference.
void VM_MakeElementRef(RValue* v)
{
    if (RValue_Kind(v) != VALUE_PTR || !g_LastArrayWritten || !g_LastArrayWritten->m_elements)
        return;
    const RValue* element = static_cast<const RValue*>(v->ptr);
    const ptrdiff_t index = element - g_LastArrayWritten->m_elements;
    if (index < 0 || index >= g_LastArrayWritten->m_length) {
        RValue_SetUndefined(v);
        return;
    }
    *v = MakeRef(g_LastArrayWritten, int32_t(index));
    g_LastArrayWritten = nullptr;
}

uint8_t* VM_BreakArray(int16_t sub, uint8_t* sp, VMFrame* frame)
{
    switch (sub) {
    case -2: { // pushaf
        const int32_t index = Slot_Load<int32_t>(sp);
        sp += 4;
        RValue holder = Slot_Load<RValue>(sp);
        RValue* source = RValue_Kind(&holder) == VALUE_PTR ? Deref(holder) : &holder;
        RValue out;
        RValue_SetUndefined(&out);
        bool ok = false;
        try {
            if (source)
                ok = RValue_GetIndexed(&out, source, nullptr, index, false, false);
        } catch (...) {
            // A holder that is no array raises with the holder taken: it goes here.
            FreeHolder(holder);
            throw;
        }
        FreeHolder(holder);
        Slot_Store(sp, out);
        if (!ok && g_IndexError.m_set)
            IndexError(frame);
        return sp;
    }
    case -3: { // popaf
        const int32_t index = Slot_Load<int32_t>(sp);
        RValue ref = Slot_Load<RValue>(sp + 4);
        RValue value = Slot_Load<RValue>(sp + 20);
        sp += 36;
        RValue* target = Deref(ref);
        if (RValue_Kind(&ref) != VALUE_PTR || !target) {
            RValue_Free(&ref);
            RValue_Free(&value);
            RuntimeError("Array setup incorrect");
            return sp;
        }
        {
            ContextStackScope owner(s_currentArrayOwner);
            RValue_SetIndexed(target, &value, nullptr, index);
        }
        s_currentArrayOwner = nullptr;
        RValue_Free(&value);
        if (g_IndexError.m_set)
            IndexError(frame);
        return sp;
    }
    case -4: { // pushac
        const int32_t index = Slot_Load<int32_t>(sp);
        sp += 4;
        RValue holder = Slot_Load<RValue>(sp);
        RValue* value = RValue_Kind(&holder) == VALUE_PTR ? Deref(holder) : &holder;
        if (!value || RValue_Kind(value) != VALUE_ARRAY || !value->pArray) {
            DropHolder(holder, sp);
            RuntimeError("variable is not an array");
            return sp;
        }
        RefDynamicArrayOfRValue* array = value->pArray;
        if (array->m_owner == 0)
            array->m_owner = g_CurrentOwnerToken;
        if (index < 0) {
            const int32_t length = array->m_length;
            DropHolder(holder, sp);
            RuntimeError("Variable Index [%d] out of range [%d]", index, length);
            return sp;
        }
        if (index >= array->m_length)
            array->Resize(int64_t(index) + 1);
        RValue* element = &array->m_elements[index];
        if (RValue_Kind(element) != VALUE_ARRAY) {
            RValue_Free(element);
            element->pArray = CreateArrayRef();
            element->flags = RVF_DEFAULT_MEMBER;
            element->kind = VALUE_ARRAY;
            GCWriteBarrier(array, element->pArray);
        }
        RValue ref = MakeRef(array, index);
        FreeHolder(holder);
        Slot_Store(sp, ref);
        s_currentArrayOwner = array;
        return sp;
    }
    case -6: { // isstaticok
        int32_t ok = 0;
        if (frame->code) {
            ZqObjectBase* statics = Code_GetStaticStruct(frame->code);
            ok = FindOwnCell(statics, 99999) != nullptr ? 1 : 0;
        }
        sp -= 4;
        Slot_Store(sp, ok);
        return sp;
    }
    case -7: // setstatic
        if (frame->code) {
            ZqObjectBase* statics = Code_GetStaticStruct(frame->code);
            RValue_SetReal(statics->GetSlotOrOwnVar(99999), 1.0);
        }
        return sp;
    case -8:
        s_savedArrayOwner = s_currentArrayOwner;
        return sp;
    case -9:
        s_currentArrayOwner = s_savedArrayOwner;
        s_savedArrayOwner = nullptr;
        return sp;
    default:
        return nullptr;
    }
}
