// With-blocks: DoPushEnv finds the targets, leaves a with-record on the value
// stack and switches self and other to the first target; each DoPopEnv moves
// to the next target and jumps back to the body, or restores self and other
// and removes the record. Records, top first (8-byte slots):
//   single: null, saved other, saved self                 (zero or one target)
//   pair:   second target, null, saved other, saved self  (two targets)
//   list:   -1, cursor, list, saved other, saved self     (three or more)
// The list holds null and then targets 1 .. n-1 in discovery order; target n
// runs first, so three or more targets run from the last found backwards.
#include "vm/WithBlocks.h"

#include <vector>

#include "core/Error.h"
#include "core/InstanceIds.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "vm/InstanceServices.h"
#include "vm/CodeCheck.h"
#include "vm/Instructions.h"
#include "vm/VM.h"
#include "vm/VMError.h"

namespace {

constexpr int32_t kKindSelf = -1;
constexpr int32_t kKindOther = -2;
constexpr int32_t kKindAll = -3;
constexpr int32_t kKindGlobal = -5;
constexpr int32_t kKindBuiltin = -6;
constexpr int32_t kKindLocal = -7;
constexpr int32_t kKindStackValue = -9;

constexpr uint32_t kStructFormBit = 1u << 23;
constexpr uint32_t kBreakForm = 0xF0;
constexpr int64_t kListMarker = -1;

constexpr int kSingleBytes = 24;
constexpr int kPairBytes = 32;
constexpr int kListBytes = 40;

struct LiveList {
    VMExec* exec;
    int32_t depth;  // record's distance from the end of the stack block
    QXObjectBase** list;
};

std::vector<LiveList> g_LiveLists;

inline int32_t DepthOf(const VMExec* exec, const uint8_t* at)
{
    return int32_t(exec->pStack + exec->stackSize - at);
}

void TrackList(VMExec* exec, const uint8_t* record, QXObjectBase** list)
{
    g_LiveLists.push_back({exec, DepthOf(exec, record), list});
    g_LiveWithListCount = g_LiveLists.size();
}

void FreeList(QXObjectBase** list)
{
    for (size_t i = g_LiveLists.size(); i-- > 0;) {
        if (g_LiveLists[i].list == list) {
            g_LiveLists.erase(g_LiveLists.begin() + ptrdiff_t(i));
            break;
        }
    }
    g_LiveWithListCount = g_LiveLists.size();
    MemoryManager::Free(list);
}

// The live targets found for a block, in discovery order; the vector keeps
// its room between blocks.
std::vector<QXObjectBase*> g_FoundList;

// Jumps by the instruction's branch offset.
void Jump(uint32_t word, VMExec* exec)
{
    const int32_t offset = int32_t(word << 9) >> 9;
    const int32_t target = exec->curPos + offset * 4;
    int32_t index;
    if (uint32_t(target) > uint32_t(exec->codeLength) || (index = exec->pOffsetMap[target >> 2]) < 0) [[unlikely]] {
        VMError(exec, "Invalid branch target %d", target);
        return;
    }
    exec->pos = target;
    exec->nextHandlerIndex = index;
}

// Writes a single record (saved self and other below a null) at sp - 24.
inline uint8_t* PushSingle(uint8_t* sp, QXObjectBase* savedSelf, QXObjectBase* savedOther)
{
    sp -= kSingleBytes;
    StackWrite<void*>(sp, nullptr);
    StackWrite<void*>(sp + 8, savedOther);
    StackWrite<void*>(sp + 16, savedSelf);
    return sp;
}

// A block with no target: its record, then straight to its DoPopEnv.
inline uint8_t* EmptyBlock(uint32_t word, uint8_t* sp, VMExec* exec)
{
    sp = PushSingle(sp, exec->pSelf, exec->pOther);
    Jump(word, exec);
    return sp;
}

// One object as the only target: self = it, other = the previous self.
inline uint8_t* OneTarget(uint8_t* sp, QXObjectBase* target, VMExec* exec)
{
    sp = PushSingle(sp, exec->pSelf, exec->pOther);
    exec->pOther = exec->pSelf;
    exec->pSelf = target;
    return sp;
}

// The record for the instances on the discovery list.
uint8_t* FoundTargets(uint32_t word, uint8_t* sp, VMExec* exec)
{
    QXObjectBase* const savedSelf = exec->pSelf;
    QXObjectBase* const savedOther = exec->pOther;
    const int count = int(g_FoundList.size());
    if (count == 0) return EmptyBlock(word, sp, exec);
    exec->pOther = savedSelf;
    if (count <= 2) {
        QXObjectBase* first = g_FoundList[0];
        QXObjectBase* second = count == 2 ? g_FoundList[1] : nullptr;
        g_FoundList.clear();
        sp = PushSingle(sp, savedSelf, savedOther);
        if (second) {
            sp -= 8;
            StackWrite<void*>(sp, second);
        }
        exec->pSelf = first;
        return sp;
    }
    auto** list = static_cast<QXObjectBase**>(
        MemoryManager::Alloc(uint64_t(count) * sizeof(QXObjectBase*), __FILE__, __LINE__, false));
    list[0] = nullptr;
    for (int index = 0; index < count - 1; ++index) list[index + 1] = g_FoundList[size_t(index)];
    QXObjectBase* const last = g_FoundList[size_t(count - 1)];
    g_FoundList.clear();
    sp -= kListBytes;
    StackWrite<int64_t>(sp, kListMarker);
    StackWrite<QXObjectBase**>(sp + 8, list + count);
    StackWrite<QXObjectBase**>(sp + 16, list);
    StackWrite<void*>(sp + 24, savedOther);
    StackWrite<void*>(sp + 32, savedSelf);
    TrackList(exec, sp, list);
    exec->pSelf = last;
    return sp;
}

uint8_t* ByKind(uint32_t word, uint8_t* sp, int32_t kind, VMExec* exec)
{
    switch (kind) {
    case kKindSelf:
    case kKindBuiltin:
        sp = PushSingle(sp, exec->pSelf, exec->pOther);
        exec->pOther = exec->pSelf;
        return sp;
    case kKindOther: {
        sp = PushSingle(sp, exec->pSelf, exec->pOther);
        QXObjectBase* self = exec->pSelf;
        exec->pSelf = exec->pOther;
        exec->pOther = self;
        return sp;
    }
    case kKindGlobal:
        VMError(exec, "Cannot use global in with statement");
        return sp;
    case kKindLocal:
        VMError(exec, "Cannot use local in with statement");
        return sp;
    case kKindAll:
        Instances_CollectWithTargets(kKindAll, exec->pSelf, exec->pOther, g_FoundList);
        return FoundTargets(word, sp, exec);
    default:
        break;
    }
    if (kind >= kFirstInstanceId) {
        QXObjectBase* instance = Instances_WithTarget(kind);
        if (!instance) return EmptyBlock(word, sp, exec);
        return OneTarget(sp, instance, exec);
    }
    if (kind < 0 || !Instances_ObjectExists(kind)) return EmptyBlock(word, sp, exec);
    Instances_CollectWithTargets(kind, exec->pSelf, exec->pOther, g_FoundList);
    return FoundTargets(word, sp, exec);
}

// Restores self and other from the two slots at saved (other, then self).
inline void Restore(const uint8_t* saved, VMExec* exec)
{
    exec->pOther = StackRead<QXObjectBase*>(saved);
    exec->pSelf = StackRead<QXObjectBase*>(saved + 8);
}

} // namespace

