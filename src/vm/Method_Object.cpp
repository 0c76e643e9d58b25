/*
 * Builds holder objects of class "[[Method]]" and gives them a "toString". The holder and its
 * member are separate steps because CreateNativeFunction links a new function to
 * g_FunctionPrototype, which must already point at the holder when that holder is the function
 * prototype itself.
 */
#include "vm/Method_Object.h"

#include "vm/GCObjectContainer.h"
#include "vm/Method_Call.h"
#include "vm/Object_Property.h"

namespace {

void SelfToString(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    // A self that is not an object leaves result as it was.
    if (ZqObjectBase* obj = AsObject(self))
        StructToString(&result, obj);
}

} // namespace

ZqObjectBase* NewMethodClassHolder()
{
    RValue holder;
    RValue_NewStruct(&holder);
    ZqObjectBase* obj = holder.pObj;
    obj->m_flags |= OBJ_EXTENSIBLE;
    obj->m_prototype = nullptr;
    obj->m_class = "[[Method]]";
    obj->m_getOwnProperty = ObjectGetOwnProperty;
    GCContainerAdd(obj);
    return obj;
}

void SetToStringMember(ZqObjectBase* obj, TRoutine routine)
{
    RValue toString;
    CreateNativeFunction(&toString, routine, "toString", 0);
    // Not enumerable: the member belongs to the holder, not to what it describes.
    SetVarRValue(obj, "toString", &toString, RVF_CONFIGURABLE | RVF_WRITABLE);
}

ZqObjectBase* CreateMethodObject()
{
    ZqObjectBase* obj = NewMethodClassHolder();
    SetToStringMember(obj, SelfToString);
    return obj;
}
