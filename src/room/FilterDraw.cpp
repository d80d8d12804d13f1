// A filter's drawing around its layer. A single-layer filter redirects the
// layer into a temporary surface at "layer_begin" and composites it back
// through its shader at "layer_end"; a whole-target filter runs its shader
// over everything drawn so far on the target at "layer_end". Both act in
// the main draw pass only.
#include <cmath>
#include <vector>

#include "core/Array.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "gfx/EffectDefs.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/Primitives.h"
#include "gfx/RenderStates.h"
#include "gfx/Shader.h"
#include "gfx/Surface.h"
#include "gfx/Texture.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "object/EventDispatch.h"
#include "room/AppSurface.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/EffectObjects.h"
#include "room/GuiState.h"
#include "room/LayerEffects.h"
#include "room/Room.h"
#include "room/RoomDraw.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

namespace {

bool InMainDrawPass() { return Current_Event_Type == 8 && Current_Event_Number == 0; }

bool AffectsSingleLayer(CFilterHost* host)
{
    const RValue* flag = GetObjectVar(host, "qbAffectsSingleLayerOnly", nullptr);
    return flag && flag->Kind() != VALUE_UNSET && flag->Kind() != VALUE_UNDEFINED && INT32_RValue(flag) != 0;
}

// A float value v modulated by the period p: the fraction of the cycle of
// length p / |v| that time t has reached, negative for a negative v.
float Modulated(double v, double p, double t)
{
    if (p <= 0 || v == 0 || std::isnan(v)) return float(v);
    const double d = p / std::fabs(v);
    const double f = std::fmod(t, d) / d;
    return float(v > 0 ? f : -f);
}

// The sprite a sampler's value names: its texture's first frame on the
// parameter's unit, its size in the "Dimensions" and "TexelSize" uniforms,
// and the unit's wrap and filter from the parameter's options.
void BindSampler(const CFilterHost& host, size_t i, const EffectParameterInfo& p, const RValue* value)
{
    const int unit = host.m_handles[i];
    const int32_t index = INT32_RValue(value);
    if (unit < 0 || unit >= kTextureStages || !Sprite_Exists(index)) return;
    const CSprite* sprite = Sprite_Data(index);
    if (!sprite || sprite->m_type != SPRITE_BITMAP || sprite->m_numFrames < 1) return;
    RTexture* slot = nullptr;
    if (sprite->m_pageEntries) {
        if (const QXTPageEntry* entry = sprite->m_pageEntries[0]) slot = GR_Texture_Get(entry->tp, false, false, false, true);
    } else if (sprite->m_textures && sprite->m_numTextures > 0 && sprite->m_textures[0] >= 0) {
        slot = GR_Texture_Get(sprite->m_textures[0], false, false, false, true);
    }
    if (!slot || !slot->texture) return;
    Graphics::Flush();
    // The unit's states are sent first: a texture takes them when it is
    // bound, and the batch rebinds only the first unit before it draws.
    g_States.SetSamplerState(unit, 2, p.repeat ? 0 : 1);
    g_States.SetSamplerState(unit, 3, p.repeat ? 0 : 1);
    g_States.SetSamplerState(unit, 0, p.filter ? 1 : 0);
    g_States.SetSamplerState(unit, 1, p.filter ? 1 : 0);
    g_States.Flush();
    Graphics::SetTexture(unit, slot->texture);
    const double w = sprite->m_width, h = sprite->m_height;
    Shader_Set_Uniform_F(host.m_dimensions[i], 2, w, h, 0, 0);
    Shader_Set_Uniform_F(host.m_texelSizes[i], 2, w > 0 ? 1.0 / w : 0, h > 0 ? 1.0 / h : 0, 0, 0);
}

// Each parameter's current member value to its uniform or sampler.
void SendParameters(CFilterHost& host, double t)
{
    const std::vector<EffectParameterInfo>& params = host.m_info->params;
    for (size_t i = 0; i < params.size() && i < host.m_handles.size(); ++i) {
        const EffectParameterInfo& p = params[i];
        bool found = false;
        RValue* value = GetObjectVar(&host, p.name.c_str(), &found);
        if (!found || host.m_handles[i] < 0) continue;
        if (value->Kind() != VALUE_ARRAY) {
            if (p.type == kEffectInt || p.type == kEffectBool) Shader_Set_Uniform_I(host.m_handles[i], 1, INT32_RValue(value), 0, 0, 0);
            else if (p.type == kEffectFloat) Shader_Set_Uniform_F(host.m_handles[i], 1, Modulated(REAL_RValue_Ex(value), p.period, t), 0, 0, 0);
            else if (p.type == kEffectSampler) BindSampler(host, i, p, value);
            continue;
        }
        const int32_t count = Array_GetLength(value->pRefArray);
        if (count < 1 || p.type == kEffectSampler) continue;
        if (p.type == kEffectFloat) {
            std::vector<float> v(size_t(count), 0.0f);
            for (int32_t k = 0; k < count; ++k)
                if (const RValue* e = ARRAY_RVAL_RValue(value, k)) v[size_t(k)] = Modulated(REAL_RValue_Ex(e), p.period, t);
            Shader_Set_Uniform_FA(host.m_handles[i], count, v.data());
        } else if (p.type == kEffectInt || p.type == kEffectBool) {
            std::vector<int> v(size_t(count), 0);
            for (int32_t k = 0; k < count; ++k)
                if (const RValue* e = ARRAY_RVAL_RValue(value, k)) v[size_t(k)] = INT32_RValue(e);
            Shader_Set_Uniform_IA(host.m_handles[i], count, v.data());
        }
    }
}

void TargetSize(int& w, int& h)
{
    const int target = QXQBL_surface_get_target();
    if (target != -1) {
        w = GR_Surface_Get_Width(target), h = GR_Surface_Get_Height(target);
    } else {
        w = DeviceWidth(), h = DeviceHeight();
    }
}

// With views the filter touches only the current view's part of the target:
// its own surface whole, else its port.
void ScissorToView()
{
    const CRoom* room = g_RunningRoom;
    if (!room || !room->m_enableViews || g_CurrentViewIndex < 0 || g_CurrentViewIndex >= kRoomViewCount) return;
    const CRoomView* view = room->m_views[g_CurrentViewIndex];
    if (!view) return;
    if (view->m_surfaceId != -1 && GR_Surface_Exists(view->m_surfaceId)) {
        Graphics::ScissorRect(0, 0, GR_Surface_Get_Width(view->m_surfaceId), GR_Surface_Get_Height(view->m_surfaceId));
    } else {
        Graphics::ScissorRect(int(float(view->m_xport) * DisplayScaleX), int(float(view->m_yport) * DisplayScaleY),
                              int(float(view->m_wport) * DisplayScaleX), int(float(view->m_hport) * DisplayScaleY));
    }
}

// The source surface over the whole current target, in clip space.
void DrawOver(int source, int w, int h)
{
    const float o = float(g_RenderTargetSign);
    GR_Surface_Draw(source, -1, o, 2.0f / float(w), -2.0f / float(h) * o, 0, 0xFFFFFF, 1);
    Graphics::Flush();
}

void Identity()
{
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Graphics::SetMatrices(id, id, id);
}

} // namespace

