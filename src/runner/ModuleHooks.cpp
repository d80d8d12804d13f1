#include "runner/ModuleHooks.h"

#include "data/DsMap.h"
#include "object/Instance.h"
#include "vm/StructRuntime.h"

void InstallModuleHooks()
{
    InstallStructToStringHook();
    InstallMapDestroyHook();
    InstallInstanceIdHook();
}
