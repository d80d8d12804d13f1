// What a stream reader carries from one read to the next: the incomplete
// tail of the data (held bytes) and the count of bytes still to skip (the
// rest of a message too long to take). The packet reader and the WebSocket
// frame reader of a socket each keep one.
#pragma once

#include <cstdint>

// Grows a buffer of bytes (with its capacity) to at least size bytes,
// keeping its contents. Callers bound the size (a message's maximum plus a
// header), so running out of memory here is not a peer's doing: it aborts.
void GrowBytes(uint8_t*& buffer, int32_t& capacity, int64_t size);

struct Reassembly {
    uint8_t* held = nullptr;
    int32_t count = 0;     // bytes held
    int32_t capacity = 0;
    int64_t discard = 0;   // bytes still to skip

    Reassembly() = default;
    ~Reassembly();
    Reassembly(const Reassembly&) = delete;
    Reassembly& operator=(const Reassembly&) = delete;

    // Skips what is still to be discarded from [p, e), then, when bytes are
    // held, joins the rest behind them: [p, e) becomes the data to parse,
    // which may lie in the held buffer. Nothing is held afterwards until
    // Hold.
    void Join(unsigned char*& p, unsigned char*& e);
    // Keeps [p, e) for the next read; p may lie in the held buffer already.
    void Hold(const unsigned char* p, const unsigned char* e);
    // Forgets the held bytes and what was to be discarded.
    void Reset()
    {
        count = 0;
        discard = 0;
    }
};
