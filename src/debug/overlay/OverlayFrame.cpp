#include "debug/overlay/OverlayFrame.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "core/Console.h"
#include "core/GameFile.h"
#include "core/GameOptions.h"
#include "debug/GraphicsPerf.h"
#include "debug/overlay/ImGuiPlatform.h"
#include "debug/overlay/OverlayFonts.h"
#include "debug/overlay/ImGuiRenderer.h"
#include "debug/overlay/OverlayLog.h"
#include "debug/overlay/OverlayWindow.h"
#include "gfx/GraphicsDevice.h"
#include "platform/InputKeyEvents.h"
#include "platform/InputState.h"

bool Imgui_Inited = false;
int Imgui_NewFrameCount = 0;
void (*g_DrawViewsMenuItems)() = nullptr;

namespace {

// Keys and characters reach the overlay before the game; while Dear ImGui
// wants the keyboard the game does not see them.
class OverlayInput final : public InputOverlay {
public:
    void AddChar(uint32_t character) override
    {
        // Text typed while the overlay is hidden is the game's: it must not
        // pour into the console when the overlay opens.
        if (GraphicsPerf::Shown()) ImGui_ImplQB_AddChar(character);
    }
    void AddKey(int key, bool down) override { ImGui_ImplQB_AddKey(key, down); }
    bool WantsKeyboard() const override { return GraphicsPerf::IsKeyboardDebugOverlay(); }
};

OverlayInput s_overlayInput;

bool BeginOverlayFrame()
{
    if (!Imgui_Inited) {
        // Without a graphics device there is nothing to draw the overlay on.
        if (!Graphics::Initialised()) return false;
        ImGui_DoInit();
        OverlayWindows_Create();
    }
    if (Imgui_NewFrameCount != 0) return true;
    // The atlas is locked while a frame is open: fonts merge between frames.
    ActionFontInfo();
    ImGui_ImplQB_NewFrame();
    ImGui::NewFrame();
    ++Imgui_NewFrameCount;
    return true;
}

void ChoiceItem(const char* label, float value, float& setting, bool checked)
{
    if (ImGui::MenuItem(label, nullptr, checked)) setting = value;
}

void DrawMenuBar()
{
    if (!ImGui::BeginMainMenuBar()) return;
    if (ImGui::BeginMenu("Debug")) {
        for (QBOverlayWindow* w = pDebugWindows; w; w = w->next) ImGui::MenuItem(w->name, nullptr, &w->open);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Views")) {
        if (g_DrawViewsMenuItems) g_DrawViewsMenuItems();
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("System")) {
        if (ImGui::BeginMenu("Scale")) {
            float& scale = GraphicsPerf::ms_frameScale;
            ChoiceItem("x0.5", 0.5f, scale, scale <= 0.5f);
            ChoiceItem("x1", 1.0f, scale, scale == 1.0f);
            ChoiceItem("x2", 2.0f, scale, scale == 2.0f);
            ChoiceItem("x3", 3.0f, scale, scale == 3.0f);
            ChoiceItem("x4", 4.0f, scale, scale == 4.0f);
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu("Alpha")) {
            float& alpha = GraphicsPerf::ms_debugAlpha;
            ChoiceItem("0.5", 0.5f, alpha, alpha == 0.5f);
            ChoiceItem("0.8", 0.8f, alpha, alpha == 0.8f);
            ChoiceItem("1.0", 1.0f, alpha, alpha == 1.0f);
            ImGui::EndMenu();
        }
        ImGui::EndMenu();
    }
    ImGui::SameLine(ImGui::GetWindowWidth() - 400.0f);
    ImGui::Text("Solvane v%d.%d.%d.%d", kSolvaneVersion[0], kSolvaneVersion[1], kSolvaneVersion[2],
                kSolvaneVersion[3]);
    if (g_Header.present) {
        ImGui::SameLine(0.0f, 0.0f);
        ImGui::Text(" - v%d.%d.%d.%d %s", g_GameOptions.versionMajor, g_GameOptions.versionMinor,
                    g_GameOptions.versionRevision, g_GameOptions.versionBuild, g_Header.displayName.c_str());
    }
    ImGui::EndMainMenuBar();
}

void DrawOverlay()
{
    if (!Imgui_Inited || Imgui_NewFrameCount == 0) return;
    const float scale = GraphicsPerf::ms_frameScale > 0.0f ? GraphicsPerf::ms_frameScale : 1.0f;
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(scale, scale);
    for (QBOverlayWindow* w = pDebugWindows; w; w = w->next) w->SyncOpen();
    DrawMenuBar();
    for (QBOverlayWindow* w = pDebugWindows; w; w = w->next) {
        if (!w->open) continue;
        w->PreDraw();
        w->Draw();
        w->PostDraw();
    }
    ImGui::Render();
    // Made when first drawn: a game that never shows the overlay gets no
    // texture of it.
    if (!ImGui_ImplQBGFX_HasFontsTexture()) ImGui_ImplQBGFX_CreateFontsTexture();
    ImGui_ImplQBGFX_RenderDrawData(ImGui::GetDrawData());
    Imgui_NewFrameCount = 0;
    for (QBOverlayWindow* w = pDebugWindows; w; w = w->next) w->StoreOpen();
}

// Judged where the mouse is now: Dear ImGui's own flag was set where the
// mouse was when its frame began, a step before the events now handled, so
// a click that moved onto or off a window would go to the wrong side.
bool WantsMouse()
{
    if (!Imgui_Inited) return false;
    const float scale = GraphicsPerf::ms_frameScale > 0.0f ? GraphicsPerf::ms_frameScale : 1.0f;
    const ImVec2 at(float(MousePosX[0]) / scale, float(MousePosY[0]) / scale);
    for (const ImGuiWindow* w : GImGui->Windows)
        if (w->WasActive && !w->Hidden && w->Rect().Contains(at)) return true;
    return false;
}
bool WantsKeyboard() { return Imgui_Inited && ImGui::GetIO().WantCaptureKeyboard; }

const OverlayHooks kOverlayHooks = {BeginOverlayFrame, DrawOverlay, WantsMouse, WantsKeyboard,
                                   ImGui_ImplQBGFX_BeginDebugDraw, ImGui_ImplQBGFX_EndDebugDraw};

} // namespace

void ImGui_DoInit()
{
    if (Imgui_Inited) return;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // The overlay keeps no settings file: it would land in the working
    // directory, outside the game's save area.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    io.BackendRendererName = "imgui_impl_qb_gfx";
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ImGui::StyleColorsDark();
    // The atlas is built now; its texture is made when the overlay is
    // first drawn.
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    ImGui_ImplQB_Init();
    pOutputFunc = ImGui_OutputFunc;
    Imgui_Inited = true;
}

void DebugOverlay_Install()
{
    GraphicsPerf_Attach(&kOverlayHooks);
    IO_SetInputOverlay(&s_overlayInput);
}

void DebugOverlay_Finalise()
{
    // The device's textures go with the game; the next run makes the font
    // texture again from the atlas.
    ImGui_ImplQBGFX_DestroyFontsTexture();
    ImGui_ImplQB_ReleaseKeys();
}
