// Positions in source text for messages and the debugger: a code object's
// debug record maps bytecode offsets to character positions in its source
// text; the source's line table turns a position into a line number and the
// file name of a covering "#line" directive.
#pragma once

#include <cstdint>

class VMBuffer;

// One pair of a debug record.
struct VMDebugInfo {
    int32_t offset;          // bytecode offset
    int32_t sourcePosition;  // character (UTF-8) index into the source text
};

namespace VM {

// The last pair whose offset is not above the given offset; null without a
// record, without pairs, or before the first pair.
const VMDebugInfo* DebugInfo(const VMBuffer* record, int offset);
// The source line around the pair's position (a static buffer, at most 255
// bytes), or "<unknown source line>".
const char* DebugLine(const VMDebugInfo* info, const char* source);
// The line number of the pair's position, or -1. When fileName is given it
// receives a copy (QXStrDup) of the covering directive's file name, or null.
int DebugLineNumber(const VMDebugInfo* info, const char* source, char** fileName = nullptr);

} // namespace VM

// Forgets every cached line table (their texts may be freed with the game).
void VM_FreeSourceLineTables();
