/*
 * Connects modules that must not include each other by handing function pointers to the lower
 * ones. Where a module's own function does not fit the hook, a small adapter here turns rooms,
 * cameras and gamepads into ids, plain arrays and bools. The adapters keep no state: they look up
 * the running room, camera or gamepad at the moment of the call, so installing them once is enough
 * even though rooms change later. InstallModuleHooks makes all the connections in one pass and has
 * to run before a hook is needed.
 */
#include "runner/ModuleHooks.h"

#include "core/ObjectServices.h"
#include "core/SupportFile.h"
#include "core/FilePrePends.h"
#include "core/FileWhiteList.h"
#include "core/RunGlobals.h"
#include "core/SupportFile.h"
#include "data/DsMap.h"
#include "debug/Profiler.h"
#include "draw/SpriteDrawFunctions.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Surface.h"
#include "gfx/Window.h"
#include "lib/Handles.h"
#include "lib/InteractionFunctions.h"
#include "lib/MiscFamilies.h"
#include "object/Instance.h"
#include "object/InstanceTargetVariables.h"
#include "object/MotionPlanningGrid.h"
#include "object/InstanceSkeleton.h"
#include "object/WithIterator.h"
#include "object/bindings/InstanceFunctions.h"
#include "physics/PhysicsModule.h"
#include "physics/particles/ParticleDraw.h"
#include "physics/particles/ParticleModule.h"
#include "physics/particles/ParticleSystem.h"
#include "platform/Gestures.h"
#include "platform/bindings/GestureFunctions.h"
#include "runner/InputEvents.h"
#include "platform/ExtensionBinding.h"
#include "platform/VirtualKeys.h"
#include "room/AppSurface.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/GuiState.h"
#include "room/LayerInstanceLinks.h"
#include "room/Room.h"
#include "room/RoomDraw.h"
#include "sequence/AnimCurve.h"
#include "room/RoomObjectLink.h"
#include "room/bindings/LayerFunctionFamilies.h"
#include "runner/CodeChunks.h"
#include "debug/DebugViews.h"
#include "debug/link/DebugLink.h"
#include "debug/link/DebugReplies.h"
#include "debug/overlay/OverlayFrame.h"
#include "runner/DebugFile.h"
#include "runner/EventStages.h"
#include "sequence/SequenceElementDraw.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceManager.h"
#include "net/bindings/RollbackGame.h"
#include "net/bindings/RollbackInput.h"
#include "platform/Gamepads.h"
#include "runner/FrameLoop.h"
#include "runner/GameLife.h"
#include "sequence/bindings/LayerSequenceFunctions.h"
#include "ui/UILayers.h"
#include "ui/bindings/FlexPanelFunctionFamilies.h"
#include "vm/Calls.h"
#include "vm/CodeSource.h"
#include "vm/ExtensionCalls.h"
#include "vm/MethodValues.h"
#include "vm/Script.h"
#include "vm/StructRuntime.h"

namespace {

// The hook passes four plain floats so that its caller needs no rectangle type; they fill the
// rectangle in array order.
void LayOutUILayers(const float rect[4], int32_t flags)
{
    UILayers_Layout(tagQXRECT{rect[0], rect[1], rect[2], rect[3]}, flags);
}

// A rollback game's step replaces the runner's own.
void RollbackStep(DefaultSteps&) { Rollback::Multiplayer_Step(); }

// Hands the rollback module the single stages of the default step. Once its own step is installed
// in place of the runner's, it can still run those stages one by one, in the order it chooses.
void ConnectRollbackRunner()
{
    Rollback::RunnerHooks hooks;
    // Uninstalling passes null rather than a function.
    hooks.setStepFunction = [](bool install) { SetStepFunction(install ? RollbackStep : nullptr); };
    hooks.begin = [] { GetDefaultSteps().Begin(); };
    hooks.handleIO = [] { GetDefaultSteps().HandleIO(); };
    hooks.update = [] { GetDefaultSteps().Update(); };
    hooks.draw = [] { GetDefaultSteps().Draw(); };
    hooks.end = [] { GetDefaultSteps().End(); };
    // The sense is turned round: the hook returns true when CheckRoomChange returned false.
    hooks.checkRoomChange = [] { return !GetDefaultSteps().CheckRoomChange(); };
    hooks.switchRoom = SwitchRoom;
    Rollback::ConnectRunner(hooks);
}

// A directory admitted for loading is admitted for saving too, so one hook call covers both lists.
void AdmitToBothWhiteLists(const char* directory)
{
    AddToWhiteList(&g_pLoadWhiteList, directory, false);
    AddToWhiteList(&g_pSaveWhiteList, directory, false);
}

// With no running room it returns false and leaves width and height untouched, so a caller must
// check the result before using them.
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
    // A view that has a surface of its own does not count as shown, even when it is visible; -1
    // means it has none. The index and the null entry are checked first, as the table may have
    // gaps.
    return view.m_visible && view.m_surfaceId == -1;
}

