/*
 * Reads a breakpoint list out of a debugger packet and sets or clears each entry through VM. The
 * request is a cursor that moves over the header, the count and the entries in turn, so the reads
 * must keep this order, and Bad() is asked before the values just read are used.
 */
#include "debug/link/DebugBreakpoints.h"

#include "core/Console.h"
#include "debug/link/DebugLink.h"
#include "debug/link/DebugWire.h"
#include "vm/Breakpoints.h"

void Debug_SetBreakpoints(const uint8_t* packet, int length)
{
    DebugRequest request(packet, size_t(length));
    // Skips the packet header, whose command word ProcessDebugPacket has already read.
    request.ReadBytes(16);
    // Each entry: u64 address, u32 enable, u32 condition length.
    const uint32_t n = request.ReadCount(16);
    if (request.Bad()) {
        DebugConsoleOutput("Debug_SetBreakpoints: the packet ends before its count\n");
        return;
    }
    // Set even when the list is empty, because Debug_WaitForBreakpoints waits for the packet and
    // not for a breakpoint.
    Debug_GotBreakpoints = true;
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t address = request.ReadU64();
        const uint32_t enable = request.ReadU32();
        const uint32_t conditionLength = request.ReadU32();
        // The condition is read even for a clear, so the next entry starts at the right byte.
        const uint8_t* condition = request.ReadBytes(conditionLength);
        if (request.Bad()) {
            DebugConsoleOutput("Debug_SetBreakpoints: entry %u runs past the packet's end\n", i);
            return;
        }
        // Only an address the interpreter knows as an instruction word is
        // ever turned into a pointer that is written through.
        void* word = reinterpret_cast<void*>(uintptr_t(address));
        if (!VM::IsInstructionWord(word)) {
            DebugConsoleOutput("Debug_SetBreakpoints: 0x%llx is no instruction of the game's code\n",
                               static_cast<unsigned long long>(address));
            continue;
        }
        if (!enable) {
            VM::ClearBreakpoint(static_cast<uint32_t*>(word));
        } else if (!VM::SetBreakpoint(static_cast<uint32_t*>(word), conditionLength, condition)) {
            DebugConsoleOutput("Debug_SetBreakpoints: no room for a breakpoint at 0x%llx\n",
                               static_cast<unsigned long long>(address));
        }
    }
}