size_t g_LiveWithListCount = 0;

void VM_FreeWithListsSlow(VMExec* exec, const uint8_t* keep)
{
    const int32_t keepDepth = keep ? DepthOf(exec, keep) : -1;
    for (size_t i = g_LiveLists.size(); i-- > 0;) {
        const LiveList entry = g_LiveLists[i];
        if (entry.exec != exec || (keep && entry.depth <= keepDepth)) continue;
        g_LiveLists.erase(g_LiveLists.begin() + ptrdiff_t(i));
        MemoryManager::Free(entry.list);
    }
    g_LiveWithListCount = g_LiveLists.size();
}

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* exec)
{
    if (word & kStructFormBit) {
        const RValue value = StackRead<RValue>(sp);
        if (value.Kind() != VALUE_OBJECT) {
            VMError(exec, "FOo");
            return sp;
        }
        if (!value.pObj) return EmptyBlock(word, sp + 16, exec);
        return OneTarget(sp + 16, value.pObj, exec);
    }
    int32_t kind = StackRead<int32_t>(sp);
    sp += 4;
    // Checked code holds a target value below the kind only where the
    // kind was the constant -9; a -9 computed at run time designates
    // nothing, as the value under it may be anything.
    if (kind == kKindStackValue && !VM_StackTargetWithChecked(exec->pCode, int32_t(operand - 4 - exec->pCode)))
        return EmptyBlock(word, sp, exec);
    if (kind == kKindStackValue) {
        RValue value = StackRead<RValue>(sp);
        sp += 16;
        switch (value.Kind()) {
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
        case VALUE_REF:
            kind = INT32_RValue(&value);
            RELEASE_RValue(&value);
            // A value that names -9 again designates nothing.
            if (kind == kKindStackValue) return EmptyBlock(word, sp, exec);
            break;
        case VALUE_UNDEFINED:
            return EmptyBlock(word, sp, exec);
        case VALUE_OBJECT:
            if (!value.pObj) return EmptyBlock(word, sp, exec);
            return OneTarget(sp, value.pObj, exec);
        default:
            RELEASE_RValue(&value);
            QXError("invalid with reference");
            // With errors suppressed: nothing to visit.
            return EmptyBlock(word, sp, exec);
        }
    }
    return ByKind(word, sp, kind, exec);
}

uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* exec)
{
    const int64_t top = StackRead<int64_t>(sp);
    if (((word >> 16) & 0xFF) == kBreakForm) {
        if (top == kListMarker) {
            FreeList(StackRead<QXObjectBase**>(sp + 16));
            Restore(sp + 24, exec);
            return sp + kListBytes;
        }
        while (StackRead<void*>(sp) != nullptr) sp += 8;
        Restore(sp + 8, exec);
        return sp + kSingleBytes;
    }
    if (top == kListMarker) {
        QXObjectBase** cursor = StackRead<QXObjectBase**>(sp + 8) - 1;
        if (QXObjectBase* next = *cursor) {
            StackWrite(sp + 8, cursor);
            exec->pSelf = next;
            Jump(word, exec);
            return sp;
        }
        FreeList(StackRead<QXObjectBase**>(sp + 16));
        Restore(sp + 24, exec);
        return sp + kListBytes;
    }
    if (top != 0) {
        exec->pSelf = reinterpret_cast<QXObjectBase*>(top);
        Jump(word, exec);
        return sp + 8;
    }
    Restore(sp + 8, exec);
    return sp + kSingleBytes;
}
