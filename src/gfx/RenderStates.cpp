/*
 * Keeps the render and sampler states the program wants and sends the changed ones to OpenGL ES
 * when flushed. Setters write pending values and mark a dirty bit where they differ from the
 * applied values; Flush walks those bits in index order and calls Graphics::SetRenderState and
 * Graphics::SetSamplerState. Those two translate numbered states into GL calls, and store in
 * g_GLMirror what has no GL call of its own or must be sent together with other values. SaveStates
 * and RestoreStates stack copies of the pending side, so a restore also takes effect through the
 * dirty bits.
 */
#include "gfx/RenderStates.h"

#include <GLES3/gl3.h>

#include <cstring>

#include "core/Console.h"
#include "data/Buffer.h"
#include "gfx/GraphicsCapabilities.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/VertexBatch.h"

RenderStateManager g_States;
// The GL's own start values: the first flush sends a group's call before
// all of its states have been walked.
GLStateMirror g_GLMirror = [] {
    // Zero is not a valid comparison function or blend equation in GL, and a call holding one
    // invalid value is rejected whole, so these fields need real start values.
    GLStateMirror m{};
    m.fogEnd = 1.0f;
    m.blendSrc = m.blendSrcAlpha = GL_ONE;
    m.blendDest = m.blendDestAlpha = GL_ZERO;
    m.blendEquation = m.blendEquationAlpha = GL_FUNC_ADD;
    m.stencilFunc = GL_ALWAYS;
    m.stencilReadMask = 0xFFFFFFFFu;
    m.stencilFail = m.stencilDepthFail = m.stencilPass = GL_KEEP;
    return m;
}();

