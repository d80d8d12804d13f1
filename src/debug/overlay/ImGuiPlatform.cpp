/*
 * Collects key events between frames and hands them to Dear ImGui with the display size, time,
 * mouse and gamepad. ImGui_ImplQB_AddKey changes the static key tables as events arrive;
 * ImGui_ImplQB_NewFrame copies them into the input record and then carries out the releases that
 * were held back. Mouse and gamepad have no such tables here and are polled each frame.
 * ImGui_ImplQB_Init needs a Dear ImGui context and has to run before the first frame, as it sets
 * the key map.
 */
#include "debug/overlay/ImGuiPlatform.h"

#include <imgui.h>

#include <cmath>
#include <string>

#include "core/FrameState.h"
#include "debug/GraphicsPerf.h"
#include "gfx/GraphicsDevice.h"
#include "platform/Gamepads.h"
#include "platform/InputState.h"
#include "platform/PlatformDevice.h"

namespace {

// Keys as the overlay last heard of them. A key pressed and released
// between two Dear ImGui frames still reads down for one frame, so a quick
// tap is not lost.
bool s_keyDown[IO_KEY_COUNT];
// The release came before a frame had shown the press; NewFrame carries it out after copying the
// key.
bool s_releaseLater[IO_KEY_COUNT];
// Whether a frame has already shown the current press.
bool s_seenDown[IO_KEY_COUNT];

// The runner key codes Dear ImGui gets (its key table is indexed by them);
// any other code is ignored.
bool OverlayKnowsKey(int k)
{
    // Codes 16 to 18 are left out, but s_keyDown still holds them and NewFrame reads them there
    // for the modifier flags.
    return k == 8 || k == 9 || k == 13 || k == 19 || k == 27 || k == 32 || (k >= 33 && k <= 40) || k == 44 ||
           k == 45 || k == 46 || (k >= 48 && k <= 57) || (k >= 65 && k <= 92) || (k >= 96 && k <= 107) ||
           (k >= 109 && k <= 123) || (k >= 160 && k <= 165) || (k >= 186 && k <= 192) || (k >= 219 && k <= 222);
}

// Keeps the text behind the pointer GetClipboard returns, which holds until the next call.
std::string s_clipboard;

const char* GetClipboard(void*)
{
    s_clipboard.clear();
    // A failed read gives an empty string, never a null pointer or half-filled text.
    if (!Platform_GetClipboardText(s_clipboard)) s_clipboard.clear();
    return s_clipboard.c_str();
}

void SetClipboard(void*, const char* text) { Platform_SetClipboardText(text); }

// A pad's button or axis by the script constants (32769 and up).
struct PadReader {
    int slot;
    QBGamePad* pad;
    float Button(int32_t constant) const
    {
        const int32_t b = TranslateGamepadButtonM(slot, constant);
        return b >= 0 && pad->ButtonDown(b) ? 1.0f : 0.0f;
    }
    float Axis(int32_t constant) const
    {
        const int32_t a = TranslateGamepadAxisM(slot, constant);
        const float v = a >= 0 ? pad->AxisValue(a) : 0.0f;
        // Values up to 0.1 either way count as rest; larger ones pass unscaled, so 0.11 stays
        // 0.11.
        return std::fabs(v) <= 0.1f ? 0.0f : v;
    }
};

bool FindPad(PadReader& out)
{
    const int count = GamepadCount();
    // An index of 0 or more means that pad or none, with no fallback to another. A negative one
    // takes the first connected pad.
    const int wanted = GraphicsPerf::ms_debugGamepadIndex;
    if (wanted >= 0) {
        QBGamePad* pad = wanted < count ? Gamepad(wanted) : nullptr;
        if (!pad || !pad->connected()) return false;
        out = {wanted, pad};
        return true;
    }
    for (int i = 0; i < count; ++i) {
        QBGamePad* pad = Gamepad(i);
        if (pad && pad->connected()) {
            out = {i, pad};
            return true;
        }
    }
    return false;
}

void FeedGamepad(ImGuiIO& io)
{
    // Cleared before the early return, so a pad that is unplugged or switched off leaves no input
    // held.
    for (float& v : io.NavInputs) v = 0.0f;
    PadReader pad{};
    if (!GamepadSupportedM() || !GraphicsPerf::ms_debugGamepadEnable || !FindPad(pad)) {
        io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
        return;
    }
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
    io.NavInputs[ImGuiNavInput_Activate] = pad.Button(32769);
    io.NavInputs[ImGuiNavInput_Cancel] = pad.Button(32770);
    io.NavInputs[ImGuiNavInput_Menu] = pad.Button(32771);
    io.NavInputs[ImGuiNavInput_Input] = pad.Button(32772);
    io.NavInputs[ImGuiNavInput_DpadUp] = pad.Button(32781);
    io.NavInputs[ImGuiNavInput_DpadDown] = pad.Button(32782);
    io.NavInputs[ImGuiNavInput_DpadLeft] = pad.Button(32783);
    io.NavInputs[ImGuiNavInput_DpadRight] = pad.Button(32784);
    io.NavInputs[ImGuiNavInput_FocusPrev] = pad.Button(32773);
    io.NavInputs[ImGuiNavInput_FocusNext] = pad.Button(32774);
    // The same buttons as FocusPrev and FocusNext: Dear ImGui reads that pair while its menu
    // button is held and this one while a value is being edited.
    io.NavInputs[ImGuiNavInput_TweakSlow] = pad.Button(32773);
    io.NavInputs[ImGuiNavInput_TweakFast] = pad.Button(32774);
    const float lx = pad.Axis(32785), ly = pad.Axis(32786);
    // One signed axis feeds two inputs that are never negative: ly of -0.5 gives up 0.5 and down
    // 0.
    io.NavInputs[ImGuiNavInput_LStickLeft] = lx < 0 ? -lx : 0.0f;
    io.NavInputs[ImGuiNavInput_LStickRight] = lx > 0 ? lx : 0.0f;
    io.NavInputs[ImGuiNavInput_LStickUp] = ly < 0 ? -ly : 0.0f;
    io.NavInputs[ImGuiNavInput_LStickDown] = ly > 0 ? ly : 0.0f;
}

} // namespace

