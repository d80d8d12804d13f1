// A test program adds its own sanitizer settings by defining this function
// (colon-separated, as in ASAN_OPTIONS); the shared ones come first.
#pragma once

extern "C" const char* SolvaneProgramSanitizerOptions();
