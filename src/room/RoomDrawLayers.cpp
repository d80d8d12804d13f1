// The layer walks of the room drawing: the element pass and the event
// passes, with each layer's view, shader and begin and end scripts around it.
#include <cstring>

#include "core/RValue.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/Shader.h"
#include "gfx/Primitives.h"
#include "gfx/VertexBatch.h"
#include "gfx/Window.h"
#include "core/RunGlobals.h"
#include "object/EventDispatch.h"
#include "object/Instance.h"
#include "object/Object.h"
#include "object/ObjectLists.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/ElementDraw.h"
#include "room/GuiState.h"
#include "room/Layer.h"
#include "room/LayerEffects.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomDraw.h"
#include "room/RoomSequenceHook.h"
#include "room/StandIns.h"
#include "room/TilemapDraw.h"
#include "sprite/SpriteDraw.h"
#include "vm/MethodCalls.h"
#include "vm/Script.h"

namespace {

// Both hooks stay null until they are set; DrawElements tests the particle one before each call,
// and callers of RoomDraw_InstanceValuesHook must expect null.
SpriteDrawInstance (*g_instanceValues)(CInstance*) = nullptr;
void (*g_particleElementDrawer)(CLayerParticleElement*) = nullptr;
// Once the layer script instance exists the event passes run the layers'
// scripts around every event.
bool LayerScriptsInUse() { return CLayerManager::m_pScriptInstance != nullptr; }

// Layer types are single bits here, so one mask can select several kinds of layer in a pass.
// Hidden layers are left out whatever the mask.
bool Selected(const CLayer* layer, int32_t typeMask) { return layer->m_visible && (layer->m_type & typeMask) != 0; }

void SetLayerDepth(const CLayer* layer)
{
    // A forced depth replaces the depth of each layer, so all layers then draw at the same one.
    GR_3D_Set_Depth(CLayerManager::m_ForceDepth ? CLayerManager::m_ForcedDepth : float(layer->m_depth));
}

void SetLayerShader(const CLayer* layer)
{
    // A shader id of -1 means the layer has none and the current shader stays. ResetLayerShader
    // makes the same test, so a layer without a shader does not switch off one set elsewhere.
    if (layer->m_shaderID != -1) Shader_Set(GetShader(layer->m_shaderID));
}

void ResetLayerShader(const CLayer* layer)
{
    if (layer->m_shaderID != -1) Shader_Set(nullptr);
}

bool WantsEvent(CInstance* instance, int type, int subtype)
{
    // The flag test comes first and the object pointer is checked before it is used, so an
    // instance without an object is skipped. Inherited events count too.
    return instance && RoomDraw_Drawable(instance->m_InstanceFlags) && instance->m_pObject &&
           instance->m_pObject->HasEventRecursive(type, subtype);
}

// Runs the event on the layer's instances. On an ordinary layer the
// instance elements come first and the deactivated ones last, so the walk
// stops at the first element that is neither active nor an instance.
bool RunLayerEvent(CLayer* layer, int type, int subtype, const float* rect, bool clear, bool& cleared)
{
    bool ran = false;
    const bool ordinary = layer->m_type == kLayerTypeRoom;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e;) {
        // Read before the event runs, because the event's code may take this element off the
        // layer.
        CLayerElementBase* next = e->m_next;
        auto* element = ElementAs<CLayerInstanceElement>(e);
        if (!element) {
            // Other layer types may mix instances with other elements, so there the walk steps
            // over a non-instance instead of ending.
            if (ordinary) break;
            e = next;
            continue;
        }
        CInstance* instance = element->m_pInstance;
        if (instance && ordinary && (instance->m_InstanceFlags & INSTANCE_DEACTIVATED)) break;
        if (WantsEvent(instance, type, subtype)) {
            // The clear waits for the first instance that really has the event. The caller's flag
            // is shared between layers, so later instances do not wipe what earlier ones drew.
            if (clear && !cleared) {
                // The window colour is given full alpha, so the cleared buffer is opaque.
                GR_Draw_Clear(GR_Window_Get_Color() | 0xFF000000u);
                cleared = true;
            }
            // Written again for every event, so each starts with the pass's rectangle even if the
            // one before left other extents behind.
            std::memcpy(roomExtents, rect, sizeof roomExtents);
            Perform_Event(instance, instance, type, subtype);
            ran = true;
        }
        e = next;
    }
    return ran;
}

