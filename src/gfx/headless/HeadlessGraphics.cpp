#include "gfx/headless/HeadlessGraphics.h"

namespace {

bool Open(int, int, uint32_t) { return true; }
void Close() {}
void Reset() {}
void BeginFrame() {}
void EndFrame(bool) {}

// Ids 0, 1, 2 ... with no image behind them; they keep counting for the
// whole process.
int g_nextTextureId = 0;
int CreateTexture(const void*, uint32_t, bool, bool) { return g_nextTextureId++; }

constexpr GraphicsBackend kHeadless = {"headless", Open, Close, Reset, BeginFrame, EndFrame, CreateTexture};

} // namespace

const GraphicsBackend* HeadlessGraphicsBackend() { return &kHeadless; }
