// What the GPU state functions share.
#pragma once

#include <cstdint>

struct RValue;

// count integers from count arguments, or from one array argument of
// exactly count elements (of at least count when not exact). Raises
// countMessage or arrayMessage and answers false otherwise.
bool ReadFourOrArray(int argc, RValue* args, int count, bool exact, int32_t* out, const char* countMessage,
                     const char* arrayMessage);
