// System libraries opened at their first use instead of at process start.
// Libraries that only a rarely used built-in needs (the video decoders, the
// HTTP client) pull in dozens of further libraries each; linking them would
// have every start load and relocate all of them. The runtime names each by
// its soname (the major version it was compiled against), opens it once and
// resolves the functions it calls into a table of pointers.
#pragma once

#include <cstddef>
#include <string>

struct SystemSymbol {
    const char* library;  // soname, e.g. "libz.so.1"
    const char* name;     // the function's symbol
    void** slot;          // where its address goes
};

// Opens each library the symbols name (a library already open in the
// process is shared) and fills every slot. False, with the reason in why
// ("libfoo.so.1: cannot open shared object file: ..." or the missing
// function's name), when a library or a function is missing; the libraries
// opened stay open for the process either way.
bool SystemLibraries_Resolve(const SystemSymbol* symbols, size_t count, std::string& why);
