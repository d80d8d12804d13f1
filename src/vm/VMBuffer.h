// The bytecode buffer of a code object: its code words (normally in place in
// the loaded game data), their length, the local count and the argument word.
// The prepared form (handler list and offset map) is made by the interpreter.
#pragma once

#include <cstdint>

struct VMExec;
struct PreparedOp;
// An instruction handler (see vm/VM.h).
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* exec);

// Operand bytes per data type: {8, 4, 4, 8, 4, 4, 4, 4} then eight zeros.
extern const int paramSize[16];
// Operand size in bytes of a data type: the table entry for types 0-6, else 0.
int ParamSize(int type);

// Fields of an instruction word.
constexpr uint32_t kInstrOperandFlag = 1u << 30;
inline int Instr_Opcode(uint32_t word) { return int((word >> 24) & 0x1F); }
inline int Instr_Type1(uint32_t word) { return int((word >> 16) & 0xF); }
inline int Instr_Type2(uint32_t word) { return int((word >> 20) & 0xF); }
inline int16_t Instr_LowHalf(uint32_t word) { return int16_t(word & 0xFFFF); }
// Bytes taken by the instruction and its operand.
inline int Instr_Length(uint32_t word) { return 4 + ((word & kInstrOperandFlag) ? paramSize[Instr_Type1(word)] : 0); }
// The code word at a byte offset (words may lie unaligned in the game data).
inline uint32_t CodeWordAt(const uint8_t* words, int64_t offset)
{
    uint32_t w;
    __builtin_memcpy(&w, words + offset, 4);
    return w;
}

// Argument word of a code entry: the argument count and three flag bits.
constexpr uint32_t kArgumentCountMask = 0x1FFF;
constexpr int kArgumentFlagsShift = 13;

class VMBuffer {
public:
    VMBuffer() = default;
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;
    // Frees the prepared form, then the code words unless they lie inside the
    // loaded game data or the buffer only borrows them.
    virtual ~VMBuffer();

    // Makes the prepared form, or borrows it from the buffer that first
    // prepared the same code words; nothing when it exists.
    void convertBuffer();
    // Frees the prepared form when this buffer made it.
    void freeBuffer();

    int32_t m_size = 0;               // length of the code in bytes
    int32_t m_numLocalVarsUsed = 0;   // from the code entry
    int32_t m_argumentWord = 0;       // bits 0-12 argument count, 13-15 flags
    uint8_t* m_pBuffer = nullptr;     // the code words
    VMHandler* m_pHandlers = nullptr; // prepared form: one handler per instruction, plus a null
    int32_t* m_pOffsetMap = nullptr;  // prepared form: instruction index per code word, -1 for operands;
                                      // one more entry (0) for the position just past the code
    PreparedOp* m_pOps = nullptr;     // prepared form: the release loop's record per instruction, plus the end
    bool m_borrowsWords = false;      // the words belong to someone else (the debug side file)
};
