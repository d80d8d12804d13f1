// Saving the whole running game into a buffer or a save-area file, and
// loading it back at the start of the next step. The stream: version 854,
// the run globals, the global variables, the cameras, every running room
// copy with its layers and instances, the virtual keys. A load reads and
// checks the whole stream before it changes anything: a damaged or foreign
// saved game is refused with the reason on the debug console, and the
// running game stays as it was.
#pragma once

#include <cstdint>
#include <string>

class IBuffer;

constexpr int32_t kSaveGameVersion = 854;

// game_save_buffer: writes at the buffer's cursor; false when there is no
// such buffer.
bool Command_SaveGame(int32_t bufferIndex);
// game_save: true only when the whole file reached the save area. The file
// is replaced only once the new one is complete.
bool Command_SaveGame(const char* name);
// game_load_buffer / game_load: true when the load was queued for the next
// step; a stream that would be refused is refused here already.
bool Command_LoadGame(int32_t bufferIndex);
bool Command_LoadGame(const char* name);
// Called at the start of every default step: carries out a queued load.
void Check_LoadGameState();
// Forgets a queued load (game end).
void GameSave_Reset();

// Reads and checks a whole stream without applying it; the reason when it
// would be refused, else empty.
std::string GameSave_Check(IBuffer* buffer);
