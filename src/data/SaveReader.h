// Reading a saved game's stream: typed reads that remember the first thing
// wrong with the data (a read past its end, a count it cannot hold, a value
// out of range) and after it read nothing more. Saved games are outside
// input, so every reader checks everything before the running game is
// touched.
#pragma once

#include <cstdint>
#include <string>

#include "core/RValue.h"

class IBuffer;

class SaveReader {
public:
    explicit SaveReader(IBuffer* buffer) : m_buffer(buffer) {}

    bool Ok() const { return m_why.empty(); }
    // Why the data was refused; empty while it is fine.
    const std::string& Why() const { return m_why; }
    // Records the reason (the first one stays); always false.
    bool Fail(const std::string& why);

    // Each names its field for the reason; 0 (or empty) once failed.
    int32_t S32(const char* field);
    uint32_t U32(const char* field);
    float F32(const char* field);
    double F64(const char* field);
    bool Flag(const char* field) { return S32(field) > 0; }
    std::string Text(const char* field);
    // A count of records that each take at least minBytes: negative counts
    // and counts the bytes left cannot hold are refused.
    int32_t Count(const char* field, uint32_t minBytes);
    // A script value; values that claim to be addresses are refused. The
    // value is undefined after a failure.
    bool Value(RValue* out, const char* field);
    // Bytes after the cursor.
    uint32_t BytesLeft() const;

private:
    IBuffer* m_buffer;
    std::string m_why;
};
