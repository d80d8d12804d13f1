/*
 * Serves a rollback session by packing the running game into one block of bytes, putting such a
 * block back, and turning session events into module state and a rollback event for game code.
 * Saving and loading share one layout without section lengths: frame, room, instances, input
 * bytes, random state. The input part is sized from the current input buffer, so InitInputBuffers,
 * called when a player number is assigned or a local session starts running, must come before
 * states are exchanged. Buffers handed to the session come from new[] and go back through
 * free_buffer. Shared state lives in the Module returned by State().
 */
#include "net/bindings/RollbackListener.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "core/Console.h"
#include "core/Error.h"
#include "core/FrameState.h"
#include "core/ObjectBase.h"
#include "core/Random.h"
#include "core/RollbackState.h"
#include "core/RunGlobals.h"
#include "core/Timing.h"
#include "net/bindings/RollbackDiagnostics.h"
#include "net/bindings/RollbackGame.h"
#include "net/bindings/RollbackInput.h"
#include "net/bindings/RollbackStateFormat.h"
#include "object/EventDispatch.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "object/ObjectTable.h"
#include "object/bindings/InstanceFunctions.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

namespace Rollback {

namespace {

// A decompressed state never needs more than this.
constexpr uLong kMaxStateBytes = 64u << 20;

// Gives the caller its own array, to be released with delete[] as free_buffer does. An empty
// vector still yields one allocated byte, so the pointer is not null.
unsigned char* CopyOut(const std::vector<uint8_t>& bytes)
{
    auto* out = new unsigned char[bytes.empty() ? 1 : bytes.size()];
    if (!bytes.empty()) memcpy(out, bytes.data(), bytes.size());
    return out;
}

} // namespace

QBSessionListener* multiplayerGetSessionListener()
{
    // Built on the first call and kept for the whole run, so callers share this object and must
    // not delete it.
    static QBSessionListener listener;
    return &listener;
}

// Writes 8 bytes of frame, 4 of room, the instance section, the input bytes and 72 bytes of random
// state. With 6 input bytes the block is 12 + instances + 78 bytes long. Any change of order or
// size here must be matched in load_game_state.
bool QBSessionListener::save_game_state(unsigned char*& state, int& length, unsigned char*& extra, int& extraLength)
{
    Module& m = State();
    std::vector<uint8_t> bytes;
    bytes.reserve(4096);
    StateWriter out(bytes);
    out.U64(uint64_t(m.currentFrame));
    out.S32(g_CurrentRoomIndex);
    // The section's start is kept so that the statistics below count instance bytes without the 12
    // bytes of header.
    const size_t instancesAt = bytes.size();
    std::vector<int32_t> ids;
    // The ids leave as the extra block. On load, ids[0] is taken as the count and the ids follow
    // it.
    const int32_t count = SaveManagedInstances(bytes, ids);
    if (m.session) {
        m.session->lastSaveInstanceBytes = int32_t(bytes.size() - instancesAt);
        m.session->lastSaveInstanceCount = count;
    }
    // No length is written for the input. Loading takes the size from its own buffer, so a state
    // saved with another input size does not fit and is refused.
    InputBuffer& input = GetInputState();
    bytes.insert(bytes.end(), input.GetBuffer(), input.GetBuffer() + input.GetSize());
    RndState random;
    GetRndState(&random);
    const uint8_t* r = reinterpret_cast<const uint8_t*>(&random);
    bytes.insert(bytes.end(), r, r + sizeof random);
    state = CopyOut(bytes);
    length = int(bytes.size());
    // The extra length is in bytes, four for each entry: a list of 3 entries gives 12.
    extraLength = int(ids.size() * 4);
    extra = new unsigned char[size_t(extraLength)];
    memcpy(extra, ids.data(), size_t(extraLength));
    return true;
}

// Works in two phases: the block is first checked from end to end on a copy of the reader, then
// the game is overwritten. A null extra means there is no id list, which also decides whether the
// room is switched and emptied first.
bool QBSessionListener::load_game_state(unsigned char* state, int length, unsigned char* extra, int extraLength)
{
    Module& m = State();
    static_assert(sizeof(RndState) == 72, "the state carries 72 bytes of random state");
    InputBuffer& input = GetInputState();
    const size_t tail = size_t(input.GetSize()) + sizeof(RndState);
    // The least a state can hold is 12 bytes of header, 4 of instance count and the tail. With 6
    // input bytes that is 12 + 4 + 78 = 94. The negative test comes first because the cast would
    // turn a negative length into a huge one.
    if (!state || length < 0 || size_t(length) < 12 + 4 + tail) {
        QXError("Rollback state of %d bytes is too short to be loaded.", length);
        return false;
    }
    std::vector<int32_t> ids;
    if (extra) {
        // At least one whole entry is required because ids[0] is read below without another test.
        if (extraLength < 4 || extraLength % 4 != 0) {
            QXError("Rollback state's instance id list of %d bytes is damaged.", extraLength);
            return false;
        }
        ids.resize(size_t(extraLength / 4));
        memcpy(ids.data(), extra, ids.size() * 4);
    }
    StateReader in(state, size_t(length));
    int64_t frame = 0;
    int32_t room = 0;
    try {
        frame = int64_t(in.U64());
        room = in.S32();
        // Everything is checked before the game is touched: the instances,
        // then the input and random state that must close the state exactly.
        StateReader check = in;
        // Gives -1 for no list and -2 for a list shorter than its own count. The list {2, a, b}
        // has 3 entries and passes as 2, while {3, a, b} fails because 3 is not below 3.
        const int idCount = extra ? (ids[0] >= 0 && size_t(ids[0]) < ids.size() ? ids[0] : -2) : -1;
        std::string problem = idCount == -2 ? "Rollback state's instance id list does not hold its count (malformed input?)."
                                            : CheckInstanceSection(check, idCount, Object_Exists);
        // A successful check leaves its reader just behind the instances, so what is left must be
        // exactly the input and random bytes. The original reader still stands at the start of the
        // section for the real load.
        if (problem.empty() && check.Left() != tail) {
            char text[160];
            snprintf(text, sizeof text, "Rollback state does not fit: %zu bytes follow its instances where %zu are wanted.",
                     check.Left(), tail);
            problem = text;
        }
        if (!problem.empty()) StateRefused("%s", problem.c_str());
    } catch (const StateRefusal&) {
        // A refusal ends here with the frame, room, instances, input and random state as they
        // were.
        return false;
    }
    // From here on the running game changes, so further checks of the block's shape belong above
    // this line.
    m.currentFrame = frame;
    SetCurrentRollbackFrame(frame);
    // Without an id list nothing ties the records to living instances, so the saved room is
    // entered and its managed instances are cleared before the load. With a list, the room number
    // is read but not acted on.
    if (!extra) {
        if (room != g_CurrentRoomIndex) SwitchRoomNow(room);
        if (g_RunningRoom) g_RunningRoom->ClearManagedInstances();
    }
    if (!LoadManagedInstances(in, extra ? ids.data() : nullptr, int(ids.size()))) return false;
    // The reader has moved past the instances, so its cursor marks the first input byte. The tail
    // check above guarantees that both copies stay inside the block.
    memcpy(input.GetBuffer(), state + in.Cursor(), size_t(input.GetSize()));
    RndState random;
    // Copied into a local because these bytes can start at any offset, where reading them in place
    // as a struct could be misaligned.
    memcpy(&random, state + in.Cursor() + size_t(input.GetSize()), sizeof random);
    SetRndState(&random);
    RefreshConfirmedFrame();
    return true;
}

namespace {

// zlib over a whole block; false for nothing or a failure.
bool Deflate(const unsigned char* data, unsigned int length, unsigned char*& out, unsigned int& outLength)
{
    // compressBound gives the worst case, so the output cannot run out of room. compress then
    // replaces size with the real length, to which the block is cut.
    uLongf size = compressBound(length);
    std::vector<uint8_t> block(size);
    if (compress(block.data(), &size, data, length) != Z_OK || size == 0) return false;
    block.resize(size);
    out = CopyOut(block);
    outLength = unsigned(size);
    return true;
}

// The unpacked length is not known beforehand, so output is gathered in 16384 byte pieces. A state
// of 40000 bytes arrives as 16384, 16384 and 7232.
bool Inflate(const unsigned char* data, unsigned int length, unsigned char*& out, unsigned int& outLength)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    std::vector<uint8_t> block;
    uint8_t chunk[16384];
    // zlib's field may be declared without const, but inflate does not write to its input.
    z.next_in = const_cast<unsigned char*>(data);
    z.avail_in = length;
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) break;
        block.insert(block.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        // Stops output that grows beyond 64 MiB, and input that runs out before the stream's end
        // mark. Exhausted input with a full chunk is not yet an error, since zlib may still hold
        // output for the next round.
        if (block.size() > kMaxStateBytes || (status == Z_OK && z.avail_in == 0 && z.avail_out != 0)) {
            status = Z_DATA_ERROR;
            break;
        }
    }
    inflateEnd(&z);
    // Every way out of the loop passes inflateEnd first, so zlib's memory is freed on failure too.
    // A stream that unpacks to nothing counts as a failure.
    if (status != Z_STREAM_END || block.empty()) return false;
    out = CopyOut(block);
    outLength = unsigned(block.size());
    return true;
}

} // namespace

