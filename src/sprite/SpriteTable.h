// The sprite table: every sprite of the running game by index, the sprites
// of the game data first, then those added at run time. Slots are never
// reused: deleting a sprite leaves its slot empty.
#pragma once

#include <cstdint>
#include <vector>

class CSprite;

struct SpriteItems {
    int32_t capacity = 0;
    CSprite** items = nullptr;
};

extern SpriteItems g_SpriteItems;
extern int32_t g_NumberOfSprites;
extern char** g_SpriteNames;
// The table as the game data built it.
extern int32_t g_OriginalNumberOfSprites;
extern CSprite** g_pOriginalSprites;

bool Sprite_Exists(int32_t index);
// "<undefined>" for an index outside the table or an empty slot.
const char* Sprite_Name(int32_t index);
// The index of the sprite with that name, -1 when there is none.
int32_t Sprite_Find(const char* name);
void Sprite_List(std::vector<int32_t>& out);
CSprite* Sprite_Data(int32_t index);
int32_t CountSprites();
// Appends an empty sprite, named "__newsprite%d" without a name.
int32_t Sprite_AddEmpty(const char* name);
// Appends a sprite made at run time (the table owns it from then on),
// named "__newsprite%d"; its index.
int32_t Sprite_AddLoaded(CSprite* sprite);
// Appends a copy of a sprite; -1 when there is none.
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Assign(int32_t destination, int32_t source);
bool Sprite_Delete(int32_t index);

// Game-data loading: Sprite_Init empties the table; Sprite_Load fills it
// from the "SPRT" chunk (SpriteModule.h declares both).

// Loader side: empties the table and sizes it to count empty slots; then
// puts a sprite into a slot under a copy of name.
void SpriteTable_Reset(int32_t count);
void SpriteTable_Set(int32_t index, CSprite* sprite, const char* name);
// Deletes every sprite and name (finalisation and a new load).
void SpriteTable_Free();
