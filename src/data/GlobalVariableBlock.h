// The global variables' block of a saved game: the game's global count,
// the declared flags, then every variable of the global object. Restoring
// refuses a block from a game with another global count ("Save game format
// has changed"); without restoreObjects structs, methods and accessors are
// left as they are.
#pragma once

class IBuffer;

void Variable_Global_Serialise(IBuffer* buffer);
bool Variable_Global_DeSerialise(IBuffer* buffer, bool restoreObjects);
