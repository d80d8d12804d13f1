// The sequences of the game data file: the "SEQN" reader, binding their
// event and moment functions once every chunk is read, and the end of the
// run.
#pragma once

#include <cstdint>

// Reads the chunk into the sequence table. False, with the load error
// logged and no sequence built, when a count, offset, key data or curve
// lies outside the chunk, a text outside the file, or a track's type is
// unknown.
bool Sequence_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
// Binds the sequences' event methods and their moments' functions.
bool Sequence_Prepare();
// Empties the sequence table and the curve table.
void FINALIZE_Sequence_Main();
