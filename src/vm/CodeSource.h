// Where code objects read their words and debug texts: the code chunk of the
// loaded file and the debug side file, which the runner's chunk readers
// (runner/CodeChunks.cpp, runner/DebugFile.cpp) answer.
#pragma once

#include <cstdint>

// One code entry of the loaded file, checked against the code chunk.
struct CodeEntryInfo {
    const char* name = nullptr;     // null for offset 0
    uint32_t length = 0;            // bytes of code words
    uint16_t localCount = 0;        // sub-function format only
    uint16_t argumentWord = 0;      // sub-function format only
    uint8_t* words = nullptr;
    uint32_t startOffset = 0;       // sub-function format only
};
// The loaded file's readers sit above the interpreter: the runner hands
// them over once at start-up (CodeSource_Connect). Until then there is no
// code entry and no debug side file.
struct CodeSourceHooks {
    // Reads entry `index` of the loaded file's code chunk. False (the reason
    // logged) when there is no such entry or it lies outside the code chunk.
    bool (*readEntry)(uint32_t index, CodeEntryInfo& entry) = nullptr;
    // The debug side file (".qxdebug") has a source table (SCPT).
    bool (*hasSourceTable)() = nullptr;
    // The source text of a code index; null without a table, for an index
    // out of range, an offset of 0 or text that runs past the end of the file.
    const char* (*sourceText)(uint32_t codeIndex) = nullptr;
    // The debug record of a code index: a u32 count of 32-bit words followed
    // by those words (read with memcpy: may be unaligned). Null when there
    // is no side file, the index or its slot is out of range, or the offset is 0.
    const uint8_t* (*debugInfo)(int codeIndex) = nullptr;
};
void CodeSource_Connect(const CodeSourceHooks& hooks);
