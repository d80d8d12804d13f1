#include "debug/link/DebugBreakpoints.h"

#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "debug/StandIns.h"
#include "debug/link/DebugLink.h"
#include "debug/link/DebugWire.h"
#include "vm/Code.h"
#include "vm/VMBuffer.h"

namespace {

// Whether offset starts an instruction of the buffer's words: the prepared
// form's offset map knows; without one the words are walked.
bool StartsInstruction(const VMBuffer* buffer, int32_t offset)
{
    if (offset < 0 || offset >= buffer->m_size || (offset & 3) != 0) return false;
    if (buffer->m_pOffsetMap) return buffer->m_pOffsetMap[offset >> 2] >= 0;
    int32_t at = 0;
    while (at < offset) {
        uint32_t word;
        std::memcpy(&word, buffer->m_pBuffer + at, 4);
        at += Instr_Length(word);
    }
    return at == offset;
}

} // namespace

uint8_t* Debug_InstructionWordAt(uint64_t address)
{
    for (CCode* code = pFirstCode; code; code = code->m_pNext) {
        const VMBuffer* buffer = code->m_pVM;
        if (!buffer || !buffer->m_pBuffer || buffer->m_size <= 0) continue;
        const uint64_t start = reinterpret_cast<uintptr_t>(buffer->m_pBuffer);
        if (address < start || address - start >= uint64_t(buffer->m_size)) continue;
        const int32_t offset = int32_t(address - start);
        if (StartsInstruction(buffer, offset)) return buffer->m_pBuffer + offset;
        return nullptr;
    }
    return nullptr;
}

void Debug_SetBreakpoints(const uint8_t* packet, int length)
{
    DebugRequest request(packet, size_t(length));
    request.ReadBytes(16);
    // Each entry: u64 address, u32 enable, u32 condition length.
    const uint32_t n = request.ReadCount(16);
    if (request.Bad()) {
        DebugConsoleOutput("Debug_SetBreakpoints: the packet ends before its count\n");
        return;
    }
    Debug_GotBreakpoints = true;
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t address = request.ReadU64();
        const uint32_t enable = request.ReadU32();
        const uint32_t conditionLength = request.ReadU32();
        const uint8_t* condition = request.ReadBytes(conditionLength);
        if (request.Bad()) {
            DebugConsoleOutput("Debug_SetBreakpoints: entry %u runs past the packet's end\n", i);
            return;
        }
        uint8_t* word = Debug_InstructionWordAt(address);
        if (!word) {
            DebugConsoleOutput("Debug_SetBreakpoints: 0x%llx is no instruction of the game's code\n",
                               static_cast<unsigned long long>(address));
            continue;
        }
        if (!enable) {
            DebugVm_ClearBreakpoint(word);
            continue;
        }
        uint8_t* copy = nullptr;
        if (conditionLength > 0) {
            copy = static_cast<uint8_t*>(malloc(conditionLength));
            std::memcpy(copy, condition, conditionLength);
        }
        DebugVm_SetBreakpoint(word, conditionLength, copy);
    }
}
