// Start-up: the time from starting the `solvane` program (headless, one
// frame, unpaced) to the host's line after the first frame presented
// ("Stopped after 1 frames."), for two games:
//   demo   the demo game (games/demo, packed as run.sh packs it);
//   100mb  a generated game of about 100 MB: 5,000 sprites on 200 texture
//          pages of 512 x 512 (PNG, about 0.4 MB each), 500 sounds (WAV,
//          about 40 KB each) and 2,000 code entries, one instance drawing
//          a sprite in its room.
// Against LÖVE (Debian's `love`, on an Xvfb display started once for the
// whole run) starting a game that loads the same image files (the demo's
// page; the 200 pages) and presents its first frame (bench/startup).
//
// Both sides are timed alike: a monotonic clock read just before the
// process is spawned, and again when its line arrives on the pipe from its
// standard output. For our side the runner's log also gives the time the
// game file took to be read and checked: the read's own figure ("Reading
// File ... took N ms") plus the time from the first line of the pass that
// loads and checks the chunks to the line after it.
// The cases take turns for STARTUP_ROUNDS rounds (5); every figure is given
// as fastest and slowest, and the ratio line "startup_NAME: ratio R" divides
// our fastest by LÖVE's. The load average is printed before and after.
// Everything is written into a temporary folder and removed at the end
// (STARTUP_DIR names a folder to keep it in instead).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "GameFrame.h"
#include "gamedata/ImageEncode.h"
#include "gamedata/description/Description.h"
#include "harness/GameHarness.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 200, kPageSize = 512, kSpritesPerPage = 25, kCell = 96;
constexpr int kSounds = 500, kSoundSamples = 20000;  // 16-bit mono: about 40 KB each
constexpr int kCodeEntries = 2000;
constexpr double kTimeoutSeconds = 120;

bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2 + 2);
    out += '"';
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    out += '"';
    return out;
}

// A page of noise in the low three bits of each colour: PNG keeps about
// 0.4 MB of it, as a page of real art packs.
std::vector<uint8_t> PagePng(std::mt19937& random)
{
    std::vector<uint8_t> rgba(size_t(kPageSize) * kPageSize * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const uint32_t r = random();
        rgba[i] = uint8_t(0x80 | (r & 7));
        rgba[i + 1] = uint8_t(0x40 | ((r >> 3) & 7));
        rgba[i + 2] = uint8_t(0x20 | ((r >> 6) & 7));
        rgba[i + 3] = 255;
    }
    return solvane::gamedata::EncodePng(kPageSize, kPageSize, rgba.data());
}

std::vector<uint8_t> SoundWav(int index)
{
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    const uint32_t dataBytes = kSoundSamples * 2;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    u32(36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);
    u16(1);
    u32(44100);
    u32(88200);
    u16(2);
    u16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    u32(dataBytes);
    const int period = 40 + index % 60;
    for (int i = 0; i < kSoundSamples; ++i) u16(uint16_t((i % period) * 600 - 12000));
    return out;
}

