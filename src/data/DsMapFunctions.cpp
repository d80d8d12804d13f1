// The ds_map script functions. Every handler holds "DsMutex" for its whole
// run: event producers on other threads build maps under the same lock.
#include "data/DsMapFunctions.h"

#include <vector>

#include "core/Array.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "data/DsMap.h"
#include "data/DsTable.h"
#include "data/SecureMaps.h"
#include "data/DsText.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

CDS_Map* MapArg(RValue* args, int index) { return DsArg<CDS_Map>(args, index, DS_CLASS_MAP); }

// A stored value handed to game code: container marks removed.
void CopyOut(RValue& result, const RValue* stored)
{
    ASSIGN_RValue(&result, stored);
    result.kind &= KIND_MASK;
}

void SetNumber(RValue& result, double d)
{
    RELEASE_RValue(&result);
    SetReal(&result, d);
}

// The value with the ownership mark of a nested list or map (bits 28-31 cleared first).
RValue Marked(const RValue* value, uint32_t mark)
{
    RValue v = *value;
    v.kind = (v.kind & 0x0FFFFFFFu) | mark;
    return v;
}

}  // namespace

void F_DsMapCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DS_AutoMutex lock;
    const int buckets = argc >= 1 ? QXGetInt32(args, 0) : 256;
    const int32_t index = FindFreeDsMapIndex(buckets);
    RELEASE_RValue(&result);
    SetRef(&result, REF_DS_MAP, index);
}

void F_DsMapDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    const int32_t index = DsArgumentIndex(args, 0, DS_CLASS_MAP);
    if (index < 0) return;
    DsSlotTable& table = DsTableOf(DS_CLASS_MAP);
    CDS_Map* map = static_cast<CDS_Map*>(table.At(index));
    if (!map) {
        QXWarning("ds_map_destroy::Attempting to destroy a dsmap that is already null at index %d\n", index);
        return;
    }
    // Freed before destruction: a value owning this very map then finds the slot empty.
    table.Release(index);
    delete map;
}

namespace {

void F_DsMapClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = MapArg(args, 0)) map->Clear();
}

void F_DsMapCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    CDS_Map* dest = MapArg(args, 0);
    if (!dest) return;
    if (CDS_Map* source = MapArg(args, 1)) dest->Assign(source);
}

void F_DsMapSize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = MapArg(args, 0)) SetNumber(result, map->Size());
}

void F_DsMapEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = MapArg(args, 0)) SetNumber(result, map->Empty() ? 1 : 0);
}

// The map of ds_map_add, checked a second time for callers whose errors are suppressed.
CDS_Map* AddTarget(RValue* args)
{
    CDS_Map* map = MapArg(args, 0);
    if (!map) {
        DsSlotTable& table = DsTableOf(DS_CLASS_MAP);
        const int32_t index = QXGetRef(args, 0, REF_DS_MAP, table.count, static_cast<void* const*>(nullptr), true, true);
        QXError("Data structure with index %d, does not exist", index);
    }
    return map;
}

}  // namespace

void F_DsMapAdd(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = AddTarget(args)) SetNumber(result, map->Add(&args[1], &args[2]) ? 1 : 0);
}

namespace {

void F_DsMapSet(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = MapArg(args, 0)) map->Set(&args[1], &args[2], nullptr);
}

void F_DsMapSetPre(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    if (!map) return;
    CopyOut(result, &args[2]);
    map->Set(&args[1], &args[2], nullptr);
}

void F_DsMapSetPost(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    if (!map) return;
    map->Set(&args[1], &args[2], &result);
    result.kind &= KIND_MASK;
}

void AddNested(RValue& result, RValue* args, DsClass cls, uint32_t mark)
{
    DS_AutoMutex lock;
    CDS_Map* map = AddTarget(args);
    if (!map || !DsArgument(args, 2, cls)) return;
    const RValue value = Marked(&args[2], mark);
    SetNumber(result, map->Add(&args[1], &value) ? 1 : 0);
}

void F_DsMapAddList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    AddNested(result, args, DS_CLASS_LIST, DS_MARK_LIST);
}

void F_DsMapAddMap(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    AddNested(result, args, DS_CLASS_MAP, DS_MARK_MAP);
}

void F_DsMapReplace(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = MapArg(args, 0)) SetNumber(result, map->Replace(&args[1], &args[2]) ? 1 : 0);
}

