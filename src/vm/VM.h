// The interpreter's shared shapes: the activation record, the frame header,
// the handler signature and the interpreter globals. Handlers of every
// instruction family (calls, variables, arithmetic, conversions...) are
// written against this header.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/RValue.h"

class CCode;
class VMBuffer;
class QXObjectBase;
struct PreparedOp;
struct VMExec;

// One instruction handler: (instruction word, stack pointer, address of
// the operand, activation) → new stack pointer. The value stack grows
// towards lower addresses; items are raw (4, 8 or 16 bytes by type).
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* exec);

// Frame header: 80 bytes just below the argument area of a frame. It holds
// what the return needs to give the caller back its running state; the
// caller's names and lines for call stacks come from its code.
struct VMFrameHeader {
    uint32_t marker;             // 0xAABBCCDD
    // Where the caller goes on; a call the release loop made leaves it to
    // resume (its position) until VM_CompleteFrames or the return asks.
    int32_t returnPosition;
    int32_t argumentCount;       // this frame's own
    // The caller's header less this one, in bytes (the distance survives the
    // stack block moving); 0 for none (the outermost header).
    int32_t callerFrame;
    int32_t localsBorrowed;      // the caller's flag
    int32_t unused;
    QXObjectBase* self;
    QXObjectBase* other;
    CCode* code;
    VMBuffer* buffer;            // null in the outermost frame of an activation
    void* tryRecords;
    QXObjectBase* locals;
    // The release loop's record to go on at in the caller when the loop made
    // the call, else null: a shortcut for the return, which otherwise finds
    // it through the offset map.
    const PreparedOp* resume;
};
static_assert(sizeof(VMFrameHeader) == 80, "frame header is 80 bytes");

constexpr uint32_t kFrameMarker = 0xAABBCCDD;

// The header of the frame that called the frame of header, or null for an
// activation's outermost header.
template <typename Header>
inline Header* CallerFrameOf(Header* header)
{
    if (header->callerFrame == 0) return nullptr;
    using Byte = std::conditional_t<std::is_const_v<Header>, const uint8_t, uint8_t>;
    return reinterpret_cast<Header*>(reinterpret_cast<Byte*>(header) + header->callerFrame);
}

// A frame's arguments lie just above its header: those of the running frame
// are the running arguments whenever its code calls.
inline const RValue* FrameArguments(const VMFrameHeader* header)
{
    return reinterpret_cast<const RValue*>(reinterpret_cast<const uint8_t*>(header) + sizeof(VMFrameHeader));
}
constexpr int kStackBlockSize = 16384;
// The most a value stack may grow to: code that pushes without end is
// stopped with a script error instead of taking all memory.
constexpr int64_t kMaxStackBytes = int64_t(64) << 20;

// One interpreter activation (one call of VM::Exec).
struct VMExec {
    VMExec* pNext = nullptr;
    VMExec* pPrev = nullptr;
    uint8_t* pStack = nullptr;        // stack block
    int32_t localsBorrowed = 0;
    QXObjectBase* pLocals = nullptr;
    QXObjectBase* pSelf = nullptr;
    QXObjectBase* pOther = nullptr;
    CCode* pCCode = nullptr;
    // The running frame's arguments lie just above its frame header, their
    // count in it.
    const uint8_t* pCode = nullptr;   // code words
    uint8_t* pFrame = nullptr;        // current frame header
    VMBuffer* pBuffer = nullptr;
    // The running code's name, debug record and source text are its code
    // object's: VM_CodeName and its neighbours (Interpreter.h).
    int32_t stackSize = 0;
    int32_t pos = 0;                  // byte offset of the next instruction
    int32_t nextHandlerIndex = 0;
    int32_t callDepth = 0;
    int32_t codeLength = 0;
    int32_t curPos = 0;               // byte offset of the running instruction
    VMHandler* pHandlers = nullptr;
    int32_t* pOffsetMap = nullptr;
    // An error with errors suppressed stopped this activation: its frames
    // are unwound and it delivers no result.
    bool stopped = false;
    // Where the outermost frame's ret left its value: only that slot is a
    // well-formed result (exit or running off the end leave raw stack bytes).
    uint8_t* pResult = nullptr;
};

// Interpreter globals (main thread).
extern VMExec* pCurrentExec;
extern int32_t ArgumentCount;
extern RValue* pCurrentArgs;
extern bool fVMTrace;

struct RFunction;
// The built-in function being run (null outside built-ins); argument errors
// name it.
extern RFunction* pFunction;
// Set while the struct-construction built-in runs a constructor: only then
// may constructor code be called.
extern int32_t QXCConstructorCalledFromNew;
// The debugger's server; activations run in the debug loop while it is set.
class DbgServer;
extern DbgServer* pServer;

// Stack item sizes of the data types 0-6 (7 and above: 0).
extern const int stackSize[16];

// Raw stack access. Items may be 4-byte aligned only: copy through memcpy.
template <typename T>
inline T StackRead(const uint8_t* sp)
{
    T v;
    __builtin_memcpy(&v, sp, sizeof(T));
    return v;
}
template <typename T>
inline void StackWrite(uint8_t* sp, T v)
{
    __builtin_memcpy(sp, &v, sizeof(T));
}