void FilterHost_LayerBegin(CFilterHost* host)
{
    if (!InMainDrawPass() || !AffectsSingleLayer(host)) return;
    int w = 0, h = 0;
    TargetSize(w, h);
    if (w <= 0 || h <= 0) return;
    const int surface = EffectsManager_AcquireTempSurface(w, h);
    if (surface < 0) return;
    Graphics::GetMatrix(MATRIX_WORLD, host->m_world);
    Graphics::GetMatrix(MATRIX_VIEW, host->m_view);
    Graphics::GetMatrix(MATRIX_PROJECTION, host->m_projection);
    // A surface's projection runs the other way up from the screen's.
    float projection[16];
    for (int i = 0; i < 16; ++i) projection[i] = host->m_projection[i];
    if (g_RenderTargetSign == 1)
        for (int i : {1, 5, 9, 13}) projection[i] = -projection[i];
    if (!QXQBL_surface_set_target_ext(0, surface, -1)) {
        EffectsManager_ReleaseTempSurface(surface);
        return;
    }
    host->m_tempSurface = surface;
    GR_Draw_Clear_Alpha(0, 0);
    Graphics::SetMatrices(host->m_world, host->m_view, projection);
    g_States.SaveStates();
    // The layer's coverage collects in the surface's alpha.
    if (g_States.GetRenderState(33) == 0 && g_States.GetRenderState(6) == 5 && g_States.GetRenderState(7) == 6) {
        g_States.SetRenderState(33, 1);
        g_States.SetRenderState(34, 8);
        g_States.SetRenderState(35, 2);
    }
}

