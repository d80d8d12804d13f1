// The cache of a parameter track: per channel, a polyline of (time, value)
// points over the whole sequence timeline, built from the keyframes, so that
// a read is a halving search and at most one interpolation.
#pragma once

#include <cstdint>
#include <vector>

#include "sequence/AnimCurve.h"

struct ParamCacheRow {
    // False until the row is first built; a built row may be empty.
    bool built = false;
    // x is the time on the sequence timeline.
    std::vector<CurveCachedPoint> points;
};

struct ParamTrackCache {
    std::vector<ParamCacheRow> rows;

    bool Has(int32_t channel) const { return channel >= 0 && size_t(channel) < rows.size(); }
    // The row, added (with unbuilt rows before it) when it is not there yet.
    ParamCacheRow& Row(int32_t channel)
    {
        if (size_t(channel) >= rows.size()) rows.resize(size_t(channel) + 1);
        return rows[size_t(channel)];
    }
};
