// Work split into parts that the calling thread and the job manager's
// workers take in turn: each part is claimed once, by whoever comes first,
// so a worker busy with a long job of its own delays nothing (the caller
// takes the part itself). Frame thread only, one run at a time.
#pragma once

#include <cstdint>

using JobPartFunc = void (*)(void* context, int32_t part);

// The most parts a run takes.
constexpr int32_t kJobPartsMost = 4096;

// Threads that could take parts beside the caller (0 without a job manager).
int32_t JobParts_Helpers();

// Runs part(context, i) for every i in 0..count-1 and returns when all are
// done. Parts must not touch each other's data. Without a job manager, or
// with one part, every part runs here in order.
void JobParts_Run(int32_t count, JobPartFunc part, void* context);
