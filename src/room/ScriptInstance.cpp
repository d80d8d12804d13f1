#include "room/ScriptInstance.h"

#include "core/CollectorState.h"
#include "core/RunGlobals.h"
#include "object/Instance.h"
#include "object/ObjectTable.h"
#include "room/CameraManager.h"
#include "room/LayerManager.h"

namespace {

// No room list holds these instances: each collection step names them.
void AddScriptInstanceRoots(CGCGeneration& gen)
{
    if (!g_RunningRoom) return;
    gen.AddDynamicRoot(CLayerManager::m_pScriptInstance, true);
    gen.AddDynamicRoot(CameraManager().m_scriptInstance, true);
}

} // namespace

CInstance* ScriptInstance_Create()
{
    GC_SetDynamicRootSource(AddScriptInstanceRoots);
    return new CInstance(0.0f, 0.0f, 0, g_DummyObjectIndex, false);
}

void ScriptInstance_Drop(CInstance*& instance)
{
    if (!instance) return;
    // Without automatic collection nothing else would free it.
    if (!fDoGC) QXObjectBase::Free(instance, false);
    instance = nullptr;
}

void ScriptInstances_Free()
{
    ScriptInstance_Drop(CLayerManager::m_pScriptInstance);
    ScriptInstance_Drop(CameraManager().m_scriptInstance);
}
