/*
 * Runs a rollback multiplayer game inside the runner: script calls create the session, and a
 * replacement step then drives input, simulation, room changes and drawing. Multiplayer_Step wraps
 * the stages taken from the runner's hooks, Multiplayer_Step_Update decides whether the frame may
 * run, and Multiplayer_Step_Advance simulates it and moves the session on. They share one Module,
 * whose flags record what is still to be done, such as raising the start event or creating
 * players. Leaving is only flagged, and the next step tears the session down.
 * RefreshConfirmedFrame and SetEvent copy values into g_Rollback for game code to read.
 */
#include "net/bindings/RollbackGame.h"

#include <cstdarg>
#include <cstring>

#include "core/CollectorHooks.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/FrameState.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RollbackState.h"
#include "core/RunGlobals.h"
#include "core/Timing.h"
#include "lib/RandomMathFunctions.h"
#include "net/bindings/NetVariables.h"
#include "net/bindings/RollbackDiagnostics.h"
#include "net/bindings/RollbackInput.h"
#include "net/bindings/RollbackListener.h"
#include "net/bindings/RollbackStateFormat.h"
#include "object/CollisionTree.h"
#include "object/EventDispatch.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "object/Object.h"
#include "object/ObjectTable.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "sprite/SpritePlaceholder.h"
#include "sprite/SpriteTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/StructRuntime.h"
#include "vm/VariableTable.h"
#include "vm/VmNeighbourState.h"

