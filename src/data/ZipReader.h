// Reading zip archives held in memory (libzip), and the rule every entry
// must pass before anything is written for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct zip;
struct zip_source;

// What one archive may unpack to in all: a small archive must not be able to
// fill the disk or claim all memory.
constexpr uint64_t kUnzipLimit = 256u << 20;

class ZipReader {
public:
    // Over bytes the caller keeps alive while the reader lives.
    ZipReader(const void* bytes, size_t length);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool IsOpen() const { return m_archive != nullptr; }
    int64_t Count() const;
    // Null for an index without a name.
    const char* Name(int64_t index) const;
    // The size the archive declares for the entry; false when unknown.
    bool Size(int64_t index, uint64_t* size) const;
    // The whole entry of the declared size; false (with the console line)
    // when fewer bytes come.
    bool Read(int64_t index, uint64_t size, std::vector<uint8_t>& out) const;

private:
    zip_source* m_source = nullptr;
    zip* m_archive = nullptr;
};

// True when full (base, a separator, an entry name) stays inside base: it
// begins with base (any letter case), the separator follows it, the entry
// name does not start with a separator, and no segment of it, split at "/"
// or "\", is "..".
bool isValidPath(const char* base, const char* full);
