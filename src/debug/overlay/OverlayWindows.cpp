#include "debug/overlay/OverlayWindow.h"

#include "debug/overlay/LogWindow.h"

QBOverlayWindow* pDebugWindows = nullptr;

namespace {

// The windows in list order; each maker runs once, on the overlay's first
// frame.
QBOverlayWindow* (*const kWindowMakers[])() = {
    [] () -> QBOverlayWindow* { return pLog = new QBLogWindow(); },
};

} // namespace

void OverlayWindows_Create()
{
    if (pDebugWindows) return;
    QBOverlayWindow** link = &pDebugWindows;
    for (auto make : kWindowMakers) {
        QBOverlayWindow* w = make();
        *link = w;
        link = &w->next;
    }
}
