// solvane: runs a game headless. Host switches start with "--"; everything
// else goes to the runner's own command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Host.h"
#include "platform/SavePaths.h"

namespace {

void PrintHelp()
{
    printf("Usage: solvane [host switches] [runner switches]\n"
           "Runs a game from its bundle (the folder that holds games/game.ios).\n\n"
           "Host switches:\n"
           "  --bundle DIR     the game's bundle (default: the demo game beside the program)\n"
           "  --save DIR       the save area (default: $XDG_DATA_HOME/solvane/<game name>/)\n"
           "  --frames N       stop after N frames\n"
           "  --exit-on-end    exit when the game ends instead of restarting it\n"
           "  --unpaced        run frames as fast as possible\n"
           "  --help           this text\n\n"
           "Runner switches (passed on): -headless, -debugoutput FILE, -noaudio, -trace,\n"
           "  -game FILE, -exit FILE, -sleepmargin N, -profiledump FILE N and the rest.\n");
}

std::string DefaultBundle()
{
    char exe[SavePaths::kPathCapacity];
    if (!SavePaths::ExecutablePath(exe, sizeof exe)) return "";
    std::string dir(exe);
    size_t slash = dir.find_last_of('/');
    return (slash == std::string::npos ? std::string(".") : dir.substr(0, slash)) + "/demo";
}

} // namespace

int main(int argc, char** argv)
{
    HostOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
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
        } else if (a == "--save") {
            options.saveDir = value("--save");
        } else if (a == "--frames") {
            std::string v = value("--frames");
            char* end = nullptr;
            long long n = strtoll(v.c_str(), &end, 10);
            if (!end || *end || n < 0) {
                fprintf(stderr, "solvane: --frames needs a whole number, not \"%s\"\n", v.c_str());
                return 2;
            }
            options.frameLimit = n;
        } else if (a == "--exit-on-end") {
            options.exitOnGameEnd = true;
        } else if (a == "--unpaced") {
            options.paced = false;
        } else if (a.rfind("--", 0) == 0) {
            fprintf(stderr, "solvane: unknown switch %s (see --help)\n", a.c_str());
            return 2;
        } else {
            options.runnerArgs.push_back(a);
        }
    }
    if (options.bundle.empty()) options.bundle = DefaultBundle();

    HeadlessHost host;
    return host.Run(options);
}
