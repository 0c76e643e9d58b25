/*
 * Makes effect instances, each pairing a shared description with a host object whose members are
 * the live parameter values. EffectInstance_Create finds the description, builds the host (a
 * constructor script's struct for an effect, a FilterHost for a filter), wraps it and stores the
 * defaults in it. The other methods then read and write the host's members by name, mostly with
 * the description as the list of valid names. Instance and host are collector objects, so the
 * instance marks its host and reference writes made by hand are followed by a write barrier.
 */
#include "room/Effect_Instance.h"

#include "core/Timing.h"
#include "game/Instance.h"
#include "gfx/Game_Shaders.h"
#include "gfx/Shader_Device.h"
#include "room/Effect_Descriptions.h"
#include "room/Layer_Effects.h"
#include "sprite/Sprite_Main.h"
#include "vm/Code_Function.h"
#include "vm/Function_Language_Routines.h"
#include "vm/GC_Object.h"
#include "vm/JS_Convert.h"
#include "vm/Method_Call.h"
#include "vm/Method_Object.h"
#include "vm/Object_Property.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/Script_Main.h"

#include <climits>
#include <cstring>

int32_t g_EffectSerial = 0;
// Held as a pointer, so another clock can be put in its place without changing the callers.
int64_t (*g_pEffectClock)() = Timing_Time;

namespace {

bool IsMethodValue(const RValue* v)
{
    return v && RValue_Kind(v) == VALUE_OBJECT && v->pObj && v->pObj->m_kind == OBJECT_KIND_METHOD;
}

// One value of a raw parameter block as the host stores it.
void ValueAt(RValue* out, int32_t type, const void* values, int32_t i)
{
    // Integer kinds are written field by field: v64 is zeroed first because v32 covers only half
    // of the payload and the other half would keep old bits. The flags are reset as well, so a
    // caller that wants member flags sets them afterwards.
    switch (type) {
    case EFFECT_PARAM_FLOAT: RValue_SetReal(out, double(static_cast<const float*>(values)[i])); break;
    case EFFECT_PARAM_INT:
        out->v64 = 0;
        out->v32 = static_cast<const int32_t*>(values)[i];
        out->flags = 0;
        out->kind = VALUE_INT32;
        break;
    case EFFECT_PARAM_BOOL:
        out->v64 = 0;
        out->v32 = static_cast<const uint8_t*>(values)[i] != 0 ? 1 : 0;
        out->flags = 0;
        out->kind = VALUE_INT32;
        break;
    case EFFECT_PARAM_SAMPLER: {
        const char* sprite = static_cast<char* const*>(values)[i];
        out->v64 = 0;
        // The name is resolved to a sprite index when the value is stored; a missing name gives
        // -1.
        out->v32 = sprite ? Sprite_Find(sprite) : -1;
        out->flags = 0;
        out->kind = VALUE_INT32;
        break;
    }
    default: RValue_SetUndefined(out); break;
    }
}

// Makes the host's member of that name hold count values of the block: a single value, or an
// array of them.
void StoreBlock(ZqObjectBase* host, const char* name, int32_t type, int32_t count, const void* values)
{
    RValue* cell = host->GetOrCreateVarByName(name);
    // The old value is released and the cell made a valid undefined member first, so an unknown
    // type leaves it readable.
    RValue_Free(cell);
    RValue_SetUndefined(cell);
    cell->flags = RVF_DEFAULT_MEMBER;
    if (type < EFFECT_PARAM_FLOAT || type > EFFECT_PARAM_SAMPLER)
        return;
    // Counts of 0 and 1 both store a plain value, and element 0 is read either way, so the block
    // must hold at least one value.
    if (count < 2) {
        ValueAt(cell, type, values, 0);
        cell->flags = RVF_DEFAULT_MEMBER;
        return;
    }
    RefDynamicArrayOfRValue* array = CreateArrayRef();
    array->Resize(count);
    for (int32_t i = 0; i < count; ++i)
        ValueAt(&array->m_elements[i], type, values, i);
    // The array is attached only once it is filled, and the barrier then tells the collector that
    // the host refers to it.
    cell->pArray = array;
    cell->kind = VALUE_ARRAY;
    GCWriteBarrier(host, array);
}

void ParameterObjectToString(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    if (ZqObjectBase* obj = AsObject(self))
        ValueToString(&result, obj);
}

void ScriptEffect_Dispose(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    ZqObjectBase* host = AsObject(self);
    // The "cleanup" member is optional; without it dispose does nothing and still answers
    // undefined.
    if (host && IsMethodValue(host->FindVarByName("cleanup")))
        FilterHost_CallMethod(host, "cleanup", 0, nullptr);
    RValue_SetUndefined(&result);
}

// The struct an effect's constructor script makes, with the host's dispose member.
ZqObjectBase* MakeScriptHost(const EffectDescription* d)
{
    const int32_t script = Script_Find(d->targetName ? d->targetName : "");
    // No script of the target name means no host, and EffectInstance_Create then answers null.
    if (script < 0)
        return nullptr;
    CInstance* self = Effects_InternalInstance();
    RValue made;
    RValue_SetUndefined(&made);
    RValue id;
    RValue_SetReal(&id, double(script));
    // The constructor is run by the routine for new objects, with the script's index as its one
    // argument and the internal instance as self.
    F_NewTQLObject(made, self, self, 1, &id);
    if (RValue_Kind(&made) != VALUE_OBJECT || !made.pObj) {
        RValue_Free(&made);
        return nullptr;
    }
    ZqObjectBase* host = made.pObj;
    RValue dispose;
    CreateNativeFunction(&dispose, ScriptEffect_Dispose, "@@Dispose@@", 0);
    SetVarRValue(host, "@@Dispose@@", &dispose, RVF_DEFAULT_MEMBER);
    return host;
}

} // namespace