void SetScissor(const CLayer* layer, const float* clip, CRoom* room)
{
    // Clip rectangles on room and GUI layers are used at scale 1. Other types are scaled from
    // camera units to viewport pixels: a viewport 1280 wide over a camera 640 wide gives 2.
    // Without a camera, or with a zero size, the scale stays 1, which also avoids dividing by
    // zero.
    float sx = 1, sy = 1;
    if (layer->m_type != kLayerTypeRoom && layer->m_type != kLayerTypeUIGui) {
        const CCamera* camera = CameraManager().GetActiveCamera();
        if (camera && camera->m_viewWidth != 0 && camera->m_viewHeight != 0) {
            sx = float(Graphics_ViewPort()[2]) / camera->m_viewWidth;
            sy = float(Graphics_ViewPort()[3]) / camera->m_viewHeight;
        }
    }
    const bool views = room->m_enableViews;
    const float ox = views ? float(Graphics_ViewPort()[0]) : 0, oy = views ? float(Graphics_ViewPort()[1]) : 0;
    float x = clip[0] * sx + ox, y = clip[1] * sy + oy;
    // The right and bottom edges are inclusive, hence the + 1: a clip from 10 to 19 is 10 units
    // wide, or 20 pixels at scale 2.
    float w = sx * (clip[2] - clip[0] + 1), h = sy * (clip[3] - clip[1] + 1);
    // Batched primitives must go out before the scissor changes, or they would be cut by the new
    // rectangle.
    Graphics::Flush();
    Graphics::ScissorRect(int(x), int(y), int(w), int(h));
}

void DrawElements(CLayer* layer, const float* rect, CRoom* room)
{
    const int* entry = Graphics::GetScissorRect();
    // Copied by value, so the restore does not depend on what the returned pointer shows once the
    // scissor has changed.
    const int saved[4] = {entry[0], entry[1], entry[2], entry[3]};
    // The clip in force; null means the scissor the layer started with.
    const float* clip = nullptr;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e;) {
        CLayerElementBase* next = e->m_next;
        if (!e->m_enabled) {
            e = next;
            continue;
        }
        // Compares the rectangles by content, not by address, so neighbouring elements with equal
        // clips share one scissor and one batch. An element without a clip brings the starting
        // scissor back.
        if (!e->m_clipRect && clip) {
            Graphics::Flush();
            Graphics::ScissorRect(saved[0], saved[1], saved[2], saved[3]);
            clip = nullptr;
        } else if (e->m_clipRect && (!clip || std::memcmp(clip, e->m_clipRect, 4 * sizeof(float)) != 0)) {
            SetScissor(layer, e->m_clipRect, room);
            clip = e->m_clipRect;
        }
        bool stop = false;
        switch (e->m_type) {
        case kElementBackground: DrawLayerBackgroundElement(rect, layer, e); break;
        case kElementOldTilemap: DrawLayerOldTilemapElement(rect, layer, e); break;
        case kElementSprite: DrawLayerSpriteElement(rect, layer, e); break;
        case kElementTile: DrawLayerTileElement(rect, layer, e); break;
        case kElementText: DrawLayerTextElement(rect, layer, e); break;
        case kElementTilemap: {
            const tagQXRECT area = {rect[0], rect[1], rect[2], rect[3]};
            DrawLayerTilemapElement(&area, layer, static_cast<CLayerTilemapElement*>(e), 0, 0, 0);
            break;
        }
        case kElementInstance: {
            const CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
            // On an ordinary layer the first deactivated instance ends the whole walk, as in
            // RunLayerEvent. The stop flag is needed because break here would only leave the
            // switch.
            if (instance && (instance->m_InstanceFlags & INSTANCE_DEACTIVATED) && layer->m_type == kLayerTypeRoom)
                stop = true;
            else
                DrawLayerInstanceElement(rect, layer, e);
            break;
        }
        case kElementParticleSystem:
            if (g_particleElementDrawer) g_particleElementDrawer(static_cast<CLayerParticleElement*>(e));
            break;
        case kElementSequence:
            Room_DrawSequenceElement(rect, layer, static_cast<CLayerSequenceElement*>(e));
            break;
        default: break;
        }
        if (stop) break;
        e = next;
    }
    // The last element drawn may have left its clip set; without this it would cut the following
    // layers.
    if (clip) {
        Graphics::Flush();
        Graphics::ScissorRect(saved[0], saved[1], saved[2], saved[3]);
    }
}

} // namespace