bool CameraMatrix(int32_t id, bool inverse, float out[16])
{
    CCamera* camera = CameraManager().GetCamera(id);
    if (!camera) return false;
    // Brings the matrices up to date first; otherwise a camera changed since its last build would
    // hand out old ones. This is why the camera is not const here.
    if (camera->IsViewDirty()) camera->BuildView();
    const qxMatrix& m = inverse ? camera->GetInvViewProjMat() : camera->GetViewProjMat();
    // Copied out, so the caller holds no reference into a camera that may go away.
    for (int i = 0; i < 16; ++i) out[i] = m.m[i];
    return true;
}

// Takes a snapshot of the active camera that ReactivateCamera can later put back. The camera is
// named by id, not by pointer, so one removed in between is noticed on return.
bool SaveActiveCamera(int& id, float view[5], float viewMatrix[16], float projectionMatrix[16])
{
    const CCamera* camera = CameraManager().GetActiveCamera();
    if (!camera) return false;
    id = camera->GetID();
    // x, y, width, height, angle: UpdateActiveCamera reads its five values in this same order, so
    // the two must change together.
    const float rect[5] = {camera->m_viewX, camera->m_viewY, camera->m_viewWidth, camera->m_viewHeight,
                           camera->m_viewAngle};
    for (int i = 0; i < 5; ++i) view[i] = rect[i];
    for (int i = 0; i < 16; ++i) viewMatrix[i] = camera->GetViewMat().m[i], projectionMatrix[i] = camera->GetProjMat().m[i];
    return true;
}

void SetCameraMatrices(CCamera& camera, const float viewMatrix[16], const float projectionMatrix[16])
{
    qxMatrix view, projection;
    for (int i = 0; i < 16; ++i) view.m[i] = viewMatrix[i], projection.m[i] = projectionMatrix[i];
    camera.SetViewMat(view);
    camera.SetProjMat(projection);
    // Applied once both matrices are stored, so a new view is never applied with the previous
    // projection.
    camera.ApplyMatrices();
}

bool ReactivateCamera(int id, const float viewMatrix[16], const float projectionMatrix[16])
{
    CCamera* camera = CameraManager().GetCamera(id);
    // The camera may no longer exist; then the active camera stays as it is and the caller learns
    // it from false.
    if (!camera) return false;
    // Only the active pointer and the two matrices are restored here; the view rectangle kept in
    // the camera is not written.
    CameraManager().m_activeCamera = camera;
    SetCameraMatrices(*camera, viewMatrix, projectionMatrix);
    return true;
}

bool IsDefaultCamera(int id) { return id == DefaultCameraID; }

bool UpdateActiveCamera(const float view[5], const float viewMatrix[16], const float projectionMatrix[16])
{
    CCamera* camera = CameraManager().GetActiveCamera();
    if (!camera) return false;
    UpdateCamera(view[0], view[1], view[2], view[3], view[4], camera);
    // The matrices are optional and used only as a pair. They are set after UpdateCamera, so they
    // have the last word over what it worked out from the rectangle.
    if (viewMatrix && projectionMatrix) SetCameraMatrices(*camera, viewMatrix, projectionMatrix);
    return true;
}
// Removing a layer destroys the instances placed on it, events and all.
void DestroyInstanceById(int32_t id) { DoInstanceDestroy(nullptr, nullptr, id, true, false); }

// A surface target ended inside the GUI pass gets the GUI's view back.
bool RestoreGuiView()
{
    // Outside the GUI pass nothing is touched, and false tells the caller that it has to set a
    // view itself.
    if (!InGUI_Zone) return false;
    SetGuiView();
    return true;
}

void GuiSize(int32_t& width, int32_t& height)
{
    width = GUI_Width;
    height = GUI_Height;
}

