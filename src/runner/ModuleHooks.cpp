#include "runner/ModuleHooks.h"

#include "data/DsMap.h"
#include "lib/Handles.h"
#include "object/Instance.h"
#include "object/InstanceTargetVariables.h"
#include "room/RoomObjectLink.h"
#include "vm/StructRuntime.h"

void InstallModuleHooks()
{
    // Lower layers that read higher ones get their links before anything runs.
    Room_ConnectObjectLink();
    Object_ConnectVariableTargets();
    InstallStructToStringHook();
    InstallMapDestroyHook();
    InstallInstanceIdHook();
    InstallHandleServices();
}
