// Damaged game files: the game data file is outside input (damaged on disk,
// or taken from the save area), so any damage to a sound game must end in a
// load error or a normal run, never in a signal, a sanitizer report or a
// hang. Each damaged copy runs in a child process: a signal or a report is
// then a test failure that names the damage, and the damaged file is kept in
// the build folder (damaged-found/) to be added to the kept corpus
// (tests/runner/damaged/found/), which runs on every test run.
//
// The damage is drawn from fixed seeds, so every run tries the same files.
// SOLVANE_DAMAGE_ROUNDS=N tries N times as many (a longer search).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "gamedata/description/Description.h"
#include "support/DemoGame.h"
#include "support/InheritedLibraries.h"
#include "harness/GameHarness.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define SOLVANE_LEAK_CHECK 1
#endif

namespace fs = std::filesystem;

namespace {

// A loaded game may run its own code forever (a damaged branch can make a
// loop): frames and processor time are both bounded.
constexpr int kFrames = 8;
constexpr rlim_t kCpuSeconds = 10;
constexpr int kWallSeconds = 60;
constexpr int kLeakExit = 97;

struct Game {
    std::string name;
    std::vector<uint8_t> bytes;
    // Files beside the game (the demo's streamed sound), kept undamaged.
    std::vector<std::pair<std::string, std::string>> bundleFiles;
};

fs::path SourceDir() { return fs::path(SOLVANE_SOURCE_DIR); }
fs::path CorpusDir() { return SourceDir() / "tests" / "runner" / "damaged"; }

std::vector<fs::path> FilesIn(const fs::path& dir, const std::string& extension)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The project's own games: the demo and the corpus descriptions.
const std::vector<Game>& Games()
{
    static const std::vector<Game> games = [] {
        const std::vector<fs::path> descriptions = FilesIn(CorpusDir(), ".game");
        std::vector<Game> out;
        auto demo = demogame::PackDemo();
        if (!demo.ok()) throw std::runtime_error("the demo does not pack: " + demo.error);
        Game game{"demo.game", std::move(demo.bytes), {}};
        for (const auto& [name, bytes] : demo.files)
            game.bundleFiles.emplace_back("games/" + name, std::string(bytes.begin(), bytes.end()));
        out.push_back(std::move(game));
        for (const fs::path& path : descriptions) {
            auto packed = solvane::gamedata::PackDescriptionFile(path.string());
            if (!packed.ok()) throw std::runtime_error("corpus game does not pack: " + packed.error);
            out.push_back({path.filename().string(), std::move(packed.bytes), {}});
        }
        return out;
    }();
    return games;
}

int Rounds()
{
    const char* text = getenv("SOLVANE_DAMAGE_ROUNDS");
    const int n = text ? atoi(text) : 1;
    return n > 0 ? n : 1;
}

uint32_t ReadWord(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    memcpy(&v, b.data() + at, 4);
    return v;
}
void WriteWord(std::vector<uint8_t>& b, size_t at, uint32_t v) { memcpy(b.data() + at, &v, 4); }

struct Damage {
    enum Kind { FlipByte, Cut, Word } kind;
    uint32_t at;
    uint32_t value;

    std::string Describe() const
    {
        char text[96];
        switch (kind) {
        case FlipByte: snprintf(text, sizeof text, "byte %u xor 0x%02x", at, value); break;
        case Cut: snprintf(text, sizeof text, "cut to %u bytes (FORM length kept true)", at); break;
        case Word: snprintf(text, sizeof text, "word at %u set to 0x%08x", at, value); break;
        }
        return text;
    }

