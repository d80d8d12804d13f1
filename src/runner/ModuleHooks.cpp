#include "runner/ModuleHooks.h"

#include "core/SupportFile.h"
#include "data/DsMap.h"
#include "lib/Handles.h"
#include "object/Instance.h"
#include "object/InstanceTargetVariables.h"
#include "room/RoomObjectLink.h"
#include "runner/FilePrePends.h"
#include "runner/FileWhiteList.h"
#include "vm/StructRuntime.h"

namespace {

void AdmitToBothWhiteLists(const char* directory)
{
    AddToWhiteList(&g_pLoadWhiteList, directory, false);
    AddToWhiteList(&g_pSaveWhiteList, directory, false);
}

} // namespace

void InstallModuleHooks()
{
    // Lower layers that read higher ones get their links before anything runs.
    Room_ConnectObjectLink();
    Object_ConnectVariableTargets();
    InstallStructToStringHook();
    InstallMapDestroyHook();
    InstallInstanceIdHook();
    SupportFile_SetHooks({GetTempDirPath, GetCacheDirPath, AdmitToBothWhiteLists});
    InstallHandleServices();
    InstallTextureLoadHooks();
}
