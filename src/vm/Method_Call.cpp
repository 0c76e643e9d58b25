#include "vm/Method_Call.h"

#include "vm/GC_Object.h"
#include "vm/Code_Entry.h"
#include "vm/Script_Main.h"
#include "vm/VM_Exec.h"
#include "vm/Language_Exceptions.h"

int InvokeMethod(ZqObjectBase* self, ZqObjectBase* other, RValue* result, CScriptRef* method, int argc, RValue* args)
{
    if (!method)
        return 0;
    if (RValue_Kind(&method->m_boundSelf) == VALUE_OBJECT && method->m_boundSelf.pObj)
        self = method->m_boundSelf.pObj;
    CCode* code = method->m_code ? method->m_code : (method->m_script ? method->m_script->m_pCode : nullptr);
    if (code) {
        ZqObjectBase* locals = CreateLocalsObject(code->m_locals);
        if (RValue_Kind(&method->m_static) == VALUE_OBJECT)
            locals->m_prototype = method->m_static.pObj;
        struct Release {
            ZqObjectBase* locals;
            bool keep;
            ~Release() { if (!keep) ReleaseLocalsObject(locals); }
        } release{locals, (code->m_codeFlags & 0x3) != 0};
        VM::Exec(code, self, other, result, locals, argc, args);
    } else if (method->m_native) {
        ContextStackScope owner(self);
        method->m_native(*result, AsInstance(self), AsInstance(other), argc, args);
    }
    return g_UnwindPending ? 2 : 0;
}

// STAND-IN: see the declaration.
int CallMethodObject(ZqObjectBase* self, ZqObjectBase* other, RValue* result, const RValue* method, int argc, RValue* args)
{
    if (RValue_Kind(method) != VALUE_OBJECT || !method->pObj || method->pObj->m_kind != OBJECT_KIND_METHOD)
        return 0;
    return InvokeMethod(self, other, result, static_cast<CScriptRef*>(method->pObj), argc, args);
}

namespace {
// An accessor pair holds its getter in value 0 and its setter in value 1, each an accessor value
// naming a method object.
CScriptRef* AccessorPart(ZqObjectBase* accessor, int32_t which)
{
    RValue* part = accessor->m_slots && which < accessor->m_numSlots ? &accessor->m_slots[which] : accessor->FindOwnVar(which);
    if (!part || RValue_Kind(part) != VALUE_ACCESSOR || !part->pObj || part->pObj->m_kind != OBJECT_KIND_METHOD)
        return nullptr;
    return static_cast<CScriptRef*>(part->pObj);
}
}  // namespace

// STAND-IN: see the declaration.
int CallAccessorGetter(ZqObjectBase* obj, ZqObjectBase* accessor, RValue* result)
{
    return InvokeMethod(obj, obj, result, AccessorPart(accessor, 0), 0, nullptr);
}

// STAND-IN: see the declaration.
int CallAccessorSetter(ZqObjectBase* obj, ZqObjectBase* accessor, RValue* value)
{
    RValue ignored;
    RValue_SetUndefined(&ignored);
    int status = InvokeMethod(obj, obj, &ignored, AccessorPart(accessor, 1), 1, value);
    RValue_Empty(&ignored);
    return status;
}

// STAND-IN: see the declaration. The real one also gives the function its prototype and its
// "length" property.
void CreateNativeFunction(RValue* out, TRoutine routine, const char* name, int)
{
    RValue_NewMethodObject(out);
    CScriptRef* method = static_cast<CScriptRef*>(out->pObj);
    method->m_native = routine;
    method->m_name = name;
    method->m_class = "[[Method]]";
}
