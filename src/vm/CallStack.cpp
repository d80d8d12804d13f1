#include "vm/CallStack.h"

#include <algorithm>
#include <string>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/GCArrayThing.h"
#include "core/IntToText.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "vm/ArgumentReaders.h"
#include "vm/Code.h"
#include "vm/DebugInfo.h"
#include "vm/Interpreter.h"
#include "vm/StringResult.h"
#include "vm/VM.h"

namespace {

constexpr int32_t kDefaultMaximum = 100;

// The code's name, with ":" and the line of offset when it has a debug record.
std::string EntryText(const char* name, const VMBuffer* record, const char* source, int32_t offset)
{
    std::string text = name ? name : "";
    if (!record) return text;
    char digits[16];
    text += ':';
    text += _itoa(VM::DebugLineNumber(VM::DebugInfo(record, offset), source), digits, 10);
    return text;
}

// A header whose marker is gone is not a frame (damaged code unbalanced the
// stack): the walk of that activation ends there.
const VMFrameHeader* FrameAt(const uint8_t* frame)
{
    const auto* header = reinterpret_cast<const VMFrameHeader*>(frame);
    return header && header->marker == kFrameMarker ? header : nullptr;
}

const VMFrameHeader* CallerFrame(const VMFrameHeader* header)
{
    return FrameAt(reinterpret_cast<const uint8_t*>(CallerFrameOf(header)));
}

} // namespace

char* vmGetCallStack()
{
    if (!pCurrentExec) return QXStrDup("allocated_outside_vm:-1");
    std::string text;
    auto append = [&](const char* name, const VMBuffer* record, const char* source, int32_t offset) {
        text += name ? name : "";
        text += ':';
        char digits[16];
        text += _itoa(record ? VM::DebugLineNumber(VM::DebugInfo(record, offset), source) : -1, digits, 10);
        text += '\n';
    };
    for (VMExec* e = pCurrentExec; e; e = e->pPrev) {
        append(VM_CodeName(e), VM_DebugRecord(e), VM_SourceText(e), e->curPos);
        VM_CompleteFrames(e);
        int32_t frames = e->callDepth;
        for (const VMFrameHeader* h = FrameAt(e->pFrame); h && h->buffer && frames > 0; --frames) {
            append(VM_CodeNameOf(h->code), VM_DebugRecordOf(h->code), VM_SourceTextOf(h->code), h->returnPosition);
            h = CallerFrame(h);
        }
    }
    return QXStrDup(text.c_str());
}

void F_VMGetCallStack(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Registered without arguments: the maximum is read only when given.
    const int32_t maximum = argc >= 1 ? QXGetInt32(args, 0) : kDefaultMaximum;
    int64_t total = 0;
    for (const VMExec* e = pCurrentExec; e; e = e->pPrev) total += int64_t(e->callDepth) + 1;
    const int32_t entries = pCurrentExec && maximum >= 1 ? int32_t(std::min<int64_t>(total, maximum)) : 0;

    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    if (fCopyOnWriteEnabled) array->m_owner = CurrentArrayOwner;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    result.pRefArray = array;
    // The slots read as the number 0 until an entry is written.
    if (!ArrayReserveExact(array, int64_t(entries) + 1)) return;
    array->m_length = entries + 1;

    PushContextStack(array->m_pHolder);
    int32_t written = 0;
    auto write = [&](const std::string& text) { QXCreateString(&array->m_pItems[written++], text.c_str()); };
    for (VMExec* e = pCurrentExec; e && written < entries; e = e->pPrev) {
        write(EntryText(VM_CodeName(e), VM_DebugRecord(e), VM_SourceText(e), e->curPos));
        // Each script frame names the caller it returns to, at the return
        // position; the outermost header (no buffer) names none.
        VM_CompleteFrames(e);
        int32_t frames = e->callDepth;
        for (const VMFrameHeader* h = FrameAt(e->pFrame); h && h->buffer && frames > 0 && written < entries; --frames) {
            write(EntryText(VM_CodeNameOf(h->code), VM_DebugRecordOf(h->code), VM_SourceTextOf(h->code), h->returnPosition));
            h = CallerFrame(h);
        }
    }
    if (fGarbageCollection) PopContextStack(1);
}
