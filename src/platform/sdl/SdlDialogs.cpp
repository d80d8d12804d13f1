#include "platform/sdl/SdlDialogs.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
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

void Present(SDL_Window* window, SDL_Surface* canvas)
{
    if (SDL_Surface* screen = Sdl().SDL_GetWindowSurface(window)) {
        Sdl().SDL_UpperBlit(canvas, nullptr, screen, nullptr);
        Sdl().SDL_UpdateWindowSurface(window);
    }
}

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
    Present(window, canvas);
}

// How a modal window ended.
enum class ModalEnd { Accepted, Cancelled, Quit, NotShown };

// A small window of our own, shown until handle answers: every event goes
// to handle, which returns true once the window is answered; draw paints it
// (again after it is uncovered, and every 100 ms while nothing happens).
// Events of other windows reach handle too (the window is modal: whatever
// is typed meanwhile is for it, even while a window manager keeps the
// keyboard focus on the game's window), except a request to quit, which
// ends it and is handed back afterwards.
template <typename Draw, typename Handle>
ModalEnd RunModal(const std::string& title, int width, int height, bool textInput, Draw draw, Handle handle)
{
    // The window's pixels go to X directly: a GL renderer behind its
    // surface would take the game's GL context from it.
    Sdl().SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Window* const gameWindow = Sdl().SDL_GL_GetCurrentWindow();
    const SDL_GLContext gameContext = Sdl().SDL_GL_GetCurrentContext();
    SDL_Window* window = Sdl().SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                                height, SDL_WINDOW_SHOWN);
    if (!window) {
        DebugConsoleOutput("Dialog: cannot make the dialog's window (%s)\n", Sdl().SDL_GetError());
        return ModalEnd::NotShown;
    }
    SDL_Surface* canvas = Sdl().SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    const Uint32 id = Sdl().SDL_GetWindowID(window);
    Sdl().SDL_RaiseWindow(window);
    if (textInput) Sdl().SDL_StartTextInput();
    const auto redraw = [&] {
        if (canvas) draw(window, canvas);
    };
    redraw();
    // Polled, not waited for: while SDL waits it wakes itself by sending an
    // event to a window over a second X connection, which can reach the
    // server after that window is gone; Xlib then ends the whole process
    // with an error when it closes.
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastEvent = Clock::now();
    ModalEnd end = ModalEnd::Cancelled;
    for (bool done = false; !done;) {
        SDL_Event e;
        if (!Sdl().SDL_PollEvent(&e)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (Clock::now() - lastEvent >= std::chrono::milliseconds(100)) {
                redraw();
                lastEvent = Clock::now();
            }
            continue;
        }
        lastEvent = Clock::now();
        if (e.type == SDL_QUIT) {
            end = ModalEnd::Quit;
            break;
        }
        if (e.type == SDL_WINDOWEVENT && e.window.windowID == id) {
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) break;
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED) redraw();
            continue;
        }
        bool accepted = false;
        done = handle(e, id, accepted);
        if (done) end = accepted ? ModalEnd::Accepted : ModalEnd::Cancelled;
        else redraw();
    }
    if (textInput) Sdl().SDL_StopTextInput();
    if (canvas) Sdl().SDL_FreeSurface(canvas);
    Sdl().SDL_DestroyWindow(window);
    if (gameWindow && gameContext) Sdl().SDL_GL_MakeCurrent(gameWindow, gameContext);
    if (end == ModalEnd::Quit) {
        SDL_Event e{};
        e.type = SDL_QUIT;
        Sdl().SDL_PushEvent(&e);
    }
    return end;
}

// One line of text: Return accepts, Escape or closing the window cancels.
// False when cancelled.
bool RunTextEntry(const std::string& title, const std::string& prompt, std::string& text, bool hidden)
{
    const auto draw = [&](SDL_Window* window, SDL_Surface* canvas) {
        DrawEntry(window, canvas, prompt, hidden ? std::string(text.size(), '*') : text);
    };
    const auto handle = [&](const SDL_Event& e, Uint32, bool& accepted) {
        if (e.type == SDL_TEXTINPUT) {
            text += e.text.text;
        } else if (e.type == SDL_KEYDOWN) {
            // A key still held from the game repeats: it answers nothing.
            const SDL_Keycode key = e.key.keysym.sym;
            if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && !e.key.repeat) return accepted = true;
            if (key == SDLK_ESCAPE && !e.key.repeat) return true;
            if (key == SDLK_BACKSPACE && !text.empty()) {
                size_t n = text.size() - 1;
                while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
                text.erase(n);
            }
        }
        return false;
    };
    return RunModal(title, kEntryWidth, kEntryHeight, true, draw, handle) == ModalEnd::Accepted;
}

} // namespace

