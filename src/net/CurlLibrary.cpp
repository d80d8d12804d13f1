#include "net/CurlLibrary.h"

#include <mutex>
#include <string>

#include "core/SystemLibraries.h"

namespace {

CurlLibrary s_library;
std::string s_missing;
bool s_opened = false;
std::once_flag s_once;

void OpenLibrary()
{
    const SystemSymbol symbols[] = {
#define SOLVANE_CURL_SYMBOL(function) {SOLVANE_CURL_SONAME, #function, reinterpret_cast<void**>(&s_library.function)},
        SOLVANE_CURL_FUNCTIONS(SOLVANE_CURL_SYMBOL)
#undef SOLVANE_CURL_SYMBOL
    };
    s_opened = SystemLibraries_Resolve(symbols, sizeof symbols / sizeof symbols[0], s_missing);
    if (!s_opened) s_library = CurlLibrary{};
}

} // namespace

const CurlLibrary* CurlLibrary_Open(const char** why)
{
    // call_once orders what OpenLibrary wrote before every caller's reads.
    std::call_once(s_once, OpenLibrary);
    if (why) *why = s_opened ? nullptr : s_missing.c_str();
    return s_opened ? &s_library : nullptr;
}