bool QBSessionListener::compress_game_state(unsigned char* data, unsigned int length, unsigned char*& out,
                                            unsigned int& outLength)
{
    return Deflate(data, length, out, outLength);
}

bool QBSessionListener::decompress_game_state(unsigned char* data, unsigned int length, unsigned char*& out,
                                              unsigned int& outLength)
{
    return Inflate(data, length, out, outLength);
}

bool QBSessionListener::log_game_state(const char*, unsigned char* state, int length)
{
    // The qualified name is needed because the bare one would find this member instead of the
    // namespace's function.
    Rollback::log_game_state(state, length);
    return true;
}

bool QBSessionListener::log_game_state_diff(unsigned char* first, int firstLength, unsigned char* second,
                                            int secondLength)
{
    DumpDiff().Show(first, firstLength, second, secondLength);
    return true;
}

// Size 0 still gets one byte, as in CopyOut. The array form must stay paired with free_buffer's
// delete[].
unsigned char* QBSessionListener::allocate_buffer(unsigned int size) { return new unsigned char[size ? size : 1]; }

void QBSessionListener::free_buffer(unsigned char* buffer) { delete[] buffer; }

bool QBSessionListener::advance_frame() { return Multiplayer_Step_Advance(); }

// Holds the start back until every player with an instance entry is also in the player table and
// has a usable avatar sprite. A running game, or one with no instance entries, is ready at once;
// entries without any known player are not.
bool QBSessionListener::is_ready_to_start()
{
    Module& m = State();
    if (m.gameRunning) return true;
    if (m.playerInstances.empty()) return true;
    if (m.players.empty()) return false;
    bool ready = true;
    for (const auto& [id, instance] : m.playerInstances) {
        auto found = m.players.find(id);
        if (found == m.players.end()) {
            ready = false;
            continue;
        }
        CSprite* sprite = Sprite_Data(found->second.avatarSprite);
        // A sprite of 1 by 1 counts as no avatar yet. Both sides must be 1, so 1 by 64 passes.
        if (!sprite || (sprite->m_width == 1 && sprite->m_height == 1)) ready = false;
    }
    return ready;
}

