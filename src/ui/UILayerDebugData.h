// What the debugger's game structure lists of the UI layers: the creation
// code of every instance element read from the game data, in the order of
// the chunk, with the shape of the room instances' creation-code records.
#pragma once

#include <cstdint>

class Buffer_Standard;

// The code-object list entry made for a chunk instance node's creation code
// when its layer was built; forgotten when the layers are destroyed.
void UILayers_NoteInstCreationCode(const uint8_t* node, int32_t entry);
void UILayers_ForgetInstCreationCodes();

// Writes u32 count and then, per instance node with creation code: u32 code
// index, u64 bytecode address, the instance name (u32 length + 1, bytes,
// zero; "<null>" when none) and u32 object index. Names are entries base,
// base + 1, ... of the debug side file's instance-name table (through
// instanceName, which may be null); base counts the room instances' records
// written before. Without a UI layer chunk the count 0 alone.
void UILayers_WriteInstCreationCodeDebugData(Buffer_Standard* buffer, int32_t base,
                                             const char* (*instanceName)(uint32_t));
