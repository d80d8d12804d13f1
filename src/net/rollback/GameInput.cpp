/*
 * Resets input records to a blank state. Every queue slot is wiped to the same input size, with
 * frame numbers at -1.
 */
#include "net/rollback/GameInput.h"

#include <cstring>

#include "net/rollback/RollbackPlatform.h"

namespace RollbackLib {

void GameInput::init(const char* bytes, int newSize)
{
    const int new_size = newSize;
    // The size is checked before the copy: 1 to 30 passes, while 0 or 31 ends the process.
    ROLLBACK_ASSERT(new_size, "multiplayer/lib/game_input");
    ROLLBACK_ASSERT(new_size <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS, "multiplayer/lib/game_input");
    frame = -1;
    frame2 = -1;
    size = new_size;
    memset(bits, 0, sizeof bits);
    if (bytes) memcpy(bits, bytes, size_t(new_size));
}

InputQueue::InputQueue(int size) { Init(-1, size); }

void InputQueue::Init(int queueId, int size)
{
    id = queueId;
    firstFrame = true;
    for (int32_t& counter : counters) counter = -1;
    length = 0;
    flag = false;
    for (GameInput& input : inputs) input.init(nullptr, size);
    prediction.init(nullptr, size);
}

} // namespace RollbackLib
