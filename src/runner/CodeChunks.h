// Readers of the variable, function, code and texture chunks. The variable
// and function readers patch slots and function indices into the code words
// in place, following each name's occurrence chain; every link of a chain
// is checked to stay inside the code chunk's words.
//
// A name that cannot be resolved, and a chain, count or offset that leaves
// the file or the code, ends the process with status 1 (variables, functions)
// or fails the load (code, textures) after saying why on the debug console.
#pragma once

#include <cstdint>

#include "vm/CodeSource.h"

// True when the chunk is at least 32 bytes long (shorter: no variables).
bool VARI_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void OLD_VARI_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
int FUNC_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
int OLD_FUNC_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
// Reads every code entry, noting its words for the code check and, for
// old-format files, rewrites the code words into the current instruction
// format. 0 when an entry lies outside the chunk.
int Code_Patch(const uint8_t* data, uint32_t length, const uint8_t* base);
// Forgets what the last game's chunks told the code check.
void Code_BeginLoad();
// Checks the code words Code_Patch noted, once every chunk has patched them
// (a call names its function only after the function chunk): false, with the
// reason logged, when a code entry cannot be run as checked.
bool Code_CheckWords();
// Creates the texture pages and points the texture-page entries at them.
// 0 when a record, its image data or a page entry lies outside the file.
int Texture_Load(const uint8_t* data, uint32_t length, const uint8_t* base);

// Runtime texture id of each texture page of the file.
extern int32_t* g_pTexturePageIds;
extern int32_t g_TexturePageCount;

// Reads entry `index` of the loaded file's code chunk. False (the reason
// logged) when there is no such entry or it lies outside the code chunk.
bool Code_ReadEntry(uint32_t index, CodeEntryInfo& entry);

// Forgets what these readers keep about the loaded file.
void CodeChunks_Free();
