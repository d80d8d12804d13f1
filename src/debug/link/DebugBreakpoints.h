// The debugger's breakpoint command: breakpoints may only be written over an
// instruction word of a loaded code buffer.
#pragma once

#include <cstdint>

// Applies a breakpoint command (command 9): the list is read up to the end
// of the packet; an entry whose address is no instruction word (or that
// finds the table full) is refused and logged, the others stay applied.
void Debug_SetBreakpoints(const uint8_t* packet, int length);
