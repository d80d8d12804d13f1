// The connect time-out that every HTTP request of the game is given (the
// http_* functions and sprites loaded from web addresses).
#pragma once

#include <cstdint>

// Milliseconds, 60000 at start, kept between 1 and 600000.
int32_t HttpConnectTimeout();
void SetHttpConnectTimeout(int32_t milliseconds);
