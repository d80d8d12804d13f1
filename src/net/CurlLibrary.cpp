/*
 * Fills one table of libcurl function pointers by soname and symbol name; CurlLibrary_Open hands
 * that table out once the system library table opens, and null otherwise.
 */
#include "net/CurlLibrary.h"

#include "core/SystemLibraries.h"

namespace {

CurlLibrary s_curlLibrary;

const SystemSymbol kCurlSymbols[] = {
#define SOLVANE_CURL_SYMBOL(function) {SOLVANE_CURL_SONAME, #function, reinterpret_cast<void**>(&s_curlLibrary.function)},
    SOLVANE_CURL_FUNCTIONS(SOLVANE_CURL_SYMBOL)
#undef SOLVANE_CURL_SYMBOL
};

SystemLibraryTable s_curlTable(kCurlSymbols, sizeof kCurlSymbols / sizeof kCurlSymbols[0]);

} // namespace

const CurlLibrary* CurlLibrary_Open(const char** why) { return s_curlTable.Open(why) ? &s_curlLibrary : nullptr; }
