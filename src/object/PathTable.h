// The path table: every path by index (its slot) and its name. Slots are
// never reused while the game runs: deleting a path empties its slot, and
// new paths take new slots at the end.
#pragma once

#include <cstdint>
#include <vector>

class CPath;

// Start-up: the table empty.
void INITIALIZE_Path();
// Frees every path; run before the game data is read.
void Path_Init();
// Reads the "PATH" chunk (count, then each record's absolute offset, 0 for
// an empty slot). A record, name or point list that does not lie inside the
// file refuses the chunk, the table left empty.
bool Path_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
// Frees every path at shut-down.
void Path_Quit();

// Slots, empty ones included.
int Path_Number();
bool Path_Exists(int index);
// The path of the slot; null when out of range or empty.
CPath* Path_Data(int index);
// "<undefined>" when the slot holds no path.
const char* Path_Name(int index);
// The first slot holding a path of exactly this name; -1 when none.
int Path_Find(const char* name);
// Appends the index of every slot that holds a path.
void Path_List(std::vector<int>& out);
// Slots that hold a path.
int CountPaths();

// A new empty path named "__newpath<index>" in a new slot; its index.
int Path_Add();
// True when the slot held a path.
bool Path_Delete(int index);
// A copy in a new slot; its index, or -1 when the index names no path.
int Path_Duplicate(int index);
// Copies the source path into the destination slot, making a nameless path
// there when it is empty. Assigning a path to itself raises an error.
bool Path_Assign(int destination, int source);
