// Rotated 32x32 sprites from one texture page, 1,000, 10,000 and 50,000 a
// frame into 640x480 on llvmpipe: CSprite's drawing operations on the
// headless EGL host against LÖVE (Debian's `love`, under xvfb-run) drawing
// the same sprites with its automatic batching (bench/sprites/main.lua,
// copied into a temporary folder and run once for every count).
//
// A frame is: clear, draw every sprite turned a little further than in the
// frame before, flush, read one pixel back, so that both sides wait for the
// rasteriser to finish the frame. Each side reports milliseconds per frame
// and the GL draws a frame made, beside the pixels a frame draws (the
// sprites' quads clipped to the target, overlaps counted each time: the
// same quads on both sides); the last lines are "sprites_N: ratio R",
// R = our time / LÖVE's, and "sprites_N_our_precision: ratio R" against
// LÖVE on OpenGL ES drawing with a shader of our textured program's
// precision (bench/sprites/main.lua's SPRITES_PRECISION=ours; its default
// shader samples at lower precision, which Mesa's software rasteriser runs
// cheaper). The column cpu_ms is the processor time of all
// the side's threads per frame, the rasteriser's included: the work a frame
// costs, which neighbours on a shared machine disturb less than the time.
//
// SPRITES_FRAMES and SPRITES_ROUNDS set LÖVE's frames per round and rounds
// (it keeps its fastest round); LP_NUM_THREADS, when set, reaches both sides.
// SPRITES_SIDE_ROUNDS (3) sets how often the two sides take turns;
// SPRITES_OURS_ONLY=1 leaves LÖVE out (for profiling our side alone).
// Our frames open and close the graphics scene as a game's do, so the
// closed debug overlay's frame is in them; SPRITES_OVERLAY=0 detaches the
// overlay first. The pair "overlay_closed_1000" draws the same frames with
// the closed overlay attached against it detached, in turn, in one process.
//
// A pair without LÖVE, "vector_1000": a vector sprite (a star of 64
// triangles) drawn 1,000 times a frame from its cached vertex buffer,
// against the same triangles written into the batch as plain primitives.
//
// One more pair, "sprites_frozen_50000": the 50,000 sprites at their
// starting angles written once into a vertex buffer that is frozen into a GL
// buffer and submitted whole every frame, against LÖVE drawing the same
// sprites added once to a static SpriteBatch.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "GameFrame.h"
#include "debug/GraphicsPerf.h"
#include "debug/overlay/OverlayFrame.h"
#include "gamedata/description/Description.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/RenderStates.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "gfx/VertexBufferTable.h"
#include "gfx/VertexFormat.h"
#include "harness/GameHarness.h"
#include "object/RoomLink.h"
#include "ratio.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCounts[] = {1000, 10000, 50000};
constexpr int kFrozenCount = 50000;
constexpr int kWidth = 640, kHeight = 480;
constexpr float kPi = 3.14159265f;

// The sprite's texels, as main.lua makes them: a transparent corner, the
// rest coloured by position.
std::string SpriteHex()
{
    std::string hex;
    char buf[16];
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool clear = x + y < 6;
            std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", clear ? 0 : (x * 8) % 256, clear ? 0 : (y * 8) % 256,
                          clear ? 0 : (x * y) % 256, clear ? 0 : 255);
            hex += buf;
        }
    return hex;
}

// A 32 x 32 star of kStarPoints spikes as a triangle fan about (16, 16):
// one solid record, one with a colour per point.
constexpr int kStarPoints = 16;

std::vector<float> StarPoints()
{
    std::vector<float> p = {16, 16};
    for (int i = 0; i < 2 * kStarPoints; ++i) {
        const float a = float(i) * kPi / kStarPoints, r = i % 2 ? 7.0f : 16.0f;
        p.push_back(16 + r * std::cos(a));
        p.push_back(16 + r * std::sin(a));
    }
    return p;
}

std::string VectorStarRecords()
{
    std::string points, triangles, colours;
    const std::vector<float> p = StarPoints();
    for (float v : p) {
        points += ' ';
        points += std::to_string(v);
    }
    char buf[48];
    for (int i = 0; i < 2 * kStarPoints; ++i) {
        std::snprintf(buf, sizeof buf, " 0 %d %d", 1 + i, 1 + (i + 1) % (2 * kStarPoints));
        triangles += buf;
    }
    for (size_t i = 0; i < p.size() / 2; ++i) colours += i % 2 ? " 0xFF20E020" : " 0xFFE02020";
    std::string out = "record fill 0 { points";
    out += points;
    out += "; triangles";
    out += triangles;
    out += " }\nrecord fill 1 { points";
    out += points;
    out += "; colours";
    out += colours;
    out += "; triangles";
    out += triangles;
    out += " }\n";
    return out;
}

