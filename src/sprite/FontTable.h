// The font table: every font by index, the fonts as loaded from the game
// data beside them, and their names. An empty slot holds no font.
#pragma once

#include <cstdint>
#include <vector>

class CFontQB;

// Reads the "FONT" chunk (count, then each record's absolute offset, 0 for
// an empty slot). A record that does not lie inside the file refuses the
// chunk and leaves no fonts.
bool Font_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
int Font_Number();
int Font_Original_Number();
void Font_Reset_to_Original(int index);
bool Font_Exists(int index);
CFontQB* Font_Data(int index);
const char* Font_Name(int index);
int Font_Find(const char* name);
void Font_List(std::vector<int>& out);
int CountFonts();
// Puts a newly built font in a new last slot named "__newfont%d": its index,
// or -1 (the font deleted) when it is not valid.
int Font_AddBuilt(CFontQB* font);
int Font_AddSprite(int sprite, int first, bool proportional, int separation);
int Font_AddSpriteExt(int sprite, const char* mapping, bool proportional, int separation);
bool Font_ReplaceSprite(int font, int sprite, int first, bool proportional, int separation);
bool Font_ReplaceSpriteExt(int font, int sprite, const char* mapping, bool proportional, int separation);
bool Font_Delete(int index);
// Deletes every font and name; run before the chunks are read.
void Font_Init();
void FINALIZE_Font_Main();
