// solvane_fuzz_tool: lists the fuzz targets (--list) and writes the seed
// inputs the writer makes (--seeds DIR: DIR/<target>/...), which
// scripts/fuzz.sh adds to the test fixtures before a run.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/FuzzEntries.h"
#include "fuzz/FuzzSeeds.h"

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const auto& t : solvane::fuzz::FuzzTargets()) printf("%-10s %s\n", t.name, t.what);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--seeds") == 0) {
        const std::filesystem::path dir = argv[3];
        std::filesystem::create_directories(dir);
        int n = 0;
        for (const auto& [name, bytes] : solvane::fuzz::FuzzSeeds(argv[2])) {
            std::ofstream out(dir / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            ++n;
        }
        printf("%d seeds for %s in %s\n", n, argv[2], argv[3]);
        return 0;
    }
    fprintf(stderr, "usage: %s --list | --seeds TARGET DIR\n", argv[0]);
    return 2;
}