std::string Game()
{
    return R"(
header { version 17; room_order 0 }
texture_pages { page 0 0 0 32 32 label f0 }
textures { texture { raw 32 32 )" +
           SpriteHex() + R"( } }
sprites {
  sprite "spr" { size 32 32; origin 16 16; frame f0 }
  sprite "spr_vec" { kind vector; shape_version 4; size 32 32; origin 16 16; vector { frames 0; shape 0 32 0 32 { subshape {
    fill solid 0xFF3080F0; fill linear stops 0 0 255 0
)" + VectorStarRecords() + R"(
  } } } }
}
rooms { room "rm" { size 640 480 } }
)";
}

// Positions and starting angles (degrees) from main.lua's generator.
struct Layout {
    std::vector<float> x, y, angle;
};

Layout MakeLayout(int count)
{
    Layout l;
    int64_t seed = 12345;
    auto next = [&] { return seed = seed * 48271 % 2147483647; };
    for (int i = 0; i < count; ++i) {
        l.x.push_back(float(next() % kWidth));
        l.y.push_back(float(next() % kHeight));
        l.angle.push_back(float(next() % 360));
    }
    return l;
}

// The area of a convex polygon clipped to the target (Sutherland-Hodgman,
// one edge of the target at a time).
double ClippedArea(std::vector<std::pair<double, double>> poly)
{
    const double lo[2] = {0, 0}, hi[2] = {kWidth, kHeight};
    for (int axis = 0; axis < 2; ++axis)
        for (int upper = 0; upper < 2; ++upper) {
            auto inside = [&](const std::pair<double, double>& p) {
                const double v = axis == 0 ? p.first : p.second;
                return upper ? v <= hi[axis] : v >= lo[axis];
            };
            std::vector<std::pair<double, double>> out;
            for (size_t i = 0; i < poly.size(); ++i) {
                const auto& a = poly[i];
                const auto& b = poly[(i + 1) % poly.size()];
                if (inside(a)) out.push_back(a);
                if (inside(a) != inside(b)) {
                    const double edge = upper ? hi[axis] : lo[axis];
                    const double av = axis == 0 ? a.first : a.second, bv = axis == 0 ? b.first : b.second;
                    const double t = (edge - av) / (bv - av);
                    out.emplace_back(a.first + t * (b.first - a.first), a.second + t * (b.second - a.second));
                }
            }
            poly.swap(out);
            if (poly.empty()) return 0;
        }
    double twice = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const auto& a = poly[i];
        const auto& b = poly[(i + 1) % poly.size()];
        twice += a.first * b.second - b.first * a.second;
    }
    return std::abs(twice) / 2;
}

// Pixels the count's sprites cover at their starting angles, each 32x32
// quad turned about its centre and clipped to the target.
double PixelsPerFrame(int count)
{
    const Layout l = MakeLayout(count);
    double total = 0;
    for (int i = 0; i < count; ++i) {
        const double a = l.angle[size_t(i)] * kPi / 180.0, c = std::cos(a), s = std::sin(a);
        std::vector<std::pair<double, double>> quad;
        for (const auto& corner : {std::pair{-16.0, -16.0}, {16.0, -16.0}, {16.0, 16.0}, {-16.0, 16.0}})
            quad.emplace_back(l.x[size_t(i)] + corner.first * c - corner.second * s,
                              l.y[size_t(i)] + corner.first * s + corner.second * c);
        total += ClippedArea(std::move(quad));
    }
    return total;
}

CSprite* g_sprite = nullptr;
std::string g_problem;  // why our side cannot run, or empty
int g_draws = 0;        // GL draws since the counter was reset
std::map<int, double> g_oursDraws;

void CountDraw(int, int) { ++g_draws; }

