// Layer effect definitions: what a filter or effect is called, which shader
// or constructor script implements it, and its parameters with their
// defaults. They come from the "FEDS" chunk (one JSON text each) or, for a
// name the game data does not define, from the naming convention.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum EffectKind : int32_t { kEffectNone = 0, kEffectFilter = 1, kEffectScript = 2 };
enum EffectValueType : int32_t { kEffectFloat = 1, kEffectInt = 2, kEffectBool = 3, kEffectSampler = 4 };

struct EffectParameterInfo {
    std::string name, displayName;
    float period = 0;            // time modulation of float values; 0 off
    int32_t type = 0;            // EffectValueType, 0 for an unknown type
    int32_t elements = 0;
    int32_t arraySize = 0;
    bool hasDefaults = false;
    std::vector<double> defaults;           // float, int and bool values
    std::vector<std::string> samplerDefaults;
    bool repeat = false, filter = false;    // sampler options

    // Values the parameter holds: elements times the array size (0 counts as 1).
    int32_t Total() const { return elements * (arraySize > 1 ? arraySize : 1); }
};

struct EffectInfo {
    std::string name, displayName;
    std::string shaderOrScript;  // a filter's shader, an effect's constructor script
    int32_t type = kEffectNone;
    std::vector<EffectParameterInfo> params;

    // False when the text is not JSON; a text that is not an object leaves
    // the definition empty.
    bool SetupFromJson(const char* text);
};

// The definition of that name: read from the game data, else from the text
// of a global variable named after it with "_info" appended, else made by the
// naming convention ("effect_..." and "_effect_..." are effects whose
// constructor has the name; anything else a filter whose shader is the name
// with "_shader" appended). Never null.
EffectInfo* GetEffectInfo(const char* name);
// The definition read for that name, or null (no default is made).
EffectInfo* FindEffectInfo(const char* name);

// The "FEDS" chunk: a version word, a count and that many absolute offsets
// of entries, each the offsets of a name and a JSON text. An entry outside
// the chunk, or a text that does not end inside the file, refuses the chunk.
bool EffectDefs_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
// Every definition forgotten (shut-down).
void EffectDefs_Clear();
