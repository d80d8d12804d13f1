// The game's web-view class, reached through extension functions. A page is
// shown in the desktop's own browser (started through xdg-open, the URL one
// argument, never a shell); when the opener ends, the class posts the
// "onCloseWindow" web-view event. Only http, https and file URLs are opened.
#pragma once

#include "platform/ExtensionClassAbi.h"

const SolvaneExtensionClass* WebViewClass();

// The asynchronous event subtype of the web-view events.
constexpr int kWebViewEventSubtype = 70;
