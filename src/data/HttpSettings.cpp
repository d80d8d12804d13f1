/*
 * Keeps one connect time-out for the whole process, clamped when set.
 */
#include "data/HttpSettings.h"

namespace {

constexpr int32_t kMaxConnectTimeout = 600000;

int32_t s_connectTimeout = 60000;

} // namespace

int32_t HttpConnectTimeout() { return s_connectTimeout; }

void SetHttpConnectTimeout(int32_t milliseconds)
{
    if (milliseconds > kMaxConnectTimeout) milliseconds = kMaxConnectTimeout;
    // Zero and negative values become 1.
    s_connectTimeout = milliseconds < 2 ? 1 : milliseconds;
}
