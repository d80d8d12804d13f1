// The game's table of ten high scores, best first, kept in the save area as
// "hiscore.dat": the tag "HISC", the u32 file length, then ten entries (u32
// name length, the name padded with 0xF0 bytes to a multiple of 4, s32
// score), little-endian. The file is outside input: a damaged one is refused
// whole and leaves the table as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kHighScorePlaces = 10;

// Every entry becomes ("<nobody>", 0); the changed flag is not touched.
void HighScore_Clear();
// Clears the table and forgets that it was loaded (every start).
void INITIALIZE_Score();
// Loads "hiscore.dat" from the save area when it is sound.
void HighScore_InitLoad();
// Takes the table from a file's bytes; false (table unchanged) when the
// bytes are refused. A name longer than 256 bytes ends the entries taken.
bool HighScore_LoadBytes(const uint8_t* bytes, size_t length);
// The table as file bytes.
std::vector<uint8_t> HighScore_SaveBytes();
// Inserts below every entry that scores at least as much; nothing changes
// when no entry scores lower.
void HighScore_Add(const char* name, int32_t score);
// The entry at index 0 to 9; 0 and null outside the table. A null name is
// an entry without one.
int32_t HighScore_Value(int index);
const char* HighScore_Name(int index);
bool HighScore_Changed();
// Saves the table when it changed; a failed save keeps it marked changed.
// True when nothing needed saving or the save succeeded.
bool FINALIZE_Score();

// The first use by a script loads the table once per start.
void HighScore_EnsureLoaded();
// highscore_clear: marks the table loaded without reading the file.
void HighScore_MarkLoaded();

// One text of a drawn table: draw_highscore puts each name at x1 and each
// score right-aligned against x2, a tenth of the height apart.
struct HighScoreText {
    float x, y;
    std::string text;
};
std::vector<HighScoreText> HighScore_Layout(int x1, int y1, int x2, int y2, float (*width)(const char* text));
