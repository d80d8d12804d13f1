// Script frames on the value stack: entering a script's code and leaving it
// again. The call and return handlers use these, and so does the release
// loop, which runs plain script calls and returns inline.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "vm/Code.h"
#include "vm/Interpreter.h"
#include "vm/PreparedOps.h"
#include "vm/ProfileHooks.h"
#include "vm/VM.h"
#include "vm/VMBuffer.h"
#include "vm/VMError.h"

constexpr int kFrameHeaderBytes = int(sizeof(VMFrameHeader));

// The next handler at pos in the code now running; a position that is not
// code stops the activation. The values come as arguments: read back
// through exec they would be reloaded after every store to the frame.
inline void TakeNextHandler(VMExec* exec, int32_t pos, int32_t codeLength, const int32_t* offsetMap)
{
    int32_t index = uint32_t(pos) <= uint32_t(codeLength) ? offsetMap[pos >> 2] : -1;
    if (index < 0) [[unlikely]] {
        VMError(exec, "Invalid code position %d", pos);
        exec->pos = exec->codeLength;
        exec->stopped = true;
        index = 0;
    }
    exec->nextHandlerIndex = index;
}

// True when the running frame holds count 16-byte values above sp; false
// (an error raised) when a damaged argument count claims more.
bool CallArgumentsOnStack(VMExec* exec, const uint8_t* sp, int count);

// Releases count values from args on (the arguments of a frame that ends).
void ReleaseArgumentsFrom(RValue* args, int32_t count);

// Makes code, with its prepared buffer, the code exec runs: the fields of
// the activation that follow from the code.
inline void SwitchCode(VMExec* exec, CCode* code, VMBuffer* buffer)
{
    exec->pCCode = code;
    exec->pBuffer = buffer;
    exec->pCode = buffer->m_pBuffer;
    exec->codeLength = buffer->m_size;
    exec->pHandlers = buffer->m_pHandlers;
    exec->pOffsetMap = buffer->m_pOffsetMap;
}

// Makes code, whose buffer is prepared, the running code of exec, called
// with count arguments at argArea; its frame header goes just below them.
// The caller continues at returnPosition, or at its prepared record resume
// when the release loop made the call (the header then keeps only resume:
// FrameReturnPosition). locals are borrowed; without them the code gets
// locals of its own when it has any. The activation's position is the
// caller's to set.
// knownNoLocals: the caller lends no locals and knows that code makes no
// locals object (MakesNoLocals), so the frame skips working it out.
[[gnu::always_inline]] inline VMFrameHeader* EnterScriptFrame(VMExec* __restrict exec, CCode* code, VMBuffer* buffer,
                                                              uint8_t* argArea, int count, int32_t returnPosition,
                                                              const PreparedOp* resume, QXObjectBase* locals,
                                                              bool knownNoLocals = false)
{
    // The caller's state, read before anything is written.
    uint8_t* const callerFrame = exec->pFrame;
    QXObjectBase* const self = exec->pSelf;
    QXObjectBase* const other = exec->pOther;
    CCode* const callerCode = exec->pCCode;
    VMBuffer* const callerBuffer = exec->pBuffer;
    QXObjectBase* const callerLocals = exec->pLocals;
    const int32_t callerBorrowed = exec->localsBorrowed;

    auto* header = reinterpret_cast<VMFrameHeader*>(argArea - kFrameHeaderBytes);
    header->marker = kFrameMarker;
    if (!resume) header->returnPosition = returnPosition;
    header->argumentCount = count;
    // Running code always has a frame: only an activation's outermost
    // header names no caller frame.
    header->callerFrame = int32_t(callerFrame - reinterpret_cast<uint8_t*>(header));
    header->localsBorrowed = callerBorrowed;
    header->self = self;
    header->other = other;
    header->code = callerCode;
    header->buffer = callerBuffer;
    header->tryRecords = nullptr;
    header->locals = callerLocals;
    header->resume = resume;

    pCurrentArgs = reinterpret_cast<RValue*>(argArea);
    ArgumentCount = count;
    CurrentArrayOwner = reinterpret_cast<intptr_t>(self);
    // A script calling itself keeps the running code's fields.
    if (code != callerCode) SwitchCode(exec, code, buffer);
    exec->pFrame = reinterpret_cast<uint8_t*>(header);
    ++exec->callDepth;
    if (bProfile) [[unlikely]]
        Profiler_Push(kProfileCode, code->m_index);

    if (knownNoLocals || (code->m_codeFlags & kCodeNoLocalsObject)) {
        exec->pLocals = nullptr;
        exec->localsBorrowed = 1;
    } else if (locals) {
        exec->pLocals = locals;
        exec->localsBorrowed = 1;
    } else {
        const int localCount = std::max(code->m_localCount, buffer->m_numLocalVarsUsed);
        exec->pLocals = localCount > 0 ? QXAllocLocalStackNew(localCount) : nullptr;
        exec->localsBorrowed = 0;
    }
    return header;
}

