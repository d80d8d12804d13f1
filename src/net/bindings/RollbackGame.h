// The runner side of rollback multiplayer: the module state of the one
// rollback game, the frame step that replaces the runner's own, the
// players' instances, and the random state the simulation runs on. The
// session library behind it (net/rollback) sees the game only through the
// listener (RollbackListener.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/Random.h"
#include "net/rollback/Session.h"

struct RValue;
class CInstance;
class CLayer;
class QXObjectBase;

namespace Rollback {

// What the rollback step needs of the runner, which lies above: the stages
// of a default step, installing the step, and switching rooms. The runner
// hands them over at start-up (runner/ModuleHooks.cpp).
struct RunnerHooks {
    void (*setStepFunction)(bool install) = nullptr;
    void (*begin)() = nullptr;
    void (*handleIO)() = nullptr;
    void (*update)() = nullptr;
    void (*draw)() = nullptr;
    void (*end)() = nullptr;
    bool (*checkRoomChange)() = nullptr;  // true when the game goes on
    void (*switchRoom)(int room) = nullptr;
};
void ConnectRunner(const RunnerHooks& hooks);

struct PlayerInfo {
    std::string name;
    std::string avatarUrl;
    int32_t avatarSprite = -1;
    std::string status;
    bool isGuest = false;
    std::string userId;
};

struct PlayerPrefs {
    uint32_t size = 0;
    uint8_t valid = 0;
    uint8_t data[RollbackLib::kMaxPlayerPrefsBytes] = {};
};

// The other events the rollback code raises on every instance.
constexpr int kEventOther = 7;
constexpr int kEventRollbackStart = 77;
constexpr int kEventRollback = 78;

enum SessionKind : int32_t { kSinglePlayer = 0, kSyncTest = 1, kNetworked = 2, kNoSession = 3 };

struct Module {
    std::unique_ptr<RollbackLib::Session> session;
    int64_t pauseUntil = 0;
    bool needsPlayers = true;
    bool startEventRaised = false;
    bool gameCreated = false;
    bool leaveRequested = false;
    bool assigned = false;
    bool gameRunning = false;
    bool lateJoined = false;
    int32_t playerCount = 0;
    std::map<int32_t, int32_t> playerInstances;
    std::map<int32_t, PlayerInfo> players;
    int32_t localPlayer = -1;
    int32_t frameDelay = -1;
    int32_t extraLatency = 0;
    uint32_t randomSeed = 0;
    int32_t playerObject = -1;
    std::string playerLayer;
    int32_t sessionKind = kNoSession;
    bool displayEvents = true;
    bool useRandomInput = true;
    bool manualStart = false;
    bool useLateJoin = false;
    bool usePlayerPrefs = false;
    PlayerPrefs defaultPrefs;
    std::map<int32_t, PlayerPrefs> prefsByPlayer;
    int64_t currentFrame = 0;
    RndState rollbackRandom{};
    // Frames a sync test runs again at once (1: every frame the one before;
    // 0: none); test tooling, not reached by game code.
    int32_t syncTestCheckDistance = 1;
};

Module& State();

// The script handlers of the game's life.
void rollback_create_game(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void rollback_join_game(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void rollback_start_game(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void rollback_leave_game(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

void Multiplayer_Step();
void Multiplayer_Step_Update();
bool Multiplayer_Step_Advance();
void reset_game_state();
void should_leave_game();
void Create_Players();
void Create_Player(CLayer* layer, int32_t player);
void set_player_info(uint32_t player, bool guest);
// A new empty plain struct (every event's parameter struct).
QXObjectBase* AllocateGenericObject();
void show_message_in_runner(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Publishes the event being raised to the built-in variables.
void SetEvent(int64_t id, QXObjectBase* param);
// Everything back to its start-up values, options and input definition
// included (a new start of the runner).
void ResetForNewRun();
// Switches to the room at once (a state loaded without its id list).
void SwitchRoomNow(int room);
// The session's last confirmed frame as game code reads it.
void RefreshConfirmedFrame();

// The variable rule of rollback play: false (with the script error raised)
// when the write to an instance of a managed object is refused.
bool CheckManagedWrite(QXObjectBase* object, int slot, const RValue* value);

// The rollback-game mode of the runner: managed instances leave the
// collision trees and collide through the pair set.
void StartRollbackGameMode();
void EndRollbackGameMode();

// Decodes a preference block (undefined for none).
void DecodePrefs(const PlayerPrefs& prefs, RValue* out);

} // namespace Rollback
