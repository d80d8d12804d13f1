// The runner's session listener: turns the game into state bytes and back,
// re-runs frames for the session, and hands the session's events to game
// code as rollback events.
#pragma once

#include "net/rollback/Session.h"

namespace Rollback {

class QBSessionListener : public RollbackLib::SessionListener {
public:
    bool save_game_state(unsigned char*& state, int& length, unsigned char*& extra, int& extraLength) override;
    bool compress_game_state(unsigned char* data, unsigned int length, unsigned char*& out,
                             unsigned int& outLength) override;
    bool load_game_state(unsigned char* state, int length, unsigned char* extra, int extraLength) override;
    bool decompress_game_state(unsigned char* data, unsigned int length, unsigned char*& out,
                               unsigned int& outLength) override;
    bool log_game_state(const char* fileName, unsigned char* state, int length) override;
    bool log_game_state_diff(unsigned char* first, int firstLength, unsigned char* second, int secondLength) override;
    unsigned char* allocate_buffer(unsigned int size) override;
    void free_buffer(unsigned char* buffer) override;
    bool advance_frame() override;
    bool on_event(const RollbackLib::Event& event) override;
    bool is_ready_to_start() override;
};

QBSessionListener* multiplayerGetSessionListener();

} // namespace Rollback
