// The data-structure text form: a little-endian byte stream written as
// upper-case hexadecimal text whose first word names the class and version,
// and the encoding of one value in it with its older layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RValue;

// A growable little-endian byte stream with a read position. Reads past the
// end fail (and give 0): damaged text is refused, not half-read.
class DsStream {
public:
    void WriteI32(int32_t v);
    void WriteI64(int64_t v);
    void WriteF64(double v);
    void WriteString(const char* text, uint32_t length);

    bool ReadI32(int32_t* v);
    bool ReadI64(int64_t* v);
    bool ReadF64(double* v);
    // Makes out (whose old content is not released) a new string; false
    // when the length claims more bytes than remain.
    bool ReadString(RValue* out);

    size_t Remaining() const { return m_bytes.size() - m_pos; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

    // Upper-case hexadecimal text of the bytes (MemoryManager allocation, zero-terminated).
    char* ToHex() const;
    // Bytes decoded pair by pair (either case) up to the first pair that is
    // not two hexadecimal digits; the read position starts at 0.
    static DsStream FromHex(const char* text);

private:
    bool Take(void* out, size_t n);
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
};

// Value layouts: 0 current, 1 legacy, 2 first version, 3 second version.
enum DsReadMode : int { DS_READ_CURRENT = 0, DS_READ_LEGACY = 1, DS_READ_V1 = 2, DS_READ_V2 = 3 };

// The mode for a stored version (x01, x02, x03 of a class) and the legacy flag.
DsReadMode DsModeForVersion(int32_t version, int32_t currentVersion, bool legacy);

void WriteValue(DsStream& stream, RValue& value);
// Replaces value by one decoded in mode. False (value undefined) when the
// data is damaged: it ends early, a count or length claims more than the
// data holds, or a kind word carries container marks.
bool ReadValue(RValue& value, DsStream& stream, int mode);

// Makes result (its old value released) a string that takes over text, a
// text form from ToHex: what the write functions give the script.
void DsSetTextResult(RValue& result, char* text);

// "%s :: damaged data" style refusal shared by the readers.
void DsReportDamaged(const char* function);
