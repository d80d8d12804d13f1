/*
 * Turns a USB HID usage number into a runner key code and the character to queue with it. Lookup
 * gives the code and either a fixed character or kKeep, and TranslateHidKey settles the character
 * from that. Nothing is stored between calls, so the result depends on the two arguments alone.
 */
#include "platform/HardwareKeys.h"

namespace {

constexpr uint32_t kKeep = 0xFFFFFFFFu;  // the key keeps the typed character

struct Entry {
    uint32_t key;
    uint32_t character;
};

Entry Lookup(uint32_t usage)
{
    if (usage >= 4 && usage <= 29) return {65 + usage - 4, kKeep};   // A..Z
    if (usage >= 30 && usage <= 38) return {49 + usage - 30, kKeep}; // 1..9
    if (usage >= 58 && usage <= 69) return {112 + usage - 58, 0};    // F1..F12
    // The digit is fixed here whatever character the caller passes: usage 89 gives key 97 with
    // character 49.
    if (usage >= 89 && usage <= 97) return {97 + usage - 89, 49 + usage - 89};  // keypad 1..9
    switch (usage) {
    case 39: return {48, kKeep};
    case 40:
    case 158: return {13, 0};
    case 41: return {27, 0};
    case 42: return {8, 0};
    case 43: return {9, 9};
    case 44: return {32, kKeep};
    case 49:
    case 100: return {220, kKeep};
    case 51: return {186, kKeep};
    case 52: return {192, kKeep};
    case 54: return {188, kKeep};
    case 55: return {190, kKeep};
    case 56: return {191, kKeep};
    case 73: return {45, 0};
    case 74: return {36, 0};
    case 75: return {33, 0};
    case 76: return {46, 0};
    case 77: return {35, 0};
    case 78: return {34, 0};
    case 79: return {39, 0};
    case 80: return {37, 0};
    case 81: return {40, 0};
    case 82: return {38, 0};
    case 84: return {111, kKeep};
    case 85: return {106, kKeep};
    case 86: return {109, kKeep};
    case 87: return {107, kKeep};
    case 88: return {13, 13};
    case 98: return {96, 48};
    case 99: return {110, kKeep};
    case 224: return {162, 0};
    case 225: return {160, 0};
    case 226: return {164, 0};
    case 228: return {163, 0};
    case 229: return {161, 0};
    case 230: return {165, 0};
    default: return {0, kKeep};
    }
}

} // namespace

TranslatedKey TranslateHidKey(uint32_t usage, uint32_t character)
{
    const Entry e = Lookup(usage);
    // A fixed 0 removes the typed character, so Enter on usage 40 queues key 13 without one.
    const uint32_t typed = e.character == kKeep ? character : e.character;
    if (e.key == 0) return {character != 0, 0, character};
    return {true, e.key, typed};
}