void RoomDraw_SetInstanceValuesHook(SpriteDrawInstance (*hook)(CInstance*)) { g_instanceValues = hook; }
void RoomDraw_SetParticleElementHook(void (*hook)(CLayerParticleElement*)) { g_particleElementDrawer = hook; }
SpriteDrawInstance (*RoomDraw_InstanceValuesHook())(CInstance*) { return g_instanceValues; }

void Layer_SetView(CLayer* layer)
{
    if (!layer || layer->m_type != kLayerTypeUIView) return;
    // The viewport is saved even when the room has no views. Layer_RestoreView reads these fields,
    // so the two calls must be paired on the same layer with the same active camera.
    std::memcpy(layer->m_savedViewport, Graphics_ViewPort(), sizeof layer->m_savedViewport);
    CCamera* camera = CameraManager().GetActiveCamera();
    if (camera) {
        // Matched by End in Layer_RestoreView. The rectangle is read after this, so any change
        // made here is part of what gets restored.
        camera->Begin();
        camera->ApplyMatrices();
        layer->m_savedView[0] = camera->m_viewX, layer->m_savedView[1] = camera->m_viewY;
        layer->m_savedView[2] = camera->m_viewWidth, layer->m_savedView[3] = camera->m_viewHeight;
    }
    CRoom* room = g_RunningRoom;
    if (!room || !room->m_enableViews) return;
    const CRoomView* view = room->m_views[g_CurrentViewIndex];
    if (!view) return;
    // With a camera the layer keeps the camera's size, so its units stay the same and only the
    // origin moves to (0, 0). Without one, the view's port size is used.
    const float w = camera ? layer->m_savedView[2] : float(view->m_wport);
    const float h = camera ? layer->m_savedView[3] : float(view->m_hport);
    // Ports are held in unscaled units and multiplied by the display scale: xport 100 at scale 1.5
    // becomes 150.
    GR_D3D_Set_View_Port(int(view->m_xport * DisplayScaleX), int(view->m_yport * DisplayScaleY),
                         int(view->m_wport * DisplayScaleX), int(view->m_hport * DisplayScaleY));
    UpdateCamera(0, 0, w, h, 0, camera);
}

void Layer_RestoreView(CLayer* layer)
{
    if (!layer || layer->m_type != kLayerTypeUIView) return;
    CRoom* room = g_RunningRoom;
    const int* v = layer->m_savedViewport;
    // The viewport is only put back when views are on, the same condition under which
    // Layer_SetView may have changed it.
    if (room && room->m_enableViews) GR_D3D_Set_View_Port(v[0], v[1], v[2], v[3]);
    CCamera* camera = CameraManager().GetActiveCamera();
    if (!camera) return;
    if (camera) camera->End();
    // The saved size goes back whole: cutting its fraction would shrink a
    // camera of fractional size by a pixel every frame.
    UpdateCamera(layer->m_savedView[0], layer->m_savedView[1], layer->m_savedView[2], layer->m_savedView[3],
                 0, camera);
}

void ExecuteLayerScript(int32_t layerId, RValue& script, int type, int subtype)
{
    // Saved because a layer script can run in the middle of another event. During the script the
    // current object holds the layer's id instead of an object index.
    const int32_t savedObject = Current_Object, savedType = Current_Event_Type, savedNumber = Current_Event_Number;
    Current_Object = layerId, Current_Event_Type = type, Current_Event_Number = subtype;
    RValue result;
    SetUndefined(&result);
    if (script.Kind() == VALUE_OBJECT) {
        // Methods run with the camera scripts' instance as self; outside a
        // room, where there is none, with the layer scripts' one.
        CInstance* self = CameraManager().m_scriptInstance;
        if (!self) self = CLayerManager::EnsureScriptInstance();
        Call_RValue(self, &result, &script, 0, nullptr);
    } else if (int index = INT32_RValue(&script); index != -1) {
        CInstance* self = CLayerManager::EnsureScriptInstance();
        if (index < 100000) index += 100000;
        // The one script instance serves all layers. It is placed on this layer only for the call
        // and taken off afterwards, so the next script does not start with a stale layer id.
        self->m_InstanceFlags |= INSTANCE_ON_LAYER;
        self->m_LayerID = layerId;
        Script_Perform(index, self, self, 0, &result, static_cast<RValue*>(nullptr));
        self->m_InstanceFlags &= ~INSTANCE_ON_LAYER;
        self->m_LayerID = -1;
    }
    RELEASE_RValue(&result);
    Current_Object = savedObject, Current_Event_Type = savedType, Current_Event_Number = savedNumber;
}

