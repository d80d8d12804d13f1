// Handing texts that the string functions build to their result values: a
// text built in a memory-manager block becomes the string record's own text
// without another copy.
#pragma once

#include <cstddef>
#include <cstdint>

struct RValue;

// The longest text a string record can hold.
constexpr size_t kMaxStringBytes = 0x7FFFFFFE;

// Releases the result and makes it a string of length bytes copied from text.
void SetStringResult(RValue& result, const char* text, size_t length);
// Releases the result and makes it a string that takes over text, a block
// from MemoryManager holding length bytes and a terminating zero.
void AdoptStringResult(RValue& result, char* text, size_t length);
// The same for a block of capacity bytes, trimmed first when it is much
// larger than the text.
void AdoptStringResult(RValue& result, char* text, size_t length, size_t capacity);
// Releases the result and makes it share the value source (a string's
// record gains a reference).
void ShareValueResult(RValue& result, const RValue& source);
// Reports that the running function's result would be too long to hold.
void ReportStringTooLong();
// A memory-manager block of size bytes (not cleared).
char* AllocText(size_t size);

// A text that grows in one memory-manager block, for results whose length is
// not known in advance. A text that would pass kMaxStringBytes is reported
// (ReportStringTooLong) and the builder then ignores further appends.
class TextBuilder {
public:
    explicit TextBuilder(size_t capacity);
    ~TextBuilder();
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;

    void Append(const char* text, size_t length);
    void Append(char c) { Append(&c, 1); }
    // Room for extra more bytes, growing to twice the capacity or to what is
    // needed, whichever is larger. False once the builder has failed.
    bool Reserve(size_t extra);
    size_t Length() const { return m_length; }
    // Drops the last n bytes (n at most the length).
    void Shorten(size_t n) { m_length -= n; }
    bool Failed() const { return m_failed; }
    // Makes result a string holding the text (the block goes with it); after
    // a failure the result is left alone.
    void Finish(RValue& result);

private:
    char* m_text = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0;
    bool m_failed = false;
};
