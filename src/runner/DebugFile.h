// The debug side file beside the game file (same path, extension
// ".qxdebug", bundle only): source texts, offset-to-source records and the
// debugger's instance-name table. Every table is checked against the file
// when it is read, so lookups never leave the file.
#pragma once

#include <cstdint>

// Reads the side file of the game file at gamePath, replacing any earlier
// one. A missing file, or one whose length word is wrong, gives no debug
// information.
void DebugFile_Load(const char* gamePath);
// Frees the file and clears its tables.
void DebugFile_Free();

// The instance-name table (INST): its count and the words that follow it.
uint32_t DebugFile_InstanceNameCount();
const uint8_t* DebugFile_InstanceNames();
// Entry k of the instance-name table (an offset of a text in the file):
// null when the table, the entry or the text lies outside the file.
const char* DebugFile_InstanceName(uint32_t k);
// The whole side file as loaded (null and 0 when none).
const uint8_t* DebugFile_Bytes(uint32_t* length);

// The side file has a source table (SCPT).
bool DebugFile_HasSourceTable();
// The source text of a code index; null without a table, for an index out
// of range, an offset of 0 or text that runs past the end of the file.
const char* DebugFile_SourceText(uint32_t codeIndex);
// The debug record of a code index: a u32 count of 32-bit words followed by
// those words (read with memcpy: may be unaligned). Null when there is no
// side file, the index or its slot is out of range, or the offset is 0.
const uint8_t* GetDebugInfo(int codeIndex);
