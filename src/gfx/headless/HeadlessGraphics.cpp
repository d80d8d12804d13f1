#include "gfx/headless/HeadlessGraphics.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstdlib>
#include <system_error>
#include <thread>

#include "core/Console.h"
#include "gfx/gles/ScreenFramebuffer.h"

namespace {

// One context for the process: making one costs more than a game start in
// a test, and every game of the process draws on the same thread.
struct Context {
    bool tried = false;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    // The step that failed and EGL's error then, told when the game opens
    // the device (the making may run on another thread).
    const char* failedStep = nullptr;
    const char* failedError = nullptr;
} g_egl;

// Makes the context ahead of the game's start, while the host reads the
// game file; whatever reads the context waits for it first.
std::thread g_preparing;

void WaitForPreparing()
{
    if (g_preparing.joinable()) g_preparing.join();
}

ScreenFramebuffer g_target;

bool g_hasContext = false;

const char* EglError()
{
    switch (eglGetError()) {
    case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
    case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
    case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
    case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
    case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
    default: return "an EGL error";
    }
}

void Fail(const char* step)
{
    g_egl.failedStep = step;
    g_egl.failedError = EglError();
    if (g_egl.context != EGL_NO_CONTEXT) eglDestroyContext(g_egl.display, g_egl.context);
    g_egl.context = EGL_NO_CONTEXT;
    if (g_egl.display != EGL_NO_DISPLAY) eglTerminate(g_egl.display);
    g_egl.display = EGL_NO_DISPLAY;
}

// The display and a context, current on no thread. Runs once per process,
// on the preparing thread or else on the first Open's.
void MakeContext()
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    g_egl.display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                                       : eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (g_egl.display == EGL_NO_DISPLAY) return Fail("no display");
    if (!eglInitialize(g_egl.display, nullptr, nullptr)) return Fail("eglInitialize");
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return Fail("eglBindAPI");
    // No window or pbuffer: the default of a window surface would match nothing.
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(g_egl.display, configAttribs, &config, 1, &configs) || configs < 1)
        return Fail("no OpenGL ES 3 configuration");
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    g_egl.context = eglCreateContext(g_egl.display, config, EGL_NO_CONTEXT, contextAttribs);
    if (g_egl.context == EGL_NO_CONTEXT) return Fail("eglCreateContext");
}

void BeginMaking()
{
    g_egl.tried = true;
    // Mesa picks its platform from the environment before any display is
    // made; a caller's own choice stands. Set here, on the calling thread,
    // before another thread could read the environment.
    setenv("EGL_PLATFORM", "surfaceless", 0);
}

bool OpenContext()
{
    WaitForPreparing();
    if (!g_egl.tried) {
        BeginMaking();
        MakeContext();
    }
    if (g_egl.failedStep) {
        DebugConsoleOutput("Graphics: no EGL device could be opened (%s: %s); the game runs without drawing\n",
                           g_egl.failedStep, g_egl.failedError);
        // Said once.
        g_egl.failedStep = nullptr;
        return false;
    }
    if (g_egl.context == EGL_NO_CONTEXT) return false;
    if (eglMakeCurrent(g_egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, g_egl.context)) return true;
    const char* error = EglError();
    eglDestroyContext(g_egl.display, g_egl.context);
    g_egl.context = EGL_NO_CONTEXT;
    eglTerminate(g_egl.display);
    g_egl.display = EGL_NO_DISPLAY;
    DebugConsoleOutput("Graphics: no EGL device could be opened (%s: %s); the game runs without drawing\n",
                       "eglMakeCurrent", error);
    return false;
}

bool MakeTarget(int width, int height)
{
    if (!ScreenFramebuffer_Make(g_target, width, height)) return false;
    // A context without a surface starts with an empty viewport and scissor
    // box, which would swallow the device's first clear.
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    return true;
}

bool Open(int width, int height, uint32_t)
{
    Graphics_SetDisplaySize(width, height);
    g_hasContext = width > 0 && height > 0 && OpenContext() && MakeTarget(width, height);
    return true;
}
void Close()
{
    // A game that ends before it opened the device (a start refused early)
    // closes it while the context may still be in the making.
    WaitForPreparing();
    if (g_hasContext) ScreenFramebuffer_Free(g_target);
    g_hasContext = false;
    // The context stays for the next game but leaves the thread, which may
    // make a window's context current next.
    if (g_egl.context != EGL_NO_CONTEXT) eglMakeCurrent(g_egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}
void Reset() {}
void BeginFrame() {}
// Nothing to show: the frame stays in the framebuffer for whoever reads it.
void EndFrame(bool) { Graphics::ClearFrameReady(); }
bool HasContext() { return g_hasContext; }
uint32_t ScreenFramebuffer() { return g_target.framebuffer; }

constexpr GraphicsBackend kHeadless = {"headless", Open, Close, Reset, BeginFrame, EndFrame, HasContext, ScreenFramebuffer};

} // namespace

const GraphicsBackend* HeadlessGraphicsBackend() { return &kHeadless; }

void HeadlessGraphics_Prepare()
{
    // SOLVANE_EGL_NO_PREPARE=1 makes the context at the first Open instead,
    // for measuring what the overlap saves.
    const char* off = std::getenv("SOLVANE_EGL_NO_PREPARE");
    if (g_egl.tried || (off && off[0] == '1')) return;
    BeginMaking();
    try {
        g_preparing = std::thread(MakeContext);
    } catch (const std::system_error&) {
        // No thread to spare: the first Open makes it.
        g_egl.tried = false;
    }
}

void HeadlessGraphics_FinishPreparing() { WaitForPreparing(); }
