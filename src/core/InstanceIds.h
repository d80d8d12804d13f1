// Where instance ids begin: below it a number names an object (or one of
// the special targets), from it on an instance.
#pragma once

#include <cstdint>

constexpr int32_t kFirstInstanceId = 100000;