EffectInstance::EffectInstance(ZqObjectBase* host, EffectDescription* description)
    : ZqObjectBase(0, static_cast<int32_t>(VALUE_UNSET))
{
    Object_RegisterNew(this);
    m_kind = OBJECT_KIND_EFFECT_INSTANCE;
    m_pHost = host;
    if (host)
        GCWriteBarrier(this, host);
    m_pDescription = description;
    // Wraps to 0 at INT_MAX instead of overflowing, so serials stay non-negative. The first
    // instance gets 1.
    g_EffectSerial = g_EffectSerial == INT_MAX ? 0 : g_EffectSerial + 1;
    m_serial = g_EffectSerial;
}

EffectInstance::~EffectInstance() = default;

bool EffectInstance::Mark(uint32_t* bitset, int32_t bitCount)
{
    // When the base class answers false the host is not queued either.
    if (!ZqObjectBase::Mark(bitset, bitCount))
        return false;
    // This is what keeps the host alive while the instance is reachable; the description is no
    // collector object and needs no mark.
    if (m_pHost)
        GC_QueueObject(m_pHost, false);
    return true;
}

void EffectInstance::Free(bool keepMap)
{
    ZqObjectBase::Free(keepMap);
    // The object is gone after this, so the base class has to release its members first.
    delete this;
}

void EffectInstance::FreeDeferred(bool keepMap, DeferredFreeList* list)
{
    ZqObjectBase::FreeDeferred(keepMap, list);
    delete this;
}

void EffectInstance::ReleaseWeakRefs()
{
    // The instance never frees its host: it forgets the pointer, and the methods below treat a
    // null host as having no parameters.
    m_pHost = nullptr;
    ZqObjectBase::ReleaseWeakRefs();
}

void EffectInstance::ApplyDefaults()
{
    if (!m_pHost || !m_pDescription)
        return;
    for (int32_t i = 0; i < m_pDescription->parameterCount; ++i) {
        const EffectParameter& p = m_pDescription->parameters[i];
        // A parameter without defaults gets no member here. The count decides the shape: 3 values
        // make an array, 1 makes a plain value.
        if (p.name && p.defaults)
            StoreBlock(m_pHost, p.name, p.type, int32_t(p.valueCount), p.defaults);
    }
}

void EffectInstance::SetParameter(const char* name, int32_t type, int32_t count, const void* values)
{
    if (!m_pHost || !name || !values)
        return;
    // The name need not be in the description, unlike in SetParameterValue; EffectInstance_Create
    // relies on that for its extra flag.
    StoreBlock(m_pHost, name, type, count, values);
}

void EffectInstance::GetParameterNames(RValue* out)
{
    // With nothing to list, out keeps its old value; it is freed only after this test.
    if (!m_pHost || !m_pDescription || m_pDescription->parameterCount == 0)
        return;
    RValue_Free(out);
    RefDynamicArrayOfRValue* array = CreateArrayRef();
    array->Resize(m_pDescription->parameterCount);
    for (int32_t i = 0; i < m_pDescription->parameterCount; ++i) {
        const char* name = m_pDescription->parameters[i].name;
        // A nameless parameter still takes an entry, an empty text, so indexes match the
        // description's.
        RValue_InitString(&array->m_elements[i], name ? name : "");
    }
    out->pArray = array;
    out->flags = 0;
    out->kind = VALUE_ARRAY;
}

RValue* EffectInstance::GetParameter(const char* name)
{
    if (!m_pHost || !m_pDescription || !name)
        return nullptr;
    for (int32_t i = 0; i < m_pDescription->parameterCount; ++i) {
        const char* own = m_pDescription->parameters[i].name;
        // Only described names are answered. The result is the host's own cell, created if the
        // parameter had no default, so it is live and not a copy.
        if (own && std::strcmp(own, name) == 0)
            return m_pHost->GetOrCreateVarByName(name);
    }
    return nullptr;
}

