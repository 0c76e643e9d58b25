#pragma once
// Effects in use: an EffectInstance ties a description to the host object that does the work and
// holds the parameter values, a FilterHost (filters) or the struct an effect's constructor script
// made (effects).
#include "vm/ZqObjectBase.h"

#include <cstdint>

struct EffectDescription;
struct CShader;

class EffectInstance : public ZqObjectBase
{
public:
    EffectInstance(ZqObjectBase* host, EffectDescription* description);
    ~EffectInstance() override;
    // Marking the instance marks its host: a host lives at least as long as its instance.
    bool Mark(uint32_t* bitset, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeDeferred(bool keepMap, DeferredFreeList* list) override;
    void ReleaseWeakRefs() override;

    void ApplyDefaults();
    // Stores count values of a parameter type from a raw block (floats, int32s, bytes or sprite
    // names) in the host member of that name; an unknown type leaves the member undefined.
    void SetParameter(const char* name, int32_t type, int32_t count, const void* values);
    // The parameter names in description order; out is left as it was without any.
    void GetParameterNames(RValue* out);
    // The host's member of a parameter of that name (made when missing), null for no parameter.
    RValue* GetParameter(const char* name);
    // A new "EffectParameterObject" struct of copies of the parameters; out is left as it was
    // without any.
    void GetParameters(RValue* out);
    bool SetParameterValue(const char* name, const RValue* value);
    bool SetParameters(const RValue* values);
    // The host's member of that name, null when it has none.
    RValue* GetHostMember(const char* name);

    ZqObjectBase* m_pHost = nullptr;
    EffectDescription* m_pDescription = nullptr;
    int32_t m_serial = 0;
    int32_t m_lastStepFrame = -1;
};

class FilterHost : public ZqObjectBase
{
public:
    FilterHost(CShader* shader, EffectDescription* description);
    ~FilterHost() override;
    void Free(bool keepMap) override;
    void FreeDeferred(bool keepMap, DeferredFreeList* list) override;

    void LookupParameterHandles();
    void Step();
    void LayerBegin();
    void LayerEnd();

    CShader* m_pShader = nullptr;
    EffectDescription* m_pDescription = nullptr;
    int32_t m_tempSurface = -1;
    int64_t m_startTime = -1;
    int64_t m_elapsedTime = 0;
    int32_t m_timeHandle = -1;      // tq_vTime
    int32_t m_pixelTimeHandle = -1; // tq_pTime
    int32_t m_surfaceDimensionsHandle = -1;
    int32_t m_texelSizeHandle = -1;
    int32_t m_camOffsetHandle = -1;
    int32_t m_preMultiplyAlphaHandle = -1;
    // Per parameter: its uniform (a sampler's slot), and a sampler's "Dimensions" and
    // "TexelSize" uniforms.
    int32_t* m_paramHandles = nullptr;
    int32_t* m_paramDimensionHandles = nullptr;
    int32_t* m_paramTexelSizeHandles = nullptr;
};

// The serial of the last instance made; the next one is one more (0 after the largest int32).
extern int32_t g_EffectSerial;
// The clock of the filters' time keeping (microseconds); tests set their own.
extern int64_t (*g_pEffectClock)();

// An instance of the effect or filter of that name; null when no shader or constructor script
// implements it.
EffectInstance* EffectInstance_Create(const char* name);
// The host of a value that holds an effect instance, else null.
ZqObjectBase* EffectInstance_GetHost(const RValue* value);
bool IsEffectInstanceValue(const RValue* value);
// The effect instance a value holds, else null.
EffectInstance* EffectInstance_FromValue(const RValue* value);
// Calls the host's member of that name when it is a method, with the host as self; the result is
// dropped.
void FilterHost_CallMethod(ZqObjectBase* host, const char* name, int argc, RValue* args);
