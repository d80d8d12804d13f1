// Reading the options (OPTN) and language (LANG) chunks, the program's
// built-in image table, and starting and ending the run globals.
#pragma once

#include <cstdint>

#include "core/GameOptions.h"
#include "core/RunGlobals.h"

// Resets the options to their defaults (before the chunks of a load).
void Option_Init();
// Reads the OPTN chunk: false for the current format (negative marker) with
// a version other than 2; a chunk of the older format is ignored.
bool Option_Load(const uint8_t* data, uint32_t length, const uint8_t* base);

void INITIALIZE_Run_Global();
void FINALIZE_Run_Global();

// The program's built-in image table (particle and overlay textures).
struct RomDisk {
    static void Init(const uint8_t* table);
    static bool MemoryInRomDisk(const void* p);
    static const uint8_t* ms_pRomDiskBase;
    static uint32_t ms_nRomDiskSize;
};
extern const uint8_t g_RomDiskTable[];

// The language tables; every pointer points into the game data file.
struct CLangLanguage {
    const char* name;
    const char* region;
    const char** strings;
};

struct CLangMan {
    static void Language_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
    static void Free();
    static int32_t m_NumLanguages;
    static int32_t m_NumStrings;
    static const char** m_StringIDs;
    static CLangLanguage* m_pLanguages;
    static int32_t m_nActiveLanguage;
};
