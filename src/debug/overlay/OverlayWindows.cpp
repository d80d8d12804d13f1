/*
 * Builds the overlay's windows once, in table order, storing each in its own global and chaining
 * them through next from pDebugWindows.
 */
#include "debug/overlay/OverlayWindow.h"

#include "debug/overlay/AssetWindows.h"
#include "debug/overlay/DebugViewWindow.h"
#include "debug/overlay/FpsWindow.h"
#include "debug/overlay/LogWindow.h"
#include "debug/overlay/WatchWindows.h"

QBOverlayWindow* pDebugWindows = nullptr;

namespace {

// The windows in list order; each maker runs once, on the overlay's first
// frame.
QBOverlayWindow* (*const kWindowMakers[])() = {
    [] () -> QBOverlayWindow* { return pFPS = new QBFpsWindow(); },
    [] () -> QBOverlayWindow* { return pLog = new QBLogWindow(); },
    [] () -> QBOverlayWindow* { return pAudio = new QBAudioWindow(); },
    [] () -> QBOverlayWindow* { return pGCView = new QBMemoryWindow(); },
    [] () -> QBOverlayWindow* { return pTextureGroupView = new QBTextureGroupWindow(); },
    [] () -> QBOverlayWindow* { return pTextureView = new QBTextureView(); },
    [] () -> QBOverlayWindow* { return pFlexPanelView = new QBFlexPanelWindow(); },
    [] () -> QBOverlayWindow* { return pDebugView = new QBDebugViewWindow(); },
};

} // namespace

void OverlayWindows_Create()
{
    // A second run would make a second set of windows and point the globals at it.
    if (pDebugWindows) return;
    // link is the address of the pointer to fill: pDebugWindows for the first window, then the
    // next field of the window just added, so the last one's next stays null.
    QBOverlayWindow** link = &pDebugWindows;
    for (auto make : kWindowMakers) {
        QBOverlayWindow* w = make();
        *link = w;
        link = &w->next;
    }
}
