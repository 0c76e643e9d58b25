// The native host of a filter: its shader, the handles of the shader's uniforms, its time keeping
// and the members the layer drawing and the effect steps call.
#include "room/Effect_Instance.h"

#include "core/Memory_Manager.h"
#include "gfx/Game_Shaders.h"
#include "gfx/Shader_Device.h"
#include "gfx/Surface.h"
#include "room/Effect_Descriptions.h"
#include "vm/Builtin_Args.h"
#include "vm/GC_Object.h"
#include "vm/Method_Call.h"

#include <string>

namespace {

// Builds the script-visible object that runs a filter and keeps its time. The constructor hangs
// native functions on the object under fixed names, then resolves the shader's uniforms to
// handles. A call to such a member arrives with the host as self, passes through HostOf and ends
// in a FilterHost method or a change to m_tempSurface. The handles found here and the elapsed time
// kept by Step are what the drawing at the end of a layer reads.
ZqObjectBase* s_pFilterHostPrototype = nullptr;

// The kind is tested before the cast, so a member called with some other object as self gets null
// and does nothing.
FilterHost* HostOf(CInstance* self)
{
    ZqObjectBase* obj = AsObject(self);
    return obj && obj->m_kind == OBJECT_KIND_EFFECT_HOST ? static_cast<FilterHost*>(obj) : nullptr;
}

// Only the id is dropped here, the surface itself is not freed; RoomEndMember is the member that
// frees it.
void ForgetSurface(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    if (FilterHost* host = HostOf(self))
        host->m_tempSurface = -1;
    RValue_SetUndefined(&result);
}

void StepMember(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    if (FilterHost* host = HostOf(self))
        host->Step();
    RValue_SetUndefined(&result);
}

void LayerBeginMember(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    if (FilterHost* host = HostOf(self))
        host->LayerBegin();
    RValue_SetUndefined(&result);
}

void LayerEndMember(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    if (FilterHost* host = HostOf(self))
        host->LayerEnd();
    RValue_SetUndefined(&result);
}

void NothingMember(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetUndefined(&result);
}

void RoomEndMember(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    if (FilterHost* host = HostOf(self)) {
        // Freed before the id is reset, since the id is the host's only hold on the surface. The
        // -1 then tells LayerEnd that no layer surface is open.
        SurfaceFree(host->m_tempSurface, false);
        host->m_tempSurface = -1;
    }
    RValue_SetUndefined(&result);
}

struct HostMember
{
    const char* name;
    TRoutine routine;
    int args;
};

// One entry for each member the constructor creates; "cleanup" and "@@Dispose@@" share a routine.
constexpr HostMember kHostMembers[] = {
    {"cleanup", ForgetSurface, 0},       {"step", StepMember, 0},     {"layer_begin", LayerBeginMember, 1},
    {"layer_end", LayerEndMember, 1},    {"room_start", NothingMember, 0}, {"room_end", RoomEndMember, 0},
    {"@@Dispose@@", ForgetSurface, 0},
};

} // namespace

FilterHost::FilterHost(CShader* shader, EffectDescription* description)
    : ZqObjectBase(0, static_cast<int32_t>(VALUE_UNSET))
{
    Object_RegisterNew(this);
    // HostOf recognises a host by this kind, so without it the members below would ignore their
    // own object.
    m_kind = OBJECT_KIND_EFFECT_HOST;
    ContextStackScope keep(this);
    InitNativeClass(this, &s_pFilterHostPrototype, "FilterHost", "FilterHostPrototype", nullptr, 0);
    for (const HostMember& member : kHostMembers) {
        RValue method;
        CreateNativeFunction(&method, member.routine, member.name, member.args);
        SetVarRValue(this, member.name, &method, RVF_DEFAULT_MEMBER);
    }
    m_pShader = shader;
    m_pDescription = description;
    // Without a shader the members still exist and can be called, while the handles stay -1 and
    // the parameter arrays null.
    if (!shader)
        return;
    m_timeHandle = GetShaderUniformIndex(shader, "tq_vTime");
    m_pixelTimeHandle = GetShaderUniformIndex(shader, "tq_pTime");
    m_surfaceDimensionsHandle = GetShaderUniformIndex(shader, "tq_pSurfaceDimensions");
    m_texelSizeHandle = GetShaderUniformIndex(shader, "tq_pSurfaceTexelSize");
    m_camOffsetHandle = GetShaderUniformIndex(shader, "tq_pCamOffset");
    m_preMultiplyAlphaHandle = GetShaderUniformIndex(shader, "tq_pPreMultiplyAlpha");
    LookupParameterHandles();
}

FilterHost::~FilterHost()
{
    MM_FREE(m_paramHandles);
    MM_FREE(m_paramDimensionHandles);
    MM_FREE(m_paramTexelSizeHandles);
}

void FilterHost::Free(bool keepMap)
{
    ZqObjectBase::Free(keepMap);
    // The object is gone after this, so a caller must not touch it once Free returns.
    delete this;
}

void FilterHost::FreeDeferred(bool keepMap, DeferredFreeList* list)
{
    ZqObjectBase::FreeDeferred(keepMap, list);
    delete this;
}

// Fills three arrays that run parallel to the description's parameters, so index i means the same
// parameter in each. They stay null without a shader, a description or parameters, which
// WriteParameters tests for.
void FilterHost::LookupParameterHandles()
{
    if (!m_pShader || !m_pDescription || m_pDescription->parameterCount == 0)
        return;
    const size_t bytes = sizeof(int32_t) * size_t(m_pDescription->parameterCount);
    m_paramHandles = static_cast<int32_t*>(MM_ALLOC(bytes, false));
    m_paramDimensionHandles = static_cast<int32_t*>(MM_ALLOC(bytes, false));
    m_paramTexelSizeHandles = static_cast<int32_t*>(MM_ALLOC(bytes, false));
    for (int32_t i = 0; i < m_pDescription->parameterCount; ++i) {
        const EffectParameter& p = m_pDescription->parameters[i];
        const std::string name = p.name ? p.name : "";
        if (p.type == EFFECT_PARAM_SAMPLER) {
            m_paramHandles[i] = GetShaderSamplerIndex(m_pShader, name.c_str());
            // A sampler named "Noise" is looked up three times: as "Noise", "NoiseDimensions" and
            // "NoiseTexelSize".
            m_paramDimensionHandles[i] = GetShaderUniformIndex(m_pShader, (name + "Dimensions").c_str());
            m_paramTexelSizeHandles[i] = GetShaderUniformIndex(m_pShader, (name + "TexelSize").c_str());
        } else {
            m_paramHandles[i] = GetShaderUniformIndex(m_pShader, name.c_str());
            m_paramDimensionHandles[i] = -1;
            m_paramTexelSizeHandles[i] = -1;
        }
    }
}

void FilterHost::Step()
{
    // The first step only records the start, so elapsed time is still 0 after it. Later steps
    // measure from that start rather than adding up differences: a start of 5000000 and a clock of
    // 5016000 give 16000 microseconds.
    const int64_t now = g_pEffectClock();
    if (m_startTime == -1)
        m_startTime = now;
    else
        m_elapsedTime = now - m_startTime;
}