// Where the caller of the frame of header goes on.
inline int32_t FrameReturnPosition(const VMFrameHeader* header)
{
    return header->resume ? header->resume->pos : header->returnPosition;
}

// Whether code, run without borrowed locals, makes no locals object of its
// own (as EnterScriptFrame decides): the flag, or no locals to hold.
inline bool MakesNoLocals(const CCode* code, const VMBuffer* buffer)
{
    return (code->m_codeFlags & kCodeNoLocalsObject) || std::max(code->m_localCount, buffer->m_numLocalVarsUsed) <= 0;
}

// Gives the running code back to the caller recorded in header (the frame
// of the running script call, whose caller has code words), releasing the
// callee's locals and arguments. Answers the stack position just past the
// callee's arguments. The activation's position is the caller's to set;
// the try records of the frame are the caller's to end. The released
// argument slots are left as they are: the caller's stack ends below them.
[[gnu::always_inline]] inline uint8_t* LeaveScriptFrame(VMExec* __restrict exec, VMFrameHeader* __restrict header)
{
    // Each field of the header is read just before its store: read all at
    // once, they outnumber the registers.
    const int32_t calleeCount = header->argumentCount;
    QXObjectBase* const calleeLocals = exec->pLocals;
    const int32_t calleeBorrowed = exec->localsBorrowed;

    if (bProfile) [[unlikely]]
        Profiler_Pop();
    --exec->callDepth;
    QXObjectBase* const self = header->self;
    exec->pSelf = self;
    exec->pOther = header->other;
    CurrentArrayOwner = reinterpret_cast<intptr_t>(self);
    if (CCode* const code = header->code; code != exec->pCCode) {
        VMBuffer* const buffer = header->buffer;
        if (!buffer->m_pHandlers) [[unlikely]]
            buffer->convertBuffer();
        SwitchCode(exec, code, buffer);
    }
    auto* const callerFrame = reinterpret_cast<uint8_t*>(header) + header->callerFrame;
    exec->pFrame = callerFrame;
    exec->pLocals = header->locals;
    exec->localsBorrowed = header->localsBorrowed;
    ArgumentCount = reinterpret_cast<const VMFrameHeader*>(callerFrame)->argumentCount;
    pCurrentArgs = reinterpret_cast<RValue*>(callerFrame + kFrameHeaderBytes);
    if (!calleeBorrowed && calleeLocals) QXObjectBase::Free(calleeLocals, true);
    RValue* const calleeArgs = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(header) + kFrameHeaderBytes);
    RValue* const calleeEnd = calleeArgs + calleeCount;
    for (RValue* arg = calleeArgs; arg < calleeEnd; ++arg) {
        // Most arguments are plain values: the releases are out of line.
        if (const uint32_t k = arg->Kind(); k == VALUE_STRING || k == VALUE_ARRAY || k == VALUE_PTR) [[unlikely]] {
            ReleaseArgumentsFrom(arg, int32_t(calleeEnd - arg));
            break;
        }
    }
    return reinterpret_cast<uint8_t*>(calleeEnd);
}
