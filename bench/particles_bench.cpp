// 100,000 live particles of one system updated and drawn every frame into
// 640x480 on llvmpipe (the headless EGL host): small disks (2 to 5 pixels
// across, so that the figure is not only the rasteriser's fill rate) with a speed range,
// gravity, a colour over life and fading alpha, as a game's
// fountain would. A frame is: one step of the system, clear, draw, flush,
// read one pixel back (so the rasteriser has finished the frame). Prints
// milliseconds per frame for the step alone and for the whole frame, and
// the processor time per frame (all threads, the rasteriser's included).
//
// PARTICLES_FRAMES (100) sets the frames timed; PARTICLES_COUNT (100000)
// the live particles.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/Random.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/VertexBatch.h"
#include "harness/GameHarness.h"
#include "physics/particles/ParticleModule.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

double Now(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

} // namespace

int main()
{
    const int frames = EnvInt("PARTICLES_FRAMES", 100), count = EnvInt("PARTICLES_COUNT", 100000);
    double stepMs = 0, frameMs = 0, cpuMs = 0;
    int live = 0;
    bool ran = false;
    solvane::harness::RunOptions options;
    options.frames = 1;
    options.afterTick = [&](int64_t) {
        if (ran || !Graphics::Initialised()) return;
        ran = true;
        InitRandom(1);
        const int32_t type = ParticleType_Create();
        ParticleType_Shape(type, 1);
        ParticleType_Size(type, 0.03f, 0.08f, 0, 0);
        ParticleType_Speed(type, 1, 4, 0, 0);
        ParticleType_Direction(type, 60, 120, 0, 0);
        ParticleType_Gravity(type, 0.05f, 270);
        ParticleType_Color2(type, 0xFF8000, 0x0040FF);
        ParticleType_Alpha2(type, 1, 0.2f);
        // Lives long enough that none dies while timed.
        ParticleType_Life(type, 100000, 100000);
        const int32_t system = ParticleSystem_Create(-1, true, -1);
        const int32_t emitter = ParticleSystem_Emitter_Create(system);
        ParticleSystem_Emitter_Region(system, emitter, 0, kWidth, kHeight / 2, kHeight, 0, 0);
        ParticleSystem_Emitter_Burst(system, emitter, type, float(count));
        live = ParticleSystem_Particles_Count(system);
        RParticleSystem* s = ParticleSystem_Get(system);
        const double wall0 = Now(CLOCK_MONOTONIC), cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
        for (int f = 0; f < frames; ++f) {
            const double t0 = Now(CLOCK_MONOTONIC);
            ParticleSystem_Update(system);
            stepMs += Now(CLOCK_MONOTONIC) - t0;
            GR_D3D_Set_View_Port(0, 0, kWidth, kHeight);
            GR_D3D_Set_View_Area(0, 0, float(kWidth), float(kHeight), 0);
            Graphics::Clear(0xFF000000u, 1.0f, 0, 7);
            ParticleSystem_Draw(s, 0xFFFFFF, 1);
            Graphics::Flush();
            uint8_t pixel[4];
            Graphics::ReadPixels(kWidth / 2, kHeight / 2, 1, 1, pixel);
        }
        frameMs = Now(CLOCK_MONOTONIC) - wall0;
        cpuMs = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    };
    const std::string game = "header { version 17; room_order 0 }\nrooms { room \"r\" { size " + std::to_string(kWidth) +
                             " " + std::to_string(kHeight) + " } }\n";
    const auto run = solvane::harness::RunDescription(game, options);
    if (!ran) {
        std::fprintf(stderr, "no graphics device\n%s\n", run.log.c_str());
        return 1;
    }
    std::printf("particles_%d: %d live, step %.2f ms, frame %.2f ms, cpu %.2f ms per frame (%d frames)\n", count, live,
                stepMs / frames, frameMs / frames, cpuMs / frames, frames);
    return 0;
}
