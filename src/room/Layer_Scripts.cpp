// A layer's begin script, end script and effect, the proxy through which the collector sees them,
// and the one detached instance that layer scripts given as script indexes run on.
#include "room/Layer.h"

#include "core/Memory_Manager.h"
#include "core/Game_Data.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "game/Room.h"
#include "room/Value_Proxy.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Object.h"
#include "room/Room_Layers.h"

CInstance* g_LayerScriptInstance = nullptr;

class Layer_GCProxy : public Room_ValueProxy {
public:
    explicit Layer_GCProxy(CLayer* layer) : m_pLayer(layer) {}

protected:
    void QueueOwnerValues() override
    {
        GC_QueueValue(&m_pLayer->m_beginScript);
        GC_QueueValue(&m_pLayer->m_endScript);
        GC_QueueValue(&m_pLayer->m_effect);
    }

private:
    CLayer* m_pLayer;
};

namespace {

// Script-index scripts count as none when negative; a method always counts.
bool HasScript(const RValue& v)
{
    if (RValue_Kind(&v) == VALUE_OBJECT)
        return true;
    switch (RValue_Kind(&v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return int32_t(v.val) >= 0;
    case VALUE_INT32: return v.v32 >= 0;
    case VALUE_INT64: return v.v64 >= 0;
    default: return false;
    }
}

void Store(CLayer* layer, RValue* slot, const RValue& value)
{
    if (RValue_Kind(&value) == VALUE_OBJECT && !layer->m_pProxy)
        layer->m_pProxy = new Layer_GCProxy(layer);
    StoreOwnedValue(slot, value, layer->m_pProxy);
}

} // namespace

CLayer::CLayer()
{
    RValue_SetReal(&m_beginScript, -1.0);
    RValue_SetReal(&m_endScript, -1.0);
    RValue_SetUndefined(&m_effect);
}

void CLayer::FreeContents()
{
    if (m_pName && !IsInGameData(m_pName))
        MM_FREE(m_pName);
    m_pName = nullptr;
    LayerEffectParams::Free(m_pEffectParams);
    m_pEffectParams = nullptr;
    RValue_Free(&m_beginScript);
    RValue_Free(&m_endScript);
    RValue_Free(&m_effect);
    if (m_pProxy)
        m_pProxy->Detach();
    m_pProxy = nullptr;
}

void CLayer::SetBeginScript(const RValue& value)
{
    ValidateScriptRef(value, "layer_script_begin");
    Store(this, &m_beginScript, value);
}

void CLayer::SetEndScript(const RValue& value)
{
    ValidateScriptRef(value, "layer_script_end");
    Store(this, &m_endScript, value);
}

void CLayer::SetEffect(const RValue& value)
{
    Store(this, &m_effect, value);
}

bool CLayer::HasBeginScript() const { return HasScript(m_beginScript); }
bool CLayer::HasEndScript() const { return HasScript(m_endScript); }

void LayerScriptInstance_Ensure()
{
    if (!g_LayerScriptInstance)
        g_LayerScriptInstance = NewInstanceObject(0.0f, 0.0f, 0, g_InternalObjectIndex, false);
}

void LayerScriptInstance_Drop()
{
    CInstance* inst = g_LayerScriptInstance;
    g_LayerScriptInstance = nullptr;
    // With the collector running it finds the instance unreachable once it is no root.
    if (inst && !g_GCEnabled)
        delete inst;
}

bool GC_RoomIsCurrent() { return g_pCurrentRoom != nullptr; }
ZqObjectBase* GC_LayerScriptInstance() { return g_LayerScriptInstance ? AsObject(g_LayerScriptInstance) : nullptr; }
