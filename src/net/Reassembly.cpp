/*
 * Carries a stream's unfinished tail between reads: Join puts the kept bytes before the new ones,
 * the caller parses, and Hold keeps what is left.
 */
#include "net/Reassembly.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

void GrowBytes(uint8_t*& buffer, int32_t& capacity, int64_t size)
{
    if (size <= capacity) return;
    void* grown = realloc(buffer, size_t(size));
    if (!grown) abort();
    buffer = static_cast<uint8_t*>(grown);
    capacity = int32_t(size);
}

Reassembly::~Reassembly() { free(held); }

void Reassembly::Join(unsigned char*& p, unsigned char*& e)
{
    // With 100 to skip and 60 arriving, all 60 go and 40 remain for the next read.
    if (discard > 0) {
        const int64_t skip = std::min<int64_t>(discard, e - p);
        p += skip;
        discard -= skip;
    }
    if (count == 0) return;
    const int64_t added = e - p;
    const int32_t kept = count;
    GrowBytes(held, capacity, int64_t(kept) + added);
    if (added > 0) memcpy(held + kept, p, size_t(added));
    p = held;
    e = held + kept + added;
    count = 0;
}

void Reassembly::Hold(const unsigned char* p, const unsigned char* e)
{
    const int64_t n = e - p;
    if (n > 0) {
        // After Join the tail may lie inside held: the ranges can overlap, hence memmove.
        if (held && p >= held && p < held + capacity) {
            memmove(held, p, size_t(n));
        } else {
            GrowBytes(held, capacity, n);
            memcpy(held, p, size_t(n));
        }
    }
    count = int32_t(std::max<int64_t>(n, 0));
}
