// The rollback session: the runner owns one, starts it as a single-player
// or sync-test session, and drives it each frame. It knows nothing of the
// game: states are opaque bytes that its listener saves and loads.
#pragma once

#include <cstdint>
#include <memory>

namespace RollbackLib {

// Result codes of the session operations.
enum : int32_t {
    RB_OK = 0,
    RB_NO_BACKEND = 1,
    RB_PLAYER_OUT_OF_RANGE = 3,
    RB_UNSUPPORTED = 5,
    RB_NOT_RUNNING = 6,
    RB_INVALID_REQUEST = 11,
    RB_PREFS_TOO_LONG = 14,
};

// Event codes handed to the listener.
enum : int32_t {
    RB_EV_CONNECTED = 1000,
    RB_EV_SYNCHRONIZING = 1001,
    RB_EV_SYNCHRONIZED = 1002,
    RB_EV_RUNNING = 1003,
    RB_EV_DISCONNECTED = 1004,
    RB_EV_TIMESYNC = 1005,
    RB_EV_INTERRUPTED = 1006,
    RB_EV_RESUMED = 1007,
    RB_EV_GAME_FULL = 1008,
    RB_EV_ASSIGNED = 1009,
    RB_EV_CLIENT_VERSION = 1010,
    RB_EV_PROTOCOL_VERSION = 1011,
    RB_EV_GAME_ENDED = 1012,
    RB_EV_CHAT = 1013,
    RB_EV_PLAYER_PREFS = 1014,
    RB_EV_LATENCY = 1015,
    RB_EV_PLAYER_JOINED = 1016,
};

constexpr int kMaxPlayerPrefsBytes = 800;
constexpr int kMaxChatChars = 127;

struct Player {
    int32_t kind = 0;    // 0 the local player, 1 the others
    int32_t number = 0;  // counted from 1
};

// The common layout; the events that carry a text hold it in the payload.
struct Event {
    int32_t type = 0;
    int32_t player = 0;
    int32_t value = 0;
    uint8_t payload[kMaxPlayerPrefsBytes] = {};
};

class SessionListener {
public:
    virtual bool save_game_state(unsigned char*& state, int& length, unsigned char*& extra, int& extraLength) = 0;
    virtual bool compress_game_state(unsigned char* data, unsigned int length, unsigned char*& out,
                                     unsigned int& outLength) = 0;
    virtual bool load_game_state(unsigned char* state, int length, unsigned char* extra, int extraLength) = 0;
    virtual bool decompress_game_state(unsigned char* data, unsigned int length, unsigned char*& out,
                                       unsigned int& outLength) = 0;
    virtual bool log_game_state(const char* fileName, unsigned char* state, int length) = 0;
    virtual bool log_game_state_diff(unsigned char* first, int firstLength, unsigned char* second,
                                     int secondLength) = 0;
    virtual unsigned char* allocate_buffer(unsigned int size) = 0;
    virtual void free_buffer(unsigned char* buffer) = 0;
    virtual bool advance_frame() = 0;
    virtual bool on_event(const Event& event) = 0;
    virtual bool is_ready_to_start() = 0;
    virtual ~SessionListener() = default;
};

struct BackendStats {
    int32_t words[8] = {};
};

class SessionBackend {
public:
    virtual ~SessionBackend() = default;
    virtual int32_t DoPoll() = 0;
    virtual int32_t AddPlayer(Player& player, int32_t& handle) = 0;
    virtual int32_t AddLocalInput(int32_t handle, const void* bytes, int size) = 0;
    virtual int32_t SyncInput(void* bytes, int size, int32_t* disconnectFlags) = 0;
    virtual int32_t IncrementFrame() = 0;
    virtual int32_t SetFrameDelay(int) { return RB_UNSUPPORTED; }
    virtual int32_t UseRandomInput(bool) { return RB_UNSUPPORTED; }
    virtual int32_t SyncOnFrame(bool) { return RB_OK; }
    virtual int32_t StartGame() = 0;
    virtual int32_t SendChatMsg(const char* text, int receiver) = 0;
    virtual int32_t SetPlayerPrefs(const void* bytes, int length) = 0;
    virtual int32_t SetPlayerPrefs(const void*, int, int) { return RB_UNSUPPORTED; }
    virtual int32_t SetExtraNetworkLatency(int) { return RB_UNSUPPORTED; }
    virtual int32_t GetLastConfirmedFrame() = 0;
    virtual void UpdateStats(BackendStats&) {}
};

class Session {
public:
    void start_singleplayer(SessionListener* listener, bool manualStart, bool usePlayerPrefs);
    // checkDistance: see SyncTestBackend.
    void start_synctest(SessionListener* listener, const char* gameName, int players, int inputSize,
                        bool manualStart, bool usePlayerPrefs, int checkDistance = 1);

    int32_t add_player(Player& player, int32_t& handle);
    int32_t set_frame_delay(int frames);
    int32_t idle();
    int32_t add_local_input(int32_t handle, const void* bytes, int size);
    int32_t synchronize_input(void* bytes, int size, int32_t* disconnectFlags);
    int32_t advance_frame();
    int32_t use_random_input(bool on);
    int32_t sync_on_frame(bool on);
    int32_t get_last_confirmed_frame();
    int32_t start_game();
    int32_t set_player_prefs(const void* bytes, int length);
    int32_t set_player_prefs(const void* bytes, int length, int player);
    int32_t set_extra_network_latency(int milliseconds);

    SessionBackend* backend() const { return m_backend.get(); }

    // What the listener records of the last save; the library does not
    // read them.
    int32_t lastSaveInstanceBytes = 0;
    int32_t lastSaveInstanceCount = 0;

private:
    std::unique_ptr<SessionBackend> m_backend;
    BackendStats m_stats;
};

// Raises the events that both local backends share.
bool RaiseChatEvent(SessionListener* listener, const char* text, int receiver);
bool RaisePrefsEvent(SessionListener* listener, int player, const void* bytes, int length);

} // namespace RollbackLib
