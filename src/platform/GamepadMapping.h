// Controller mappings in the SDL game-controller text format: a GUID, a
// name, then "binding:source" fields ("a:b0", "-leftx:-a0", "lefty:a1~",
// "dpup:h0.1", "platform:Linux"). A slot keeps the mapping game code gave
// it; the hardware-mapping list holds those read from mapping files.
#pragma once

#include <cstdint>
#include <string>

constexpr int kGamepadBindingCount = 40;

// Platform numbers of a mapping; a new mapping starts with the runner's own.
constexpr int32_t kMappingPlatformWindows = 0;
constexpr int32_t kMappingPlatformMac = 1;
constexpr int32_t kMappingPlatformRunner = 3;
constexpr int32_t kMappingPlatformAndroid = 4;
constexpr int32_t kMappingPlatformLinux = 6;

struct GamepadBinding {
    enum Kind : int32_t { None = 0, Axis = 1, Button = 2, Hat = 3 };
    int32_t kind = None;
    int32_t index = -1;
    int32_t hatMask = -1;
    int32_t modifiers = 0;  // bit 0 "+" half, bit 1 "-" half, bit 2 "~" inverted
};

struct SGamepadMapping {
    SGamepadMapping(const char* guid, const char* name);

    // A new mapping, or null when the text has fewer than two commas.
    static SGamepadMapping* CreateFromString(const char* text);
    // Parses every line of a mapping file into the hardware-mapping list;
    // gives the number added.
    static int CreateFromFileAsString(const char* bytes, size_t length);
    std::string ToString() const;
    // The bindings alone ("a:b0,dpup:h0.1,"), as ToString writes them.
    std::string BindingsText() const;

    SGamepadMapping* next = nullptr;
    std::string guid;
    std::string name;
    int32_t platform = kMappingPlatformRunner;
    int32_t inList = 0;
    GamepadBinding bindings[kGamepadBindingCount];
};

// Newest first.
SGamepadMapping* GamepadMappings_List();
void GamepadMappings_Clear();
