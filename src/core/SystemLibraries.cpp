#include "core/SystemLibraries.h"

#include <dlfcn.h>

#include <cstring>

bool SystemLibraries_Resolve(const SystemSymbol* symbols, size_t count, std::string& why)
{
    const char* openName = nullptr;
    void* open = nullptr;
    for (size_t i = 0; i < count; ++i) {
        const SystemSymbol& s = symbols[i];
        // Symbols come grouped by library: one dlopen per run of them.
        if (!openName || std::strcmp(openName, s.library) != 0) {
            // Local: the functions are reached only through the table, and
            // symbols of ours cannot be bound to them by name.
            open = dlopen(s.library, RTLD_NOW | RTLD_LOCAL);
            openName = s.library;
            if (!open) {
                const char* error = dlerror();
                why = error ? error : std::string(s.library) + ": cannot be opened";
                return false;
            }
        }
        dlerror();
        void* address = dlsym(open, s.name);
        if (!address) {
            why = std::string(s.library) + " has no function " + s.name;
            return false;
        }
        *s.slot = address;
    }
    why.clear();
    return true;
}

void SystemLibraryTable::OpenOnce()
{
    if (!SystemLibraries_Resolve(symbols_, count_, missing_)) {
        // Half a table would call what was found and crash on the rest.
        for (size_t i = 0; i < count_; ++i) *symbols_[i].slot = nullptr;
        state_.store(kFailed, std::memory_order_release);
        return;
    }
    if (opened_) opened_();
    state_.store(kOpened, std::memory_order_release);
}
