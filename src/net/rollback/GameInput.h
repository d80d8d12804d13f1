// The library's input records: one frame's input bytes (GameInput) and a
// player's queue of them (InputQueue).
#pragma once

#include <cstdint>

namespace RollbackLib {

constexpr int GAMEINPUT_MAX_BYTES = 30;
constexpr int GAMEINPUT_MAX_PLAYERS = 1;

struct GameInput {
    int32_t frame = -1;
    int32_t frame2 = -1;
    int32_t size = 0;
    uint8_t bits[GAMEINPUT_MAX_BYTES] = {};

    // Size must be 1 to 30; bytes (when given) supplies the first size bytes.
    void init(const char* bytes, int newSize);
};

struct InputQueue {
    int32_t id = -1;
    bool firstFrame = true;
    int32_t counters[7] = {-1, -1, -1, -1, -1, -1, -1};
    int32_t length = 0;
    bool flag = false;
    GameInput inputs[128];
    GameInput prediction;

    explicit InputQueue(int size);
    void Init(int id, int size);
};

} // namespace RollbackLib
