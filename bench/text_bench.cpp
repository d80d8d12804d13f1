// 10,000 glyphs a frame of a font added from a file (DejaVu Sans, 12
// points) drawn through its glyph cache on the headless device, in
// microseconds per frame (the GL finishing the frame included). Three
// workloads: printable ASCII, which the cache holds once rendered; a cache
// too small for the 200 characters drawn, so that slots are recycled within
// every frame (each recycled slot flushes the batch); and, as the reference,
// the same 10,000 quads written straight into the batch from one texture.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "core/RunGlobals.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/GraphicsMatrices.h"
#include "gfx/TextureGroup.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "gfx/headless/HeadlessGraphics.h"
#include "ratio.h"
#include "sprite/Font.h"
#include "sprite/FontTable.h"
#include "sprite/GlyphCache.h"

namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kWidth = 1024, kHeight = 768;
constexpr int kLines = 100, kPerLine = 100;

char* ReadPath(const char* name, uint32_t* length)
{
    std::ifstream in(name, std::ios::binary);
    if (!in) return nullptr;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto* data = static_cast<char*>(MemoryManager::Alloc(bytes.size() + 1, __FILE__, __LINE__, true));
    std::memcpy(data, bytes.data(), bytes.size());
    *length = static_cast<uint32_t>(bytes.size());
    return data;
}

// kLines strings of kPerLine codes cycling through the given characters.
std::vector<std::vector<uint32_t>> Lines(const std::vector<uint32_t>& chars)
{
    std::vector<std::vector<uint32_t>> lines(kLines);
    size_t k = 0;
    for (auto& line : lines) {
        for (int i = 0; i < kPerLine; ++i) line.push_back(chars[k++ % chars.size()]);
        line.push_back(0);
    }
    return lines;
}

// Ends the frame: the batch drawn and the GL finished with it.
void EndFrame()
{
    Graphics::Flush();
    uint8_t pixel[4];
    Graphics::ReadPixels(0, 0, 1, 1, pixel);
    Graphics::Flip();
    Graphics::ClearFrameReady();
}

CFontQB* AddFont(int pageSize)
{
    g_Run.fontTexturePageSize = pageSize;
    const int index = Font_Add(kFontFile, 12, false, false, 32, 128);
    return index >= 0 ? Font_Data(index) : nullptr;
}

void DrawText(benchmark::State& state, CFontQB* font, const std::vector<uint32_t>& chars)
{
    if (!font) {
        state.SkipWithError("the font file could not be read");
        return;
    }
    const auto lines = Lines(chars);
    for (const auto& line : lines) font->Draw_String(0, 0, line.data(), 0xFFFFFF, 1);  // warm the cache
    EndFrame();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kLines; ++i) font->Draw_String(0, float(i % 48) * 16, lines[size_t(i)].data(), 0xFFFFFF, 1);
        EndFrame();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count());
    }
    state.counters["slots"] = font->cache->slotCount;
    state.counters["glyphs"] = kLines * kPerLine;
}

std::vector<uint32_t> Ascii()
{
    std::vector<uint32_t> chars;
    for (uint32_t c = 33; c < 127; ++c) chars.push_back(c);
    return chars;
}

// 200 characters: Latin letters, then Latin-1, Greek and Cyrillic ones.
std::vector<uint32_t> Many()
{
    std::vector<uint32_t> chars;
    for (uint32_t c = 'A'; c <= 'Z'; ++c) chars.push_back(c);
    for (uint32_t c = 'a'; c <= 'z'; ++c) chars.push_back(c);
    for (uint32_t c = 0xC0; c < 0x100 && chars.size() < 100; ++c) chars.push_back(c);
    for (uint32_t c = 0x391; c <= 0x3A9 && chars.size() < 120; ++c) chars.push_back(c);
    for (uint32_t c = 0x410; chars.size() < 200; ++c) chars.push_back(c);
    return chars;
}

void Warm(benchmark::State& state) { DrawText(state, AddFont(1024), Ascii()); }
void Recycling(benchmark::State& state) { DrawText(state, AddFont(128), Many()); }

// The floor: the same number of textured quads written into the batch.
void Reference(benchmark::State& state)
{
    struct Vertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    const int id = GR_Texture_Create_Empty(256, 256, false, false, eTextureFormat_A8R8G8B8);
    RTexture* t = GR_Texture_Get(id, false, true, true, true);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kLines * kPerLine; ++i) {
            auto* v = static_cast<Vertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, t->texture, kLayoutTextured, 6));
            const float x = float(i % kPerLine) * 8, y = float((i / kPerLine) % 48) * 16;
            const Vertex q[4] = {{x, y, 0, ~0u, 0, 0}, {x + 9, y, 0, ~0u, 0.03f, 0},
                                 {x + 9, y + 14, 0, ~0u, 0.03f, 0.05f}, {x, y + 14, 0, ~0u, 0, 0.05f}};
            static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
            for (int k = 0; k < 6; ++k) v[k] = q[kOrder[k]];
        }
        EndFrame();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count());
    }
    GR_Texture_Free(id);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Graphics_SetBackend(HeadlessGraphicsBackend());
    if (!GR_D3D_Init(kWidth, kHeight, 0) || !Graphics::Initialised()) {
        std::fprintf(stderr, "no EGL device\n");
        return 1;
    }
    GR_D3D_Set_View_Port(0, 0, kWidth, kHeight);
    GR_D3D_Set_View_Area(0, 0, float(kWidth), float(kHeight), 0);
    TextureLoadHooks hooks = TextureLoad_GetHooks();
    hooks.readBundleFile = ReadPath;
    TextureLoad_SetHooks(hooks);
    Font_Init();

    benchmark::RegisterBenchmark("text_frame:ours", Warm)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("text_frame:reference", Reference)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("text_frame_recycling", Recycling)->UseManualTime()->Unit(benchmark::kMicrosecond);
    solvane_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatios();
    Font_Init();
    GR_D3D_End();
    return 0;
}
