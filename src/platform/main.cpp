// solvane: runs a game in a window or headless. Host switches start with "--"; everything
// else goes to the runner's own command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/SavePaths.h"
#include "core/SystemLog.h"
#include "platform/headless/Host.h"
#include "platform/sdl/WindowHost.h"

namespace {

// Goes to standard output, since it was asked for, while refusals go to standard error. The
// defaults named in the text are set in main and DefaultBundle, so a change there needs one here.
void PrintHelp()
{
    // The text is itself the format string, so a literal percent sign added to it has to be
    // doubled.
    printf("Usage: solvane [host switches] [runner switches]\n"
           "Runs a game from its bundle (the folder that holds games/game.ios).\n\n"
           "Host switches:\n"
           "  --bundle DIR     the game's bundle (default: the demo game beside the program)\n"
           "  --save DIR       the save area (default: $XDG_DATA_HOME/solvane/<game name>/)\n"
           "  --frames N       stop after N frames\n"
           "  --exit-on-end    exit when the game ends instead of restarting it\n"
           "  --unpaced        run frames as fast as possible (no wait between frames)\n"
           "  --host KIND      headless (draws off screen) or window (default: window when\n"
           "                   DISPLAY or WAYLAND_DISPLAY is set, else headless)\n"
           "  --capture-frames N,M,...  write those frames (counted from 1) as PNG files\n"
           "  --capture-dir DIR         where captured frames go, as frame-N.png (default: .)\n"
           "  --verbose        also log how long each start-up stage took\n"
           "  --help           this text\n\n"
           "Runner switches (passed on): -headless, -debugoutput FILE (a copy of the whole log,\n"
           "  from the first line), -noaudio, -trace, -game FILE, -exit FILE, -sleepmargin N,\n"
           "  -profiledump FILE N and the rest.\n\n"
           "Exit status: 0 when the game ran, 1 when it could not be loaded, ended with an\n"
           "error or no window could be opened, 2 when a switch, the bundle or a folder\n"
           "cannot be used.\n");
}

// Cuts the program's name off its own path and appends the demo folder: "/opt/solvane/bin" gives
// "/opt/solvane/demo". The working directory plays no part unless the path has no slash. Empty
// when the program's path cannot be found.
std::string DefaultBundle()
{
    char exe[SavePaths::kPathCapacity];
    if (!SavePaths::ExecutablePath(exe, sizeof exe)) return "";
    std::string dir(exe);
    size_t slash = dir.find_last_of('/');
    return (slash == std::string::npos ? std::string(".") : dir.substr(0, slash)) + "/demo";
}

// Refuses a folder the host cannot use rather than letting another one stand
// in for it. The save folder is created when it does not exist yet.
bool UsableFolder(const char* option, const std::string& path, bool create)
{
    // Stays null as long as nothing is wrong; the first failing check sets it, and the later ones
    // are skipped.
    const char* reason = nullptr;
    // Used for the checks alone: the caller's options and the message below keep the path as it
    // was typed.
    char full[SavePaths::kPathCapacity];
    struct stat info;
    if (path.empty()) {
        reason = "no folder given";
    } else if (!SavePaths::NormaliseDirectory(nullptr, path.c_str(), full, sizeof full)) {
        reason = "the path is too long";
    } else {
        // Creation is tried only when the folder is missing. Another failure, such as a parent
        // that may not be searched, falls through to the checks below and is reported there.
        if (create && stat(full, &info) != 0 && errno == ENOENT) SavePaths::CreateParentDirectories(full);
        // Asks again because the folder may just have been created. A creation that failed shows
        // up here as a missing folder, with errno fresh from this call. The access check then
        // wants write permission only for folders the host writes to (create), and search
        // permission for both kinds, as files inside cannot be reached without it.
        if (stat(full, &info) != 0) reason = strerror(errno);
        else if (!S_ISDIR(info.st_mode)) reason = strerror(ENOTDIR);
        else if (access(full, create ? (R_OK | W_OK | X_OK) : (R_OK | X_OK)) != 0) reason = strerror(errno);
    }
    if (!reason) return true;
    fprintf(stderr, "solvane: cannot use %s \"%s\": %s\n", option, path.c_str(), reason);
    return false;
}

// A whole number of at least `least`; false for anything else.
bool ParseCount(const std::string& v, long long least, long long& n)
{
    // strtoll leaves end at the first character it did not use, so "12x" fails on the x. Empty
    // text would pass that test with 0, hence its own check. n is written even when the result is
    // false.
    char* end = nullptr;
    // strtoll does not clear errno on success, so an old ERANGE would make a good number look too
    // large.
    errno = 0;
    n = strtoll(v.c_str(), &end, 10);
    return !v.empty() && end && !*end && errno != ERANGE && n >= least;
}

// The value given to a runner switch (the last one wins, as in the runner),
// or null when it is not given.
const std::string* RunnerSwitchValue(const std::vector<std::string>& args, const char* name)
{
    const std::string* value = nullptr;
    // Written as i + 1 < size so that an empty list ends at once (size - 1 would wrap round) and a
    // switch in last place, with no value after it, is passed over. With "-debugoutput a
    // -debugoutput b" the result points at b, inside args, and holds only while args is unchanged.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) value = &args[i + 1];
    return value;
}

// Unlike RunnerSwitchValue, this also finds a switch in last place.
bool RunnerSwitchGiven(const std::vector<std::string>& args, const char* name)
{
    for (const std::string& a : args)
        if (a == name) return true;
    return false;
}

// A bundle must hold its game before anything starts: the runner would
// otherwise get as far as the save area before it found nothing to load.
bool BundleHoldsGame(const std::string& bundle, bool given)
{
    const std::string game = bundle + "/games/game.ios";
    struct stat info;
    const char* reason = nullptr;
    // errno belongs to the stat just made. ENOENT also covers a missing games folder or bundle, so
    // it gets plainer words than the system's.
    if (stat(game.c_str(), &info) != 0) reason = errno == ENOENT ? "it holds no games/game.ios" : strerror(errno);
    else if (!S_ISREG(info.st_mode)) reason = "its games/game.ios is not a file";
    else if (access(game.c_str(), R_OK) != 0) reason = strerror(errno);
    if (!reason) return true;
    fprintf(stderr, "solvane: cannot use %s \"%s\": %s\n", given ? "--bundle" : "the demo bundle", bundle.c_str(),
            reason);
    return false;
}

// A variable that is set but empty counts as no display. No connection is tried; the answer only
// picks the default host.
bool DisplayPresent()
{
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

} // namespace

// Reads the switches, fills in defaults, checks the bundle, opens the log copy and then runs one
// host. Refusals return 2 before a host exists; after that the exit status is the host's.
int main(int argc, char** argv)
{
    HostOptions options;
    std::string hostKind = DisplayPresent() ? "window" : "headless";
    bool captureDirGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument whatever it looks like and moves i past it, so the loop does not
        // read it as a switch.
        auto value = [&](const char* name) -> std::string {
            if (i + 1 >= argc) {
                fprintf(stderr, "solvane: %s needs a value\n", name);
                exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            PrintHelp();
            return 0;
        } else if (a == "--bundle") {
            options.bundle = value("--bundle");
            if (!UsableFolder("--bundle", options.bundle, false)) return 2;
        } else if (a == "--save") {
            options.saveDir = value("--save");
            if (!UsableFolder("--save", options.saveDir, true)) return 2;
        } else if (a == "--frames") {
            std::string v = value("--frames");
            char* end = nullptr;
            // Cleared for the range test below: a number too large comes back as the highest long
            // long, which passes the first check and is told apart only by ERANGE.
            errno = 0;
            long long n = strtoll(v.c_str(), &end, 10);
            if (v.empty() || !end || *end || n < 0) {
                fprintf(stderr, "solvane: --frames needs a whole number, not \"%s\"\n", v.c_str());
                return 2;
            }
            if (errno == ERANGE) {
                fprintf(stderr, "solvane: --frames %s is too large\n", v.c_str());
                return 2;
            }
            options.frameLimit = n;
        } else if (a == "--exit-on-end") {
            options.exitOnGameEnd = true;
        } else if (a == "--verbose") {
            options.verbose = true;
        } else if (a == "--unpaced") {
            options.paced = false;
        } else if (a == "--host") {
            hostKind = value("--host");
            if (hostKind != "headless" && hostKind != "window") {
                fprintf(stderr, "solvane: --host is headless or window, not \"%s\"\n", hostKind.c_str());
                return 2;
            }
        } else if (a == "--capture-frames") {
            const std::string list = value("--capture-frames");
            size_t start = 0;
            // Splits at commas: "3,7" gives 3, then 7. A trailing comma leaves an empty last item,
            // which ParseCount refuses. A repeated switch adds to the list.
            for (;;) {
                const size_t comma = list.find(',', start);
                const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                long long n = 0;
                if (!ParseCount(item, 1, n)) {
                    fprintf(stderr, "solvane: --capture-frames needs frame numbers from 1, not \"%s\"\n",
                            list.c_str());
                    return 2;
                }
                options.captureFrames.push_back(n);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (a == "--capture-dir") {
            options.captureDir = value("--capture-dir");
            if (!UsableFolder("--capture-dir", options.captureDir, true)) return 2;
            captureDirGiven = true;
        } else if (a.rfind("--", 0) == 0) {
            fprintf(stderr, "solvane: unknown switch %s (see --help)\n", a.c_str());
            return 2;
        } else {
            // Kept in the order given, so a runner switch and its value stay neighbours, as
            // RunnerSwitchValue needs. "-headless" lands here too and does not choose the host.
            options.runnerArgs.push_back(a);
        }
    }
    // Empty can only mean the switch was absent, because UsableFolder refuses an empty folder
    // name.
    const bool bundleGiven = !options.bundle.empty();
    if (!bundleGiven) options.bundle = DefaultBundle();
    if (!captureDirGiven) options.captureDir.assign(1, '.');
    // A game named with -game stands in for the bundle's own.
    if (!RunnerSwitchGiven(options.runnerArgs, "-game") && !BundleHoldsGame(options.bundle, bundleGiven)) return 2;
    // A frame past the limit is never drawn: say so rather than end without it.
    if (options.frameLimit >= 0)
        for (int64_t frame : options.captureFrames)
            if (frame > options.frameLimit)
                fprintf(stderr, "solvane: frame %lld will not be captured: --frames %lld stops the run before it\n",
                        static_cast<long long>(frame), static_cast<long long>(options.frameLimit));
    // The copy of the log starts with the first line, not when the runner
    // reads its switches; the runner keeps the file open (same name) and
    // reports a file it cannot open.
    if (const std::string* log = RunnerSwitchValue(options.runnerArgs, "-debugoutput"))
        if (!log->empty()) SystemLog_SetFile(log->c_str());

    // Only the chosen host is constructed. The options are declared before it and so outlive it,
    // which matters because HeadlessHost has a pointer member for them.
    if (hostKind == "window") {
        WindowHost host;
        return host.Run(options);
    }
    HeadlessHost host;
    return host.Run(options);
}
