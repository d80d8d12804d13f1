// The checked reader of vector and SWF shape data, shared by both sprite
// kinds: every read is bounds-checked, and a count is checked against the
// bytes left before anything is made for it.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/ByteOrder.h"

struct Vector_Shape;

class VectorDataReader {
public:
    VectorDataReader(const uint8_t* data, uint64_t length, char* error, size_t errorSize, const char* noun = "vector data")
        : m_data(data), m_length(length), m_error(error), m_errorSize(errorSize), m_noun(noun)
    {
    }

    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (m_error && m_errorSize) {
            va_list args;
            va_start(args, format);
            std::vsnprintf(m_error, m_errorSize, format, args);
            va_end(args);
        }
        return false;
    }
    uint64_t Left() const { return m_length - m_at; }
    bool Int(int32_t& v, const char* what)
    {
        if (Left() < 4) return Fail("the %s lies past the end of the %s", what, m_noun);
        v = ReadS32(m_data + m_at);
        m_at += 4;
        return true;
    }
    bool Float(float& v, const char* what)
    {
        int32_t bits = 0;
        if (!Int(bits, what)) return false;
        std::memcpy(&v, &bits, 4);
        return true;
    }
    // A count of elements of the given size that must fit in what is left.
    bool Count(int32_t& n, uint64_t elementBytes, const char* what)
    {
        if (!Int(n, what)) return false;
        if (n < 0) return Fail("the %s is negative (%d)", what, n);
        if (uint64_t(n) * elementBytes > Left())
            return Fail("the %s (%d) needs more bytes than the %s holds", what, n, m_noun);
        return true;
    }
    bool Skip(uint64_t bytes, const char* what)
    {
        if (bytes > Left()) return Fail("the %s runs past the end of the %s", what, m_noun);
        m_at += bytes;
        return true;
    }
    const uint8_t* Here() const { return m_data + m_at; }
    const char* Noun() const { return m_noun; }

private:
    const uint8_t* m_data;
    uint64_t m_length;
    uint64_t m_at = 0;
    char* m_error;
    size_t m_errorSize;
    const char* m_noun;
};


// How one kind stores its sub-shapes.
struct VectorReadOptions {
    int headWords = 13;               // words of a geometry-record head (9, 11 or 13)
    bool gradientPageEntry = true;    // a gradient fill names a page entry
    bool gradientTextures = false;    // every gradient gets its own texture when read
    const std::vector<int32_t>* itemIds = nullptr;  // bitmap fills resolve to the first earlier item with their id
};

// The sub-shape count and the sub-shapes of a shape.
bool Vector_ReadSubShapes(VectorDataReader& in, Vector_Shape& shape, const VectorReadOptions& options);
// Fills the shape's two vertex counts and its texture flag.
void Vector_CountVerts(Vector_Shape& shape);