    std::vector<uint8_t> Apply(std::vector<uint8_t> bytes) const
    {
        switch (kind) {
        case FlipByte: bytes[at] ^= uint8_t(value); break;
        case Cut:
            bytes.resize(at);
            if (at >= 8) WriteWord(bytes, 4, at - 8);
            break;
        case Word: WriteWord(bytes, at, value); break;
        }
        return bytes;
    }
};

// Where the lengths and counts are: every chunk's length word, and the
// words of chunk data (counts, offsets and sizes sit on 4-byte boundaries).
struct Layout {
    std::vector<uint32_t> chunkLengths;
    std::vector<uint32_t> dataWords;
};

Layout LayoutOf(const std::vector<uint8_t>& bytes)
{
    Layout layout;
    for (size_t at = 8; at + 8 <= bytes.size();) {
        const uint32_t length = ReadWord(bytes, at + 4);
        layout.chunkLengths.push_back(uint32_t(at + 4));
        for (size_t w = at + 8; w + 4 <= at + 8 + length && w + 4 <= bytes.size(); w += 4)
            layout.dataWords.push_back(uint32_t(w));
        at += 8 + size_t(length);
    }
    return layout;
}

// A lie about a length, count or offset: near the truth, or far from it.
uint32_t Lie(uint32_t truth, std::mt19937& rng)
{
    const uint32_t lies[] = {0,          1,          truth + 1,  truth - 1,  truth + 4,  truth - 4,
                             truth * 2,  truth + 0x100, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x10000,
                             truth ^ 0x80000000, truth + 0x10000};
    uint32_t lie;
    do lie = lies[rng() % (sizeof lies / sizeof lies[0])];
    while (lie == truth);
    return lie;
}

std::vector<Damage> Damages(const Game& game, Damage::Kind kind, int count, uint32_t seed)
{
    std::mt19937 rng(seed);
    const auto& b = game.bytes;
    const Layout layout = LayoutOf(b);
    std::vector<Damage> out;
    for (int i = 0; i < count; ++i) {
        switch (kind) {
        case Damage::FlipByte: {
            // The FORM length stays true: a wrong one is refused before any chunk is read.
            uint32_t at;
            do at = uint32_t(rng() % b.size());
            while (at >= 4 && at < 8);
            out.push_back({kind, at, uint32_t(1u + rng() % 255u)});
            break;
        }
        case Damage::Cut: {
            // Half the cuts fall between chunks: the file then lacks whole chunks.
            const bool between = rng() % 2 == 0;
            const uint32_t at = between ? layout.chunkLengths[rng() % layout.chunkLengths.size()] - 4
                                        : uint32_t(rng() % b.size());
            out.push_back({kind, at, 0});
            break;
        }
        case Damage::Word: {
            // One lie in four is a chunk's own length.
            const bool chunkLength = rng() % 4 == 0 || layout.dataWords.empty();
            const auto& from = chunkLength ? layout.chunkLengths : layout.dataWords;
            const uint32_t at = from[rng() % from.size()];
            out.push_back({kind, at, Lie(ReadWord(b, at), rng)});
            break;
        }
        }
    }
    return out;
}

struct Outcome {
    bool sound = true;
    bool loaded = false;    // every chunk was read and the game's code began
    bool outOfTime = false; // stopped by the processor-time bound
    std::string problem;
    double processorSeconds = 0; // the child's, user and system
};

// The libraries the first child loaded are loaded in this process after it,
// so that later children inherit them (support/InheritedLibraries.h).
// SOLVANE_DAMAGE_CHILDREN_LOAD_ALONE=1 leaves every child to load its own,
// for measuring what that costs.
bool ShareChildLibraries()
{
    static bool share = [] {
        const char* alone = getenv("SOLVANE_DAMAGE_CHILDREN_LOAD_ALONE");
        return !(alone && alone[0] == '1');
    }();
    return share;
}
bool g_childLibrariesShared = false;

void ShareLibrariesFrom(int fd)
{
    std::string list;
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) list.append(chunk, size_t(n));
    if (list.empty()) return; // the child ended early: the next one tells
    g_childLibrariesShared = true;
    const testsupport::LoadedLater later = testsupport::LoadLibrariesOf(list);
    printf("children inherit %d libraries loaded here (%d would not load)\n", later.loaded, later.failed);
    // A child forked from a process with other threads may find a lock
    // held for ever: the loading must start none.
    if (later.threadsAfter != later.threadsBefore)
        ADD_FAILURE() << "loading the children's libraries started threads: " << later.threadsBefore << " before, "
                      << later.threadsAfter << " after";
}

