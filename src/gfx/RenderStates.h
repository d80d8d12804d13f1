// The render-state cache: states are written here when set and reach the GL
// only when the cache is flushed, and then only those that changed. The
// vertex batch breaks whenever something is dirty, so a state change never
// touches vertices already batched.
#pragma once

#include <cstdint>

class Buffer_Standard;

constexpr int kRenderStateCount = 38;
constexpr int kSamplerStateCount = 10;
constexpr int kTextureStages = 8;
constexpr int kStateStackSize = 31;

using eRenderState = int;
using eSamplerState = int;

struct RenderStateSnapshot {
    uint32_t render[kRenderStateCount];
    uint32_t sampler[kTextureStages * kSamplerStateCount];
    void* textures[kTextureStages];
};

struct RenderStateManager {
    uint64_t renderDirty;
    uint64_t samplerDirty[2];
    uint32_t appliedRender[kRenderStateCount];
    uint32_t appliedSampler[kTextureStages * kSamplerStateCount];
    void* currentTextures[kTextureStages];
    uint32_t pendingRender[kRenderStateCount];
    uint32_t pendingSampler[kTextureStages * kSamplerStateCount];
    uint64_t anyDirty;
    // One spare beyond the stack's size takes a push that overflowed.
    RenderStateSnapshot stack[kStateStackSize + 1];
    int stackCount;

    void SetRenderState(eRenderState state, uint32_t value);
    void SetSamplerState(int stage, eSamplerState state, uint32_t value);
    uint32_t GetRenderState(eRenderState state) const;
    uint32_t GetSamplerState(int stage, eSamplerState state) const;
    uint32_t GetCurrentSamplerState(int stage, eSamplerState state) const;
    void SetTexture(int stage, void* texture);
    void ClearTexture(void* texture);
    void SaveStates();
    void RestoreStates(bool flush);
    uint32_t PeekPrevState(eRenderState state) const;
    void Flush();
    void Force();
    void Reset();
    // Marks every state dirty without sending anything.
    void MarkAllDirty();
    // The pending render states 1 to 37, each as a u32, for the debugger's
    // runtime-state message; answers how many were written.
    int WriteStatesToBuffer(Buffer_Standard* buffer) const;
};

extern RenderStateManager g_States;

// What the flushed states left for the draws to read: the programs pick
// fog, alpha test and lights from these, and the GL holds the rest.
struct GLStateMirror {
    bool fogEnabled;
    float fogColour[4];
    float fogStart, fogEnd;
    bool alphaTestEnabled;
    int alphaRef;
    bool lightingEnabled;
    int cullMode;
    uint32_t blendSrc, blendDest, blendSrcAlpha, blendDestAlpha;
    uint32_t blendEquation, blendEquationAlpha;
    uint32_t stencilFunc;
    int stencilRef;
    uint32_t stencilReadMask;
    uint32_t stencilFail, stencilDepthFail, stencilPass;
    struct Stage {
        int magFilter, minFilter, mipFilter, wrapU, wrapV;
        float minMip, maxMip, mipBias;
        int maxAniso;
    } stages[kTextureStages];
    // Raised by every sampler change, so that textures set up under an
    // older version take the new parameters when next bound.
    int textureParameterVersion;
};

extern GLStateMirror g_GLMirror;

namespace Graphics {
// Sends one state to the GL and its mirror; states outside 1..37 and
// stages outside 0..7 are ignored.
void SetRenderState(eRenderState state, uint32_t value);
void SetSamplerState(int stage, eSamplerState state, uint32_t value);
} // namespace Graphics

// The state values' GL meanings, one table each.
uint32_t RenderState_CompareFunc(uint32_t value);
uint32_t RenderState_BlendFactor(uint32_t value);
uint32_t RenderState_BlendFactorAlpha(uint32_t value);
uint32_t RenderState_StencilOp(uint32_t value);

void GR_D3D_Set_Blend_Ext(int source, int dest);
void GR_D3D_Set_Blend(int mode);
void GR_D3D_Set_Lighting(bool on);
void GR_D3D_Set_Texture_Interpolation(bool linear);
bool GR_D3D_Get_Texture_Interpolation();
void GR_D3D_Settings_Init();

// The runner's calls: rewrite every state at a frame step's start; save the
// states at game start.
void RenderStateManager_Force();
void RenderStateManager_SaveStates();
