// The data-structure text form: a little-endian byte stream written as
// upper-case hexadecimal text whose first word names the class and version,
// and the encoding of one value in it with its older layouts.
#pragma once

#include <cstdint>

class CStream;
struct RValue;

// The text form's bytes live in the core's CStream. Its own reads give 0
// past the end; these tell the end apart, so damaged text is refused, not
// half-read. Each gives false (and 0, or nothing) when the data ends first.
bool DsReadI32(CStream& stream, int32_t* v);
bool DsReadI64(CStream& stream, int64_t* v);
bool DsReadF64(CStream& stream, double* v);
// Makes out (whose old content is not released) a new string; false when
// the length claims more bytes than remain.
bool DsReadString(CStream& stream, RValue* out);
// Bytes left after the read position.
int64_t DsRemaining(const CStream& stream);
// A length word and the bytes (which may hold zeros) after it.
void DsWriteString(CStream& stream, const char* text, uint32_t length);
// Upper-case hexadecimal text of the bytes written (MemoryManager
// allocation, zero-terminated; empty for no bytes).
char* DsStreamText(const CStream& stream);

// Value layouts: 0 current, 1 legacy, 2 first version, 3 second version.
enum DsReadMode : int { DS_READ_CURRENT = 0, DS_READ_LEGACY = 1, DS_READ_V1 = 2, DS_READ_V2 = 3 };

// Fills the stream with the bytes of a text form and reads its version word:
// false unless it is x01 to x03 of the class whose current version (x03) is
// given; otherwise *mode is the layout of its values, the legacy one when
// legacy is set.
bool DsOpenText(CStream& stream, const char* text, int32_t currentVersion, bool legacy, DsReadMode* mode);

void WriteValue(CStream& stream, RValue& value);
// Replaces value by one decoded in mode. False (value undefined) when the
// data is damaged: it ends early, a count or length claims more than the
// data holds, or a kind word carries container marks.
bool ReadValue(RValue& value, CStream& stream, int mode);

// Makes result (its old value released) a string that takes over text, a
// text form from DsStreamText: what the write functions give the script.
void DsSetTextResult(RValue& result, char* text);

// The log line of a read function whose text was refused (another class's
// or version's, or damaged): the container is unchanged, and the game goes
// on, as games expect of a read given text that is not the container's.
void DsReportRefusedText(const char* function);