namespace {

constexpr uint64_t kAll = ~uint64_t{0};

// Float states travel through the same uint32_t arrays as bit patterns, 1.0f as 0x3F800000.
// Copying the bytes avoids the undefined behaviour of a pointer cast.
uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
float BitsFloat(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// The defaults Reset stores; states 0, 36 and 37 keep what they hold.
uint32_t DefaultRenderState(int i)
{
    switch (i) {
    case 2: return 3;
    case 3: return 2;
    case 4: return 1;
    // States 6 and 7 become GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA, the usual transparency; 34
    // and 35 below do the same for the alpha channel.
    case 6: return 5;
    case 7: return 6;
    // Translates to GL_LEQUAL, so a fragment at equal depth still passes.
    case 9: return 4;
    case 11: return 5;
    case 12: return 1;
    case 16: return 1;
    case 18: return FloatBits(1.0f);
    case 23: return 3;
    case 24: return 15;
    case 26: case 27: case 28: return 1;
    // One past the end of the comparison table, which RenderState_CompareFunc turns into
    // GL_ALWAYS.
    case 29: return 8;
    case 31: case 32: return 0xFFFFFFFFu;
    case 34: return 5;
    case 35: return 6;
    default: return 0;
    }
}

// Indexed by sampler state and repeated for every stage by Reset. Entries 5 to 7 are float bit
// patterns, which is why the largest mip level is written in hexadecimal.
constexpr uint32_t kSamplerDefaults[kSamplerStateCount] = {1, 1, 1, 1, 1, 0, 0x41800000u /* 16.0f */, 0, 16, 2};

// MIN and MAX depend on an extension; without it they fall back to addition with a console
// message, so the result is always an equation GL accepts.
uint32_t BlendEquation(uint32_t value)
{
    switch (value) {
    case 1: return GL_FUNC_REVERSE_SUBTRACT;
    case 2: return GL_FUNC_SUBTRACT;
    case 3:
    case 4:
        if (SupportMinMaxBlending) return value == 3 ? GL_MIN : GL_MAX;
        DebugConsoleOutput("Trying to set blend equation %s but GL_EXT_blend_minmax is not supported!\n",
                           value == 3 ? "MIN" : "MAX");
        return GL_FUNC_ADD;
    default: return GL_FUNC_ADD;
    }
}

// GL takes the four factors in one call, so a change to one resends the other three from the
// mirror. The stencil senders below work the same way.
void SendBlendFunc()
{
    glBlendFuncSeparate(g_GLMirror.blendSrc, g_GLMirror.blendDest, g_GLMirror.blendSrcAlpha,
                        g_GLMirror.blendDestAlpha);
}
void SendStencilOp()
{
    glStencilOp(g_GLMirror.stencilFail, g_GLMirror.stencilDepthFail, g_GLMirror.stencilPass);
}
void SendStencilFunc()
{
    glStencilFunc(g_GLMirror.stencilFunc, g_GLMirror.stencilRef, g_GLMirror.stencilReadMask);
}
void Toggle(GLenum cap, uint32_t value)
{
    if (value != 0) glEnable(cap);
    else glDisable(cap);
}

void SetBit(uint64_t& word, int bit, bool on)
{
    if (on) word |= uint64_t{1} << bit;
    else word &= ~(uint64_t{1} << bit);
}

} // namespace

// Values from 8 up mean GL_ALWAYS, so an unknown number lets fragments through instead of causing
// a GL error.
uint32_t RenderState_CompareFunc(uint32_t value)
{
    static constexpr uint32_t kTable[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL};
    return value < 8 ? kTable[value] : GL_ALWAYS;
}
uint32_t RenderState_BlendFactor(uint32_t value)
{
    static constexpr uint32_t kTable[] = {GL_ZERO, GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                                          GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR,
                                          GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
    return value < 12 ? kTable[value] : GL_ZERO;
}
// Same numbering as RenderState_BlendFactor, but colour factors become their alpha counterparts: 3
// is GL_SRC_ALPHA here and GL_SRC_COLOR there.
uint32_t RenderState_BlendFactorAlpha(uint32_t value)
{
    static constexpr uint32_t kTable[] = {GL_ZERO, GL_ZERO, GL_ONE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA,
                                          GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA,
                                          GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE};
    return value < 12 ? kTable[value] : GL_ZERO;
}
// 7 and 8 give the same clamping GL_INCR and GL_DECR as 4 and 5.
uint32_t RenderState_StencilOp(uint32_t value)
{
    static constexpr uint32_t kTable[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR, GL_DECR};
    return value < 9 ? kTable[value] : GL_KEEP;
}

void RenderStateManager::SetRenderState(eRenderState state, uint32_t value)
{
    if (value == pendingRender[state]) return;
    // The bit is cleared again when the value returns to what was last applied: with 1 applied,
    // setting 0 and then 1 before a flush sends nothing.
    SetBit(renderDirty, state, value != appliedRender[state]);
    pendingRender[state] = value;
    // Non-zero when anything is waiting. Sampler changes are folded into bit 0, so that bit says
    // nothing about render state 0 in particular.
    anyDirty = renderDirty | ((samplerDirty[0] | samplerDirty[1]) != 0 ? 1 : 0);
}

void RenderStateManager::SetSamplerState(int stage, eSamplerState state, uint32_t value)
{
    if (stage < 0 || stage >= kTextureStages || state < 0 || state >= kSamplerStateCount) return;
    // Stages lie one after another in a flat array, and the same index picks the dirty bit across
    // two 64-bit words: 67 is bit 3 of the second word.
    const int b = stage * kSamplerStateCount + state;
    if (value == pendingSampler[b]) return;
    SetBit(samplerDirty[b / 64], b % 64, value != appliedSampler[b]);
    pendingSampler[b] = value;
    anyDirty = renderDirty | ((samplerDirty[0] | samplerDirty[1]) != 0 ? 1 : 0);
}

// Returns the pending value, which GL may not have received yet.
uint32_t RenderStateManager::GetRenderState(eRenderState state) const
{
    return state >= 0 && state < kRenderStateCount ? pendingRender[state] : 0;
}
uint32_t RenderStateManager::GetSamplerState(int stage, eSamplerState state) const
{
    if (stage < 0 || stage >= kTextureStages || state < 0 || state >= kSamplerStateCount) return 0;
    return pendingSampler[stage * kSamplerStateCount + state];
}
// Unlike GetSamplerState, this reads the value last sent by a flush.
uint32_t RenderStateManager::GetCurrentSamplerState(int stage, eSamplerState state) const
{
    if (stage < 0 || stage >= kTextureStages || state < 0 || state >= kSamplerStateCount) return 0;
    return appliedSampler[stage * kSamplerStateCount + state];
}

// Records the binding without touching GL, so that SaveStates can store it.
void RenderStateManager::SetTexture(int stage, void* texture)
{
    if (stage >= 0 && stage < kTextureStages) currentTextures[stage] = texture;
}

// Forgets a texture in the current bindings and in the saved snapshots, so that a later
// RestoreStates does not bind a pointer that is no longer valid.
void RenderStateManager::ClearTexture(void* texture)
{
    if (!texture) return;
    for (void*& t : currentTextures)
        if (t == texture) t = nullptr;
    for (int s = 0; s < stackCount; ++s)
        for (void*& t : stack[s].textures)
            if (t == texture) t = nullptr;
}

void RenderStateManager::SaveStates()
{
    RenderStateSnapshot& snap = stack[stackCount];
    // Pending values are saved, so changes not yet flushed are part of the snapshot.
    std::memcpy(snap.render, pendingRender, sizeof snap.render);
    std::memcpy(snap.sampler, pendingSampler, sizeof snap.sampler);
    std::memcpy(snap.textures, currentTextures, sizeof snap.textures);
    if (stackCount < kStateStackSize) ++stackCount;
    else DebugConsoleOutput("GPU state stack has run out of space\n");
}

void RenderStateManager::RestoreStates(bool flush)
{
    if (stackCount == 0) DebugConsoleOutput("Attempting to drop below bottom of GPU state stack\n");
    else --stackCount;
    const RenderStateSnapshot& snap = stack[stackCount];
    // Going through the setters marks just the values that differ from the applied ones, so
    // restoring an unchanged state costs no GL calls.
    for (int i = 0; i < kRenderStateCount; ++i) SetRenderState(i, snap.render[i]);
    for (int b = 0; b < kTextureStages * kSamplerStateCount; ++b)
        SetSamplerState(b / kSamplerStateCount, b % kSamplerStateCount, snap.sampler[b]);
    // Saved textures are bound again only on this path; without flush the current bindings stay as
    // they are.
    if (flush) {
        // Copied first: binding a texture records it into the snapshot's slots.
        void* textures[kTextureStages];
        std::memcpy(textures, snap.textures, sizeof textures);
        // Sends what is batched before the bindings change, so that it is not drawn with the
        // restored textures.
        Graphics::Flush();
        for (int s = 0; s < kTextureStages; ++s) Graphics::SetTexture(s, textures[s]);
    }
}

// Reads the value as it was at the latest SaveStates without popping it. An empty stack gives 0
// and a message, which looks the same as a stored 0.
uint32_t RenderStateManager::PeekPrevState(eRenderState state) const
{
    if (stackCount == 0) {
        DebugConsoleOutput("RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
        return 0;
    }
    return state >= 0 && state < kRenderStateCount ? stack[stackCount - 1].render[state] : 0;
}

void RenderStateManager::Flush()
{
    if (renderDirty != 0) {
        for (int i = 0; i < kRenderStateCount; ++i) {
            // Bits beyond the last state, which MarkAllDirty also sets, are never visited; the
            // word is simply zeroed after the loop.
            if (!(renderDirty & (uint64_t{1} << i))) continue;
            Graphics::SetRenderState(i, pendingRender[i]);
            // Recorded after sending, so that later setters compare against what was really passed
            // on.
            appliedRender[i] = pendingRender[i];
        }
        renderDirty = 0;
    }
    if ((samplerDirty[0] | samplerDirty[1]) != 0) {
        for (int b = 0; b < kTextureStages * kSamplerStateCount; ++b) {
            if (!(samplerDirty[b / 64] & (uint64_t{1} << (b % 64)))) continue;
            Graphics::SetSamplerState(b / kSamplerStateCount, b % kSamplerStateCount, pendingSampler[b]);
            appliedSampler[b] = pendingSampler[b];
        }
        samplerDirty[0] = samplerDirty[1] = 0;
    }
    anyDirty = 0;
}

// Leaves the pending and applied values alone. The set bits are enough to make the next Flush send
// everything, even where the two agree.
void RenderStateManager::MarkAllDirty()
{
    renderDirty = samplerDirty[0] = samplerDirty[1] = anyDirty = kAll;
}

int RenderStateManager::WriteStatesToBuffer(Buffer_Standard* buffer) const
{
    // State 0 has no meaning of its own; the reader expects the 37 after it.
    constexpr int kWritten = kRenderStateCount - 1;
    // The count is returned even for a null buffer, so a caller can ask for the size without
    // writing.
    if (buffer) buffer->Write(&pendingRender[1], 4, kWritten);
    return kWritten;
}

// For when GL may no longer match the applied values, which ordinary dirty tracking cannot notice.
void RenderStateManager::Force()
{
    MarkAllDirty();
    Flush();
}

void RenderStateManager::Reset()
{
    for (int i = 1; i <= 35; ++i) appliedRender[i] = DefaultRenderState(i);
    for (int b = 0; b < kTextureStages * kSamplerStateCount; ++b) appliedSampler[b] = kSamplerDefaults[b % kSamplerStateCount];
    // Pending is copied from applied, so unsent changes are discarded, including those to the
    // states that have no default here. Nothing reaches GL until the next flush.
    std::memcpy(pendingRender, appliedRender, sizeof pendingRender);
    std::memcpy(pendingSampler, appliedSampler, sizeof pendingSampler);
    for (void*& t : currentTextures) t = nullptr;
    MarkAllDirty();
}

void Graphics::SetRenderState(eRenderState state, uint32_t v)
{
    // The GL is only there once the device is up; the mirrors are kept anyway.
    const bool gl = Graphics::Initialised();
    GLStateMirror& g = g_GLMirror;
    // States without a case, such as 2, 3 and 11, end in default: the manager stores and restores
    // them, but they have no effect here.
    switch (state) {
    case 1: if (gl) Toggle(GL_DEPTH_TEST, v); break;
    case 4: if (gl) glDepthMask(v != 0 ? GL_TRUE : GL_FALSE); break;
    // OpenGL ES 3 has no fixed alpha test, fog or lighting, so these states are kept in the mirror
    // without a GL call.
    case 5: g.alphaTestEnabled = v != 0; break;
    case 6: g.blendSrc = RenderState_BlendFactor(v); if (gl) SendBlendFunc(); break;
    case 7: g.blendDest = RenderState_BlendFactor(v); if (gl) SendBlendFunc(); break;
    case 8:
        g.cullMode = static_cast<int>(v);
        if (!gl) break;
        if (v == 1 || v == 2) {
            glEnable(GL_CULL_FACE);
            // A target with the opposite sign is drawn upside down, which reverses the winding, so
            // the front face is swapped: value 1 gives GL_CCW for a positive sign and GL_CW
            // otherwise. The sign is read at this moment, so state 8 must be sent again after it
            // changes.
            const bool screen = g_RenderTargetSign > 0;
            glFrontFace((v == 1) == screen ? GL_CCW : GL_CW);
        } else {
            glDisable(GL_CULL_FACE);
        }
        break;
    case 9: if (gl) glDepthFunc(RenderState_CompareFunc(v)); break;
    case 10: g.alphaRef = static_cast<int>(v); break;
    case 12: if (gl) Toggle(GL_BLEND, v); break;
    case 13: g.fogEnabled = v != 0; break;
    case 15:
        // Red is in the low byte: 0xFF8000 gives red 0, green about 0.5 and blue 1. The top byte
        // is ignored and alpha is fixed at 1.
        g.fogColour[0] = static_cast<float>(v & 0xFF) / 255.0f;
        g.fogColour[1] = static_cast<float>((v >> 8) & 0xFF) / 255.0f;
        g.fogColour[2] = static_cast<float>((v >> 16) & 0xFF) / 255.0f;
        g.fogColour[3] = 1.0f;
        break;
    case 17: g.fogStart = BitsFloat(v); break;
    case 18: g.fogEnd = BitsFloat(v); break;
    case 21: g.lightingEnabled = v != 0; break;
    // Bits 0 to 3 allow writing red, green, blue and alpha: 15 writes all four and 7 leaves the
    // target's alpha untouched.
    case 24: if (gl) glColorMask(v & 1, (v >> 1) & 1, (v >> 2) & 1, (v >> 3) & 1); break;
    case 25: if (gl) Toggle(GL_STENCIL_TEST, v); break;
    case 26: g.stencilFail = RenderState_StencilOp(v); if (gl) SendStencilOp(); break;
    case 27: g.stencilDepthFail = RenderState_StencilOp(v); if (gl) SendStencilOp(); break;
    case 28: g.stencilPass = RenderState_StencilOp(v); if (gl) SendStencilOp(); break;
    case 29: g.stencilFunc = RenderState_CompareFunc(v); if (gl) SendStencilFunc(); break;
    // The reference value shares glStencilFunc with the function and read mask, so all three are
    // sent again.
    case 30: g.stencilRef = static_cast<int>(v); if (gl) SendStencilFunc(); break;
    case 31: g.stencilReadMask = v; if (gl) SendStencilFunc(); break;
    case 32: if (gl) glStencilMask(v); break;
    case 34: g.blendSrcAlpha = RenderState_BlendFactorAlpha(v); if (gl) SendBlendFunc(); break;
    case 35: g.blendDestAlpha = RenderState_BlendFactorAlpha(v); if (gl) SendBlendFunc(); break;
    case 36:
    case 37:
        (state == 36 ? g.blendEquation : g.blendEquationAlpha) = BlendEquation(v);
        if (gl) glBlendEquationSeparate(g.blendEquation, g.blendEquationAlpha);
        break;
    default: break;
    }
}

// Stores values without a GL call, since in GL filters and wrapping belong to a texture object or
// sampler object and not to the stage alone.
void Graphics::SetSamplerState(int stage, eSamplerState state, uint32_t v)
{
    if (stage < 0 || stage >= kTextureStages) return;
    GLStateMirror::Stage& s = g_GLMirror.stages[stage];
    switch (state) {
    case 0: s.magFilter = static_cast<int>(v); break;
    case 1: s.minFilter = static_cast<int>(v); break;
    case 2: s.wrapU = static_cast<int>(v); break;
    case 3: s.wrapV = static_cast<int>(v); break;
    case 4: s.mipFilter = static_cast<int>(v); break;
    case 5: s.minMip = BitsFloat(v); break;
    case 6: s.maxMip = BitsFloat(v); break;
    case 7: s.mipBias = BitsFloat(v); break;
    case 8: s.maxAniso = static_cast<int>(v); break;
    default: break;
    }
    // Goes up on every call with a valid stage, even if the value is unchanged, so a copy of the
    // number shows whether parameters may have changed since.
    ++g_GLMirror.textureParameterVersion;
}

// Uses one pair of factors for both colour and alpha, replacing any separate alpha factors set
// before.
void GR_D3D_Set_Blend_Ext(int source, int dest)
{
    g_States.SetRenderState(6, static_cast<uint32_t>(source));
    g_States.SetRenderState(7, static_cast<uint32_t>(dest));
    g_States.SetRenderState(34, static_cast<uint32_t>(source));
    g_States.SetRenderState(35, static_cast<uint32_t>(dest));
}

void GR_D3D_Set_Blend(int mode)
{
    switch (mode) {
    // Source alpha and one: the source is added to the target. Mode 2 uses source alpha with one
    // minus source colour, and mode 3 drops the source and multiplies the target by one minus
    // source colour.
    case 1: GR_D3D_Set_Blend_Ext(5, 2); break;
    case 2: GR_D3D_Set_Blend_Ext(5, 4); break;
    case 3: GR_D3D_Set_Blend_Ext(1, 4); break;
    default: GR_D3D_Set_Blend_Ext(5, 6); break;
    }
}

void GR_D3D_Set_Lighting(bool on) { g_States.SetRenderState(21, on ? 1 : 0); }

// Sets magnification and minification on every stage; the mip filter keeps its value.
void GR_D3D_Set_Texture_Interpolation(bool linear)
{
    for (int s = 0; s < kTextureStages; ++s) {
        g_States.SetSamplerState(s, 0, linear ? 1 : 0);
        g_States.SetSamplerState(s, 1, linear ? 1 : 0);
    }
}

// Stage 0's magnification filter stands for the rest, which holds as long as filters are changed
// through the setter above.
bool GR_D3D_Get_Texture_Interpolation() { return g_States.GetSamplerState(0, 0) == 1; }

void GR_D3D_Settings_Init()
{
    // Values set before the device is up reach the mirrors but not GL, so this has to run again
    // once it is ready.
    if (!Graphics::Initialised()) return;
    g_States.SetRenderState(12, 1);
    Graphics::SetTexture(0, nullptr);
    GR_D3D_Set_Texture_Interpolation(g_InterpolatePixels);
    Graphics::Flush();
    // Comes last so that the values set above, and those recorded before the device existed, are
    // all sent whatever the dirty bits say.
    g_States.Force();
}

void RenderStateManager_Force() { g_States.Force(); }
void RenderStateManager_SaveStates() { g_States.SaveStates(); }