namespace Rollback {

namespace {

// The hooks are null until ConnectRunner copies a set in. Each call below tests its pointer first,
// so a partly filled set works and a null stage is skipped.
RunnerHooks g_runner;

constexpr int kEventPreCreate = 14;
constexpr int kEventCreate = 0;

const char* const kLockBeforeStart = "Managed object can't be changed before the game has started";
const char* const kLockDraw = "Managed object can't be changed during the draw event";
const char* const kLayerMissing =
    "Could not get the layer to create players. You should pass layer name to the rollback_define_player function or "
    "create Instances layer.";

// The managed-object lock, raised around the stages that must not change
// managed instances.
struct ManagedLock {
    explicit ManagedLock(const char* reason)
    {
        // The destructor leaves this text in place, as CheckManagedWrite reads it only while the
        // count is above zero.
        managedObjectGuardError = reason;
        ++nManagedObjectGuard;
    }
    ~ManagedLock() { --nManagedObjectGuard; }
};

// The simulation runs on the rollback random state, drawing on the game's.
struct RandomSwap {
    // Holds the game's generator while the rollback one is installed. The two calls must
    // alternate, since each saves the running generator into the slot of the side it leaves: a
    // second ToGame in a row would overwrite rollbackRandom with the game's state.
    RndState game{};
    void ToRollback()
    {
        GetRndState(&game);
        SetRndState(&State().rollbackRandom);
        g_randomSeedGuard = 1;
    }
    void ToGame()
    {
        g_randomSeedGuard = 0;
        GetRndState(&State().rollbackRandom);
        SetRndState(&game);
    }
};

void RaiseStartEvent(bool firstStart, bool lateJoin)
{
    Module& m = State();
    QXObjectBase* param = AllocateGenericObject();
    param->Add("num_players", double(m.playerCount), 0);
    param->Add("player_id", double(m.localPlayer), 0);
    param->Add("first_start", firstStart, 0);
    param->Add("late_join", lateJoin, 0);
    // The parameters are published before the event is performed, so that its handlers can read
    // them.
    SetEvent(0, param);
    Perform_Event_All(kEventOther, kEventRollbackStart);
}

// Returns null without a running room, which Create_Players turns into a script error.
CLayer* PlayersLayer()
{
    const Module& m = State();
    const char* name = m.playerLayer.empty() ? "Instances" : m.playerLayer.c_str();
    return g_RunningRoom ? CLayerManager::GetLayerFromName(g_RunningRoom, name) : nullptr;
}

std::string LocalPlayerName(int32_t player) { return "local player " + std::to_string(player); }

} // namespace

Module& State()
{
    static Module module;
    return module;
}

void ConnectRunner(const RunnerHooks& hooks) { g_runner = hooks; }

void ResetForNewRun()
{
    Module& m = State();
    // The session is destroyed first, while the other fields still hold their values. The module
    // is then assigned in place, so references from State() stay valid, and only the sync test
    // distance is carried over.
    m.session.reset();
    const int32_t distance = m.syncTestCheckDistance;
    m = Module{};
    m.syncTestCheckDistance = distance;
    enableManagedObjects = false;
    pManagedWriteCheck = nullptr;
    g_randomSeedGuard = 0;
    // The collector's set was emptied with the last game's objects.
    g_Rollback.eventParam = nullptr;
    g_Rollback.eventId = 0;
    g_Rollback.currentFrame = 0;
    g_Rollback.sessionExists = false;
    g_Rollback.gameRunning = false;
    ResetInputBuffers();
    ClearInputDefinition();
}

void SwitchRoomNow(int room)
{
    if (g_runner.switchRoom) g_runner.switchRoom(room);
}

QXObjectBase* AllocateGenericObject()
{
    RValue holder;
    return JS_NewPlainStruct(&holder);
}

void show_message_in_runner(const char*, ...) {}

void SetEvent(int64_t id, QXObjectBase* param)
{
    // The parameter struct stays reachable while game code may read it.
    if (g_Rollback.eventParam) RemoveGlobalObject(g_Rollback.eventParam);
    // A null param only clears: the old struct is released and nothing takes its place, which is
    // how reset_game_state uses it.
    if (param) AddGlobalObject(param);
    g_Rollback.eventId = id;
    g_Rollback.eventParam = param;
}

void RefreshConfirmedFrame()
{
    Module& m = State();
    g_Rollback.sessionExists = m.session != nullptr;
    // Game code reads -1 when there is no session.
    g_Rollback.lastConfirmedFrame = m.session ? m.session->get_last_confirmed_frame() : -1;
    g_Rollback.currentFrame = m.currentFrame;
    g_Rollback.gameRunning = m.gameRunning;
}

void StartRollbackGameMode()
{
    enableManagedObjects = true;
    pManagedWriteCheck = CheckManagedWrite;
    // The rebuild comes after the flag, so the new mode is already in force when the trees are
    // filled.
    if (g_RunningRoom) RebuildTree(false);
}

void EndRollbackGameMode()
{
    enableManagedObjects = false;
    pManagedWriteCheck = nullptr;
    if (g_RunningRoom) RebuildTree(false);
}

// Passes everything that is not an instance of a managed object, and everything while the mode is
// off. A managed instance refuses writes while a ManagedLock is held, and at other times refuses
// references to instances of unmanaged objects.
bool CheckManagedWrite(QXObjectBase* object, int slot, const RValue* value)
{
    CInstance* instance = InstanceOf(object);
    if (!instance || !enableManagedObjects || !instance->m_pObject || !instance->m_pObject->IsManaged()) return true;
    const char* objectName = instance->m_pObject->m_pName ? instance->m_pObject->m_pName : "";
    if (nManagedObjectGuard > 0) {
        QXError("Writing to variable '%s' in managed object '%s' which is read-only. %s", Code_Variable_Find_Name(0, slot),
                objectName, managedObjectGuardError);
        return false;
    }
    // A reference carries its type in the high 32 bits and the id in the low 32. With REF_INSTANCE
    // above and 100005 below, instance 100005 is looked up. An id that is not in the table passes.
    if (value && value->Kind() == VALUE_REF && uint32_t(uint64_t(value->v64) >> 32) == REF_INSTANCE) {
        CInstance* target = CInstance::ms_ID2Instance.Find(int32_t(uint32_t(uint64_t(value->v64))));
        if (target && target->m_pObject && !target->m_pObject->IsManaged()) {
            QXError("Writing reference to unmanaged object '%s' to variable '%s' in managed object '%s'.",
                    target->m_pObject->m_pName ? target->m_pObject->m_pName : "", Code_Variable_Find_Name(0, slot),
                    objectName);
            return false;
        }
    }
    return true;
}

void DecodePrefs(const PlayerPrefs& prefs, RValue* out)
{
    // Set first, so that an invalid or empty block leaves undefined in the result.
    SetUndefined(out);
    if (!prefs.valid || prefs.size == 0) return;
    DecodeValue(prefs.data, prefs.size, out);
}

void set_player_info(uint32_t player, bool guest)
{
    PlayerInfo& info = State().players[int32_t(player)];
    info.name = "player " + std::to_string(player);
    info.avatarUrl.clear();
    info.userId.clear();
    info.status = "JOINED";
    info.isGuest = guest;
    // With no avatar address the avatar is the placeholder image.
    info.avatarSprite = Sprite_CreatePlaceholder(Sprite_AddEmpty(nullptr));
}

// Ends the current game but keeps the options, such as playerObject, playerLayer, displayEvents
// and manualStart, for the next one. ResetForNewRun clears those too. Input buffers are not
// touched here, so Multiplayer_Step resets them right after this call.
void reset_game_state()
{
    Module& m = State();
    DebugConsoleOutput("Resetting the game state\n");
    m.session.reset();
    m.needsPlayers = true;
    m.startEventRaised = false;
    m.gameCreated = false;
    m.leaveRequested = false;
    m.assigned = false;
    m.gameRunning = false;
    m.lateJoined = false;
    m.playerCount = 0;
    m.playerInstances.clear();
    m.players.clear();
    m.localPlayer = -1;
    m.randomSeed = 0;
    m.sessionKind = kNoSession;
    m.usePlayerPrefs = false;
    m.defaultPrefs = PlayerPrefs{};
    m.prefsByPlayer.clear();
    m.currentFrame = 0;
    SetEvent(0, nullptr);
    if (g_runner.setStepFunction) g_runner.setStepFunction(false);
    SetInRollbackMultiplayer(false);
    g_randomSeedGuard = 0;
    RefreshConfirmedFrame();
}

// Only raises flags, because game code can ask to leave in the middle of a step that is still
// using the session. The next Multiplayer_Step does the teardown. Both copies of gameRunning are
// cleared at once, so game code sees the change in the same frame.
void should_leave_game()
{
    State().leaveRequested = true;
    State().gameRunning = false;
    g_Rollback.gameRunning = false;
}

void Create_Players()
{
    Module& m = State();
    DebugConsoleOutput("Creating %d player objects in room.\n", int(m.playerInstances.size()));
    CLayer* layer = PlayersLayer();
    if (!layer) {
        QXError("%s", kLayerMissing);
        return;
    }
    // The ids are copied before the loop because Create_Player writes to playerInstances and runs
    // game events while it works.
    std::vector<int32_t> ids;
    for (const auto& [id, instance] : m.playerInstances) ids.push_back(id);
    for (int32_t id : ids) Create_Player(layer, id);
}

void Create_Player(CLayer* layer, int32_t player)
{
    Module& m = State();
    DebugConsoleOutput("Creating player object for player %d.\n", int(player));
    // With -1 no player object was set, so the game creates its own and this is not an error.
    if (m.playerObject == -1) {
        DebugConsoleOutput("If player objects are created manually, make sure they are managed or multiplayer may not "
                           "work correctly.\n");
        return;
    }
    if (!Object_Exists(m.playerObject)) {
        DebugConsoleOutput("Could not find the provided player object: %d.\n", int(m.playerObject));
        return;
    }
    CInstance* instance = g_RunningRoom->AddInstance(0.0f, 0.0f, layer, m.playerObject);
    if (!instance) return;
    if (!(instance->m_InstanceFlags & INSTANCE_MANAGED)) {
        QXError("Player objects must be managed when running multiplayer games.");
        return;
    }
    // Recorded before the events run. After a room change the same key is overwritten with the id
    // of the new instance.
    m.playerInstances[player] = instance->m_ID;
    auto found = m.players.find(player);
    std::string name;
    if (found != m.players.end()) {
        name = found->second.name;
    } else if (m.playerCount == 1 || m.sessionKind == kSyncTest) {
        name = LocalPlayerName(player);
    } else {
        QXError("Failed to get user info for player_id %d.", int(player));
        return;
    }
    // Without a record the defaults apply: empty address and user id, avatar sprite -1, and type
    // "User" because isGuest is false.
    const PlayerInfo info = found != m.players.end() ? found->second : PlayerInfo{};
    instance->Add("player_name", name.c_str(), 0);
    instance->Add("player_id", double(player), 0);
    instance->Add("player_local", player == m.localPlayer, 0);
    instance->Add("player_avatar_url", info.avatarUrl.c_str(), 0);
    instance->Add("player_avatar_sprite", double(info.avatarSprite), 0);
    instance->Add("player_type", info.isGuest ? "Guest" : "User", 0);
    instance->Add("player_user_id", info.userId.c_str(), 0);
    RValue prefs;
    SetUndefined(&prefs);
    if (auto p = m.prefsByPlayer.find(player); p != m.prefsByPlayer.end()) DecodePrefs(p->second, &prefs);
    instance->Add("player_prefs", prefs, 0);
    RELEASE_RValue(&prefs);
    // The player_ variables are already set here, so both the pre-create and the create event can
    // read them. The created flag is raised between the two events.
    Perform_Event(instance, instance, kEventPreCreate, 0);
    instance->m_InstanceFlags |= INSTANCE_CREATED;
    Perform_Event(instance, instance, kEventCreate, 0);
}

void Multiplayer_Step()
{
    Module& m = State();
    // Handled before anything touches the session, since reset_game_state destroys it and also
    // uninstalls this step.
    if (m.leaveRequested) {
        reset_game_state();
        ResetInputBuffers();
        return;
    }
    if (!m.session) return;
    RandomSwap random;
    random.ToRollback();
    if (g_runner.begin) g_runner.begin();
    // Runs before the pause test, so the session is still serviced while the game is paused.
    m.session->idle();
    if (m.pauseUntil >= 1) {
        // With pauseUntil at 5000, a step at 4999 stops here without simulating or drawing, and a
        // step at 5000 clears the pause and goes on. The early exit must still run the end stage
        // and hand the random state back.
        if (Timing_Time() < m.pauseUntil) {
            if (g_runner.end) g_runner.end();
            random.ToGame();
            return;
        }
        m.pauseUntil = 0;
    }
    Multiplayer_Step_Update();
    // Drawing uses the game's generator, so random calls in draw code do not shift the
    // simulation's sequence. It runs even when the update returned early.
    random.ToGame();
    {
        ManagedLock lock(kLockDraw);
        if (g_runner.draw) g_runner.draw();
    }
    // Saves the game's generator again, keeping the numbers that drawing consumed, before the end
    // stage runs on the rollback one.
    random.ToRollback();
    if (g_runner.end) g_runner.end();
    random.ToGame();
}

void Multiplayer_Step_Update()
{
    Module& m = State();
    if (g_runner.handleIO) g_runner.handleIO();
    // Until the game starts the runner's update still runs, but managed instances are locked and
    // the frame number does not move.
    if (!m.gameRunning) {
        ManagedLock lock(kLockBeforeStart);
        if (g_runner.update) g_runner.update();
        return;
    }
    if (!m.startEventRaised) {
        m.startEventRaised = true;
        RaiseStartEvent(true, m.lateJoined);
        // A room change requested by the start event ends the update here. needsPlayers stays set,
        // so player creation waits for a later step.
        if (g_PendingRoom != ROOM_NONE) return;
    }
    if (m.needsPlayers) {
        m.needsPlayers = false;
        // Dead references are checked before players are created. A late joiner clears the flag as
        // well but creates no players here.
        Check_Dead_Refs();
        if (!m.lateJoined) Create_Players();
    }
    if (m.localPlayer != -1 && m.session) {
        const uint8_t* polled = PollInput();
        // If the session does not take the input, the frame is not simulated in this step and the
        // input is polled afresh in the next one.
        if (m.session->add_local_input(m.localPlayer, polled, GetInputSize()) != 0) return;
    }
    Multiplayer_Step_Advance();
}

// Simulates one frame with the input the session supplies, then reports it to the session. Returns
// false whenever it stops before advance_frame, so true means the frame was completed.
bool Multiplayer_Step_Advance()
{
    Module& m = State();
    if (!m.session) return false;
    InputBuffer& input = GetInputBuffer();
    int32_t disconnected = 0;
    if (m.session->synchronize_input(input.GetBuffer(), input.GetSize(), &disconnected) != 0) return false;
    // Must come between the synchronized input and the update, because game code reads the
    // committed buffers.
    CommitInputBuffer();
    if (g_runner.update) g_runner.update();
    // The update runs game code, which may have asked to leave, so the session is tested again
    // before use.
    if (m.leaveRequested || !m.session) return false;
    if (g_PendingRoom != ROOM_NONE) {
        // A room change first needs the session to agree on this frame. If it does not, the
        // request is dropped and the function returns before currentFrame is raised.
        if (m.session->sync_on_frame(true) != 0) {
            DebugConsoleOutput("Failed sync_on_frame: %ld, skip changing rooms to %d and rerun the frame.\n",
                               long(m.currentFrame), g_PendingRoom);
            g_PendingRoom = ROOM_NONE;
            return false;
        }
        DebugConsoleOutput("Success sync_on_frame: %ld, change room to %d.\n", long(m.currentFrame), g_PendingRoom);
    }
    m.currentFrame += 1;
    SetCurrentRollbackFrame(m.currentFrame);
    SetConfirmedRollbackFrame(m.session->get_last_confirmed_frame());
    if (g_PendingRoom != ROOM_NONE) {
        // False means the game does not go on, so no players are created and the frame is not
        // reported. A null hook counts as going on.
        if (g_runner.checkRoomChange && !g_runner.checkRoomChange()) return false;
        Check_Dead_Refs();
        Create_Players();
        // first_start is false here, which lets handlers tell a room change from the start of the
        // game.
        RaiseStartEvent(false, false);
    }
    m.session->advance_frame();
    RefreshConfirmedFrame();
    return true;
}

void rollback_create_game(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    Module& m = State();
    StartRollbackGameMode();
    m.gameCreated = true;
    g_randomSeedGuard = 1;
    if (self && !(self->m_InstanceFlags & INSTANCE_MANAGED))
        DebugConsoleOutput("Warning: Function rollback_create_game is called from an unmanaged instance.\n");
    GetParameterByKey("game");
    GetParameterByKey("track");
    const std::string api = GetParameterByKey("api_env");
    if (!api.empty()) g_Rollback.apiHost = api;
    GetParameterByKey("frontend_env");
    m.playerCount = QXGetInt32(args, 0);
    if (m.playerCount < 1 || m.playerCount > 4) {
        QXError("rollback_create_game, number of players set to %d but must be in the range 1 to 4.", int(m.playerCount));
        return;
    }
    int32_t kind = kSyncTest;
    // One argument gives a sync test, as does a true second argument. A false one gives single
    // player for a count of 1 and a networked game for 2 to 4, which ends in the error below.
    if (argc >= 2) kind = QXGetBool(args, 1) ? kSyncTest : (m.playerCount == 1 ? kSinglePlayer : kNetworked);
    if (argc >= 3) QXGetString(args, 2);
    // Keeps a definition the game has already set. It has to come before start_synctest, which is
    // given the input size.
    MakeDefaultInputDefinition();
    if (kind == kNetworked) {
        QXError("Multiplayer rollback is only supported in the Duskline target.");
        return;
    }
    m.sessionKind = kind;
    // Must be called only once m.session exists. Having no valid default preferences counts as
    // success.
    const auto setPrefs = [&](int player, bool forPlayer) {
        if (m.defaultPrefs.valid != 1) return true;
        const int32_t result = forPlayer ? m.session->set_player_prefs(m.defaultPrefs.data, int(m.defaultPrefs.size), player)
                                         : m.session->set_player_prefs(m.defaultPrefs.data, int(m.defaultPrefs.size));
        if (result != 0) {
            QXError("rollback_create_game failed to set the default player preferences.");
            return false;
        }
        return true;
    };
    m.session = std::make_unique<RollbackLib::Session>();
    if (kind == kSinglePlayer) {
        DebugConsoleOutput("Starting in single player mode.\n");
        if (m.displayEvents) show_message_in_runner("Starting in single player mode.");
        m.session->start_singleplayer(multiplayerGetSessionListener(), m.manualStart, m.usePlayerPrefs);
        if (g_runner.setStepFunction) g_runner.setStepFunction(true);
        m.localPlayer = 0;
        set_player_info(0, false);
        RollbackLib::Player player{0, 1};
        int32_t handle = 0;
        m.session->add_player(player, handle);
        setPrefs(0, false);
    } else {
        DebugConsoleOutput("Starting in local synctest mode, all events will fire twice.\n");
        if (m.displayEvents) show_message_in_runner("Starting in local synctest mode, all events will fire twice.");
        m.session->start_synctest(multiplayerGetSessionListener(), "solvane", m.playerCount, GetInputSize(),
                                  m.manualStart, m.usePlayerPrefs, m.syncTestCheckDistance);
        m.session->use_random_input(m.useRandomInput);
        if (g_runner.setStepFunction) g_runner.setStepFunction(true);
        SetInRollbackMultiplayer(true);
        m.localPlayer = 0;
        for (int32_t i = 0; i < m.playerCount; ++i) {
            set_player_info(uint32_t(i), i != 0);
            // Player 0 is the local one and gets {0, 1}; player 2 gets {1, 3}. The second number
            // counts from 1, while ids in Module count from 0.
            RollbackLib::Player player{i == 0 ? 0 : 1, i + 1};
            int32_t handle = 0;
            m.session->add_player(player, handle);
            if (!setPrefs(i, true)) return;
        }
    }
    RefreshConfirmedFrame();
}

// Always returns false to the script, although the rollback mode is switched on.
void rollback_join_game(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetBool(&result, false);
    StartRollbackGameMode();
    State().gameCreated = true;
    g_randomSeedGuard = 1;
    DebugConsoleOutput("Warning: You can only join multiplayer games in the Duskline target.\n");
}

void rollback_start_game(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Module& m = State();
    // Does nothing without a session or once the game runs, so repeated calls have no further
    // effect.
    if (m.session && !m.gameRunning) m.session->start_game();
}

void rollback_leave_game(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // The mode and its write check end at once, while the session lives on until the next step.
    EndRollbackGameMode();
    should_leave_game();
}

} // namespace Rollback