void F_DsMapReplaceList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    if (!map) return;
    if (!DsTableOf(DS_CLASS_LIST).At(QXGetInt32(args, 2))) {
        QXError("Invalid list index for value");
        return;
    }
    const RValue value = Marked(&args[2], DS_MARK_LIST);
    SetNumber(result, map->Replace(&args[1], &value) ? 1 : 0);
}

void F_DsMapReplaceMap(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    if (!map) return;
    const int32_t index = QXGetInt32(args, 2);
    if (DsAt<CDS_Map>(DS_CLASS_MAP, index) == map) {
        QXError("Unable to use same map for replace");
        return;
    }
    if (!DsTableOf(DS_CLASS_MAP).At(index)) {
        QXError("Invalid map index for value");
        return;
    }
    const RValue value = Marked(&args[2], DS_MARK_MAP);
    SetNumber(result, map->Replace(&args[1], &value) ? 1 : 0);
}

void F_DsMapDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = MapArg(args, 0)) map->Delete(&args[1]);
}

void F_DsMapExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = MapArg(args, 0)) SetNumber(result, map->Exists(&args[1]) ? 1 : 0);
}

// keys (part 0) or values (part 1) appended to the given array or a new one.
void EntriesToArray(RValue& result, int argc, RValue* args, int part)
{
    DS_AutoMutex lock;
    RELEASE_RValue(&result);
    SetUndefined(&result);
    CDS_Map* map = MapArg(args, 0);
    if (!map) return;
    if (argc > 1 && args[1].Kind() != VALUE_ARRAY) {
        QXError("expected array got %s\n", KindName(&args[1]));
        return;
    }
    int32_t start = 0;
    if (argc > 1) {
        ASSIGN_RValue(&result, &args[1]);
        start = args[1].pRefArray ? Array_GetLength(args[1].pRefArray) : 0;
    } else {
        result.pRefArray = ARRAY_RefAlloc();
        result.flags = 0;
        result.kind = VALUE_ARRAY;
    }
    std::vector<RValue*> entries;
    entries.reserve(static_cast<size_t>(map->Size()));
    map->ForEach([&](RValue* entry) { entries.push_back(entry); });
    // Last first, so the storage is sized once.
    for (size_t i = entries.size(); i-- > 0;) {
        RValue element = entries[i][part];
        element.kind &= KIND_MASK;
        SET_RValue_Array(&result, &element, nullptr, start + static_cast<int32_t>(i));
    }
}

void F_DsMapKeysToArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    EntriesToArray(result, argc, args, 0);
}

void F_DsMapValuesToArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    EntriesToArray(result, argc, args, 1);
}

void F_DsMapFindValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    if (!map) return;
    if (RValue* entry = map->Find(&args[1]))
        CopyOut(result, &entry[1]);
    else {
        RELEASE_RValue(&result);
        SetUndefined(&result);
    }
}

void MarkQuery(RValue& result, RValue* args, uint32_t mark)
{
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    if (!map) return;
    RELEASE_RValue(&result);
    if (RValue* entry = map->Find(&args[1]))
        SetBool(&result, (entry[1].kind & mark) != 0);
    else
        SetUndefined(&result);
}

void F_DsMapIsMap(RValue& result, CInstance*, CInstance*, int, RValue* args) { MarkQuery(result, args, DS_MARK_MAP); }

void F_DsMapIsList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    MarkQuery(result, args, DS_MARK_LIST);
}

// A copy of the key of entry, or undefined when there is none.
void KeyOut(RValue& result, const RValue* entry)
{
    if (entry)
        CopyOut(result, &entry[0]);
    else {
        RELEASE_RValue(&result);
        SetUndefined(&result);
    }
}

void F_DsMapFindFirst(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = MapArg(args, 0)) KeyOut(result, map->FindFirst());
}

void F_DsMapFindLast(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = MapArg(args, 0)) KeyOut(result, map->FindLast());
}

void F_DsMapFindNext(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = MapArg(args, 0)) KeyOut(result, map->FindNext(&args[1]));
}

void F_DsMapFindPrevious(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = MapArg(args, 0)) KeyOut(result, map->FindPrevious(&args[1]));
}

void F_DsMapWrite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    if (!map) return;
    char* text = nullptr;
    map->WriteToString(&text);
    RELEASE_RValue(&result);
    result.pRefString = RefString_Create(text);
    result.flags = 0;
    result.kind = VALUE_STRING;
    MemoryManager::Free(text);
}