void EffectInstance::GetParameters(RValue* out)
{
    if (!m_pHost || !m_pDescription || m_pDescription->parameterCount == 0)
        return;
    RValue_Free(out);
    RValue_NewStruct(out);
    ZqObjectBase* obj = out->pObj;
    // Keeps the new struct on the context stack while the prototype and members are made.
    ContextStackScope owner(obj);
    obj->m_class = "EffectParameterObject";
    RValue proto;
    RValue_NewStruct(&proto);
    proto.pObj->m_class = "[[EffectParameterObject]]";
    proto.pObj->m_prototype = nullptr;
    // The method sits on the prototype, so the struct's own members are the parameters alone.
    SetToStringMember(proto.pObj, ParameterObjectToString);
    obj->m_prototype = proto.pObj;
    GCWriteBarrier(obj, proto.pObj);
    for (int32_t i = 0; i < m_pDescription->parameterCount; ++i) {
        const char* name = m_pDescription->parameters[i].name;
        if (!name)
            continue;
        const RValue* value = m_pHost->FindVarByName(name);
        RValue undefined;
        RValue_SetUndefined(&undefined);
        // A parameter the host has no member for is listed as undefined rather than left out.
        SetVarRValue(obj, name, value ? value : &undefined, RVF_DEFAULT_MEMBER);
    }
}

bool EffectInstance::SetParameterValue(const char* name, const RValue* value)
{
    // Serves as the test that the name is a described parameter; the write itself goes through
    // SetVarRValue.
    RValue* cell = GetParameter(name);
    if (!cell)
        return false;
    SetVarRValue(m_pHost, name, value, RVF_DEFAULT_MEMBER);
    return true;
}

bool EffectInstance::SetParameters(const RValue* values)
{
    if (!m_pHost || !m_pDescription || m_pDescription->parameterCount == 0 || !values ||
        RValue_Kind(values) != VALUE_OBJECT || !values->pObj)
        return false;
    for (int32_t i = 0; i < m_pDescription->parameterCount; ++i) {
        const char* name = m_pDescription->parameters[i].name;
        // Names missing from the struct keep their host values, and members that name no parameter
        // are ignored. The answer is true even when none match.
        if (name && values->pObj->HasDefinedVar(name))
            SetVarRValue(m_pHost, name, values->pObj->FindVarByName(name), RVF_DEFAULT_MEMBER);
    }
    return true;
}

RValue* EffectInstance::GetHostMember(const char* name)
{
    // Reaches members outside the description and, unlike GetParameter, creates none.
    return m_pHost && name ? m_pHost->FindVarByName(name) : nullptr;
}

EffectInstance* EffectInstance_Create(const char* name)
{
    if (!name)
        return nullptr;
    EffectDescription* d = g_EffectsManager.FindDescription(name);
    if (!d)
        return nullptr;
    ZqObjectBase* host = nullptr;
    if (d->kind == EFFECT_KIND_EFFECT) {
        host = MakeScriptHost(d);
    } else if (d->kind == EFFECT_KIND_FILTER) {
        const int32_t shader = Shader_Find(d->targetName ? d->targetName : "");
        if (shader >= 0)
            host = new FilterHost(Shader_Data(shader), d);
    }
    // Reached with null for a description of kind none and for a script or shader that was not
    // found.
    if (!host)
        return nullptr;
    // Both scopes last until the return, because making the instance and storing the defaults
    // allocate while nothing else may hold the new objects.
    ContextStackScope keepHost(host);
    auto* instance = new EffectInstance(host, d);
    ContextStackScope keepInstance(instance);
    instance->ApplyDefaults();
    const uint8_t single = 0;
    // Stored after the defaults, so it starts at 0 even if the description has a default under
    // that name.
    instance->SetParameter("tqAffectsSingleLayerOnly", EFFECT_PARAM_BOOL, 1, &single);
    return instance;
}

EffectInstance* EffectInstance_FromValue(const RValue* value)
{
    // The kind tag is checked before the cast, which is valid only for effect instances.
    if (!value || RValue_Kind(value) != VALUE_OBJECT || !value->pObj ||
        value->pObj->m_kind != OBJECT_KIND_EFFECT_INSTANCE)
        return nullptr;
    return static_cast<EffectInstance*>(value->pObj);
}

ZqObjectBase* EffectInstance_GetHost(const RValue* value)
{
    EffectInstance* instance = EffectInstance_FromValue(value);
    return instance ? instance->m_pHost : nullptr;
}

bool IsEffectInstanceValue(const RValue* value)
{
    return EffectInstance_FromValue(value) != nullptr;
}

void FilterHost_CallMethod(ZqObjectBase* host, const char* name, int argc, RValue* args)
{
    if (!host || !name)
        return;
    RValue* member = host->FindVarByName(name);
    // A host without such a method is skipped silently, so callers need not test first.
    if (!IsMethodValue(member))
        return;
    // The call gets a local copy of the value, so a script that reassigns the member while it runs
    // does not change the method argument. The result is discarded.
    RValue method = *member;
    RValue result;
    RValue_SetUndefined(&result);
    CallMethodObject(host, host, &result, &method, argc, args);
    RValue_Free(&result);
}