void Ours(benchmark::State& state)
{
    if (!g_problem.empty()) {
        state.SkipWithError(g_problem.c_str());
        return;
    }
    const int count = int(state.range(0));
    const Layout l = MakeLayout(count);
    // LÖVE turns its sprites 0.01 radians a frame, clockwise on the screen;
    // these turn as far the other way, which costs the same.
    const float turnStep = 0.01f * 180.0f / kPi;
    float turn = 0.0f;
    int frames = 0;
    Graphics_SetDrawHook(CountDraw);
    auto frame = [&] {
        turn += turnStep;
        // A game's frame opens and closes the graphics scene, which runs
        // the overlay's frame (closed here) and flushes the batch.
        Graphics::SceneBegin();
        // The colour alone, as LÖVE clears its canvas (which has no depth).
        Graphics::Clear(0xFF000000u, 1.0f, 0, 1);
        for (int i = 0; i < count; ++i)
            g_sprite->Draw(0.0f, l.x[size_t(i)], l.y[size_t(i)], 1.0f, 1.0f, l.angle[size_t(i)] + turn, 0xFFFFFF, 1.0f);
        Graphics::SceneEnd();
        uint8_t pixel[4];
        Graphics::ReadPixels(0, 0, 1, 1, pixel);
    };
    // Untimed, as LÖVE's first frames are: the batch's store grows to its
    // size here.
    frame();
    g_draws = 0;
    const std::clock_t work = std::clock();
    for (auto _ : state) {
        frame();
        ++frames;
    }
    const double workMs = double(std::clock() - work) * 1000.0 / CLOCKS_PER_SEC;
    Graphics_SetDrawHook(nullptr);
    const double draws = frames > 0 ? double(g_draws) / frames : 0.0;
    state.counters["draws"] = draws;
    state.counters["pixels"] = PixelsPerFrame(count);
    if (frames > 0) state.counters["cpu_ms"] = workMs / frames;
    g_oursDraws[count] = draws;
}

// What the closed overlay costs a frame: the same frames with the overlay
// attached, as in a game, against the overlay detached; afterwards it is as
// SPRITES_OVERLAY left it.
bool g_overlay = true;

void OverlayClosed(benchmark::State& state, bool attached)
{
    if (attached) DebugOverlay_Install();
    else GraphicsPerf_Attach(nullptr);
    Ours(state);
    if (g_overlay) DebugOverlay_Install();
    else GraphicsPerf_Attach(nullptr);
}

// The frozen vertex buffer of the sprites (built on first use), or -1.
int g_frozen = -1;

int FrozenSprites(int count)
{
    if (g_frozen >= 0) return g_frozen;
    VertexFormat_Begin();
    VertexFormat_AddElement(VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION);
    VertexFormat_AddElement(VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR);
    VertexFormat_AddElement(VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD);
    int32_t format = 0;
    VertexFormat_End(format);
    const int slot = AllocBufferVertex(int(kVertexBufferDefaultSize));
    Buffer_Vertex* b = GetBufferVertex(slot);
    VertexBuffer_Begin(b, GetVertexFormat(format));
    const Layout l = MakeLayout(count);
    // Each sprite's corners turned about its origin (16, 16), as LÖVE
    // places them: x right, y down, the angle in radians.
    const float corners[6][2] = {{0, 0}, {32, 0}, {32, 32}, {32, 32}, {0, 32}, {0, 0}};
    const uint32_t white = 0xFFFFFFFFu;
    for (int i = 0; i < count; ++i) {
        const float a = l.angle[size_t(i)] * kPi / 180.0f, c = std::cos(a), s = std::sin(a);
        for (const auto& corner : corners) {
            const float dx = corner[0] - 16, dy = corner[1] - 16;
            const float position[2] = {l.x[size_t(i)] + dx * c - dy * s, l.y[size_t(i)] + dx * s + dy * c};
            const float uv[2] = {corner[0] / 32, corner[1] / 32};
            VertexBuffer_WriteElement(b, VERTEX_USAGE_POSITION, VERTEX_TYPE_FLOAT2, position, "bench");
            VertexBuffer_WriteElement(b, VERTEX_USAGE_COLOUR, VERTEX_TYPE_COLOUR, &white, "bench");
            VertexBuffer_WriteElement(b, VERTEX_USAGE_TEXCOORD, VERTEX_TYPE_FLOAT2, uv, "bench");
        }
    }
    VertexBuffer_End(b);
    if (VertexBuffer_Freeze(b) != 0) return -1;
    return g_frozen = slot;
}

