/*
 * Builds, fills and destroys script maps for native callers, by two routes. The direct one looks
 * the index up in the map table under DS_AutoMutex on each call, so a map destroyed in between is
 * found missing. The other wraps its arguments as script values and calls the same handlers as
 * scripts do; AddThroughHandler is the common end of its adding functions. Both name a map by its
 * plain index.
 */
#include "data/DsAsyncMap.h"

#include <cstdarg>

#include "core/Console.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "data/DsMap.h"
#include "data/DsMapFunctions.h"
#include "data/DsTable.h"
#include "vm/ArgumentReaders.h"

namespace {

RValue Number(double d)
{
    RValue v;
    SetReal(&v, d);
    return v;
}

// Calls ds_map_add with (map, key, value); takes over value.
void AddThroughHandler(int map, const char* key, RValue value)
{
    RValue args[3] = {Number(map), DsStringValue(key), value};
    RValue result;
    SetUndefined(&result);
    F_DsMapAdd(result, nullptr, nullptr, 3, args);
    RELEASE_RValue(&result);
    // The array owns the key string and the value passed in, so both are let go here once the
    // handler has run.
    for (RValue& v : args) RELEASE_RValue(&v);
}

}  // namespace

RValue DsStringValue(const char* text)
{
    RValue v;
    v.pRefString = RefString_Create(text);
    v.flags = 0;
    v.kind = VALUE_STRING;
    return v;
}

int CreateDsMap(int count, ...)
{
    // Filled privately first: only filing it takes the lock.
    CDS_Map* map = new CDS_Map();
    va_list triples;
    va_start(triples, count);
    for (int i = 0; i < count; ++i) {
        const char* key = va_arg(triples, const char*);
        // A variadic call does not convert an int to double, so whole numbers must be passed as
        // 5.0, not 5.
        const double number = va_arg(triples, double);
        const char* text = va_arg(triples, const char*);
        map->Add(key, number, text);
    }
    va_end(triples);
    DS_AutoMutex lock;
    return DsTableOf(DS_CLASS_MAP).Allocate(map);
}

CDS_Map* GetDsMap(int index)
{
    DS_AutoMutex lock;
    return DsAt<CDS_Map>(DS_CLASS_MAP, index);
}

int AddToDsMap(int index, const char* key, double value)
{
    if (!key) return 0;
    DS_AutoMutex lock;
    CDS_Map* map = DsAt<CDS_Map>(DS_CLASS_MAP, index);
    if (!map) return 0;
    map->Add(key, value, nullptr);
    // The result of Add is dropped: a key already present gives 1 here, unlike in
    // F_DsMapAdd_Internal.
    return 1;
}

void DestroyDsMap(int index, bool quiet)
{
    DS_AutoMutex lock;
    DsSlotTable& table = DsTableOf(DS_CLASS_MAP);
    CDS_Map* map = static_cast<CDS_Map*>(table.At(index));
    if (!map) {
        if (!quiet) DebugConsoleOutput("DestroyDsMap Attempting to destroy map that has already been destroyed %d\n", index);
        return;
    }
    // As ds_map_destroy does, without the script call's argument reading
    // (every asynchronous event ends here). The slot is freed first: a
    // value owning this very map then finds it empty.
    table.Release(index);
    delete map;
}

int F_DsMapAdd_Internal(int index, const char* key, double value)
{
    DS_AutoMutex lock;
    CDS_Map* map = DsAt<CDS_Map>(DS_CLASS_MAP, index);
    return map && map->Add(key, value, nullptr) ? 1 : 0;
}

int F_DsMapAdd_Internal(int index, const char* key, const char* text)
{
    DS_AutoMutex lock;
    CDS_Map* map = DsAt<CDS_Map>(DS_CLASS_MAP, index);
    // A null text becomes an empty string, since a null third argument makes Add store the number.
    return map && map->Add(key, 0, text ? text : "") ? 1 : 0;
}

int DsMapCreate()
{
    RValue result;
    SetUndefined(&result);
    F_DsMapCreate(result, nullptr, nullptr, 0, nullptr);
    const int index = QXGetInt32(&result, 0);
    RELEASE_RValue(&result);
    return index;
}

void DsMapAddInt(int map, const char* key, int value) { AddThroughHandler(map, key, Number(value)); }

void DsMapAddDouble(int map, const char* key, double value) { AddThroughHandler(map, key, Number(value)); }

void DsMapAddString(int map, const char* key, const char* value) { AddThroughHandler(map, key, DsStringValue(value)); }

void DsMapAddRValue(int map, const char* key, RValue* value)
{
    RValue copy;
    SetUndefined(&copy);
    // AddThroughHandler releases what it is given, so it gets a copy of its own and the caller's
    // value stays held.
    ASSIGN_RValue(&copy, value);
    AddThroughHandler(map, key, copy);
}
