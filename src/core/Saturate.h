// Double to integer conversions that truncate toward zero and saturate at
// the integer's range; NaN gives 0.
#pragma once

#include <cmath>
#include <cstdint>

inline int64_t TruncSaturated64(double d)
{
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775808.0) return INT64_MAX;
    if (d < -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
}

inline int32_t TruncSaturated32(double d)
{
    // In range first (NaN is not): one test each way in the common case.
    if (d > -2147483649.0 && d < 2147483648.0) [[likely]]
        return static_cast<int32_t>(d);
    if (std::isnan(d)) return 0;
    return d > 0 ? INT32_MAX : INT32_MIN;
}