void FrozenOurs(benchmark::State& state)
{
    if (!g_problem.empty()) {
        state.SkipWithError(g_problem.c_str());
        return;
    }
    const int slot = FrozenSprites(int(state.range(0)));
    const QXTPageEntry* entry = g_sprite->m_pageEntries ? g_sprite->m_pageEntries[0] : nullptr;
    RTexture* page = entry ? GR_Texture_Get(entry->tp, false, false, false, true) : nullptr;
    if (slot < 0 || !page) {
        state.SkipWithError("the sprites could not be frozen");
        return;
    }
    int frames = 0;
    Graphics_SetDrawHook(CountDraw);
    auto frame = [&] {
        Graphics::Clear(0xFF000000u, 1.0f, 0, 1);
        QXQBL_Vertex_Submit(slot, PT_TRIANGLELIST, page->texture, 0, -1);
        Graphics::Flush();
        uint8_t pixel[4];
        Graphics::ReadPixels(0, 0, 1, 1, pixel);
    };
    frame();
    g_draws = 0;
    const std::clock_t work = std::clock();
    for (auto _ : state) {
        frame();
        ++frames;
    }
    const double workMs = double(std::clock() - work) * 1000.0 / CLOCKS_PER_SEC;
    Graphics_SetDrawHook(nullptr);
    state.counters["draws"] = frames > 0 ? double(g_draws) / frames : 0.0;
    state.counters["pixels"] = PixelsPerFrame(int(state.range(0)));
    if (frames > 0) state.counters["cpu_ms"] = workMs / frames;
}

struct Reference {
    double ms = 0;
    int draws = 0;
    double cpuMs = 0;
};
std::map<int, Reference> g_reference;
std::map<int, Reference> g_batchReference;  // LÖVE's SpriteBatch
std::map<int, Reference> g_likeReference;   // LÖVE on GLES at our precision
std::string g_referenceProblem;

void ReferenceFigures(benchmark::State& state, const std::map<int, Reference>& figures)
{
    const auto found = figures.find(int(state.range(0)));
    if (found == figures.end()) {
        state.SkipWithError(g_referenceProblem.empty() ? "no figure from LÖVE" : g_referenceProblem.c_str());
        return;
    }
    for (auto _ : state) state.SetIterationTime(found->second.ms / 1000.0);
    state.counters["draws"] = found->second.draws;
    state.counters["pixels"] = PixelsPerFrame(int(state.range(0)));
    state.counters["cpu_ms"] = found->second.cpuMs;
}

void ReferenceSide(benchmark::State& state) { ReferenceFigures(state, g_reference); }
void BatchReferenceSide(benchmark::State& state) { ReferenceFigures(state, g_batchReference); }
void LikeReferenceSide(benchmark::State& state) { ReferenceFigures(state, g_likeReference); }

// Runs main.lua under LÖVE for every count and keeps its fastest figures:
// with its default shader (and the static SpriteBatch), or with
// ourPrecision on OpenGL ES with a shader of our precision.
void RunLove(const fs::path& scripts, bool ourPrecision)
{
    solvane::harness::TempFolder folder("solvane-sprites");
    std::error_code ec;
    for (const char* name : {"main.lua", "conf.lua"}) fs::copy_file(scripts / name, folder.path / name, ec);
    if (ec) {
        g_referenceProblem = "cannot copy bench/sprites: " + ec.message();
        return;
    }
    std::string counts;
    for (int c : kCounts) counts += std::to_string(c) + " ";
    const std::string batches = ourPrecision ? "" : std::to_string(kFrozenCount);
    const std::string precision = ourPrecision ? "LOVE_GRAPHICS_USE_OPENGLES=1 SPRITES_PRECISION=ours " : "";
    const std::string command = precision + "SPRITES_COUNTS='" + counts + "' SPRITES_BATCH_COUNTS='" + batches +
                                "' xvfb-run -a love '" + folder.path.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        g_referenceProblem = "cannot start love";
        return;
    }
    char line[512];
    std::string last;
    int figures = 0;
    auto keep = [](std::map<int, Reference>& figures, int count, const Reference& r) {
        const auto known = figures.find(count);
        if (known == figures.end() || r.ms < known->second.ms) figures[count] = r;
    };
    while (std::fgets(line, sizeof line, pipe)) {
        int count = 0, draws = 0;
        double ms = 0, cpuMs = 0;
        if (std::sscanf(line, "sprites %d: ms_per_frame %lf draws %d cpu_ms %lf", &count, &ms, &draws, &cpuMs) == 4) {
            keep(g_reference, count, {ms, draws, cpuMs});
            ++figures;
        } else if (std::sscanf(line, "sprites_our_precision %d: ms_per_frame %lf draws %d cpu_ms %lf", &count, &ms,
                               &draws, &cpuMs) == 4) {
            keep(g_likeReference, count, {ms, draws, cpuMs});
            ++figures;
        } else if (std::sscanf(line, "spritebatch %d: ms_per_frame %lf draws %d cpu_ms %lf", &count, &ms, &draws,
                               &cpuMs) == 4) {
            keep(g_batchReference, count, {ms, draws, cpuMs});
            ++figures;
        } else {
            last = line;
        }
    }
    const int status = pclose(pipe);
    if (figures != int(std::size(kCounts)) + (ourPrecision ? 0 : 1))
        g_referenceProblem = std::string(ourPrecision ? "love at our precision" : "love") + " failed (status " + std::to_string(status) + "): " + bench::LastMessage(last);
}

