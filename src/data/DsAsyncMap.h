// Maps that native code builds for asynchronous events (and other native
// callers). They are named by their plain table index. These helpers may run
// on threads other than the main one: every access to the map table, and
// every change to a live map, happens under "DsMutex".
#pragma once

#include <cstdint>

struct RValue;
class CDS_Map;

// count triples (const char* key, double number, const char* text): each
// key with the text as a string, or the number when the text is null; a
// repeated key keeps its first value. The map is filled before it is filed
// in the table; gives its index.
int CreateDsMap(int count, ...);
// The map in slot index, or null (out of range or free). The caller relies
// on the main thread not destroying it while it is in use.
CDS_Map* GetDsMap(int index);
// 1 when the key was added or already present (its value kept); 0 for a
// null key, an index out of range or a free slot.
int AddToDsMap(int index, const char* key, double value);
// Destroys the map in slot index through ds_map_destroy; a missing map is
// reported on the console unless quiet.
void DestroyDsMap(int index, bool quiet);
// Adds to a live map the caller made: 1 added, 0 key present. An index
// that names no map gives 0.
int F_DsMapAdd_Internal(int index, const char* key, double value);
int F_DsMapAdd_Internal(int index, const char* key, const char* text);

// The platform layer's helpers: they go through the ds_map_create and
// ds_map_add handlers, with their checks, messages and lock.
int DsMapCreate();
// A string value that owns a new record with a copy of text (keys and
// texts of native maps).
RValue DsStringValue(const char* text);
void DsMapAddInt(int map, const char* key, int value);
void DsMapAddDouble(int map, const char* key, double value);
void DsMapAddString(int map, const char* key, const char* value);
void DsMapAddRValue(int map, const char* key, RValue* value);
