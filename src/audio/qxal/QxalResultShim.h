// Stand-in for the interface's result type until the library's shared
// interface header lands; the entry points of this folder return it.
#pragma once

#include <cstdint>

using qxal_result_t = int32_t;
