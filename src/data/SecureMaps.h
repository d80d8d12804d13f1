// Secure maps: a ds_map saved as an 80-character header bound to the device
// followed by the Base64 of the map's JSON text and its zero byte. The data
// is encoded, not encrypted; the header only keeps another device's files
// from loading.
#pragma once

#include <cstdint>
#include <string>

// The device header: two SHA-1 digests of texts made from the device
// identifier, their 32-bit words interleaved, each as "%08x".
std::string SecureMapHeader();
// The header and the encoded JSON of the map (the JSON "{ }" when the map
// gives no text).
std::string SecureMapEncode(int32_t mapIndex);
// A new map from the bytes of a secure map, or -1 when the header is not
// this device's or the data is not a JSON object.
int32_t SecureMapDecode(const char* bytes, size_t length);

// Registers ds_map_secure_save, ds_map_secure_load,
// ds_map_secure_save_buffer and ds_map_secure_load_buffer.
void AddSecureMapFunctions();