// Vector sprites: the star drawn count times a frame, turned, from its
// cached vertex buffer, against the same triangles transformed on the CPU
// and written into the batch as plain coloured primitives.
constexpr int kVectorCount = 1000;
CSprite* g_vector = nullptr;

template <typename DrawOne>
void VectorFrames(benchmark::State& state, DrawOne drawOne)
{
    if (!g_problem.empty() || !g_vector) {
        state.SkipWithError(g_problem.empty() ? "the game has no vector sprite" : g_problem.c_str());
        return;
    }
    const int count = int(state.range(0));
    const Layout l = MakeLayout(count);
    float turn = 0.0f;
    auto frame = [&] {
        turn += 0.5f;
        Graphics::Clear(0xFF000000u, 1.0f, 0, 1);
        for (int i = 0; i < count; ++i) drawOne(l.x[size_t(i)], l.y[size_t(i)], l.angle[size_t(i)] + turn);
        Graphics::Flush();
        uint8_t pixel[4];
        Graphics::ReadPixels(0, 0, 1, 1, pixel);
    };
    frame();
    const std::clock_t work = std::clock();
    int frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    if (frames > 0) state.counters["cpu_ms"] = double(std::clock() - work) * 1000.0 / CLOCKS_PER_SEC / frames;
}

void VectorOurs(benchmark::State& state)
{
    VectorFrames(state, [](float x, float y, float angle) { g_vector->Draw(0.0f, x, y, 1.0f, 1.0f, angle, 0xFFFFFF, 1.0f); });
}

