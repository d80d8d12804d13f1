// One local player: input goes in and comes straight back out; no state is
// saved and nothing is simulated again.
#pragma once

#include "net/rollback/GameInput.h"
#include "net/rollback/LocalStart.h"
#include "net/rollback/Session.h"

namespace RollbackLib {

class SinglePlayerBackend : public SessionBackend {
public:
    SinglePlayerBackend(SessionListener* listener, bool manualStart, bool usePlayerPrefs);

    int32_t DoPoll() override;
    int32_t AddPlayer(Player& player, int32_t& handle) override;
    int32_t AddLocalInput(int32_t handle, const void* bytes, int size) override;
    int32_t SyncInput(void* bytes, int size, int32_t* disconnectFlags) override;
    int32_t IncrementFrame() override;
    int32_t StartGame() override;
    int32_t SendChatMsg(const char* text, int receiver) override;
    int32_t SetPlayerPrefs(const void* bytes, int length) override;
    using SessionBackend::SetPlayerPrefs;
    int32_t GetLastConfirmedFrame() override { return m_frame; }

private:
    SessionListener* m_listener;
    LocalStart m_start;
    int32_t m_frame = -1;
    uint8_t m_input[GAMEINPUT_MAX_BYTES] = {};
};

} // namespace RollbackLib
