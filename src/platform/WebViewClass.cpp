#include "platform/WebViewClass.h"

#include <atomic>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>

#include "core/Console.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "platform/DesktopOpen.h"
#include "platform/ExtensionInvoke.h"

namespace {

// One page handed to the browser; the waiting thread posts its closing
// only while the class still shows it.
struct ShownPage {
    std::atomic<bool> live{true};
};

struct WebViewState {
    std::shared_ptr<ShownPage> page;
    bool closeButton = false;
    double closeButtonAlpha = 1.0;
};

WebViewState& WebViewOf(void* object) { return *static_cast<WebViewState*>(object); }

void* CreateWebView() { return new WebViewState; }

void DestroyWebView(void* object)
{
    WebViewState* view = static_cast<WebViewState*>(object);
    // A browser still open when the game ends reports nothing to the next.
    if (view->page) view->page->live = false;
    delete view;
}

void PostWebViewEvent(const char* event)
{
    const int map = CreateDsMap(2, "type", 0.0, "WebView", "event", 0.0, event);
    CreateAsynEventWithDSMap(map, kWebViewEventSubtype);
}

// The URL's scheme, lower-cased; empty when it has none.
std::string UrlScheme(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.')) return {};
        scheme += char(std::tolower(c));
    }
    return scheme;
}

// Characters a URL may not hold as they are (controls, space, non-ASCII
// bytes and "<>\"\\^`{|}") become %XX; everything else, '%' included, stays.
std::string UrlPercentEscaped(const std::string& url)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : url) {
        const bool plain = c > 0x20 && c < 0x7F && std::string_view("<>\"\\^`{|}").find(char(c)) == std::string_view::npos;
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

void WebViewCreate(void* object, const char* urlText)
{
    const std::string url = UrlPercentEscaped(urlText ? urlText : "");
    const std::string scheme = UrlScheme(url);
    if (scheme != "http" && scheme != "https" && scheme != "file") {
        ReleaseConsoleOutput("WebView: \"%s\" not opened: only http, https and file addresses are shown\n",
                             url.c_str());
        return;
    }
    WebViewState& view = WebViewOf(object);
    auto page = std::make_shared<ShownPage>();
    const bool started = DesktopOpen(url.c_str(), [page] {
        if (page->live.exchange(false)) PostWebViewEvent("onCloseWindow");
    });
    if (!started) return;
    // A second page replaces the first, which stays open in the browser;
    // its closing is still reported.
    view.page = std::move(page);
}

void WebViewDestroy(void* object)
{
    WebViewState& view = WebViewOf(object);
    if (!view.page) return;
    // The browser is the desktop's: it stays open, and its closing is no
    // longer reported.
    view.page->live = false;
    view.page.reset();
}

// The page is in a window of its own with its own close control, so the
// button is only kept as a state.
void WebViewCloseButtonAdd(void* object)
{
    WebViewOf(object).closeButton = true;
    WebViewOf(object).closeButtonAlpha = 1.0;
}

void WebViewCloseButtonDestroy(void* object) { WebViewOf(object).closeButton = false; }

void WebViewCloseButtonSetAlpha(void* object, double alpha)
{
    if (WebViewOf(object).closeButton) WebViewOf(object).closeButtonAlpha = alpha;
}

} // namespace

const SolvaneExtensionClass* WebViewClass()
{
    static const SolvaneExtensionMethod kMethods[] = {
        {"WebView_create:", "v", 1, {"@"}, ExtensionEntry(WebViewCreate)},
        {"WebView_destroy", "v", 0, {}, ExtensionEntry(WebViewDestroy)},
        {"WebView_closeButton_add", "v", 0, {}, ExtensionEntry(WebViewCloseButtonAdd)},
        {"WebView_closeButton_destroy", "v", 0, {}, ExtensionEntry(WebViewCloseButtonDestroy)},
        {"WebView_closeButton_setAlpha:", "v", 1, {"d"}, ExtensionEntry(WebViewCloseButtonSetAlpha)},
    };
    static const SolvaneExtensionClass kClass = {"WebViewQB", CreateWebView, DestroyWebView,
                                                 int(sizeof kMethods / sizeof kMethods[0]), kMethods};
    return &kClass;
}
