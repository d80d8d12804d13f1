// Memory that the collector's next steps will read, read first by the
// collector thread. On a machine that takes back memory left alone for a
// few seconds (a virtual machine whose host reclaims idle guest pages),
// the first read of such a page costs from tens to hundreds of microseconds:
// a step marking an old generation, or packing the table after it, reads
// thousands of such pages, and would meet that cost many times over its
// budget. The main thread lists what its next steps will visit; the
// collector thread reads a byte of each, so that the step finds it in.
//
// What the thread reads is never used, and it reads only addresses inside
// the memory manager's size-class pages, which are never returned to the
// system: a listed object or array freed meanwhile is still safe to read.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/CollectorState.h"

class QXObjectBase;
struct RValue;

// The list handed from the main thread to the collector thread: grey
// entries as the grey list holds them (a large array's entry stands for the
// values of its next parts), or objects the cycle's end visits next. The
// main thread fills it only while it is free and hands it over whole; the
// thread, which looks for it at least every kPollMicros while a cycle
// lists, reads it and gives it back. (Waking the thread would cost the
// step a system call of up to tens of microseconds.)
struct GCWarmList {
    static constexpr int32_t kCapacity = 4096;
    static constexpr int32_t kFree = 0, kFilling = 1, kReady = 2;
    static constexpr int64_t kPollMicros = 1000;
    GCRef entries[kCapacity];
    int32_t count = 0;
    std::atomic<int32_t> state{kFree};
    // Set by the main thread while a cycle lists what it will read.
    std::atomic<bool> listing{false};
};
extern GCWarmList GCwarmlist;
// Whether cycles list what they will read (on; a switch for measuring).
extern bool GCReadAhead;

// Cycles whose sweep range holds fewer slots than this read memory the
// program used moments ago: nothing is listed for them.
constexpr int32_t GC_WARM_MIN_RANGE = 65536;
// Values of an array listed ahead of the part being greyed.
constexpr int32_t GC_WARM_VALUES_AHEAD = 512;

// Main thread, at the end of a step: lists what the next steps will visit
// (grey entries not listed yet, or the objects the cycle's end reaches
// next) for the collector thread. Nothing when the list is still being
// read, no thread runs, or the cycle is small.
void GC_ListWarmAhead();
// The cycle in progress lists what it will read: it is large, and the
// collector thread runs.
bool GC_WarmWanted();
// The grey list dropped its first `dropped` entries (they were visited):
// the position of what is listed moves with it.
void GC_WarmGreyListMoved(int32_t dropped);
// A new cycle starts listing from the start of its grey list.
void GC_WarmNewCycle();
// While a cycle lists what it will read, a step visits the grey entries
// the collector thread has read (before GCwarmreadend) and those greyed
// during the step (from GCwarmstepend on: greying read them already). A
// step that reaches an entry between the two ends early rather than read
// memory that may be slow to come back; the next step goes on from there.
// Both move with the grey list; GCwarmreadend is INT32_MAX while nothing
// is listed.
extern int32_t GCwarmreadend;
extern int32_t GCwarmstepend;
// Sets both ends for the step about to mark (forced: no limit).
void GC_WarmStepStarts(bool force);
inline bool GC_WarmMayVisit(int32_t index) { return index < GCwarmreadend || index >= GCwarmstepend; }
// The objects the sweep or the packing visits next and that were not listed
// yet, up to max, written to out; the count written (CollectorSweep.cpp).
int32_t GC_CycleEndUpcoming(GCRef* out, int32_t max);
// Collector thread: reads what the list holds, when it is handed over.
void GC_WarmListed();
// Collector thread: the longest it may sleep before it looks for a list.
int64_t GC_WarmPollLimit(int64_t sleep);
// Reads one object, the next values of a large array and the objects they
// refer to, or `values` values and the objects they refer to,
// where the memory manager's size classes hold them; any other address is
// left alone.
void GC_WarmObject(const void* object);
void GC_WarmValues(const RValue* values, int32_t count);
void GC_WarmArrayParts(const void* holder);