void F_DsMapRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    if (!map) return;
    const char* text = args[1].Kind() == VALUE_STRING ? QXGetString(args, 1) : nullptr;
    if (argc > 2) QXGetInt32(args, 2);  // the legacy flag: maps have one layout per version
    if (!map->ReadFromString(text)) DsReportRefusedText("ds_map_read");
}

// The direct forms the interpreter tries first: a reference naming a live
// map, and keys and values whose copies are plain bits or a text reference.
// Anything else (plain-number handles, missing maps, containers as keys or
// values) is left to the routines, which report what needs reporting.
CDS_Map* DirectMap(const RValue& handle)
{
    if (handle.kind != VALUE_REF || static_cast<uint32_t>(static_cast<uint64_t>(handle.v64) >> 32) != REF_DS_MAP)
        return nullptr;
    // One unsigned compare covers negative indices too (the count is never negative).
    const DsSlotTable& table = DsTableOf(DS_CLASS_MAP);
    const uint32_t index = static_cast<uint32_t>(handle.v64);
    return index < static_cast<uint32_t>(table.count) ? static_cast<CDS_Map*>(table.slots[index]) : nullptr;
}

// The answer of ds_map_find_value's direct form from a found entry: a copy
// of a number, int32, int64, bool, reference or string value without its
// container mark; false for the other kinds (arrays and structs would take
// a reference the collector sees), left to the routine.
bool DirectFoundValue(RValue& result, const RValue* entry)
{
    const RValue& stored = entry[1];
    if (stored.kind == VALUE_REAL) {  // the usual value, tested first
        result = stored;
        return true;
    }
    const uint32_t kind = stored.kind & KIND_MASK;
    if (kind == VALUE_STRING) {
        if (stored.pRefString) ++stored.pRefString->m_refCount;
    } else if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL &&
               kind != VALUE_REF) {
        return false;
    }
    result = stored;
    result.kind = kind;
    return true;
}

// The whole direct forms, for any thread and key, the lock taken as always:
// (result, map, key, value).
using LockedForm = bool (*)(RValue&, const RValue*, const RValue*, const RValue*);

[[gnu::noinline]] bool DirectAddLocked(RValue& result, const RValue* handle, const RValue* key, const RValue* value)
{
    DS_AutoMutex lock;
    CDS_Map* map = DirectMap(*handle);
    if (!map) return false;
    SetReal(&result, map->AddPlain(key, value) ? 1 : 0);
    return true;
}

[[gnu::noinline]] bool DirectFindLocked(RValue& result, const RValue* handle, const RValue* key, const RValue*)
{
    DS_AutoMutex lock;
    CDS_Map* map = DirectMap(*handle);
    if (!map) return false;
    const RValue* entry = map->FindInline(key);
    return !entry || DirectFoundValue(result, entry);  // not found: the result stays undefined
}

// A quick form that took the lock and cannot finish without a call gives
// the lock back (finishing a half-done take first) and leaves the whole
// call to its locked form.
template <LockedForm Locked>
[[gnu::noinline]] bool DirectRetry(RValue& result, const RValue* handle, const RValue* key, const RValue* value,
                                   bool halfTaken)
{
    if (halfTaken) DsLockTakeFinish();
    DsLockGive();
    return Locked(result, handle, key, value);
}

// The usual calls, the game's thread adding or finding a number key, make
// no call of their own until the lock is given back, so they save no
// registers; everything else goes to the locked forms. quick(map, hash)
// answers kQuickNeedsCall having changed nothing, or whether the call was
// done.
template <LockedForm Locked, typename Quick>
[[gnu::always_inline]] inline bool DirectOnNumberKey(RValue& result, const RValue* handle, const RValue* key,
                                                     const RValue* value, Quick quick)
{
    // A number key is plain; any other key must be plain or text.
    uint64_t bits;
    if (!DsMapNumberKeyBits(key, &bits)) [[unlikely]]
        return IsPlainOrText(*key) && Locked(result, handle, key, value);
#ifdef SOLVANE_CRC_CARRYLESS
    // The tables' hash would cost this path the registers it has to save;
    // the few CPUs without carry-less multiplication take the locked form.
    if (!g_CrcCarryless.load(std::memory_order_relaxed)) [[unlikely]]
        return Locked(result, handle, key, value);
    const uint32_t hash = CalcCRC_Word_Carryless(bits);
#else
    const uint32_t hash = CalcCRC_Word(bits);
#endif
    const DsQuickTake take = DsLockTakeQuick();
    if (take == DsQuickTake::kNotTaken) return Locked(result, handle, key, value);
    if (take == DsQuickTake::kHalfTaken) return DirectRetry<Locked>(result, handle, key, value, true);
    CDS_Map* map = DirectMap(*handle);
    bool took = false;
    if (map) {
        const int done = quick(map, hash);
        if (done == CDS_Map::kQuickNeedsCall) return DirectRetry<Locked>(result, handle, key, value, false);
        took = done != 0;
    }
    return DsLockGiveQuickAnswering(took);
}