void ImGui_ImplQB_Init()
{
    ImGuiIO& io = ImGui::GetIO();
    io.BackendPlatformName = "imgui_impl_QB";
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    io.SetClipboardTextFn = SetClipboard;
    io.GetClipboardTextFn = GetClipboard;
    const struct {
        ImGuiKey key;
        int code;
    } keys[] = {{ImGuiKey_Tab, 9},        {ImGuiKey_LeftArrow, 37}, {ImGuiKey_RightArrow, 39}, {ImGuiKey_UpArrow, 38},
                {ImGuiKey_DownArrow, 40}, {ImGuiKey_PageUp, 33},    {ImGuiKey_PageDown, 34},   {ImGuiKey_Home, 36},
                {ImGuiKey_End, 35},       {ImGuiKey_Insert, 45},    {ImGuiKey_Delete, 46},     {ImGuiKey_Backspace, 8},
                {ImGuiKey_Space, 32},     {ImGuiKey_Enter, 13},     {ImGuiKey_Escape, 27},     {ImGuiKey_A, 65},
                {ImGuiKey_C, 67},         {ImGuiKey_V, 86},         {ImGuiKey_X, 88},          {ImGuiKey_Y, 89},
                {ImGuiKey_Z, 90}};
    // Dear ImGui uses these codes to index KeysDown, so a code added here must also pass
    // OverlayKnowsKey or its key never reads down.
    for (const auto& k : keys) io.KeyMap[k.key] = k.code;
}

void ImGui_ImplQB_NewFrame()
{
    ImGuiIO& io = ImGui::GetIO();
    // Display size and mouse position are divided by the same scale so that they agree: at scale
    // 2, a 1920 pixel width becomes 960 and mouse x 1000 becomes 500.
    const float scale = GraphicsPerf::ms_frameScale > 0.0f ? GraphicsPerf::ms_frameScale : 1.0f;
    io.DisplaySize = ImVec2(float(Graphics_DisplayWidth()) / scale, float(Graphics_DisplayHeight()) / scale);
    // Dear ImGui needs time to pass; a first frame without a measured one
    // counts as a sixtieth of a second.
    io.DeltaTime = g_DeltaTime > 0 ? float(double(g_DeltaTime) / 1000000.0) : 1.0f / 60.0f;

    io.MousePos = ImVec2(float(MousePosX[0]) / scale, float(MousePosY[0]) / scale);
    for (int b = 0; b < 3; ++b) io.MouseDown[b] = IO_Button_Down(b + 1, 0) || IO_Button_Pressed(b + 1, 0);
    io.MouseWheelH = IO_Wheel_X(0);
    io.MouseWheel = IO_Wheel_Y(0);

    // Read before the loop below, which clears keys waiting for release; a tapped modifier still
    // counts in this frame.
    const bool* d = s_keyDown;
    io.KeyCtrl = d[17] || d[162] || d[163];
    io.KeyShift = d[16] || d[160] || d[161];
    io.KeyAlt = d[18] || d[164] || d[165];
    io.KeySuper = d[91] || d[92];
    for (int k = 0; k < IO_KEY_COUNT; ++k) {
        io.KeysDown[k] = s_keyDown[k] && OverlayKnowsKey(k);
        if (s_keyDown[k]) s_seenDown[k] = true;
        // Runs after the copy above: a key pressed and released since the last frame reads down
        // now and up in the next.
        if (s_releaseLater[k]) {
            s_keyDown[k] = false;
            s_releaseLater[k] = false;
        }
    }

    FeedGamepad(io);
}

void ImGui_ImplQB_AddChar(uint32_t character)
{
    if (!ImGui::GetCurrentContext()) return;
    ImGui::GetIO().AddInputCharacter(character);
}

void ImGui_ImplQB_AddKey(int key, bool down)
{
    if (key < 0 || key >= IO_KEY_COUNT) return;
    // A new press cancels a waiting release, so a tap followed by a hold stays down.
    if (down) {
        s_keyDown[key] = true;
        s_seenDown[key] = false;
        s_releaseLater[key] = false;
    } else if (s_keyDown[key] && !s_seenDown[key]) {
        s_releaseLater[key] = true;  // Dear ImGui has not seen it down yet
    } else {
        s_keyDown[key] = false;
    }
}

void ImGui_ImplQB_ReleaseKeys()
{
    for (int k = 0; k < IO_KEY_COUNT; ++k) s_keyDown[k] = s_releaseLater[k] = s_seenDown[k] = false;
}