std::string SignalText(int sig)
{
    return "signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
}

// Runs the file in a child process and says how the child ended.
Outcome RunIsolated(const std::vector<uint8_t>& bytes, const fs::path& scratch,
                    const std::vector<std::pair<std::string, std::string>>& bundleFiles = {})
{
    int err[2], state[2], libraries[2] = {-1, -1};
    if (pipe(err) != 0 || pipe(state) != 0) return {false, false, false, "pipe failed"};
    const bool askLibraries = ShareChildLibraries() && !g_childLibrariesShared && pipe(libraries) == 0;
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return {false, false, false, "fork failed"};
    if (pid == 0) {
        close(err[0]);
        close(state[0]);
        if (askLibraries) close(libraries[0]);
        dup2(err[1], 2);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) dup2(devNull, 1);
        setenv("TMPDIR", scratch.c_str(), 1);
        rlimit cpu{kCpuSeconds, kCpuSeconds + 1};
        setrlimit(RLIMIT_CPU, &cpu);
        solvane::harness::RunOptions options;
        options.frames = kFrames;
        options.bundleFiles = bundleFiles;
        options.codeMayBeRefused = true;
        const int stateFd = state[1];
        options.onLine = [stateFd](const std::string& line) {
            // Every chunk is read; from here on game code may run (global
            // initialisation, then the first room).
            if (line.find("Script_Prepare()") != std::string::npos) (void)!write(stateFd, "L", 1);
        };
        solvane::harness::RunGameBytes(bytes, options);
        if (askLibraries) testsupport::WriteLoadedLibraries(libraries[1]);
#ifdef SOLVANE_LEAK_CHECK
        if (__lsan_do_recoverable_leak_check()) _exit(kLeakExit);
#endif
        _exit(0);
    }
    close(err[1]);
    close(state[1]);
    if (askLibraries) close(libraries[1]);

    std::string errors;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWallSeconds);
    bool killed = false;
    for (;;) {
        pollfd p{err[0], POLLIN, 0};
        const int ready = poll(&p, 1, 200);
        if (ready > 0) {
            char chunk[4096];
            const ssize_t n = read(err[0], chunk, sizeof chunk);
            if (n <= 0) break;
            errors.append(chunk, size_t(n));
        } else if (!killed && std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            killed = true;
        }
    }
    close(err[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Outcome outcome;
    outcome.processorSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    char mark;
    outcome.loaded = read(state[0], &mark, 1) == 1;
    close(state[0]);
    if (askLibraries) {
        if (WIFEXITED(status)) ShareLibrariesFrom(libraries[0]);
        close(libraries[0]);
    }

    const bool report = errors.find("runtime error:") != std::string::npos ||
                        errors.find("Sanitizer") != std::string::npos;
    if (killed) {
        outcome.sound = false;
        outcome.problem = "still running after " + std::to_string(kWallSeconds) + " s";
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU && !report) {
        // Out of processor time: sound only when the game's own code was
        // running (a damaged jump may make a loop that never ends, as a
        // sound game may); loading must end.
        outcome.outOfTime = true;
        if (!outcome.loaded) {
            outcome.sound = false;
            outcome.problem = "loading used more than " + std::to_string(kCpuSeconds) + " s of processor time";
        }
    } else if (WIFSIGNALED(status)) {
        outcome.sound = false;
        outcome.problem = SignalText(WTERMSIG(status));
    } else if (WEXITSTATUS(status) == kLeakExit) {
        outcome.sound = false;
        outcome.problem = "memory leaked";
    } else if (WEXITSTATUS(status) != 0) {
        outcome.sound = false;
        outcome.problem = "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (report) {
        outcome.sound = false;
        if (outcome.problem.empty()) outcome.problem = "sanitizer report";
    }
    if (!outcome.sound && !errors.empty()) {
        const size_t keep = 3000;
        outcome.problem += "\n" + (errors.size() > keep ? errors.substr(0, keep) + "..." : errors);
    }
    return outcome;
}


// Writes a damaged file that failed where it can be added to the kept corpus.
fs::path KeepFound(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const fs::path dir = fs::path(SOLVANE_BINARY_DIR) / "damaged-found";
    fs::create_directories(dir);
    const fs::path path = dir / (name + ".ios");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

struct Tally {
    int runs = 0, loaded = 0, outOfTime = 0;
    double processorSeconds = 0;
};

// Every damage of `kind` on every game: none may end unsoundly.
void Sweep(Damage::Kind kind, int perGame, uint32_t seed)
{
    // The children's bundles and save areas: a child that dies leaves
    // nothing behind once the test ends.
    solvane::harness::TempFolder scratch("solvane-damaged");
    Tally tally;
    const int count = perGame * Rounds();
    for (size_t g = 0; g < Games().size(); ++g) {
        const Game& game = Games()[g];
        for (const Damage& damage : Damages(game, kind, count, seed + uint32_t(g) * 7919u)) {
            const std::vector<uint8_t> bytes = damage.Apply(game.bytes);
            const Outcome outcome = RunIsolated(bytes, scratch.path, game.bundleFiles);
            ++tally.runs;
            tally.loaded += outcome.loaded;
            tally.outOfTime += outcome.outOfTime;
            tally.processorSeconds += outcome.processorSeconds;
            if (!outcome.sound) {
                const char* const kinds[] = {"byte", "cut", "word"};
                const std::string name = fs::path(game.name).stem().string() + "-" + kinds[damage.kind] + "-" +
                                         std::to_string(damage.at) + "-" + std::to_string(damage.value);
                const fs::path kept = KeepFound(name, bytes);
                ADD_FAILURE() << game.name << ": " << damage.Describe() << ": " << outcome.problem
                              << "\n(the damaged file is " << kept.string() << ")";
            }
        }
    }
    // A sweep in which no damaged game loads would test nothing but the refusals.
    EXPECT_GT(tally.loaded, 0);
    ::testing::Test::RecordProperty("runs", tally.runs);
    ::testing::Test::RecordProperty("loaded", tally.loaded);
    ::testing::Test::RecordProperty("out_of_time", tally.outOfTime);
    printf("%d damaged files: %d loaded, %d ran out of time in game code; %.2f s of processor time a child\n",
           tally.runs, tally.loaded, tally.outOfTime, tally.processorSeconds / std::max(tally.runs, 1));
}

} // namespace

TEST(DamagedFiles, SingleByteChanges) { Sweep(Damage::FlipByte, 12, 1); }

TEST(DamagedFiles, Truncations) { Sweep(Damage::Cut, 4, 2); }

TEST(DamagedFiles, LyingLengthsCountsAndOffsets) { Sweep(Damage::Word, 10, 3); }

TEST(DamagedFiles, EveryUndamagedGameRunsSoundly)
{
    solvane::harness::TempFolder scratch("solvane-damaged");
    for (const Game& game : Games()) {
        const Outcome outcome = RunIsolated(game.bytes, scratch.path, game.bundleFiles);
        EXPECT_TRUE(outcome.sound && outcome.loaded && !outcome.outOfTime) << game.name << ": " << outcome.problem;
    }
}

// Damaged files that once ended in a signal or a report.
TEST(DamagedFiles, KeptCorpusRunsSoundly)
{
    solvane::harness::TempFolder scratch("solvane-damaged");
    const auto files = FilesIn(CorpusDir() / "found", ".ios");
    ASSERT_FALSE(files.empty()) << "no kept files in " << (CorpusDir() / "found").string();
    for (const fs::path& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const Outcome outcome = RunIsolated(bytes, scratch.path);
        EXPECT_TRUE(outcome.sound) << path.filename().string() << ": " << outcome.problem;
    }
}
