#include "runner/ModuleHooks.h"

#include "core/SupportFile.h"
#include "core/RunGlobals.h"
#include "data/DsMap.h"
#include "draw/SpriteDrawFunctions.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Window.h"
#include "lib/Handles.h"
#include "object/Instance.h"
#include "object/InstanceTargetVariables.h"
#include "platform/VirtualKeys.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/GuiState.h"
#include "room/Room.h"
#include "room/RoomDraw.h"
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

bool RunningRoomSize(int& width, int& height)
{
    if (!g_RunningRoom) return false;
    width = g_RunningRoom->m_width;
    height = g_RunningRoom->m_height;
    return true;
}

bool RoomViewShown(int index)
{
    if (!g_RunningRoom || index < 0 || index >= kRoomViewCount || !g_RunningRoom->m_views[index]) return false;
    const CRoomView& view = *g_RunningRoom->m_views[index];
    return view.m_visible && view.m_surfaceId == -1;
}

bool CameraMatrix(int32_t id, bool inverse, float out[16])
{
    CCamera* camera = CameraManager().GetCamera(id);
    if (!camera) return false;
    if (camera->IsViewDirty()) camera->BuildView();
    const qxMatrix& m = inverse ? camera->GetInvViewProjMat() : camera->GetViewProjMat();
    for (int i = 0; i < 16; ++i) out[i] = m.m[i];
    return true;
}

void GuiSize(int32_t& width, int32_t& height)
{
    width = GUI_Width;
    height = GUI_Height;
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
    Graphics_SetRoomSizeSource(RunningRoomSize);
    Window_SetRoomSource({RunningRoomSize, RoomViewShown, CameraMatrix});
    IO_SetGuiSizeSource(GuiSize);
    InstallTextureLoadHooks();
    RoomDraw_SetInstanceValuesHook(SpriteDraw_InstanceValues);
}