void VectorPrimitives(benchmark::State& state)
{
    struct V {
        float x, y, z;
        uint32_t colour;
    };
    static const std::vector<float> p = StarPoints();
    VectorFrames(state, [](float x, float y, float angle) {
        const float a = angle * kPi / 180.0f, c = std::cos(a), s = std::sin(a);
        const int n = 2 * kStarPoints;
        for (int record = 0; record < 2; ++record) {
            auto* v = static_cast<V*>(Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, kLayoutColour, 3 * n));
            for (int t = 0; t < n; ++t) {
                const int idx[3] = {0, 1 + t, 1 + (t + 1) % n};
                for (int k = 0; k < 3; ++k) {
                    const float dx = p[size_t(2 * idx[k])] - 16, dy = p[size_t(2 * idx[k] + 1)] - 16;
                    const uint32_t colour = record == 0 ? 0xFF3080F0u : idx[k] % 2 ? 0xFF20E020u : 0xFFE02020u;
                    v[3 * t + k] = {dx * c + dy * s + x, -dx * s + dy * c + y, 0.0f, colour};
                }
            }
        }
    });
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const fs::path scripts = "bench/sprites";
    const fs::path root = bench::RepositoryRoot({scripts / "main.lua"});
    if (root.empty()) {
        std::fprintf(stderr, "bench_sprites: cannot find bench/sprites (run from the repository or set SOLVANE_SOURCE_DIR)\n");
        return 1;
    }
    const char* oursOnly = std::getenv("SPRITES_OURS_ONLY");
    const bool withLove = !(oursOnly && std::string(oursOnly) == "1");
    if (!withLove) g_referenceProblem = "left out (SPRITES_OURS_ONLY=1)";
    const char* roundsText = std::getenv("SPRITES_SIDE_ROUNDS");
    const int rounds = std::max(1, roundsText ? std::atoi(roundsText) : 3);

    for (int c : kCounts) {
        const std::string name = "sprites_" + std::to_string(c);
        benchmark::RegisterBenchmark((name + ":ours").c_str(), Ours)->Arg(c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + ":reference").c_str(), ReferenceSide)
            ->Arg(c)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + ":reference_our_precision").c_str(), LikeReferenceSide)
            ->Arg(c)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    const std::string frozen = "sprites_frozen_" + std::to_string(kFrozenCount);
    benchmark::RegisterBenchmark((frozen + ":ours").c_str(), FrozenOurs)->Arg(kFrozenCount)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((frozen + ":reference").c_str(), BatchReferenceSide)
        ->Arg(kFrozenCount)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

    const std::string vector = "vector_" + std::to_string(kVectorCount);
    benchmark::RegisterBenchmark((vector + ":ours").c_str(), VectorOurs)->Arg(kVectorCount)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((vector + ":reference").c_str(), VectorPrimitives)
        ->Arg(kVectorCount)
        ->Unit(benchmark::kMillisecond);

    const char* overlayText = std::getenv("SPRITES_OVERLAY");
    g_overlay = !(overlayText && std::string(overlayText) == "0");
    const std::string closed = "overlay_closed_" + std::to_string(kCounts[0]);
    benchmark::RegisterBenchmark((closed + ":ours").c_str(), [](benchmark::State& s) { OverlayClosed(s, true); })
        ->Arg(kCounts[0])
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((closed + ":reference").c_str(), [](benchmark::State& s) { OverlayClosed(s, false); })
        ->Arg(kCounts[0])
        ->Unit(benchmark::kMillisecond);

    solvane_bench::RatioReporter reporter;
    bool ran = false;
    solvane::harness::RunOptions options;
    options.frames = 5;
    options.afterTick = [&](int64_t) {
        // The room starts a tick or two after the runner does.
        if (ran || !Graphics::Initialised() || !RoomLink_HasRoom()) return;
        ran = true;
        g_sprite = Sprite_Data(0);
        g_vector = Sprite_Data(1);
        if (!g_sprite) g_problem = "the game has no sprite";
        if (!g_overlay) GraphicsPerf_Attach(nullptr);
        GR_D3D_Set_View_Port(0, 0, kWidth, kHeight);
        GR_D3D_Set_View_Area(0, 0, kWidth, kHeight, 0);
        // Nearest texels, as LÖVE is told to sample (what
        // gpu_set_texfilter(false) sets).
        g_States.SetSamplerState(0, eSamplerState(0), 0);
        g_States.SetSamplerState(0, eSamplerState(1), 0);
        // Alpha blending, as LÖVE draws, whatever the room's drawing left.
        g_States.SetRenderState(12, 1);
        // The sides take turns, so that both meet the machine as its
        // neighbours leave it; each keeps its fastest figure.
        for (int round = 1; round <= rounds; ++round) {
            if (withLove) {
                std::printf("Round %d of %d: LÖVE drawing the sprites under xvfb-run...\n", round, rounds);
                std::fflush(stdout);
                RunLove(root / scripts, false);
                std::printf("Round %d of %d: LÖVE on OpenGL ES drawing them at our precision...\n", round, rounds);
                std::fflush(stdout);
                RunLove(root / scripts, true);
            }
            benchmark::RunSpecifiedBenchmarks(&reporter);
        }
    };
    const solvane::gamedata::PackResult packed = solvane::gamedata::PackDescription(Game());
    if (!packed.ok()) {
        std::fprintf(stderr, "bench_sprites: packing failed: %s\n", packed.error.c_str());
        return 1;
    }
    const solvane::harness::RunResult run = solvane::harness::RunGameBytes(packed.bytes, options);
    if (!ran) {
        g_problem = "no EGL device or the room did not start (exit status " + std::to_string(run.exitStatus) + ")";
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
    std::fflush(stdout);
    for (int c : kCounts) {
        const auto ref = g_reference.find(c);
        const auto ours = g_oursDraws.find(c);
        std::printf("sprites_%d: per frame: draws ours %s, LÖVE %s; pixels drawn %.0f on both sides\n", c,
                    ours == g_oursDraws.end() ? "-" : std::to_string(int(std::lround(ours->second))).c_str(),
                    ref == g_reference.end() ? "-" : std::to_string(ref->second.draws).c_str(), PixelsPerFrame(c));
    }
    if (!g_referenceProblem.empty()) std::printf("LÖVE: %s\n", g_referenceProblem.c_str());
    reporter.PrintRatios();
    return 0;
}
