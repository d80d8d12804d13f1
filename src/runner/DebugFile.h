// The debug side file beside the game file (same path, extension
// ".qxdebug", bundle only): source texts, offset-to-source records and the
// debugger's instance-name table. Every table is checked against the file
// when it is read, so lookups never leave the file.
#pragma once

#include <cstdint>

#include "vm/CodeSource.h"

// Reads the side file of the game file at gamePath, replacing any earlier
// one. A missing file, or one whose length word is wrong, gives no debug
// information.
void DebugFile_Load(const char* gamePath);
// Frees the file and clears its tables.
void DebugFile_Free();

// The instance-name table (INST): its count and the words that follow it.
uint32_t DebugFile_InstanceNameCount();
const uint8_t* DebugFile_InstanceNames();
