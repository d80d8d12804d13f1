// The global variables' block in a saved game.
#include <cstddef>
#include <vector>

#include "core/Array.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "data/Buffer.h"
#include "data/GlobalVariableBlock.h"
#include "data/SaveReader.h"
#include "vm/BuiltinVariables.h"
#include "vm/VariableTable.h"

namespace {

constexpr const char* kFormatChanged = "Save game format has changed";

int32_t GlobalVariableCount()
{
    return (pGlobal && pGlobal->m_pVars) ? pGlobal->m_pVars->GetCount() : 0;
}

} // namespace

SavedGlobals::~SavedGlobals()
{
    for (auto& entry : values) RELEASE_RValue(&entry.second);
}

void Variable_Global_Serialise(IBuffer* buffer)
{
    buffer->WriteS32(g_VarGlobalCount);
    const std::vector<uint8_t>& declared = Variable_Global_DeclaredFlags();
    buffer->WriteS32(int32_t(declared.size()));
    for (uint8_t flags : declared) buffer->WriteS32(flags);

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

bool Variable_Global_Read(SaveReader& reader, SavedGlobals& out)
{
    const int32_t count = reader.S32("global variable count");
    if (!reader.Ok()) return false;
    if (count != g_VarGlobalCount) return reader.Fail(kFormatChanged);

    // Every flag takes 4 bytes: a length the block cannot hold is damage,
    // not a size to allocate.
    const int32_t length = reader.Count("declared flag count", 4);
    out.declared.assign(size_t(length), 0);
    for (uint8_t& flag : out.declared) flag = reader.S32("declared flag") > 0 ? 1 : 0;

    // A variable takes at least its slot and a kind word.
    const int32_t number = reader.Count("global variable number", 8);
    out.countDiffers = reader.Ok() && number != GlobalVariableCount();
    for (int32_t i = 0; i < number && reader.Ok(); ++i) {
        const int32_t slot = reader.S32("global variable slot");
        RValue value;
        if (!reader.Value(&value, "global variable value")) break;
        out.values.emplace_back(slot, value);
    }
    return reader.Ok();
}

void Variable_Global_Apply(const SavedGlobals& saved, bool restoreObjects)
{
    if (saved.declared.empty()) {
        Variable_Global_FreeDeclared();
    } else {
        std::vector<uint8_t> flags = saved.declared;
        Variable_Global_DeclaredFlags().swap(flags);
    }
    for (const auto& [slot, stored] : saved.values) {
        const uint32_t kind = stored.Kind();
        // Structs, methods and accessors come back only from a saved game
        // held by the game itself.
        if (!restoreObjects && (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR)) continue;
        RValue value = stored;
        Variable_Global_SetVar(slot, ARRAY_INDEX_NO_INDEX, &value);
    }
}

bool Variable_Global_DeSerialise(IBuffer* buffer, bool restoreObjects)
{
    SaveReader reader(buffer);
    SavedGlobals saved;
    if (!Variable_Global_Read(reader, saved)) {
        if (reader.Why() == kFormatChanged) QXError("%s", kFormatChanged);
        return false;
    }
    if (saved.countDiffers) QXError("%s", kFormatChanged);
    Variable_Global_Apply(saved, restoreObjects);
    return true;
}
