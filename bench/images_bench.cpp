// Decoding a 2048 x 2048 texture page: the runtime's PNG and QOIF readers
// against libpng's own simplified reader decoding the same page as PNG to
// RGBA. Throughput in bytes of RGBA per second is shown for each run.
#include <benchmark/benchmark.h>

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "gamedata/ImageEncode.h"
#include "gfx/ImageDecode.h"
#include "ratio.h"

namespace {

// Times repeated decodes of one generated page held in memory in three encodings. The page and its
// encoded files are function-local statics, built on first use and shared read-only by the cases;
// each case fetches its file before its loop, so encoding is not timed. Every iteration decodes,
// compares one pixel with the source page and frees the result. The allocator is initialised
// before anything else runs.
constexpr int kSide = 2048;

// Xorshift step that updates the caller's state in place. The state must start non-zero, since
// zero would only yield zero again.
uint32_t Next(uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// A page as packed sprites leave it: transparent gaps, flat fills, smooth
// gradients and some detailed (noisy) regions, in 128-pixel cells.
const std::vector<uint32_t>& Page()
{
    static const std::vector<uint32_t> page = [] {
        std::vector<uint32_t> p(size_t(kSide) * kSide, 0);
        uint32_t seed = 12345;
        for (int cy = 0; cy < kSide / 128; ++cy) {
            for (int cx = 0; cx < kSide / 128; ++cx) {
                const uint32_t kind = Next(seed) % 4;
                const uint32_t base = Next(seed) | 0xFF000000u;
                // Bounds 4 to 123 leave a 4-pixel transparent border in each cell, so neighbouring
                // sprites are 8 pixels apart.
                for (int y = 4; y < 124; ++y) {
                    for (int x = 4; x < 124; ++x) {
                        uint32_t& px = p[size_t(cy * 128 + y) * kSide + size_t(cx * 128 + x)];
                        if (kind == 0) continue;  // a gap
                        if (kind == 1) px = base;
                        // Red and blue ramps: x * 2 and y * 2 reach at most 246, so neither spills
                        // out of its byte. Green and alpha stay those of base.
                        if (kind == 2) px = (base & 0xFF00FF00u) | uint32_t(x * 2) | uint32_t(y * 2) << 16;
                        // Noise replaces only the low four bits of each colour channel. It draws
                        // from the same seed, so later cells depend on how many noisy ones came
                        // before.
                        if (kind == 3) px = (base & 0xFFF0F0F0u) | (Next(seed) & 0x000F0F0Fu);
                    }
                }
            }
        }
        return p;
    }();
    return page;
}

const std::vector<uint8_t>& PngFile()
{
    static const std::vector<uint8_t> file =
        solvane::gamedata::EncodePng(kSide, kSide, reinterpret_cast<const uint8_t*>(Page().data()));
    return file;
}

const std::vector<uint8_t>& QoifFile(bool compressed)
{
    // The first call encodes both variants, whichever one it asks for.
    static const std::vector<uint8_t> plain =
        solvane::gamedata::EncodeQoif(kSide, kSide, reinterpret_cast<const uint8_t*>(Page().data()));
    static const std::vector<uint8_t> packed =
        solvane::gamedata::EncodeQoif(kSide, kSide, reinterpret_cast<const uint8_t*>(Page().data()), true);
    return compressed ? packed : plain;
}

void Throughput(benchmark::State& state)
{
    // The cast comes first so the product is 64-bit: at 16,777,216 bytes an iteration, an int
    // would overflow at 128 iterations.
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}

void PngOurs(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PngFile();
    for (auto _ : state) {
        int w = 0, h = 0;
        uint32_t* p = ReadPNGFile(file.data(), uint32_t(file.size()), &w, &h, false);
        if (!p || p[0] != Page()[0]) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(p);
        FreePNGFile();
    }
    Throughput(state);
}

void QoifOurs(benchmark::State& state, bool compressed)
{
    const std::vector<uint8_t>& file = QoifFile(compressed);
    for (auto _ : state) {
        int w = 0, h = 0;
        uint32_t* p = ReadQOIFFile(file.data(), uint32_t(file.size()), &w, &h, false);
        // The last pixel, index 4,194,303, is compared, so a decode that stops early with a wrong
        // value there is caught.
        if (!p || p[size_t(kSide) * kSide - 1] != Page().back()) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(p);
        FreeQOIFFile(p);
    }
    Throughput(state);
}

// The reference: the same PNG page through libpng's simplified reader.
void PngReference(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PngFile();
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        // Set after the header is read, because that call fills in the file's own format;
        // PNG_IMAGE_SIZE below then counts four bytes a pixel.
        image.format = PNG_FORMAT_RGBA;
        auto* p = static_cast<uint32_t*>(MemoryManager::Alloc(PNG_IMAGE_SIZE(image), __FILE__, __LINE__, true));
        if (!png_image_finish_read(&image, nullptr, p, 0, nullptr) || p[0] != Page()[0])
            state.SkipWithError("reference decode failed");
        benchmark::DoNotOptimize(p);
        MemoryManager::Free(p);
    }
    Throughput(state);
}

void RegisterAll()
{
    const char* cases[] = {"png_page_2048", "qoif_page_2048", "qoif_bzip2_page_2048"};
    benchmark::RegisterBenchmark((std::string(cases[0]) + ":ours").c_str(), PngOurs);
    benchmark::RegisterBenchmark((std::string(cases[1]) + ":ours").c_str(), [](benchmark::State& s) { QoifOurs(s, false); });
    benchmark::RegisterBenchmark((std::string(cases[2]) + ":ours").c_str(), [](benchmark::State& s) { QoifOurs(s, true); });
    // All three cases get the same PNG decode as reference, so the QOIF ratios are also against
    // libpng.
    for (const char* c : cases) benchmark::RegisterBenchmark((std::string(c) + ":reference").c_str(), PngReference);
}

} // namespace

int main(int argc, char** argv)
{
    MemoryManager::Init();
    RegisterAll();
    // Asking for the sizes also builds the page and every encoding before the first benchmark
    // starts.
    std::printf("page bytes: png %zu, qoif %zu, qoif bzip2 %zu\n", PngFile().size(), QoifFile(false).size(),
                QoifFile(true).size());
    return solvane_bench::RunBenchmarksWithRatios(argc, argv);
}
