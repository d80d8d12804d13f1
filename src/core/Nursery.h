// The temporary nursery: a bump allocator for texts and values that a
// built-in hands out for the rest of the current frame only. The main loop
// rewinds it at the start of every frame, so its memory lives until then and
// no longer. Blocks taken while a frame overflows the base block are linked,
// never moved (earlier pointers stay valid), and the next frame starts with
// one base block as large as the largest of them.
#pragma once

#include <cstdint>

// A block valid until the next NurseryReset. Every answer is 8-byte aligned.
// Null only when memory runs out.
void* NurseryAlloc(uint32_t size);
// Gives back the most recent block; any other pointer is ignored.
void NurseryFree(void* p);
// Frees the overflow blocks, grows the base block to the size the frame
// needed, and rewinds. Called at the start of every frame.
void NurseryReset();

// Nursery state, for diagnostics: the base block's size, the size the
// nursery grew to this frame, and the bytes free in the current block.
extern int64_t nStringNurserySize;
extern int64_t nStringNurseryTargetSize;
extern int64_t nStringNurseryFree;
