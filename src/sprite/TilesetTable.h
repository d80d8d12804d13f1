// The tileset table: every tileset by index, the tilesets as loaded from the
// game data beside them, and their names. An empty slot holds no tileset.
#pragma once

#include <cstdint>
#include <vector>

class CTileset;

// Empties the table; run before the chunks are read.
void Tileset_Init();
// Reads the "BGND" chunk (count, then each record's absolute offset, 0 for
// an empty slot). A record, page entry or tile-id table that does not lie
// inside the file refuses the chunk, the table left as it was.
bool Tileset_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
// Gives every tileset that holds a bitmap its texture and page entry.
void Tileset_InitTextures();
void FINALIZE_Tileset();

int Tileset_Number();
int Tileset_Original_Number();
void Tileset_Reset_to_Original(int index);
bool Tileset_Exists(int index);
CTileset* Tileset_Data(int index);
const char* Tileset_Name(int index);
int Tileset_Find(const char* name);
void Tileset_List(std::vector<int>& out);
bool Tileset_Delete(int index);
