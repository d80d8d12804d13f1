// The rollback script functions: options set before a game, starting and
// leaving it, the input and player information read during it, and the
// players' preferences.
#include <cstring>
#include <vector>

#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "net/bindings/RollbackGame.h"
#include "net/bindings/RollbackInput.h"
#include "net/bindings/RollbackStateFormat.h"
#include "object/Instance.h"
#include "object/WithIterator.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"
#include "vm/StructRuntime.h"

namespace Rollback {

namespace {

// Refuses an option once a game was created or joined.
bool BeforeCreate(const char* name)
{
    // Callers change their option only when this gives true, so a late call raises the error and
    // leaves the setting as it was.
    if (!State().gameCreated) return true;
    QXError("%s must be called before rollback_create_game and rollback_join_game.", name);
    return false;
}

// The object whose variables define inputs: a struct itself, or the
// instance an id, object index or reference names.
QXObjectBase* DefinitionObject(RValue* value)
{
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        return WithObj_FirstLive(INT32_RValue(value), nullptr, nullptr);
    case VALUE_OBJECT:
        return value->pObj;
    case VALUE_REF: {
        // A reference holds its type in the high 32 bits and its id in the low 32:
        // 0x0000000500000007 is type 5, id 7. A type other than instance or object gives null.
        const uint32_t type = uint32_t(uint64_t(value->v64) >> 32);
        if (type != REF_INSTANCE && type != REF_OBJECT) return nullptr;
        return WithObj_FirstLive(int32_t(uint32_t(uint64_t(value->v64))), nullptr, nullptr);
    }
    default:
        return nullptr;
    }
}

// Encodes a value into a preference block; too long a value is refused.
bool EncodePrefs(RValue* value, PlayerPrefs& prefs)
{
    // Encoded into a growing vector first, so the length is known before prefs is touched; a
    // refused value leaves the caller's block unchanged.
    std::vector<uint8_t> bytes;
    EncodeValue(value, bytes);
    if (bytes.size() > sizeof prefs.data) {
        QXError("Player preferences take %d bytes when encoded; at most %d fit.", int(bytes.size()),
                int(sizeof prefs.data));
        return false;
    }
    // Starts from a fresh block, so nothing of an earlier, longer value stays behind the new
    // bytes.
    prefs = PlayerPrefs{};
    prefs.size = uint32_t(bytes.size());
    prefs.valid = 1;
    memcpy(prefs.data, bytes.data(), bytes.size());
    return true;
}

// The player a get function reads: its argument, or the caller's player_id.
bool PlayerOf(CInstance* self, int argc, RValue* args, const char* function, int32_t& player)
{
    player = 0;
    if (argc >= 1) {
        player = QXGetInt32(args, 0);
        return true;
    }
    // Without an argument the calling instance must carry player_id; no instance, no such variable
    // and an unset one all end in the same error. The number is not range-checked here;
    // CreateInfoStruct does that for itself.
    RValue* id = self ? self->FindValue("player_id") : nullptr;
    if (!id || id->kind == VALUE_UNSET) {
        QXError("Could not find player_id on this instance, you need to pass it in to %s.", function);
        return false;
    }
    player = int32_t(REAL_RValue_Ex(id));
    return true;
}

// Tries its sources in order: the range check, the record in players, then a made-up local name,
// and an error when none applies. The struct is created in result before the checks, so a failed
// call leaves an empty struct there rather than the null its caller put in. With playerCount 2,
// the valid players are 0 and 1.
void CreateInfoStruct(RValue* result, int32_t player)
{
    Module& m = State();
    QXObjectBase* out = JS_NewPlainStruct(result);
    if (player < 0 || player >= m.playerCount) {
        QXError("Info player_id %d is out of range.", int(player));
        return;
    }
    auto found = m.players.find(player);
    if (found != m.players.end()) {
        const PlayerInfo& info = found->second;
        out->Add("player_name", info.name.c_str(), 0);
        out->Add("player_avatar_url", info.avatarUrl.c_str(), 0);
        out->Add("player_avatar_sprite", double(info.avatarSprite), 0);
        out->Add("player_type", info.isGuest ? "Guest" : "User", 0);
        out->Add("player_user_id", info.userId.c_str(), 0);
        return;
    }
    // A lone player or a sync test can run without user records, so player 1 becomes "local player
    // 1". Only player_name is set on this path; a script must not count on the avatar, type or
    // user id members being there.
    if (m.playerCount == 1 || m.sessionKind == kSyncTest) {
        out->Add("player_name", ("local player " + std::to_string(player)).c_str(), 0);
        return;
    }
    QXError("Failed to get user info for player_id %d.", int(player));
}

void F_RollbackUseManualStart(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // A one-way switch: none of the functions here turns it off again.
    if (BeforeCreate("rollback_use_manual_start")) State().manualStart = true;
}

void F_RollbackUseLateJoin(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (BeforeCreate("rollback_use_late_join")) State().useLateJoin = true;
}

void F_RollbackChat(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const Module& m = State();
    if (m.sessionKind == kNetworked && !m.assigned) {
        QXError("Could not call rollback_chat before fully connected to the game. Try waiting for the "
                "rollback_game_info event.");
        return;
    }
    QXGetString(args, 0);
    if (argc >= 2) QXGetInt32(args, 1);
}

void F_RollbackUsePlayerPrefs(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!BeforeCreate("rollback_use_player_prefs")) return;
    // The flag is set before the default is encoded. A default that is too long raises its error,
    // yet preferences stay enabled and defaultPrefs keeps what it held.
    State().usePlayerPrefs = true;
    if (argc >= 1) EncodePrefs(&args[0], State().defaultPrefs);
}

