#include "platform/sdl/SdlDialogs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Console.h"
#include "gfx/ImageDecode.h"
#include "platform/Dialogs.h"
#include "platform/sdl/library/SdlLibrary.h"
#include "sprite/FontBuiltin.h"

namespace {

// The built-in font's page as 8-bit coverage, decoded on first use.
struct GlyphPage {
    int width = 0, height = 0;
    std::vector<uint8_t> alpha;
};

const GlyphPage& Page()
{
    static GlyphPage page;
    if (page.width) return page;
    int w = 0, h = 0;
    const uint32_t* pixels = ReadPNGFile(g_BuiltinFont.image, g_BuiltinFont.imageSize, &w, &h, false);
    if (pixels && w > 0 && h > 0) {
        page.width = w, page.height = h;
        page.alpha.resize(size_t(w) * size_t(h));
        for (size_t i = 0; i < page.alpha.size(); ++i) page.alpha[i] = uint8_t(pixels[i] >> 24);
    }
    FreePNGFile();
    return page;
}

const QXEmbeddedGlyph* GlyphOf(uint32_t ch)
{
    for (int i = 0; i < g_BuiltinFont.glyphCount; ++i)
        if (g_BuiltinFont.glyphs[i].ch == ch) return &g_BuiltinFont.glyphs[i];
    return nullptr;
}

// Draws ASCII text in dark grey at (x, y) on a 32-bit ARGB surface; other
// characters show as '?'. Returns the pen's end.
int DrawText(SDL_Surface* s, int x, int y, const std::string& text)
{
    const GlyphPage& page = Page();
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80) continue;  // the rest of a multi-byte character
        const QXEmbeddedGlyph* g = GlyphOf(c >= 32 && c < 127 ? c : '?');
        if (!g) continue;
        for (int row = 0; row < g->h && page.width; ++row)
            for (int col = 0; col < g->w; ++col) {
                const int px = x + g->offset + col, py = y + row;
                const int sx = g->x + col, sy = g->y + row;
                if (px < 0 || py < 0 || px >= s->w || py >= s->h || sx >= page.width || sy >= page.height) continue;
                const uint32_t a = page.alpha[size_t(sy) * size_t(page.width) + size_t(sx)];
                auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + py * s->pitch) + px;
                const uint32_t under = *dst;
                uint32_t out = 0xFF000000u;
                for (int shift = 0; shift < 24; shift += 8) {
                    const uint32_t u = (under >> shift) & 0xFF, ink = 0x20;
                    out |= ((u * (255 - a) + ink * a) / 255) << shift;
                }
                *dst = out;
            }
        x += g->shift;
    }
    return x;
}

void FillRect(SDL_Surface* s, int x, int y, int w, int h, uint32_t argb)
{
    SDL_Rect r{x, y, w, h};
    Sdl().SDL_FillRect(s, &r, argb);
}

constexpr int kEntryWidth = 360, kEntryHeight = 84;

void DrawEntry(SDL_Window* window, SDL_Surface* canvas, const std::string& prompt, const std::string& text)
{
    FillRect(canvas, 0, 0, canvas->w, canvas->h, 0xFFE8E8E8u);
    DrawText(canvas, 10, 6, prompt);
    FillRect(canvas, 8, 36, canvas->w - 16, 30, 0xFF606060u);
    FillRect(canvas, 9, 37, canvas->w - 18, 28, 0xFFFFFFFFu);
    // The end of a long text stays in view.
    std::string shown = text;
    const size_t fit = size_t((canvas->w - 30) / 9);
    if (shown.size() > fit) shown = shown.substr(shown.size() - fit);
    const int end = DrawText(canvas, 14, 42, shown);
    FillRect(canvas, end + 1, 41, 2, 20, 0xFF202020u);
    if (SDL_Surface* screen = Sdl().SDL_GetWindowSurface(window)) {
        Sdl().SDL_UpperBlit(canvas, nullptr, screen, nullptr);
        Sdl().SDL_UpdateWindowSurface(window);
    }
}

