// A sprite's nine-slice settings: four insets cutting each frame into a
// 3 x 3 grid and how the edges and centre fill a stretched figure.
#pragma once

#include <cstdint>

enum NineSliceTileMode : int32_t {
    NineSlice_Stretch = 0,
    NineSlice_Repeat = 1,
    NineSlice_Mirror = 2,
    NineSlice_Single = 3,
    NineSlice_Hide = 4,
};

class CNineSliceData {
public:
    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_right = 0;
    int32_t m_bottom = 0;
    bool m_enabled = false;
    // Left edge, top edge, right edge, bottom edge, centre.
    int32_t m_tileMode[5] = {0, 0, 0, 0, 0};
    // The drawing cache must be rebuilt (any inset or tile mode changed).
    bool m_cacheDirty = true;
};
