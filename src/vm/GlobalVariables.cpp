// The global variables' extra state, the declared flags, and their block
// in a saved game.
#include <cstddef>
#include <vector>

#include "core/Array.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "data/Buffer.h"
#include "vm/BuiltinVariables.h"
#include "vm/VariableTable.h"

namespace {

constexpr size_t kDeclaredFlagCount = 10000;

// Byte i holds the flags of slot 100000 + i; bit 0: declared.
std::vector<uint8_t> g_DeclaredFlags;

int32_t GlobalVariableCount()
{
    return (pGlobal && pGlobal->m_pVars) ? pGlobal->m_pVars->GetCount() : 0;
}

} // namespace

void Variable_Global_Init() { g_DeclaredFlags.assign(kDeclaredFlagCount, 0); }

void Variable_Global_FreeDeclared() { std::vector<uint8_t>().swap(g_DeclaredFlags); }

bool Variable_Global_Declared(int slot)
{
    if (slot < kFirstGameVariableSlot) return false;
    const size_t i = size_t(slot - kFirstGameVariableSlot);
    return i < g_DeclaredFlags.size() && (g_DeclaredFlags[i] & 1) != 0;
}

void Variable_Global_Serialise(IBuffer* buffer)
{
    buffer->WriteS32(g_VarGlobalCount);
    buffer->WriteS32(int32_t(g_DeclaredFlags.size()));
    for (uint8_t flags : g_DeclaredFlags) buffer->WriteS32(flags);

    // The slots first: reading a variable may run an accessor's getter.
    std::vector<int> slots;
    if (pGlobal && pGlobal->m_pVars)
        for (const auto& element : *pGlobal->m_pVars) slots.push_back(element.k);
    buffer->WriteS32(int32_t(slots.size()));
    for (int slot : slots) {
        buffer->WriteS32(slot);
        // What a read gives: an accessor's result, a built-in function for
        // an unset variable named like one.
        RValue value;
        value.v64 = 0;
        value.flags = 0;
        value.kind = VALUE_UNSET;
        Variable_Global_GetVar(slot, ARRAY_INDEX_NO_INDEX, &value, false, false);
        RValue::Serialise(&value, buffer);
        RELEASE_RValue(&value);
    }
}

bool Variable_Global_DeSerialise(IBuffer* buffer, bool restoreObjects)
{
    int32_t count;
    if (!buffer->ReadS32(&count)) return false;
    if (count != g_VarGlobalCount) {
        QXError("Save game format has changed");
        return false;
    }

    int32_t length;
    // Every flag takes 4 bytes: a length the block cannot hold is damage,
    // not a size to allocate.
    if (!buffer->ReadS32(&length) || length < 0 || size_t(length) > buffer->BytesLeft() / 4) return false;
    if (length > 0) {
        std::vector<uint8_t> flags(size_t(length), 0);
        for (uint8_t& flag : flags) {
            int32_t value;
            buffer->ReadS32(&value);
            flag = value > 0 ? 1 : 0;
        }
        g_DeclaredFlags.swap(flags);
    } else {
        Variable_Global_FreeDeclared();
    }

    int32_t number;
    if (!buffer->ReadS32(&number)) return false;
    if (number != GlobalVariableCount()) QXError("Save game format has changed");
    for (int32_t i = 0; i < number; ++i) {
        int32_t slot;
        RValue value;
        if (!buffer->ReadS32(&slot) || !RValue::DeSerialise(&value, buffer)) return false;
        const uint32_t kind = value.Kind();
        // A saved address means nothing in this run; structs, methods and
        // accessors come back only from a saved game held by the game itself.
        const bool skip = kind == VALUE_PTR || (!restoreObjects && (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR));
        if (!skip) Variable_Global_SetVar(slot, ARRAY_INDEX_NO_INDEX, &value);
        RELEASE_RValue(&value);
    }
    return true;
}
