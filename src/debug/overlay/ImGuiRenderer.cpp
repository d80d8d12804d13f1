/*
 * Draws Dear ImGui's output, or other 2D drawing between the debug draw calls, through the game's
 * vertex batch. Both paths save the game's state, set the overlay's and put the game's back
 * afterwards. Vertices wait in the batch until a flush, so each change of state, scissor or shader
 * comes after one; otherwise waiting vertices would be drawn under the wrong settings. Texture ids
 * in the draw lists are Texture pointers, and the font texture must exist before text can be drawn
 * with it.
 */
#include "debug/overlay/ImGuiRenderer.h"

#include <imgui.h>

#include <cstdint>

#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/RenderStates.h"
#include "gfx/Shader.h"
#include "gfx/Texture.h"
#include "gfx/VertexBatch.h"

namespace {

// Written straight into batch memory, so the order of the fields matters as well as the 24 bytes;
// the assert below checks the size alone.
struct OverlayVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(OverlayVertex) == kLayoutTextured, "the batch's textured layout");

Texture* g_fontTexture = nullptr;

// Render states the overlay changes and puts back: depth test, cull mode,
// lighting, fog.
constexpr int kZEnable = 1, kCullMode = 8, kLighting = 21, kFog = 13;

struct SavedDrawState {
    uint32_t zEnable, cullMode, lighting, fog;
    qxMatrix view, projection, world;
    int viewport[4];
    Shader* shader;
};

void SaveDrawState(SavedDrawState& s)
{
    // Draws the game's waiting vertices while its own states and matrices still apply.
    Graphics::Flush();
    g_States.SaveStates();
    s.zEnable = g_States.GetRenderState(kZEnable);
    s.cullMode = g_States.GetRenderState(kCullMode);
    s.lighting = g_States.GetRenderState(kLighting);
    s.fog = g_States.GetRenderState(kFog);
    s.view = g_Matrices[MATRIX_VIEW];
    s.projection = g_Matrices[MATRIX_PROJECTION];
    s.world = g_Matrices[MATRIX_WORLD];
    const int* v = Graphics_ViewPort();
    // Copied by value, as the overlay sets another viewport before this one is put back.
    for (int i = 0; i < 4; ++i) s.viewport[i] = v[i];
    // The overlay draws with the built-in programs whatever the game chose.
    s.shader = Shader_Pending();
    Shader_Set(nullptr);
    FlushShader();
}

void RestoreDrawState(const SavedDrawState& s)
{
    // The overlay's last vertices have to go out before its states do.
    Graphics::Flush();
    g_States.SetRenderState(kZEnable, s.zEnable);
    g_States.SetRenderState(kCullMode, s.cullMode);
    g_States.SetRenderState(kLighting, s.lighting);
    g_States.SetRenderState(kFog, s.fog);
    Graphics::SetMatrices(s.world.m, s.view.m, s.projection.m);
    g_States.RestoreStates(true);
    Shader_Set(s.shader);
    FlushShader();
    GR_D3D_Set_View_Port(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
}

// Room in the batch for at most this many vertices at a time: whole
// triangles, well inside the batch's store.
constexpr int kChunkVertices = 3 * 4096;

void DrawCommand(const ImDrawList* list, const ImDrawCmd& cmd, ImVec2 scale)
{
    const ImDrawVert* vertices = list->VtxBuffer.Data;
    const ImDrawIdx* indices = list->IdxBuffer.Data;
    const int vertexCount = list->VtxBuffer.Size;
    const int indexCount = list->IdxBuffer.Size;
    auto* texture = static_cast<Texture*>(cmd.TextureId);
    unsigned done = 0;
    while (done < cmd.ElemCount) {
        // 30000 indices go out as 12288, 12288 and 5424. The chunk size is a multiple of three, so
        // no triangle is split between two allocations.
        const int count = int(cmd.ElemCount - done < unsigned(kChunkVertices) ? cmd.ElemCount - done : kChunkVertices);
        auto* out = static_cast<OverlayVertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, texture, kLayoutTextured, count));
        for (int k = 0; k < count; ++k) {
            // Commands share the list's buffers: with IdxOffset 600 and 12288 done, k of 2 reads
            // index 12890.
            const unsigned at = cmd.IdxOffset + done + unsigned(k);
            // Dear ImGui keeps its indices inside its buffers; a vertex
            // outside them is drawn degenerate rather than read.
            const unsigned index = at < unsigned(indexCount) ? cmd.VtxOffset + indices[at] : 0;
            if (index >= unsigned(vertexCount)) {
                // The slot is already reserved in the batch, so it has to be filled, not skipped.
                out[k] = OverlayVertex{0, 0, 0, 0, 0, 0};
                continue;
            }
            const ImDrawVert& v = vertices[index];
            out[k] = OverlayVertex{v.pos.x * scale.x, v.pos.y * scale.y, 0.0f, v.col, v.uv.x, v.uv.y};
        }
        done += unsigned(count);
    }
}

} // namespace

void ImGui_ImplQBGFX_CreateFontsTexture()
{
    if (!Graphics::Initialised()) return;
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // The pixels belong to the atlas and are not freed here.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    if (!pixels || w <= 0 || h <= 0) return;
    // The old pointer is overwritten, so a rebuild must destroy the earlier texture first.
    g_fontTexture = Graphics::CreateTextureFromData(pixels, uint32_t(w) * uint32_t(h) * 4, w, h, nullptr,
                                                    eTextureFormat_A8R8G8B8, 0);
    // DrawCommand casts this id back to a Texture, so other images given to Dear ImGui must use
    // the same kind of id.
    io.Fonts->SetTexID(g_fontTexture);
}