// Writes the 100 MB game's description, sounds and LÖVE's copies of its
// pages into dir; returns the description's path or empty.
fs::path WriteLargeGame(const fs::path& dir, const fs::path& loveDir)
{
    std::mt19937 random(77);
    std::string pages, textures, sprites, sounds, code;
    const int perRow = kPageSize / kCell;
    for (int p = 0; p < kPages; ++p) {
        const std::vector<uint8_t> png = PagePng(random);
        char name[32];
        std::snprintf(name, sizeof name, "p%03d.png", p);
        if (!WriteFile(loveDir / "pages" / name, png)) return {};
        textures += "  texture { hex " + Hex(png) + " }\n";
        for (int s = 0; s < kSpritesPerPage; ++s) {
            const int n = p * kSpritesPerPage + s;
            char line[160];
            std::snprintf(line, sizeof line, "  page %d %d %d %d %d label e%d\n", p, (s % perRow) * kCell,
                          (s / perRow) * kCell, kCell, kCell, n);
            pages += line;
            std::snprintf(line, sizeof line, "  sprite \"spr_%d\" { size %d %d; frame e%d }\n", n, kCell, kCell, n);
            sprites += line;
        }
    }
    for (int s = 0; s < kSounds; ++s) {
        const std::string name = "snd_" + std::to_string(s) + ".wav";
        if (!WriteFile(dir / name, SoundWav(s))) return {};
        sounds += "  sound \"snd_" + std::to_string(s) + "\" { type wav; data \"" + name + "\" }\n";
    }
    for (int c = 0; c < kCodeEntries; ++c) {
        const std::string n = std::to_string(c);
        code += "  entry \"qbl_Script_s" + n + "\" { asm {\n    push.s \"script " + n +
                "\"; conv.s.v; call show_debug_message, 1; popnull.v\n    pushi " + n +
                "; pop.v.i global.g" + std::to_string(c % 50) + "\n    exit } }\n";
    }
    const std::string text = "header { version 17; room_order 0 }\n"
                             "texture_pages {\n" + pages + "}\n"
                             "textures {\n" + textures + "}\n"
                             "audio_groups { group \"audiogroup_default\" }\n"
                             "sounds {\n" + sounds + "}\n"
                             "sprites {\n" + sprites + "}\n"
                             "code {\n" + code + "}\n"
                             "objects { object \"shown\" { sprite 0 } }\n"
                             "rooms { room \"rm\" { size 640 480; instance { at 32 32; object 0; id 100001 } } }\n";
    const fs::path path = dir / "large.game";
    std::ofstream out(path, std::ios::binary);
    out << text;
    return out ? path : fs::path();
}

struct Spawned {
    pid_t pid = -1;
    int out = -1;  // the read end of its standard output and error
};

Spawned Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv)
{
    Spawned s;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return s;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    for (const std::string& e : extraEnv) envText.push_back(e);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return s;
    }
    s.pid = pid;
    s.out = fds[0];
    return s;
}

struct Timed {
    bool ok = false;
    double seconds = 0;                    // start to the end marker
    std::map<std::string, double> marks;   // start to each other marker
    std::map<std::string, std::string> lines;  // the line of each marker
    std::string last;                      // the last line, for errors
};

// Runs args and times the first line holding each of markers (the last one
// ends the timing); the process is then left to finish (or killed when it
// outlasts the timeout).
Timed TimeToLine(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::vector<std::string>& markers)
{
    Timed t;
    const Clock::time_point start = Clock::now();
    Spawned s = Spawn(args, env);
    if (s.pid < 0) {
        t.last = "cannot start " + args[0];
        return t;
    }
    std::string pending;
    char buf[4096];
    const Clock::time_point deadline = start + std::chrono::seconds(int(kTimeoutSeconds));
    for (;;) {
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        if (left <= 0) {
            t.last = "timed out";
            break;
        }
        pollfd p{s.out, POLLIN, 0};
        if (poll(&p, 1, int(left * 1000) + 1) <= 0) continue;
        const ssize_t n = read(s.out, buf, sizeof buf);
        const Clock::time_point now = Clock::now();
        if (n <= 0) break;
        pending.append(buf, size_t(n));
        size_t eol;
        while ((eol = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            if (!line.empty()) t.last = line;
            for (const std::string& m : markers)
                if (!t.marks.count(m) && line.find(m) != std::string::npos) {
                    t.marks[m] = std::chrono::duration<double>(now - start).count();
                    t.lines[m] = line;
                }
        }
        if (t.marks.count(markers.back())) {
            t.ok = true;
            t.seconds = t.marks[markers.back()];
            break;
        }
    }
    if (!t.ok) kill(s.pid, SIGKILL);
    // Drain the rest so that the process is not held up writing.
    while (read(s.out, buf, sizeof buf) > 0) {
    }
    close(s.out);
    int status = 0;
    waitpid(s.pid, &status, 0);
    return t;
}

// An Xvfb server for LÖVE; its display name, or empty.
struct Xserver {
    pid_t pid = -1;
    std::string display;
    ~Xserver()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

void StartXvfb(Xserver& x)
{
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-nolisten", "tcp", "-screen", "0", "1024x768x24"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return;
    }
    x.pid = pid;
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) x.display = ":" + number;
}