// Each case updates the module and fills param, and a break leads to the rollback event at the
// end. Running and time sync return early, so game code gets no event for them. The cases that
// leave the game still raise theirs.
bool QBSessionListener::on_event(const RollbackLib::Event& event)
{
    Module& m = State();
    QXObjectBase* param = AllocateGenericObject();
    // Looks the player up instead of indexing, so an event for an unknown player does not create
    // an entry.
    const auto status = [&](const char* text) {
        if (auto found = m.players.find(event.player); found != m.players.end()) found->second.status = text;
    };
    const auto leave = [&] { should_leave_game(); };
    const char* text = reinterpret_cast<const char*>(event.payload);
    // The payload need not end in a zero byte, so it is copied into a buffer one byte longer and
    // closed before it is used as text.
    char safeText[RollbackLib::kMaxPlayerPrefsBytes + 1];
    memcpy(safeText, event.payload, sizeof event.payload);
    safeText[sizeof event.payload] = 0;
    text = safeText;
    switch (event.type) {
    case RollbackLib::RB_EV_CONNECTED:
        DebugConsoleOutput("Connected to player %d.\n", event.player);
        // -1 marks a player who has no instance yet; the disconnect case tests for it before
        // destroying anything.
        m.playerInstances[event.player] = -1;
        param->Add("player_id", double(event.player), 0);
        break;
    case RollbackLib::RB_EV_SYNCHRONIZING: {
        int32_t total = 0;
        // The number of steps is in the first four payload bytes. Progress is printed for the
        // first step alone: a total of 5 prints 20%, and a total of 0 prints 0 instead of dividing
        // by it.
        memcpy(&total, event.payload, 4);
        if (event.value == 1)
            DebugConsoleOutput("Synchronizing with player %d, progress: %d%%\n", event.player, total ? 100 / total : 0);
        param->Add("player_id", double(event.player), 0);
        param->Add("count", double(event.value), 0);
        param->Add("total", double(total), 0);
        break;
    }
    case RollbackLib::RB_EV_SYNCHRONIZED:
        DebugConsoleOutput("Synchronized with player %d.\n", event.player);
        param->Add("player_id", double(event.player), 0);
        break;
    case RollbackLib::RB_EV_RUNNING:
        DebugConsoleOutput("Game is running! You are player %u.\n", unsigned(m.localPlayer));
        // A late joiner adds no entries here. In a sync test every player gets one, so a count of
        // 3 fills 0, 1 and 2.
        if (!m.lateJoined) {
            m.playerInstances[m.localPlayer] = -1;
            if (m.sessionKind == kSyncTest)
                for (int32_t i = 0; i < m.playerCount; ++i) m.playerInstances[i] = -1;
        }
        // Other session kinds get their input buffers when their player number is assigned.
        if (m.sessionKind == kSinglePlayer || m.sessionKind == kSyncTest) InitInputBuffers(m.playerCount);
        m.gameRunning = true;
        SetCurrentRollbackFrame(m.currentFrame);
        RefreshConfirmedFrame();
        // A late joiner keeps its random state and images. Everyone else restarts from the shared
        // seed with image index 0, so that peers begin frame for frame alike.
        if (m.lateJoined) return true;
        InitRandom(m.randomSeed);
        for (CInstance* i = g_RunningRoom ? g_RunningRoom->m_active.m_pFirst : nullptr; i; i = i->m_pNext)
            if (IsSavedManaged(i)) i->m_ImageIndex = 0;
        return true;
    case RollbackLib::RB_EV_DISCONNECTED: {
        DebugConsoleOutput("Disconnected from player %u.\n", unsigned(event.player));
        auto found = m.playerInstances.find(event.player);
        if (found != m.playerInstances.end()) {
            // The id may belong to an instance that is already gone, so it is looked up before the
            // destroy. The entry is erased in either case, and is_ready_to_start no longer waits
            // for this player.
            if (found->second != -1)
                if (CInstance* instance = CInstance::ms_ID2Instance.Find(found->second))
                    DoInstanceDestroy(instance, instance, found->second, true, false);
            m.playerInstances.erase(found);
        }
        status("DISCONNECTED");
        param->Add("player_id", double(event.player), 0);
        break;
    }
    case RollbackLib::RB_EV_TIMESYNC: {
        const double fps = g_GameTimer.GetFPS() > 0 ? g_GameTimer.GetFPS() : 60.0;
        // For this event the player field holds a number of frames, not a player. 3 frames at 60
        // frames per second give a pause of 50000 microseconds from now.
        m.pauseUntil = Timing_Time() + int64_t(double(event.player) * 1000000.0 / fps);
        return true;
    }
    case RollbackLib::RB_EV_INTERRUPTED:
        DebugConsoleOutput("Connection to player %u interrupted, timeout: %d\n", unsigned(event.player), event.value);
        status("INTERRUPTED");
        param->Add("player_id", double(event.player), 0);
        param->Add("timeout", double(event.value), 0);
        break;
    case RollbackLib::RB_EV_RESUMED:
        DebugConsoleOutput("Connection to player %u resumed.\n", unsigned(event.player));
        status("RESUMED");
        param->Add("player_id", double(event.player), 0);
        break;
    case RollbackLib::RB_EV_GAME_FULL:
        DebugConsoleOutput("Game is full!\n");
        leave();
        break;
    case RollbackLib::RB_EV_ASSIGNED: {
        InitRandom(m.randomSeed);
        // A start frame of 0 or more means joining a game under way: 250 sets lateJoined and the
        // current frame to 250. A negative one starts at frame 0.
        int32_t startFrame = -1;
        memcpy(&startFrame, event.payload, 4);
        m.currentFrame = 0;
        if (startFrame >= 0) {
            m.lateJoined = true;
            m.currentFrame = startFrame;
        }
        m.localPlayer = event.player;
        m.playerCount = event.value;
        m.assigned = true;
        DebugConsoleOutput("Server says you are player %d of total %d players.\n", event.player, event.value);
        if (m.session) {
            m.session->set_frame_delay(m.frameDelay);
            m.session->set_extra_network_latency(m.extraLatency);
            if (m.usePlayerPrefs && m.defaultPrefs.valid == 1)
                m.session->set_player_prefs(m.defaultPrefs.data, int(m.defaultPrefs.size));
        }
        // Must follow the assignment of playerCount, which sizes the buffers.
        InitInputBuffers(m.playerCount);
        param->Add("player_id", double(event.player), 0);
        param->Add("num_players", double(event.value), 0);
        break;
    }
    case RollbackLib::RB_EV_CLIENT_VERSION:
        DebugConsoleOutput("Client version unsupported\n");
        leave();
        break;
    case RollbackLib::RB_EV_PROTOCOL_VERSION:
        // The message starts after the payload's first byte.
        DebugConsoleOutput("Unsupported protocol version. Error: %s\n", text + 1);
        leave();
        break;
    case RollbackLib::RB_EV_GAME_ENDED:
        DebugConsoleOutput("The game has ended. Error: %s\n", text);
        EndRollbackGameMode();
        leave();
        break;
    case RollbackLib::RB_EV_CHAT:
        if (event.value == -1)
            DebugConsoleOutput("Received chat message from player %d to everyone: \"%s\".\n", event.player, text);
        else
            DebugConsoleOutput("Received chat message from player %d to %d: \"%s\".\n", event.player, event.value, text);
        param->Add("message", text, 0);
        param->Add("from", double(event.player), 0);
        param->Add("to", double(event.value), 0);
        break;
    case RollbackLib::RB_EV_PLAYER_PREFS: {
        DebugConsoleOutput("Preferences set for player %d.\n", event.player);
        PlayerPrefs prefs;
        // Clamps the received size before it is used for the copy: -5 becomes 0, and anything
        // above kMaxPlayerPrefsBytes becomes that limit.
        prefs.size = uint32_t(event.value < 0 ? 0 : event.value > RollbackLib::kMaxPlayerPrefsBytes
                                                       ? RollbackLib::kMaxPlayerPrefsBytes
                                                       : event.value);
        prefs.valid = 1;
        memcpy(prefs.data, event.payload, prefs.size);
        m.prefsByPlayer[event.player] = prefs;
        RValue decoded;
        DecodePrefs(prefs, &decoded);
        param->Add("preferences", decoded, 0);
        RELEASE_RValue(&decoded);
        param->Add("player_id", double(event.player), 0);
        break;
    }
    case RollbackLib::RB_EV_LATENCY:
        DebugConsoleOutput("Latency too high, not allowed to join game.\n");
        leave();
        break;
    case RollbackLib::RB_EV_PLAYER_JOINED: {
        DebugConsoleOutput("Player %d joined the game.\n", event.player);
        CLayer* layer = nullptr;
        if (g_RunningRoom)
            layer = CLayerManager::GetLayerFromName(g_RunningRoom, m.playerLayer.empty() ? "Instances" : m.playerLayer.c_str());
        if (!layer) {
            QXError("Could not get the layer to create players. You should pass layer name to the "
                    "rollback_define_player function or create Instances layer.");
            // No player is created, but the event is still raised.
            break;
        }
        Create_Player(layer, event.player);
        break;
    }
    default:
        break;
    }
    // The type and struct are set before the event is performed so that handlers can read them.
    // Unknown types arrive here too, with an empty struct.
    SetEvent(event.type, param);
    Perform_Event_All(kEventOther, kEventRollback);
    return true;
}

} // namespace Rollback