std::vector<std::string> SdlDialogs_MessageLines(const std::string& text, int width)
{
    const size_t fit = size_t(std::max(1, width / 9));
    std::vector<std::string> lines;
    size_t from = 0;
    while (from <= text.size() && lines.size() < 20) {
        // Error texts end their lines with CR-LF: a CR, an LF, and either
        // pair each end one line.
        const size_t newline = text.find_first_of("\r\n", from);
        std::string line = text.substr(from, newline == std::string::npos ? std::string::npos : newline - from);
        while (line.size() > fit && lines.size() < 20) {
            size_t cut = line.rfind(' ', fit);
            if (cut == std::string::npos || cut == 0) cut = fit;
            lines.push_back(line.substr(0, cut));
            line.erase(0, line[cut] == ' ' ? cut + 1 : cut);
        }
        if (lines.size() < 20) lines.push_back(line);
        if (newline == std::string::npos) break;
        from = newline + 1;
        if (from < text.size() && (text[from] == '\r' || text[from] == '\n') && text[from] != text[newline]) ++from;
    }
    return lines;
}

namespace {

constexpr int kBoxWidth = 400, kButtonWidth = 80, kButtonHeight = 28, kLineHeight = 22;

// The message and question boxes, windows of our own (SDL's own box runs in
// a forked child of this threaded process, which can die before it shows
// anything): Return answers with the last button (OK, or Yes), Escape or
// closing the window with the first (OK, or No); a click answers with the
// button under it. The index of the button answered; -1 when no window
// could be made.
int RunMessageBox(const DialogRequest& r)
{
    const bool question = r.kind == kDialogQuestion;
    const std::vector<std::string> labels = question ? std::vector<std::string>{"No", "Yes"} : std::vector<std::string>{"OK"};
    const std::vector<std::string> lines = SdlDialogs_MessageLines(r.text, kBoxWidth - 20);
    const int height = 16 + int(lines.size()) * kLineHeight + 16 + kButtonHeight + 12;
    const int buttonsTop = height - 12 - kButtonHeight;
    const auto buttonLeft = [&](size_t i) {
        return kBoxWidth - 10 - int(labels.size() - i) * (kButtonWidth + 10);
    };
    const auto draw = [&](SDL_Window* window, SDL_Surface* canvas) {
        FillRect(canvas, 0, 0, canvas->w, canvas->h, 0xFFE8E8E8u);
        for (size_t i = 0; i < lines.size(); ++i) DrawText(canvas, 10, 10 + int(i) * kLineHeight, lines[i]);
        for (size_t i = 0; i < labels.size(); ++i) {
            const int x = buttonLeft(i);
            FillRect(canvas, x, buttonsTop, kButtonWidth, kButtonHeight, 0xFF606060u);
            FillRect(canvas, x + 1, buttonsTop + 1, kButtonWidth - 2, kButtonHeight - 2, 0xFFFFFFFFu);
            DrawText(canvas, x + (kButtonWidth - 9 * int(labels[i].size())) / 2, buttonsTop + 4, labels[i]);
        }
        Present(window, canvas);
    };
    int pressed = 0;
    const auto handle = [&](const SDL_Event& e, Uint32 id, bool& accepted) {
        if (e.type == SDL_KEYDOWN && !e.key.repeat) {
            const SDL_Keycode key = e.key.keysym.sym;
            if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
                pressed = int(labels.size()) - 1;
                return accepted = true;
            }
            if (key == SDLK_ESCAPE) return true;
        } else if (e.type == SDL_MOUSEBUTTONUP && e.button.windowID == id && e.button.button == SDL_BUTTON_LEFT) {
            for (size_t i = 0; i < labels.size(); ++i) {
                const int x = buttonLeft(i);
                if (e.button.x >= x && e.button.x < x + kButtonWidth && e.button.y >= buttonsTop &&
                    e.button.y < buttonsTop + kButtonHeight) {
                    pressed = int(i);
                    return accepted = true;
                }
            }
        }
        return false;
    };
    // Closing the box answers as its first button does.
    const ModalEnd end = RunModal(r.caption, kBoxWidth, height, false, draw, handle);
    return end == ModalEnd::NotShown ? -1 : end == ModalEnd::Accepted ? pressed : 0;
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

bool SdlDialogs_ShowMessage(const std::string& caption, const std::string& text)
{
    DialogRequest r{};
    r.kind = kDialogMessage;
    r.caption = caption;
    r.text = text;
    return RunMessageBox(r) >= 0;
}