struct Range {
    double low = 0, high = 0;
    int runs = 0;
    void Add(double v)
    {
        low = runs ? std::min(low, v) : v;
        high = runs ? std::max(high, v) : v;
        ++runs;
    }
};

std::string LoadAverage()
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 0) return "unknown";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return buf;
}

struct Case {
    std::string name;
    fs::path bundle;   // holds games/game.ios
    fs::path love;     // LÖVE's game folder
    Range ours, load, reference;
    std::string problem;
};

} // namespace

int main(int argc, char** argv)
{
    const fs::path root = bench::RepositoryRoot({"games/demo/demo.game", "bench/startup/main.lua"});
    if (root.empty()) {
        std::fprintf(stderr, "bench_startup: cannot find the repository (run from it or set SOLVANE_SOURCE_DIR)\n");
        return 1;
    }
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    const fs::path solvane = exe.parent_path().parent_path() / "solvane";
    if (ec || !fs::exists(solvane)) {
        std::fprintf(stderr, "bench_startup: no solvane program beside the bench folder\n");
        return 1;
    }
    (void)argc;
    (void)argv;
    const char* roundsText = std::getenv("STARTUP_ROUNDS");
    const int rounds = std::max(1, roundsText ? std::atoi(roundsText) : 5);

    solvane::harness::TempFolder scratch("solvane-startup");
    // STARTUP_DIR keeps the games there instead (for profiling one side).
    const char* keep = std::getenv("STARTUP_DIR");
    struct {
        fs::path path;
    } temp{keep ? fs::path(keep) : scratch.path};
    std::vector<Case> cases;

    // The demo, packed as run.sh packs it.
    {
        Case c{"demo", temp.path / "demo", temp.path / "demo-love", {}, {}, {}, {}};
        const fs::path src = temp.path / "demo-src";
        fs::create_directories(src);
        fs::create_directories(c.bundle / "games");
        fs::create_directories(c.love / "pages");
        fs::copy_file(root / "games/demo/demo.game", src / "demo.game", fs::copy_options::overwrite_existing, ec);
        std::string sounds = "'";
        sounds.append((root / "games/demo/make-sounds.sh").string()).append("' '").append(src.string()).append("'");
        if (ec || std::system(sounds.c_str()) != 0) c.problem = "cannot make the demo's sounds";
        if (c.problem.empty()) {
            const solvane::gamedata::PackResult packed = solvane::gamedata::PackDescriptionFile((src / "demo.game").string());
            if (!packed.ok())
                c.problem = packed.error;
            else {
                WriteFile(c.bundle / "games/game.ios", packed.bytes);
                for (const auto& [name, bytes] : packed.files) WriteFile(c.bundle / "games" / name, bytes);
            }
        }
        // LÖVE loads an image of the demo's page size (64 x 32).
        std::vector<uint8_t> rgba(64 * 32 * 4, 0x80);
        WriteFile(c.love / "pages/p000.png", solvane::gamedata::EncodePng(64, 32, rgba.data()));
        cases.push_back(c);
    }
    // The 100 MB game.
    {
        Case c{"100mb", temp.path / "large", temp.path / "large-love", {}, {}, {}, {}};
        const fs::path src = temp.path / "large-src";
        fs::create_directories(src);
        fs::create_directories(c.bundle / "games");
        fs::create_directories(c.love / "pages");
        std::printf("Writing the 100 MB game...\n");
        std::fflush(stdout);
        const fs::path description = WriteLargeGame(src, c.love);
        if (description.empty()) c.problem = "cannot write the large game";
        if (c.problem.empty()) {
            const solvane::gamedata::PackResult packed = solvane::gamedata::PackDescriptionFile(description.string());
            if (!packed.ok())
                c.problem = packed.error;
            else {
                WriteFile(c.bundle / "games/game.ios", packed.bytes);
                std::printf("The game file: %.1f MB\n", double(packed.bytes.size()) / 1e6);
            }
        }
        fs::remove_all(src, ec);
        cases.push_back(c);
    }
    for (Case& c : cases) {
        // The window and modules of the sprites family's LÖVE side serve here too.
        for (const char* name : {"startup/main.lua", "sprites/conf.lua"})
            fs::copy_file(root / "bench" / name, c.love / fs::path(name).filename(), fs::copy_options::overwrite_existing,
                          ec);
        if (ec && c.problem.empty()) c.problem = "cannot copy bench/startup";
    }

    Xserver x;
    StartXvfb(x);
    std::string loveProblem = x.display.empty() ? "Xvfb did not start" : "";

    std::printf("Load average before: %s\n", LoadAverage().c_str());
    // The runner's own lines: how long the read took, then the second pass
    // over the chunks with the code check, from its first line to the line
    // after it.
    const std::string read = "Reading File ";
    const std::string loading = "initialise everything!";
    const std::string loaded = "Variable_Global_Init()";
    const std::string presented = "Stopped after 1 frames.";
    for (int round = 1; round <= rounds; ++round) {
        for (Case& c : cases) {
            if (!c.problem.empty()) continue;
            // Alternate which side goes first.
            for (int turn = 0; turn < 2; ++turn) {
                const bool oursNow = (turn == 0) == (round % 2 == 1);
                if (oursNow) {
                    const Timed t = TimeToLine({solvane.string(), "--host", "headless", "--unpaced", "--frames", "1",
                                                "--bundle", c.bundle.string()},
                                               {}, {read, loading, loaded, presented});
                    if (!t.ok) {
                        c.problem = "ours: " + t.last;
                        break;
                    }
                    c.ours.Add(t.seconds);
                    const size_t took = t.lines.count(read) ? t.lines.at(read).rfind(" took ") : std::string::npos;
                    if (took != std::string::npos && t.marks.count(loading) && t.marks.count(loaded))
                        c.load.Add(std::atof(t.lines.at(read).c_str() + took + 6) / 1000.0 + t.marks.at(loaded) -
                                   t.marks.at(loading));
                } else if (loveProblem.empty()) {
                    const Timed t = TimeToLine({"love", c.love.string()}, {"DISPLAY=" + x.display},
                                               {"first frame presented"});
                    if (!t.ok) {
                        loveProblem = "love: " + t.last;
                        continue;
                    }
                    c.reference.Add(t.seconds);
                }
            }
        }
    }
    std::printf("Load average after: %s\n", LoadAverage().c_str());
    std::printf("%-14s %6s %22s %22s %22s\n", "start-up", "runs", "ours to first frame", "ours file read+checked",
                "LÖVE to first frame");
    for (const Case& c : cases) {
        auto range = [](const Range& r) {
            char buf[64];
            if (r.runs == 0) return std::string("-");
            std::snprintf(buf, sizeof buf, "%.3f-%.3f s", r.low, r.high);
            return std::string(buf);
        };
        std::printf("startup_%-6s %6d %22s %22s %22s\n", c.name.c_str(), c.ours.runs, range(c.ours).c_str(),
                    range(c.load).c_str(), range(c.reference).c_str());
        if (!c.problem.empty()) std::printf("startup_%s: %s\n", c.name.c_str(), c.problem.c_str());
    }
    if (!loveProblem.empty()) std::printf("LÖVE: %s\n", loveProblem.c_str());
    for (const Case& c : cases)
        if (c.ours.runs && c.reference.runs)
            std::printf("startup_%s: ratio %.2f\n", c.name.c_str(), c.ours.low / c.reference.low);
    return 0;
}