void F_RollbackSetPlayerPrefs(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Module& m = State();
    if (!m.usePlayerPrefs) {
        QXError("rollback_use_player_prefs must be called before rollback_set_player_prefs.");
        return;
    }
    // Together with the check above this leaves a window: after preferences were enabled and
    // before the game runs.
    if (m.gameRunning) {
        QXError("rollback_set_player_prefs has to be called before rollback_start_game.");
        return;
    }
    PlayerPrefs prefs;
    if (!EncodePrefs(&args[0], prefs)) return;
    // A networked session takes preferences only once assigned is set as well; the other kinds
    // need just a session. Until then the block is parked in defaultPrefs below.
    const bool sessionTakes = m.sessionKind == kNetworked ? (m.assigned && m.session) : m.session != nullptr;
    if (sessionTakes) {
        if (m.session->set_player_prefs(prefs.data, int(prefs.size)) != 0)
            QXError("rollback_set_player_prefs failed to set the preferences.");
        return;
    }
    // rollback_get_player_prefs reads this block back for the local player while a networked game
    // is still unassigned, so a script sees its own setting at once.
    m.defaultPrefs = prefs;
}

void F_RollbackGetPlayerPrefs(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Module& m = State();
    if (!m.usePlayerPrefs) {
        QXError("rollback_use_player_prefs must be called before rollback_get_player_prefs.");
        return;
    }
    const int32_t player = argc >= 1 ? QXGetInt32(args, 0) : m.localPlayer;
    // Before assignment the local player's block is in defaultPrefs, not yet handed to the
    // session, so it is looked up there first. Other players, and a local player without a valid
    // default, go on to the table.
    if (m.sessionKind == kNetworked && !m.assigned && player == m.localPlayer && m.defaultPrefs.valid) {
        DecodePrefs(m.defaultPrefs, &result);
        return;
    }
    auto found = m.prefsByPlayer.find(player);
    if (found != m.prefsByPlayer.end() && found->second.valid) {
        DecodePrefs(found->second, &result);
        return;
    }
    // Having no preferences is an ordinary answer, not an error: a missing entry and one not
    // marked valid both read as undefined.
    SetUndefined(&result);
}

void F_RollbackDefinePlayer(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Module& m = State();
    const int32_t object = QXGetInt32(args, 0);
    // Naming the same object again is allowed after creation, so code that repeats its setup does
    // not fail. With playerObject 5, a late call with 5 passes and one with 6 is refused.
    if (m.gameCreated && object != m.playerObject) {
        QXError("rollback_define_player must be called before rollback_create_game and rollback_join_game.");
        return;
    }
    // Without a string as second argument the layer from an earlier call stays.
    if (argc >= 2 && args[1].Kind() == VALUE_STRING) m.playerLayer = QXGetString(args, 1);
    m.playerObject = object;
}

void F_RollbackDefineInput(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!BeforeCreate("rollback_define_input")) return;
    // A value that names no live instance or struct gives null, and the call then ends without an
    // error and without changing the definition.
    if (QXObjectBase* definition = DefinitionObject(&args[0])) SetInputDefinition(definition);
}