bool DirectDsMapAdd(RValue& result, const RValue* handle, const RValue* key, const RValue* value, const RValue*)
{
    if (value->kind != VALUE_REAL && !IsPlainOrText(*value)) return false;
    return DirectOnNumberKey<DirectAddLocked>(result, handle, key, value, [&](CDS_Map* map, uint32_t hash) -> int {
        const CDS_Map::QuickResult added = map->AddQuick(key, value, hash);
        if (added == CDS_Map::kQuickNeedsCall) return added;
        SetReal(&result, added == CDS_Map::kQuickYes ? 1 : 0);
        return 1;
    });
}

bool DirectDsMapFindValue(RValue& result, const RValue* handle, const RValue* key, const RValue*, const RValue*)
{
    return DirectOnNumberKey<DirectFindLocked>(result, handle, key, nullptr, [&](CDS_Map* map, uint32_t hash) -> int {
        RValue* entry;
        const CDS_Map::QuickResult found = map->FindQuick(key, hash, &entry);
        if (found == CDS_Map::kQuickNeedsCall) return found;
        return found == CDS_Map::kQuickNo || DirectFoundValue(result, entry) ? 1 : 0;
    });
}

}  // namespace

void AddMapFunctions()
{
    DsSetMapDestroyHook(DsMapDestroyNestedSlot);
    Function_Add("ds_map_create", F_DsMapCreate, 0, true);
    Function_Add("ds_map_destroy", F_DsMapDestroy, 1, true);
    Function_Add("ds_map_clear", F_DsMapClear, 1, true);
    Function_Add("ds_map_copy", F_DsMapCopy, 2, true);
    Function_Add("ds_map_size", F_DsMapSize, 1, true);
    Function_Add("ds_map_empty", F_DsMapEmpty, 1, true);
    Function_Add("ds_map_add", F_DsMapAdd, 3, true);
    Function_Add("ds_map_set", F_DsMapSet, 3, true);
    Function_Add("ds_map_set_pre", F_DsMapSetPre, 3, true);
    Function_Add("ds_map_set_post", F_DsMapSetPost, 3, true);
    Function_Add("ds_map_add_list", F_DsMapAddList, 3, true);
    Function_Add("ds_map_add_map", F_DsMapAddMap, 3, true);
    Function_Add("ds_map_replace", F_DsMapReplace, 3, true);
    Function_Add("ds_map_replace_list", F_DsMapReplaceList, 3, true);
    Function_Add("ds_map_replace_map", F_DsMapReplaceMap, 3, true);
    Function_Add("ds_map_delete", F_DsMapDelete, 2, true);
    Function_Add("ds_map_exists", F_DsMapExists, 2, true);
    Function_Add("ds_map_keys_to_array", F_DsMapKeysToArray, -1, true);
    Function_Add("ds_map_values_to_array", F_DsMapValuesToArray, -1, true);
    Function_Add("ds_map_find_value", F_DsMapFindValue, 2, true);
    Function_Add("ds_map_is_map", F_DsMapIsMap, 2, true);
    Function_Add("ds_map_is_list", F_DsMapIsList, 2, true);
    Function_Add("ds_map_find_first", F_DsMapFindFirst, 1, true);
    Function_Add("ds_map_find_last", F_DsMapFindLast, 1, true);
    Function_Add("ds_map_find_next", F_DsMapFindNext, 2, true);
    Function_Add("ds_map_find_previous", F_DsMapFindPrevious, 2, true);
    Function_Add("ds_map_write", F_DsMapWrite, 1, true);
    Function_Add("ds_map_read", F_DsMapRead, 2, true);
    Function_SetDirect("ds_map_add", DirectDsMapAdd);
    Function_SetDirect("ds_map_find_value", DirectDsMapFindValue);
    AddSecureMapFunctions();
}
