// A layer's begin and end scripts and its effect as the collector sees
// them: a method or struct stored there lives in native memory, which the
// collector does not scan, so the layer's proxy (a root while the layer has
// it) greys the three slots.
#include "core/CollectorHooks.h"
#include "core/RValue.h"
#include "data/DsProxy.h"
#include "room/Layer.h"
#include "room/LayerManager.h"

namespace {

constexpr int32_t kLayerScriptsProxy = 7;

void MarkLayerScripts(void* owner, QXObjectBase* proxy)
{
    auto* layer = static_cast<CLayer*>(owner);
    AddGCRefRValue(&layer->m_beginScript, proxy);
    AddGCRefRValue(&layer->m_endScript, proxy);
    AddGCRefRValue(&layer->m_effect, proxy);
}

} // namespace

void Layer_StoreScriptValue(CLayer* layer, RValue* slot, const RValue* value)
{
    DsStoreOwnedValue(layer->m_gcProxy, kLayerScriptsProxy, layer, MarkLayerScripts, slot, value);
}

void Layer_ReleaseScripts(CLayer* layer)
{
    RELEASE_RValue(&layer->m_beginScript);
    RELEASE_RValue(&layer->m_endScript);
    DsDetachProxy(layer->m_gcProxy);
}