void FilterHost_LayerEnd(CFilterHost* host)
{
    // Drawing straight to the screen there is no target to read back.
    const int target = QXQBL_surface_get_target();
    if (!InMainDrawPass() || target == -1) return;
    const int w = GR_Surface_Get_Width(target), h = GR_Surface_Get_Height(target);
    if (w <= 0 || h <= 0) return;
    const bool single = host->m_tempSurface != -1;
    // A single-layer filter whose begin found no surface draws its layer unchanged.
    if (!single && AffectsSingleLayer(host)) return;
    int source = target, destination = -1;
    if (single) {
        Graphics::Flush();
        g_States.RestoreStates(true);
        QXQBL_surface_reset_target();
        // The target's own matrices again (the screen's projection unturned).
        Graphics::SetMatrices(host->m_world, host->m_view, host->m_projection);
    } else {
        destination = EffectsManager_AcquireTempSurface(w, h);
        if (destination < 0) return;
    }
    Shader* savedShader = Shader_Current();
    g_States.SaveStates();
    float world[16], view[16], projection[16];
    Graphics::GetMatrix(MATRIX_WORLD, world);
    Graphics::GetMatrix(MATRIX_VIEW, view);
    Graphics::GetMatrix(MATRIX_PROJECTION, projection);
    const float depth = g_DrawingDepth;
    const CCamera* camera = CameraManager().GetActiveCamera();
    const float cx = camera ? camera->GetViewX() : 0, cy = camera ? camera->GetViewY() : 0;
    if (!single) QXQBL_surface_set_target_ext(0, destination, -1);
    Shader_Set(host->m_shader);
    FlushShader();
    g_States.SetRenderState(1, 0);
    g_States.SetRenderState(4, 0);
    g_States.SetRenderState(12, 0);
    g_States.SetRenderState(24, 0xFFFFFFFFu);
    g_States.SetRenderState(8, 0);
    Identity();
    const double t = double(host->m_elapsed) / 1000000.0;
    Shader_Set_Uniform_F(host->m_common[CFilterHost::kVTime], 1, t, 0, 0, 0);
    Shader_Set_Uniform_F(host->m_common[CFilterHost::kPTime], 1, t, 0, 0, 0);
    Shader_Set_Uniform_F(host->m_common[CFilterHost::kDimensions], 2, w, h, 0, 0);
    Shader_Set_Uniform_F(host->m_common[CFilterHost::kTexelSize], 2, 1.0 / w, 1.0 / h, 0, 0);
    Shader_Set_Uniform_F(host->m_common[CFilterHost::kCamOffset], 2, cx, cy, 0, 0);
    Shader_Set_Uniform_F(host->m_common[CFilterHost::kPreMultiply], 1, single ? 1 : 0, 0, 0, 0);
    SendParameters(*host, t);
    if (single) {
        // The surface holds premultiplied colours.
        g_States.SetRenderState(12, 1);
        g_States.SetRenderState(33, 0);
        g_States.SetRenderState(6, 2);
        g_States.SetRenderState(7, 6);
    }
    GR_3D_Set_Depth(0);
    ScissorToView();
    DrawOver(source, w, h);
    if (!single) {
        // The filtered copy replaces the target's pixels, in this view's part only.
        QXQBL_surface_reset_target();
        const int* port = Graphics_ViewPort();
        const int savedPort[4] = {port[0], port[1], port[2], port[3]};
        GR_D3D_Set_View_Port(0, 0, w, h);
        ScissorToView();
        Identity();
        Shader_Set(nullptr);
        FlushShader();
        DrawOver(destination, w, h);
        EffectsManager_ReleaseTempSurface(destination);
        GR_D3D_Set_View_Port(savedPort[0], savedPort[1], savedPort[2], savedPort[3]);
    } else {
        EffectsManager_ReleaseTempSurface(host->m_tempSurface);
        host->m_tempSurface = -1;
    }
    g_States.RestoreStates(true);
    Shader_Set(savedShader);
    FlushShader();
    GR_3D_Set_Depth(depth);
    Graphics::SetMatrices(world, view, projection);
}
