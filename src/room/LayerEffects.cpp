#include "room/LayerEffects.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/RunGlobals.h"
#include "core/Timing.h"
#include "gfx/EffectDefs.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/Primitives.h"
#include "gfx/RenderStates.h"
#include "gfx/Shader.h"
#include "gfx/Surface.h"
#include "gfx/VertexBatch.h"
#include "room/AppSurface.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/Room.h"

namespace {

enum CommonUniform { kVTime, kPTime, kDimensions, kTexelSize, kCamOffset, kPreMultiply, kCommonCount };
const char* const kCommonNames[kCommonCount] = {"qb_vTime", "qb_pTime", "qb_pSurfaceDimensions",
                                                "qb_pSurfaceTexelSize", "qb_pCamOffset", "qb_pPreMultiplyAlpha"};

struct Parameter {
    const EffectParameterInfo* info;
    int handle;
    std::vector<double> values;
};

struct FilterHost {
    const EffectInfo* info = nullptr;
    Shader* shader = nullptr;
    bool singleLayer = false;
    int tempSurface = -1;
    int64_t start = -1, elapsed = 0;
    int common[kCommonCount] = {};
    std::vector<Parameter> params;
    float world[16] = {}, view[16] = {}, projection[16] = {};
};

struct PooledSurface {
    int width, height, id, releasedFrame;
    bool inUse;
};

struct Manager {
    CRoom* room = nullptr;  // whose layers the hosts belong to
    std::map<int32_t, std::unique_ptr<FilterHost>> hosts;
    std::vector<PooledSurface> pool;
    int32_t frame = 0;
} g_effects;

int AcquireTempSurface(int width, int height)
{
    for (PooledSurface& p : g_effects.pool) {
        if (p.inUse || p.width != width || p.height != height || !GR_Surface_Exists(p.id)) continue;
        p.inUse = true;
        return p.id;
    }
    const int id = GR_Surface_Create(width, height, -1, eTextureFormat_A8R8G8B8);
    if (id >= 0) g_effects.pool.push_back({width, height, id, -1, true});
    return id;
}

void ReleaseTempSurface(int id)
{
    for (PooledSurface& p : g_effects.pool) {
        if (p.id != id) continue;
        if (!p.inUse) DebugConsoleOutput("Releasing temporary surface %d which is not in use\n", id);
        p.inUse = false;
        p.releasedFrame = g_effects.frame;
    }
}

void FreePool()
{
    for (const PooledSurface& p : g_effects.pool)
        if (GR_Surface_Exists(p.id)) GR_Surface_Free(p.id, true);
    g_effects.pool.clear();
}

// A layer's stored values (floats, or texts for samplers) replace the defaults.
void ApplyStored(FilterHost& host, const CLayerEffectInfo* stored)
{
    if (!stored) return;
    for (int32_t i = 0; i < stored->m_numParams; ++i) {
        const CLayerEffectParam& s = stored->m_params[i];
        if (!s.m_name || s.m_type != 1 || s.m_count <= 0) continue;
        for (Parameter& p : host.params) {
            if (p.info->name != s.m_name) continue;
            p.values.assign(static_cast<const float*>(s.m_values), static_cast<const float*>(s.m_values) + s.m_count);
        }
    }
}

std::unique_ptr<FilterHost> MakeHost(const char* effectName, const CLayerEffectInfo* stored, bool singleLayer)
{
    const EffectInfo* info = GetEffectInfo(effectName);
    // Only filters run here; an effect's constructor script has nothing to
    // attach to, and a filter without its shader draws its layer unchanged.
    if (info->type != kEffectFilter) return nullptr;
    Shader* shader = GetShader(Shader_Find(info->shaderOrScript.c_str()));
    if (!shader) return nullptr;
    auto host = std::make_unique<FilterHost>();
    host->info = info;
    host->shader = shader;
    host->singleLayer = singleLayer;
    for (int i = 0; i < kCommonCount; ++i) host->common[i] = Shader_Get_Uniform_Handle(shader, kCommonNames[i]);
    for (const EffectParameterInfo& p : info->params) {
        if (p.type == kEffectSampler) continue;
        host->params.push_back({&p, Shader_Get_Uniform_Handle(shader, p.name.c_str()), p.defaults});
    }
    ApplyStored(*host, stored);
    return host;
}

bool HasPrefix(const char* name, const char* prefix) { return name && std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

// The applied filters of the running room, made when it is first seen.
void SetUpRoom(CRoom* room)
{
    if (g_effects.room == room) return;
    g_effects.hosts.clear();
    g_effects.room = room;
    if (!room) return;
    for (CLayer* layer = room->m_layers.m_pFirst; layer; layer = layer->m_next) {
        std::unique_ptr<FilterHost> host;
        if (layer->m_effectInfo) {
            host = MakeHost(layer->m_effectInfo->m_effectType, layer->m_effectInfo,
                            layer->m_effectInfo->m_affectsSingleLayer);
        } else if (HasPrefix(layer->m_name, "effect_") || HasPrefix(layer->m_name, "filter_")) {
            host = MakeHost(("_" + std::string(layer->m_name)).c_str(), nullptr, false);
        }
        if (!host) continue;
        room->AddEffectLayerID(layer->m_id);
        g_effects.hosts[layer->m_id] = std::move(host);
    }
}

FilterHost* HostOf(const CLayer* layer)
{
    SetUpRoom(g_RunningRoom);
    const auto found = g_effects.hosts.find(layer->m_id);
    return found == g_effects.hosts.end() ? nullptr : found->second.get();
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

// A float value v modulated by the period p: the fraction of the cycle of
// length p / |v| that time t has reached, negative for a negative v.
double Modulated(double v, double p, double t)
{
    if (p <= 0 || v == 0 || std::isnan(v)) return v;
    const double d = p / std::fabs(v);
    const double f = std::fmod(t, d) / d;
    return v > 0 ? f : -f;
}

void SendParameters(const FilterHost& host, double t)
{
    for (const Parameter& p : host.params) {
        if (p.handle < 0 || p.values.empty()) continue;
        const int count = int(p.values.size());
        if (p.info->type == kEffectFloat) {
            std::vector<float> v(p.values.size());
            for (size_t i = 0; i < v.size(); ++i) v[i] = float(Modulated(p.values[i], p.info->period, t));
            if (count == 1) Shader_Set_Uniform_F(p.handle, 1, v[0], 0, 0, 0);
            else Shader_Set_Uniform_FA(p.handle, count, v.data());
        } else if (p.info->type == kEffectInt || p.info->type == kEffectBool) {
            std::vector<int> v(p.values.size());
            for (size_t i = 0; i < v.size(); ++i) v[i] = int(p.values[i]);
            if (count == 1) Shader_Set_Uniform_I(p.handle, 1, v[0], 0, 0, 0);
            else Shader_Set_Uniform_IA(p.handle, count, v.data());
        }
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

void EffectsManager_StepEffectsForRoom(CRoom* room)
{
    if (!room) room = g_RunningRoom;
    if (room == g_RunningRoom) SetUpRoom(room);
    if (room && room == g_effects.room) {
        for (auto& [id, host] : g_effects.hosts) {
            CLayer* layer = CLayerManager::GetLayerFromID(room, id);
            if (!layer) continue;
            layer->m_effectEnabled = layer->m_effectToBeEnabled;
            if (!layer->m_visible || !layer->m_effectEnabled) continue;
            const int64_t now = Timing_Time();
            if (host->start < 0) host->start = now;
            else host->elapsed = now - host->start;
        }
    }
    auto& pool = g_effects.pool;
    for (size_t i = 0; i < pool.size();) {
        const PooledSurface& p = pool[i];
        if ((p.inUse || g_effects.frame - p.releasedFrame <= 1) && GR_Surface_Exists(p.id)) {
            ++i;
            continue;
        }
        if (GR_Surface_Exists(p.id)) GR_Surface_Free(p.id, true);
        pool[i] = pool.back();
        pool.pop_back();
    }
    ++g_effects.frame;
}

void LayerEffect_Begin(CLayer* layer, int eventType, int eventSubtype)
{
    if (!layer->m_effectEnabled || eventType != 8 || eventSubtype != 0) return;
    FilterHost* host = HostOf(layer);
    if (!host || !host->singleLayer) return;
    int w = 0, h = 0;
    TargetSize(w, h);
    if (w <= 0 || h <= 0) return;
    const int surface = AcquireTempSurface(w, h);
    if (surface < 0) return;
    Graphics::GetMatrix(MATRIX_WORLD, host->world);
    Graphics::GetMatrix(MATRIX_VIEW, host->view);
    Graphics::GetMatrix(MATRIX_PROJECTION, host->projection);
    // A surface's projection runs the other way up from the screen's.
    if (g_RenderTargetSign == 1)
        for (int i : {1, 5, 9, 13}) host->projection[i] = -host->projection[i];
    if (!QXQBL_surface_set_target_ext(0, surface, -1)) {
        ReleaseTempSurface(surface);
        return;
    }
    host->tempSurface = surface;
    GR_Draw_Clear_Alpha(0, 0);
    Graphics::SetMatrices(host->world, host->view, host->projection);
    g_States.SaveStates();
    // The layer's coverage collects in the surface's alpha.
    if (g_States.GetRenderState(33) == 0 && g_States.GetRenderState(6) == 5 && g_States.GetRenderState(7) == 6) {
        g_States.SetRenderState(33, 1);
        g_States.SetRenderState(34, 8);
        g_States.SetRenderState(35, 2);
    }
}

void LayerEffect_End(CLayer* layer, int eventType, int eventSubtype)
{
    if (!layer->m_effectEnabled || eventType != 8 || eventSubtype != 0) return;
    FilterHost* host = HostOf(layer);
    if (!host || QXQBL_surface_get_target() == -1) return;
    const int target = QXQBL_surface_get_target();
    const int w = GR_Surface_Get_Width(target), h = GR_Surface_Get_Height(target);
    const bool single = host->tempSurface != -1;
    if (!single && host->singleLayer) return;  // its begin found no surface to draw into
    int source = target, destination = -1;
    if (single) {
        Graphics::Flush();
        g_States.RestoreStates(true);
        QXQBL_surface_reset_target();
        Graphics::SetMatrices(host->world, host->view, host->projection);
    } else {
        destination = AcquireTempSurface(w, h);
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
    Shader_Set(host->shader);
    FlushShader();
    g_States.SetRenderState(1, 0);
    g_States.SetRenderState(4, 0);
    g_States.SetRenderState(12, 0);
    g_States.SetRenderState(24, 0xFFFFFFFFu);
    g_States.SetRenderState(8, 0);
    Identity();
    const double t = double(host->elapsed) / 1000000.0;
    Shader_Set_Uniform_F(host->common[kVTime], 1, t, 0, 0, 0);
    Shader_Set_Uniform_F(host->common[kPTime], 1, t, 0, 0, 0);
    Shader_Set_Uniform_F(host->common[kDimensions], 2, w, h, 0, 0);
    Shader_Set_Uniform_F(host->common[kTexelSize], 2, w > 0 ? 1.0 / w : 0, h > 0 ? 1.0 / h : 0, 0, 0);
    Shader_Set_Uniform_F(host->common[kCamOffset], 2, cx, cy, 0, 0);
    Shader_Set_Uniform_F(host->common[kPreMultiply], 1, single ? 1 : 0, 0, 0, 0);
    SendParameters(*host, t);
    if (single) {
        // The surface holds premultiplied colours.
        g_States.SetRenderState(12, 1);
        g_States.SetRenderState(33, 0);
        g_States.SetRenderState(6, 2);
        g_States.SetRenderState(7, 6);
    }
    GR_3D_Set_Depth(0);
    const int* port = Graphics_ViewPort();
    const int savedPort[4] = {port[0], port[1], port[2], port[3]};
    if (!single) GR_D3D_Set_View_Port(0, 0, w, h);
    DrawOver(source, w, h);
    if (!single) {
        // The filtered copy replaces the target's pixels.
        QXQBL_surface_reset_target();
        GR_D3D_Set_View_Port(0, 0, w, h);
        Identity();
        Shader_Set(nullptr);
        FlushShader();
        DrawOver(destination, w, h);
        ReleaseTempSurface(destination);
        GR_D3D_Set_View_Port(savedPort[0], savedPort[1], savedPort[2], savedPort[3]);
    } else {
        ReleaseTempSurface(host->tempSurface);
        host->tempSurface = -1;
    }
    g_States.RestoreStates(true);
    Shader_Set(savedShader);
    FlushShader();
    GR_3D_Set_Depth(depth);
    Graphics::SetMatrices(world, view, projection);
}

void EffectsManager_RoomEnd()
{
    for (auto& [id, host] : g_effects.hosts)
        if (host->tempSurface != -1) ReleaseTempSurface(host->tempSurface);
    g_effects.hosts.clear();
    g_effects.room = nullptr;
}

void EffectsManager_Clean()
{
    g_effects.hosts.clear();
    g_effects.room = nullptr;
    FreePool();
    g_effects.frame = 0;
}
