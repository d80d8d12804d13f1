// The global variables' block of a saved game: the game's global count,
// the declared flags, then every variable of the global object. Restoring
// refuses a block from a game with another global count ("Save game format
// has changed"); without restoreObjects structs, methods and accessors are
// left as they are.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/RValue.h"

class IBuffer;
class SaveReader;

void Variable_Global_Serialise(IBuffer* buffer);
bool Variable_Global_DeSerialise(IBuffer* buffer, bool restoreObjects);

// The block read and checked but not yet applied; owns its values.
struct SavedGlobals {
    SavedGlobals() = default;
    SavedGlobals(const SavedGlobals&) = delete;
    SavedGlobals& operator=(const SavedGlobals&) = delete;
    ~SavedGlobals();

    std::vector<uint8_t> declared;
    std::vector<std::pair<int32_t, RValue>> values;
    // The global object now holds another number of variables than were saved.
    bool countDiffers = false;
};

// Reads the block; a block of another game's global count is refused with
// "Save game format has changed".
bool Variable_Global_Read(SaveReader& reader, SavedGlobals& out);
// Sets the declared flags and the variables; the values stay owned by saved.
void Variable_Global_Apply(const SavedGlobals& saved, bool restoreObjects);