// A small window of our own with a label and one line of text: Return
// accepts, Escape or closing it cancels. Runs until it is answered; events
// of other windows are dropped meanwhile, except a request to quit, which
// cancels it and is handed back afterwards. False when cancelled.
bool RunTextEntry(const std::string& title, const std::string& prompt, std::string& text, bool hidden)
{
    // The window's pixels go to X directly: a GL renderer behind its
    // surface would take the game's GL context from it.
    Sdl().SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Window* const gameWindow = Sdl().SDL_GL_GetCurrentWindow();
    const SDL_GLContext gameContext = Sdl().SDL_GL_GetCurrentContext();
    SDL_Window* window = Sdl().SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kEntryWidth,
                                          kEntryHeight, SDL_WINDOW_SHOWN);
    if (!window) {
        DebugConsoleOutput("Dialog: cannot make the text entry window (%s)\n", Sdl().SDL_GetError());
        return false;
    }
    SDL_Surface* canvas = Sdl().SDL_CreateRGBSurfaceWithFormat(0, kEntryWidth, kEntryHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    const Uint32 id = Sdl().SDL_GetWindowID(window);
    Sdl().SDL_RaiseWindow(window);
    Sdl().SDL_StartTextInput();
    bool quit = false, done = false, accepted = false;
    const auto redraw = [&] {
        if (canvas) DrawEntry(window, canvas, prompt, hidden ? std::string(text.size(), '*') : text);
    };
    redraw();
    while (!done) {
        SDL_Event e;
        if (!Sdl().SDL_WaitEventTimeout(&e, 100)) {
            redraw();
            continue;
        }
        switch (e.type) {
        case SDL_QUIT:
            quit = done = true;
            break;
        // The window is modal: whatever is typed meanwhile is for it, even
        // while the keyboard focus stays on the game's window (a window
        // manager may keep it there), and the keys that answer it with it.
        case SDL_TEXTINPUT:
            text += e.text.text, redraw();
            break;
        case SDL_KEYDOWN:
            // A key still held from the game repeats: it answers nothing.
            if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) done = accepted = !e.key.repeat;
            else if (e.key.keysym.sym == SDLK_ESCAPE) done = !e.key.repeat;
            else if (e.key.keysym.sym == SDLK_BACKSPACE && !text.empty()) {
                size_t n = text.size() - 1;
                while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
                text.erase(n);
                redraw();
            }
            break;
        case SDL_WINDOWEVENT:
            if (e.window.windowID != id) break;
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) done = true;
            else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) redraw();
            break;
        default:
            break;
        }
    }
    Sdl().SDL_StopTextInput();
    if (canvas) Sdl().SDL_FreeSurface(canvas);
    Sdl().SDL_DestroyWindow(window);
    if (gameWindow && gameContext) Sdl().SDL_GL_MakeCurrent(gameWindow, gameContext);
    if (quit) {
        SDL_Event e{};
        e.type = SDL_QUIT;
        Sdl().SDL_PushEvent(&e);
    }
    return accepted;
}

// The message and question boxes; -1 when SDL could not show one.
int RunMessageBox(const DialogRequest& r)
{
    const bool question = r.kind == kDialogQuestion;
    const SDL_MessageBoxButtonData ok[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"}};
    const SDL_MessageBoxButtonData yesNo[] = {{SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
                                              {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"}};
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    // Not tied to the game's window: given one, SDL 2.26's box fails in
    // some processes every time (its forked child dies before showing
    // anything), and the player would never see the dialog; without one it
    // opens on the desktop, every time.
    box.window = nullptr;
    box.title = r.caption.c_str();
    box.message = r.text.c_str();
    box.numbuttons = question ? 2 : 1;
    box.buttons = question ? yesNo : ok;
    int pressed = -1;
    if (Sdl().SDL_ShowMessageBox(&box, &pressed) < 0) {
        DebugConsoleOutput("Dialog %d: cannot show the message box (%s)\n", r.id, Sdl().SDL_GetError());
        return -1;
    }
    // Closing the box answers as its escape button does.
    return pressed < 0 ? 0 : pressed;
}

} // namespace

void SdlDialogs_Show(const DialogRequest& r)
{
    switch (r.kind) {
    case kDialogMessage:
    case kDialogQuestion: {
        const int pressed = RunMessageBox(r);
        if (pressed < 0) Dialog_AnswerWithoutShowing(r);
        else if (r.kind == kDialogMessage) InputQuery::SetResult(r.id, 0, "OK");
        else InputQuery::SetResult(r.id, pressed, pressed ? "1" : "0");
        break;
    }
    case kDialogInput: {
        std::string text = r.defaultText;
        const bool ok = RunTextEntry(r.caption, r.text, text, false);
        InputQuery::SetResult(r.id, ok ? 1 : 0, text.c_str());
        break;
    }
    case kDialogLogin: {
        std::string user = r.text, password = r.defaultText;
        if (RunTextEntry(r.caption, "User name", user, false) && RunTextEntry(r.caption, "Password", password, true)) {
            const std::string both = user + "#" + password;
            InputQuery::SetUserNamePassword(r.id, int32_t(user.size()), both.c_str());
        } else {
            InputQuery::SetUserNamePassword(r.id, 0, "");
        }
        break;
    }
    }
}