void ImGui_ImplQBGFX_DestroyFontsTexture()
{
    if (g_fontTexture) Graphics::FreeTexture(g_fontTexture);
    g_fontTexture = nullptr;
    // Clears the atlas's copy of the freed pointer. The check lets this run after the Dear ImGui
    // context is gone.
    if (ImGui::GetCurrentContext()) ImGui::GetIO().Fonts->SetTexID(nullptr);
}

bool ImGui_ImplQBGFX_HasFontsTexture() { return g_fontTexture != nullptr; }

void ImGui_ImplQBGFX_SetupRenderState()
{
    const int w = Graphics_DisplayWidth(), h = Graphics_DisplayHeight();
    qxMatrix projection, view, world;
    // The negative height makes y grow downwards, as Dear ImGui's does.
    qxMatrix::OrthoLH(&projection, float(w), -float(h), 1.0f, 32000.0f);
    qxMatrix::Identity(&view);
    // Moves the origin from the centre to the top left corner: at width 1280, x of 0 lands near
    // -640 and 1280 near 640.
    view.m[12] = -float(w / 2) - 1.0f / float(w);
    view.m[13] = -float(h / 2) + 1.0f / float(h);
    // Puts vertices with z of 0 in the middle of the 1 to 32000 depth range.
    view.m[14] = 16000.0f;
    qxMatrix::Identity(&world);
    Graphics::SetMatrices(world.m, view.m, projection.m);
    GR_D3D_Set_View_Port(0, 0, w, h);
    g_States.SetRenderState(kCullMode, 0);
    g_States.SetRenderState(kZEnable, 0);
    g_States.SetRenderState(kLighting, 0);
    g_States.SetRenderState(kFog, 0);
    // The states from here on have no field in SavedDrawState; putting them back rests on the
    // SaveStates and RestoreStates pair.
    g_States.SetRenderState(4, 0);    // no depth writes
    g_States.SetRenderState(5, 0);    // no alpha test
    g_States.SetRenderState(25, 0);   // no stencil test
    g_States.SetRenderState(24, 15);  // every colour channel
    g_States.SetRenderState(12, 1);   // blending on: source alpha over
    GR_D3D_Set_Blend(0);
}

namespace {
// One slot for all nested pairs, so only the outermost begin may write it.
SavedDrawState g_debugDrawSaved;
int g_debugDrawDepth = 0;
} // namespace

void ImGui_ImplQBGFX_BeginDebugDraw()
{
    // Without a device the test stops before the increment, so that begin is not counted.
    if (!Graphics::Initialised() || g_debugDrawDepth++ > 0) return;
    SaveDrawState(g_debugDrawSaved);
    ImGui_ImplQBGFX_SetupRenderState();
}

// Two nested begins take the depth to 2: the first end lowers it to 1 and returns, the second
// reaches 0 and restores.
void ImGui_ImplQBGFX_EndDebugDraw()
{
    // An end without its begin has nothing to put back.
    if (g_debugDrawDepth == 0 || --g_debugDrawDepth > 0 || !Graphics::Initialised()) return;
    RestoreDrawState(g_debugDrawSaved);
}

void ImGui_ImplQBGFX_RenderDrawData(ImDrawData* drawData)
{
    if (!drawData || !Graphics::Initialised()) return;
    const ImVec2 scale = drawData->FramebufferScale;
    if (int(drawData->DisplaySize.x * scale.x) <= 0 || int(drawData->DisplaySize.y * scale.y) <= 0) return;

    // A local copy, so drawing inside a debug draw pair leaves that pair's saved state alone.
    SavedDrawState saved;
    SaveDrawState(saved);
    ImGui_ImplQBGFX_SetupRenderState();
    const ImVec2 origin = drawData->DisplayPos;
    for (int n = 0; n < drawData->CmdListsCount; ++n) {
        const ImDrawList* list = drawData->CmdLists[n];
        for (int c = 0; c < list->CmdBuffer.Size; ++c) {
            const ImDrawCmd& cmd = list->CmdBuffer[c];
            // This value is a marker and not a real function, so it must be tested before the call
            // below.
            if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
                Graphics::Flush();
                ImGui_ImplQBGFX_SetupRenderState();
                continue;
            }
            if (cmd.UserCallback) {
                Graphics::Flush();
                cmd.UserCallback(list, &cmd);
                continue;
            }
            // Moves the clip rectangle to pixels: x from 10 to 110 at origin 0 and scale 2 becomes
            // 20 to 220, a scissor 200 wide.
            const float x0 = (cmd.ClipRect.x - origin.x) * scale.x, y0 = (cmd.ClipRect.y - origin.y) * scale.y;
            const float x1 = (cmd.ClipRect.z - origin.x) * scale.x, y1 = (cmd.ClipRect.w - origin.y) * scale.y;
            // Skips empty rectangles; written as a negation, it skips NaN bounds too.
            if (!(x0 < x1 && y0 < y1)) continue;
            Graphics::Flush();
            Graphics::ScissorRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
            DrawCommand(list, cmd, scale);
        }
    }
    Graphics::Flush();
    RestoreDrawState(saved);
    // The scissor is not part of the saved state, so it is opened to the whole display.
    Graphics::ScissorRect(0, 0, Graphics_DisplayWidth(), Graphics_DisplayHeight());
}
