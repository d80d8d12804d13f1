// Keys of a hardware keyboard, named by their USB HID keyboard usage, turned
// into the runner's key codes (letters and digits by their capital ASCII
// code, 13 Enter, 37..40 arrows, 112..123 F1..F12, 160..165 the left and
// right modifiers).
#pragma once

#include <cstdint>

struct TranslatedKey {
    bool translated;     // false: nothing to queue
    uint32_t key;        // 0 for a key without a code of its own
    uint32_t character;  // the character typed with it, 0 for none
};

// A listed usage gives its code (and may replace the character); any other
// usage gives key 0 with the character, and nothing when it types none.
TranslatedKey TranslateHidKey(uint32_t usage, uint32_t character);
