// What the process holds now, read from /proc/self: resident size, open file
// descriptors (and how many of them are sockets), threads.
#pragma once

#include <cstdint>

struct ProcessFigures {
    int64_t residentBytes = 0;
    int descriptors = 0;
    int sockets = 0;
    int threads = 0;
};

// Resident size only: cheap enough to read every thousand frames.
int64_t ResidentBytes();
ProcessFigures ReadProcessFigures();
