// System libraries opened at their first use instead of at process start.
// Libraries that only a rarely used built-in needs (the video decoders, the
// HTTP client) or only one host needs (the window library) pull in dozens
// of further libraries each; linking them would have every start load and
// relocate all of them. The runtime names each by its soname (the major
// version it was compiled against), opens it once and resolves the
// functions it calls into a table of pointers.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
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

// A table of functions opened at its first use, from any thread: the first
// caller resolves every symbol, later callers (and those that came at the
// same time, once it is done) get the same answer. A table that could not
// be opened keeps every slot null. Made once, as a static of the file that
// keeps the table.
class SystemLibraryTable {
public:
    // The symbols name the table's slots, grouped by library; `opened`, if
    // given, runs once after every slot is filled.
    SystemLibraryTable(const SystemSymbol* symbols, size_t count, void (*opened)() = nullptr)
        : symbols_(symbols), count_(count), opened_(opened)
    {
    }
    SystemLibraryTable(const SystemLibraryTable&) = delete;
    SystemLibraryTable& operator=(const SystemLibraryTable&) = delete;

    // True when every library and function was found.
    bool Open()
    {
        if (state_.load(std::memory_order_acquire) == kOpened) return true;
        std::call_once(once_, [this] { OpenOnce(); });
        return state_.load(std::memory_order_acquire) == kOpened;
    }
    // The same, with why it could not be opened (null when it opened).
    bool Open(const char** why)
    {
        const bool opened = Open();
        if (why) *why = Missing();
        return opened;
    }
    // Why the table could not be opened, once a call found that; null while
    // it was not tried or when it opened.
    const char* Missing() const
    {
        return state_.load(std::memory_order_acquire) == kFailed ? missing_.c_str() : nullptr;
    }

private:
    enum : int { kUntried, kOpened, kFailed };
    void OpenOnce();

    const SystemSymbol* symbols_;
    size_t count_;
    void (*opened_)();
    std::once_flag once_;
    std::string missing_;
    std::atomic<int> state_{kUntried};
};
