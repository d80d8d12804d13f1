// The debugger's breakpoint command, and where a code address the debugger
// sends lies: breakpoints may only be written over an instruction word of a
// loaded code buffer.
#pragma once

#include <cstdint>

class CCode;

// Applies a breakpoint command (command 9): the list is read up to the end
// of the packet; an entry whose address is no instruction word is refused
// and logged, the entries before it stay applied.
void Debug_SetBreakpoints(const uint8_t* packet, int length);

// The code word at address when it starts an instruction of a loaded code
// object's words, else null.
uint8_t* Debug_InstructionWordAt(uint64_t address);
