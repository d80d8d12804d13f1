#include "gfx/headless/HeadlessGraphics.h"

namespace {

// Ids 0, 1, 2 ... with no image behind them. A device opened anew holds no
// textures, so its ids start again from 0: a restarted game gets the ids a
// fresh process gives it. A reset keeps them, as the pages keep their ids.
int g_nextTextureId = 0;

bool Open(int, int, uint32_t)
{
    g_nextTextureId = 0;
    return true;
}
void Close() { g_nextTextureId = 0; }
void Reset() {}
void BeginFrame() {}
void EndFrame(bool) {}
int CreateTexture(const void*, uint32_t, bool, bool) { return g_nextTextureId++; }

constexpr GraphicsBackend kHeadless = {"headless", Open, Close, Reset, BeginFrame, EndFrame, CreateTexture};

} // namespace

const GraphicsBackend* HeadlessGraphicsBackend() { return &kHeadless; }