void DrawRoomLayers(const float rect[4], int32_t typeMask)
{
    CRoom* room = g_RunningRoom;
    if (!room) return;
    // Layers run from the last on the list to the first, so where depth does not decide, the first
    // layer ends up on top.
    for (CLayer* layer = room->m_layers.m_pLast; layer; layer = layer->m_prev) {
        if (!Selected(layer, typeMask)) continue;
        // Depth, view, effect, shader and begin script are set up in this order and undone in
        // reverse, so the end script still runs under the layer's shader and inside its effect.
        SetLayerDepth(layer);
        Layer_SetView(layer);
        LayerEffect_Begin(layer, 8, 0);
        SetLayerShader(layer);
        ExecuteLayerScript(layer->m_id, layer->m_beginScript, 8, 0);
        DrawElements(layer, rect, room);
        ExecuteLayerScript(layer->m_id, layer->m_endScript, 8, 0);
        ResetLayerShader(layer);
        LayerEffect_End(layer, 8, 0);
        Layer_RestoreView(layer);
    }
    // Sends out what the last layer left in the batch, before the caller changes targets or
    // matrices.
    Graphics::Flush();
}

void ExecuteDrawEvent(const float rect[4], int type, int subtype, int32_t typeMask)
{
    std::memcpy(roomExtents, rect, sizeof roomExtents);
    CRoom* room = g_RunningRoom;
    if (!room) return;
    // A private copy, because rect may point at storage that an event changes, and all events of
    // the pass must get the same rectangle.
    const float area[4] = {rect[0], rect[1], rect[2], rect[3]};
    // Only fills RunLayerEvent's parameter: with clear false it stays false.
    bool cleared = false;
    // Layer effects take part in a pass only when some object has its event.
    const bool effects = obj_numb_event[type][subtype] > 0;
    for (CLayer* layer = room->m_layers.m_pLast; layer; layer = layer->m_prev) {
        if (!Selected(layer, typeMask)) continue;
        Layer_SetView(layer);
        if (effects) LayerEffect_Begin(layer, type, subtype);
        SetLayerShader(layer);
        if (LayerScriptsInUse()) ExecuteLayerScript(layer->m_id, layer->m_beginScript, type, subtype);
        // Set after the begin script, so a depth chosen by that script does not carry over into
        // the instances' events.
        SetLayerDepth(layer);
        RunLayerEvent(layer, type, subtype, area, false, cleared);
        if (LayerScriptsInUse()) ExecuteLayerScript(layer->m_id, layer->m_endScript, type, subtype);
        ResetLayerShader(layer);
        if (effects) LayerEffect_End(layer, type, subtype);
        Layer_RestoreView(layer);
    }
}

bool ExecutePreDrawEvent(const float rect[4], int type, int subtype, bool clear)
{
    std::memcpy(roomExtents, rect, sizeof roomExtents);
    CRoom* room = g_RunningRoom;
    if (!room) return false;
    const float area[4] = {rect[0], rect[1], rect[2], rect[3]};
    // Shared by all layers of the pass, so the buffer is cleared at most once.
    bool cleared = false;
    for (CLayer* layer = room->m_layers.m_pLast; layer; layer = layer->m_prev) {
        // Unlike ExecuteDrawEvent this takes no type mask and sets no layer view, depth or effect;
        // only the shader and the scripts surround the events.
        if (!layer->m_visible) continue;
        SetLayerShader(layer);
        ExecuteLayerScript(layer->m_id, layer->m_beginScript, type, subtype);
        RunLayerEvent(layer, type, subtype, area, clear, cleared);
        ExecuteLayerScript(layer->m_id, layer->m_endScript, type, subtype);
        ResetLayerShader(layer);
    }
    // False when no instance had the event, even if clear was asked for; the buffer is then
    // untouched and clearing is left to the caller.
    return clear && cleared;
}
