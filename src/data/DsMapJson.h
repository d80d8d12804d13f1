// A ds_map as JSON text and back, for the secure-map files: numbers,
// strings, undefined as null, and the lists and maps a map owns (marked
// values) nested as arrays and objects.
#pragma once

#include <cstdint>
#include <string>

// The map's JSON object text; empty when the map does not exist.
std::string DsMapJsonText(int32_t mapIndex);
// A new map (its index) from a JSON object text; -1 when the text is not
// a JSON object. Nested objects and arrays become maps and lists the new
// map owns.
int32_t DsMapFromJsonText(const char* text);
