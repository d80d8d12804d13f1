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

// Makes code (which has code words) the running code of exec, called with
// count arguments at argArea; its frame header goes just below them. The
// caller continues at returnPosition. locals are borrowed; without them the
// code gets locals of its own when it has any.
inline VMFrameHeader* EnterScriptFrame(VMExec* exec, CCode* code, uint8_t* argArea, int count, int32_t returnPosition,
                                       QXObjectBase* locals)
{
    VMBuffer* const buffer = code->m_pVM;
    if (!buffer->m_pHandlers) buffer->convertBuffer();
    uint8_t* const blockEnd = exec->pStack + exec->stackSize;
    auto* header = reinterpret_cast<VMFrameHeader*>(argArea - kFrameHeaderBytes);
    header->marker = kFrameMarker;
    header->returnPosition = returnPosition;
    header->unused0 = 0;
    header->argumentCount = ArgumentCount;
    header->callerFrame = exec->pFrame ? int32_t(blockEnd - exec->pFrame) : -1;
    header->localsBorrowed = exec->localsBorrowed;
    header->callerArguments = int32_t(blockEnd - reinterpret_cast<uint8_t*>(pCurrentArgs));
    header->unused1 = 0;
    header->self = exec->pSelf;
    header->other = exec->pOther;
    header->code = exec->pCCode;
    header->buffer = exec->pBuffer;
    header->debugRecord = exec->pDebugInfo;
    header->sourceText = exec->pScript;
    header->codeName = exec->pName;
    header->tryRecords = nullptr;
    header->locals = exec->pLocals;
    header->unused2 = 0;
    header->selfPrototype = exec->pSelf ? exec->pSelf->m_prototype : nullptr;
    RValue* const args = reinterpret_cast<RValue*>(argArea);
    pCurrentArgs = args;

    exec->pos = code->m_startOffset;
    exec->pCCode = code;
    exec->pBuffer = buffer;
    exec->pCode = buffer->m_pBuffer;
    exec->codeLength = buffer->m_size;
    exec->pDebugInfo = code->m_pVMDebugInfo;
    exec->pScript = code->m_pSource;
    exec->pName = code->m_pName;
    exec->pFrame = reinterpret_cast<uint8_t*>(header);
    exec->pArgs = args;
    exec->argCount = count;
    exec->pHandlers = buffer->m_pHandlers;
    exec->pOffsetMap = buffer->m_pOffsetMap;
    ArgumentCount = count;
    CurrentArrayOwner = reinterpret_cast<intptr_t>(exec->pSelf);

    if (code->m_codeFlags & kCodeNoLocalsObject) {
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
    ++exec->callDepth;
    return header;
}

// Gives the running code back to the caller recorded in header (the frame
// of the running script call, whose caller has code words), releasing the
// callee's locals and arguments. Answers the stack position just past the
// callee's arguments. The try records of the frame are the caller's to end.
inline uint8_t* LeaveScriptFrame(VMExec* exec, VMFrameHeader* header)
{
    const int32_t calleeCount = exec->argCount;
    RValue* const calleeArgs = exec->pArgs;
    uint8_t* const blockEnd = exec->pStack + exec->stackSize;
    VMBuffer* const buffer = header->buffer;
    --exec->callDepth;
    exec->pSelf = header->self;
    exec->pOther = header->other;
    exec->pCCode = header->code;
    exec->pos = header->returnPosition;
    exec->pBuffer = buffer;
    exec->pDebugInfo = header->debugRecord;
    exec->pScript = header->sourceText;
    exec->pName = header->codeName;
    exec->pFrame = header->callerFrame == -1 ? nullptr : blockEnd - header->callerFrame;
    exec->pCode = buffer->m_pBuffer;
    exec->codeLength = buffer->m_size;
    if (!exec->localsBorrowed && exec->pLocals) QXObjectBase::Free(exec->pLocals, true);
    exec->pLocals = header->locals;
    exec->localsBorrowed = header->localsBorrowed;
    if (!buffer->m_pHandlers) buffer->convertBuffer();
    exec->pHandlers = buffer->m_pHandlers;
    exec->pOffsetMap = buffer->m_pOffsetMap;
    for (int32_t i = 0; i < calleeCount; ++i) {
        RELEASE_RValue(&calleeArgs[i]);
        SetUndefined(&calleeArgs[i]);
    }
    pCurrentArgs = reinterpret_cast<RValue*>(blockEnd - header->callerArguments);
    exec->pArgs = pCurrentArgs;
    ArgumentCount = header->argumentCount;
    exec->argCount = header->argumentCount;
    CurrentArrayOwner = reinterpret_cast<intptr_t>(exec->pSelf);
    return reinterpret_cast<uint8_t*>(header) + kFrameHeaderBytes + calleeCount * 16;
}
