// A path's control points as (x, y) pairs, for comparing routes.
#pragma once

#include <utility>
#include <vector>

#include "object/Path.h"

namespace pathtest {

using Points = std::vector<std::pair<float, float>>;

inline Points PointsOf(const CPath& path)
{
    Points out;
    for (int i = 0; i < path.GetCount(); ++i) out.emplace_back(path.GetPoint(i)->x, path.GetPoint(i)->y);
    return out;
}

} // namespace pathtest
