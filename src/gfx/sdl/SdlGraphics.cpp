/*
 * Lets the game draw into an offscreen framebuffer and copies that to an SDL window when a frame
 * is presented. SdlGraphics_SetWindow supplies the window first; Open then makes the context
 * current and builds the target, and EndFrame blits and swaps. The window, context and target are
 * shared by the whole file, and a nonzero framebuffer name is what HasContext and EndFrame take as
 * the sign that there is something to draw into. Open returns true even without a window, context
 * or target.
 */
#include "gfx/sdl/SdlGraphics.h"

#include <GLES3/gl3.h>

#include "core/Console.h"
#include "gfx/gles/ScreenFramebuffer.h"
#include "platform/sdl/library/SdlLibrary.h"

namespace {

SDL_Window* g_window = nullptr;
SDL_GLContext g_context = nullptr;

ScreenFramebuffer g_target;

// A frame remade while the game runs starts cleared, as the device's first
// frame does, whatever the game's scissor and write masks, which are put
// back afterwards.
void ClearTarget()
{
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST), colourMask[4], depthMask;
    GLint stencilMask = 0;
    GLfloat clearColour[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    // glClear obeys the scissor box and the write masks, so state left by the game would keep
    // parts of the new frame from being cleared.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    glDepthMask(depthMask);
    glStencilMask(static_cast<GLuint>(stencilMask));
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
}

bool MakeTarget()
{
    int width = 0, height = 0;
    Sdl().SDL_GL_GetDrawableSize(g_window, &width, &height);
    if (!ScreenFramebuffer_Make(g_target, width, height)) return false;
    ClearTarget();
    Graphics_SetDisplaySize(width, height);
    return true;
}

void DropContext()
{
    if (!g_context) return;
    // The target's GL objects belong to the context, so they are freed before it is unbound and
    // deleted.
    ScreenFramebuffer_Free(g_target);
    Sdl().SDL_GL_MakeCurrent(g_window, nullptr);
    Sdl().SDL_GL_DeleteContext(g_context);
    g_context = nullptr;
}

bool Open(int width, int height, uint32_t)
{
    Graphics_SetDisplaySize(width, height);
    if (!g_window) {
        DebugConsoleOutput("Graphics: no window to draw in; the game runs without drawing\n");
        return true;
    }
    if (!g_context) {
        g_context = Sdl().SDL_GL_CreateContext(g_window);
        if (!g_context) {
            DebugConsoleOutput("Graphics: no OpenGL ES 3 context (%s); the game runs without drawing\n",
                               Sdl().SDL_GetError());
            return true;
        }
    }
    Sdl().SDL_GL_MakeCurrent(g_window, g_context);
    // The frame loop paces itself; the swap must not wait for the display.
    Sdl().SDL_GL_SetSwapInterval(0);
    if (!MakeTarget()) DropContext();
    return true;
}

void Close()
{
    DropContext();
}

void Reset() {}
void BeginFrame() {}

void EndFrame(bool present)
{
    if (present && Graphics::FrameReady() && g_target.framebuffer) {
        int width = 0, height = 0;
        Sdl().SDL_GL_GetDrawableSize(g_window, &width, &height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, g_target.framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The sizes can differ when the window has changed and the target has not been remade yet;
        // the blit then scales to fill the window.
        glBlitFramebuffer(0, 0, g_target.width, g_target.height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        Sdl().SDL_GL_SwapWindow(g_window);
        // Binds the target again for reading and drawing, so that the next frame does not go into
        // the window's own buffer.
        glBindFramebuffer(GL_FRAMEBUFFER, g_target.framebuffer);
    }
    // Cleared even when nothing was presented, so a ready mark does not carry over into the next
    // frame.
    Graphics::ClearFrameReady();
}

bool HasContext() { return g_target.framebuffer != 0; }
uint32_t ScreenFramebuffer() { return g_target.framebuffer; }

constexpr GraphicsBackend kWindow = {"window", Open, Close, Reset, BeginFrame, EndFrame, HasContext, ScreenFramebuffer};

} // namespace

const GraphicsBackend* SdlGraphicsBackend() { return &kWindow; }

void SdlGraphics_SetWindow(SDL_Window* window)
{
    // Must run before g_window changes, because DropContext still passes the old window to SDL.
    if (window != g_window) DropContext();
    g_window = window;
}

void SdlGraphics_Resized()
{
    if (!g_context || !g_window) return;
    // Showing the window reports its size too: only a new size remakes the frame.
    int width = 0, height = 0;
    Sdl().SDL_GL_GetDrawableSize(g_window, &width, &height);
    if (width != g_target.width || height != g_target.height) MakeTarget();
}
