/*
 * Carries each window's open and collapsed state from the GraphicsPerf mask words into the frame
 * and back, with kOverlayWhole masked out both ways so that no window reads or changes it.
 */
#include "debug/overlay/OverlayWindow.h"

#include <imgui.h>

#include <cstdlib>
#include <cstring>

#include "debug/GraphicsPerf.h"

QBOverlayWindow::QBOverlayWindow(const char* windowName, uint32_t windowBit) : name(strdup(windowName)), bit(windowBit) {}

QBOverlayWindow::~QBOverlayWindow() { std::free(name); }

void QBOverlayWindow::SyncOpen()
{
    if (bit != 0) open = (bit & GraphicsPerf::ms_DisplayFlags & ~kOverlayWhole) != 0;
}

void QBOverlayWindow::PreDraw()
{
    // ImGuiCond_Always lets the mask win every frame, so a click on the collapse arrow lasts only
    // if SyncCollapsed stores it.
    ImGui::SetNextWindowCollapsed((bit & GraphicsPerf::ms_MinimisedFlags & ~kOverlayWhole) != 0, ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(GraphicsPerf::ms_debugAlpha);
}

void QBOverlayWindow::SyncCollapsed()
{
    if (ImGui::IsWindowCollapsed()) GraphicsPerf::ms_MinimisedFlags |= bit & ~kOverlayWhole;
    else GraphicsPerf::ms_MinimisedFlags &= ~(bit & ~kOverlayWhole);
}

void QBOverlayWindow::StoreOpen()
{
    // A window without a bit keeps its state in open alone.
    if (bit == 0) return;
    if (open) GraphicsPerf::ms_DisplayFlags |= bit & ~kOverlayWhole;
    else GraphicsPerf::ms_DisplayFlags &= ~(bit & ~kOverlayWhole);
}