// Rollback input reads the gamepad slots through their script constants.
Rollback::GamepadSource GamepadSlots()
{
    // The functions capture nothing and find the gamepad anew on each call, so a slot whose
    // gamepad comes or goes needs no new connection. The slot takes part in translating the code
    // as well as in finding the gamepad.
    Rollback::GamepadSource source;
    source.slotCount = GamepadCount;
    source.buttonDown = [](int slot, int32_t code) {
        // An empty slot reads as no button down, without an error.
        const QBGamePad* pad = Gamepad(slot);
        return pad && pad->ButtonDown(TranslateGamepadButtonM(slot, code));
    };
    source.buttonPressed = [](int slot, int32_t code) {
        const QBGamePad* pad = Gamepad(slot);
        return pad && pad->ButtonPressed(TranslateGamepadButtonM(slot, code));
    };
    source.buttonReleased = [](int slot, int32_t code) {
        const QBGamePad* pad = Gamepad(slot);
        return pad && pad->ButtonReleased(TranslateGamepadButtonM(slot, code));
    };
    source.buttonValue = [](int slot, int32_t code) {
        const QBGamePad* pad = Gamepad(slot);
        // A missing gamepad gives 0, which the reader cannot tell from a control at rest.
        return pad ? pad->ButtonValue(TranslateGamepadButtonM(slot, code)) : 0.0f;
    };
    source.axisValue = [](int slot, int32_t code) {
        const QBGamePad* pad = Gamepad(slot);
        return pad ? pad->AxisValue(TranslateGamepadAxisM(slot, code)) : 0.0f;
    };
    return source;
}

} // namespace

// Needs to run once at start-up, before scripts, rooms or drawing use the modules. Most lines only
// store pointers for later calls, so a line left out shows up when its hook is first wanted, not
// here.
void InstallModuleHooks()
{
    Rollback::SetGamepadSource(GamepadSlots());
    // Lower layers that read higher ones get their links before anything runs.
    ObjectServices_SetHooks({GetMethodPrototype, InstanceCopyAllVariables, QXQBL_CallMethod});
    Profiler_ConnectInterpreter();
    DebugOverlay_Install();
    // The entries in these braced lists are matched by position, not by name. Two functions of the
    // same signature put in the wrong order would still compile, so check the order against the
    // struct when adding one.
    CodeSource_Connect({Code_ReadEntry, DebugFile_HasSourceTable, DebugFile_SourceText, GetDebugInfo});
    Debug_ConnectSideFile({DebugFile_Bytes, DebugFile_InstanceName});
    Script_WaitForDebugger = Debug_WaitForBreakpoints;
    // Debug-view buttons run their function in the asynchronous-event stage.
    Debug_SetCallQueue([](const RValue* callable) { AddAsyncMethod(callable, nullptr); });
    ExtensionCalls_Connect({Extension_FunctionIdForCall, Extension_Call_DLL_Function});
    Room_ConnectObjectLink();
    Object_ConnectVariableTargets();
    Object_ConnectInstanceServices();
    Object_ConnectSkeletons();
    MotionGrid_ConnectDsGrids();
    InstallStructToStringHook();
    g_pInitYogaFunctions = InitYogaFunctions;
    g_pAddGestureFunctions = AddGestureFunctions;
    InstallMapDestroyHook();
    InstallInstanceIdHook();
    SupportFile_SetHooks({GetTempDirPath, GetCacheDirPath, AdmitToBothWhiteLists});
    InstallAssetTables();
    InstallHandleServices();
    // The same adapter serves the graphics device here and the window below, so both see one room
    // size.
    Graphics_SetRoomSizeSource(RunningRoomSize);
    Window_SetRoomSource({RunningRoomSize, RoomViewShown, CameraMatrix});
    // The first and third entries work as a pair around a surface target: one saves the active
    // camera and the other puts it back.
    Surface_SetCameraSource({SaveActiveCamera, UpdateDefaultCamera, ReactivateCamera, IsDefaultCamera,
                             UpdateActiveCamera, RestoreGuiView});
    IO_SetGuiSizeSource(GuiSize);
    // Gesture points go through the input stage, so GUI and view instances are tested against the
    // same mouse positions as their mouse events.
    Gesture_SetPointHook(GestureInstancePoint);
    InstallTextureLoadHooks();
    // The layer code passes only an id, and the instance is looked up and destroyed on this side.
    LayerInstance_SetDestroyHook(DestroyInstanceById);
    RoomDraw_SetInstanceValuesHook(SpriteDraw_InstanceValues);
    RoomDraw_SetUILayoutHook(LayOutUILayers);
    Particles_ConnectRoom();
    Particles_ConnectSequences();
    Physics_ConnectRoom();
    AnimCurve_ConnectTables();
    Sequence_ConnectTables();
    SequenceInstance_SetParticleDestroyer(ParticleSystem_Destroy);
    ConnectRollbackRunner();
    SetSequenceLayerFamily(AddSequenceLayerFunctions);
    // The system is looked up by id at drawing time, so a sequence element whose particle system
    // is gone draws nothing.
    SequenceDraw_SetParticleDrawer([](int32_t id, uint32_t colour, float alpha) {
        if (RParticleSystem* system = ParticleSystem_Get(id)) ParticleSystem_Draw(system, colour, alpha);
    });
}