void F_RollbackDefineMockInput(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!BeforeCreate("rollback_define_mock_input")) return;
    // The definition is the second argument, so a call with only one does nothing.
    if (argc < 2) return;
    if (QXObjectBase* definition = DefinitionObject(&args[1]))
        SetMockInputDefinition(int(REAL_RValue_Ex(&args[0])), definition);
}

void F_RollbackDefineInputFrameDelay(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Module& m = State();
    // No creation check here: the delay may change during a game. It is kept in the module in any
    // case, and handed on at once when a session exists.
    m.frameDelay = QXGetInt32(args, 0);
    if (m.session) m.session->set_frame_delay(m.frameDelay);
}

void F_RollbackDefineExtraNetworkLatency(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Module& m = State();
    m.extraLatency = QXGetInt32(args, 0);
    if (m.session) m.session->set_extra_network_latency(m.extraLatency);
}

void F_RollbackGetInput(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    // Set before the checks, so each early return leaves a null object as the result.
    SetObject(&result, nullptr);
    if (!State().gameRunning) {
        QXError("Do not read player input before the game has started. Call to rollback_get_input().");
        return;
    }
    int32_t player = 0;
    if (!PlayerOf(self, argc, args, "rollback_get_input()", player)) return;
    // The last argument is true only in a sync test, which lets the input code tell that kind of
    // session apart.
    CreateInputStruct(&result, player, State().sessionKind == kSyncTest);
}

void F_RollbackGetInfo(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetObject(&result, nullptr);
    if (!State().gameRunning) {
        QXError("Do not read player info before the game has started. Call to rollback_get_info().");
        return;
    }
    int32_t player = 0;
    if (!PlayerOf(self, argc, args, "rollback_get_info()", player)) return;
    // Replaces the null result with a struct, even when the player turns out to have no
    // information.
    CreateInfoStruct(&result, player);
}

void F_RollbackUseRandomInput(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Module& m = State();
    // May be switched on or off at any time; a live session hears of it immediately.
    m.useRandomInput = QXGetBool(args, 0);
    if (m.session) m.session->use_random_input(m.useRandomInput);
}

void F_RollbackDisplayEvents(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Calling it without an argument means on.
    State().displayEvents = argc >= 1 ? QXGetBool(args, 0) : true;
}

void F_RollbackSyncOnFrame(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Module& m = State();
    // The session answers 0 for success, which becomes true; any other code, or no session at all,
    // is false.
    SetBool(&result, m.session ? m.session->sync_on_frame(false) == 0 : false);
}

} // namespace

} // namespace Rollback

// The using directive is needed because the handlers live in Rollback's unnamed namespace while
// this registrar is global. The number is the registered argument count, but handlers with
// optional arguments test argc themselves, so keep both in step when changing a signature.
void InitMultiplayerFunctions()
{
    using namespace Rollback;
    Function_Add("rollback_use_manual_start", F_RollbackUseManualStart, 0, true);
    Function_Add("rollback_use_late_join", F_RollbackUseLateJoin, 0, true);
    Function_Add("rollback_chat", F_RollbackChat, 2, true);
    Function_Add("rollback_use_player_prefs", F_RollbackUsePlayerPrefs, 1, true);
    Function_Add("rollback_set_player_prefs", F_RollbackSetPlayerPrefs, 1, true);
    Function_Add("rollback_get_player_prefs", F_RollbackGetPlayerPrefs, 1, true);
    Function_Add("rollback_define_player", F_RollbackDefinePlayer, 1, true);
    Function_Add("rollback_define_input", F_RollbackDefineInput, 1, true);
    Function_Add("rollback_define_mock_input", F_RollbackDefineMockInput, 1, true);
    Function_Add("rollback_define_input_frame_delay", F_RollbackDefineInputFrameDelay, 1, true);
    Function_Add("rollback_define_extra_network_latency", F_RollbackDefineExtraNetworkLatency, 1, true);
    Function_Add("rollback_create_game", rollback_create_game, 1, true);
    Function_Add("rollback_join_game", rollback_join_game, 1, true);
    Function_Add("rollback_start_game", rollback_start_game, 1, true);
    Function_Add("rollback_leave_game", rollback_leave_game, 1, true);
    Function_Add("rollback_get_input", F_RollbackGetInput, 1, true);
    Function_Add("rollback_get_info", F_RollbackGetInfo, 1, true);
    Function_Add("rollback_use_random_input", F_RollbackUseRandomInput, 1, true);
    Function_Add("rollback_display_events", F_RollbackDisplayEvents, 1, true);
    Function_Add("rollback_sync_on_frame", F_RollbackSyncOnFrame, 1, true);
}
