/*
 * Keeps one TCP link to a local host program and exchanges JSON messages over it, each behind a
 * 4-byte length. The frame call reaches Process, which reconnects and pings when the interval is
 * up, gathers incoming bytes in m_pending and hands each whole text to HandleMessage. That
 * dispatches on the "type" member to the Wallpaper functions, which work on the s_store entries
 * and answer through SendText and the single manager in s_manager. InitNetworkManager has to run
 * first; until then sends and the frame call do nothing.
 */
#include "net/WallpaperLink.h"

#include <json-c/json.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/Console.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RunSwitches.h"
#include "core/Timing.h"
#include "core/ValueText.h"
#include "data/Json.h"
#include "net/Socket.h"
#include "net/SocketTable.h"
#include "object/EventDispatch.h"
#include "object/Object.h"

namespace Wallpaper {

namespace {

constexpr char kPing[] = "{\"type\": \"ping\"}";
constexpr int kConfigEvent = 79;
constexpr int kSubscriptionEvent = 81;
// A length beyond this (or below 0) means the stream has lost its framing:
// the link is dropped rather than waiting for bytes that never come.
constexpr int32_t kMaxMessage = 16 * 1024 * 1024;

std::unique_ptr<NetworkManager> s_manager;

// What the game set through the wallpaper functions; nothing does on this
// platform, so every entry stays empty.
struct Store {
    QXObjectBase* config = nullptr;
    std::string defaultConfig;
    std::string configDefinition;
    // The flag, not the text's length, decides whether the definition is sent; hasSubscriptions
    // does the same for the subscriptions.
    bool hasConfigDefinition = false;
    QXObjectBase* subscription = nullptr;
    std::string subscriptions;
    bool hasSubscriptions = false;
} s_store;

// Each byte is widened to unsigned before its shift, so a high top byte does not overflow a signed
// int. Bytes 2C 01 00 00 give 300; FF FF FF FF gives -1, which Process refuses.
int32_t ReadLength(const uint8_t* at)
{
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}

void SendText(const std::string& text)
{
    if (!s_manager) return;
    s_manager->Send(reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
}

// Replaces the member "value" of holder and runs the other event on every
// instance.
void UpdateHolder(QXObjectBase* holder, const RValue* value, int event)
{
    // This test comes first, so without a holder even a missing or wrong value passes without a
    // log line.
    if (!holder) return;
    if (!value || value->Kind() != VALUE_OBJECT) {
        DebugConsoleOutput("Error in LiveWallpaper config update. Expected object as argument.\n");
        return;
    }
    RValue* member = holder->FindValue("value");
    // Only an existing object member is replaced; a holder without one is left as it is and no
    // event runs.
    if (!member || member->Kind() != VALUE_OBJECT) return;
    // The assignment precedes the event so that the handlers already see the new value.
    ASSIGN_RValue(member, value);
    Perform_Event_All(EVENT_OTHER, event);
}

// A missing member and one that is not a string both give present = false, so a numeric "type"
// counts as no type. An empty string counts as present.
std::string MemberText(QXObjectBase* object, const char* name, bool* present)
{
    RValue* member = object->FindValue(name);
    *present = member && member->Kind() == VALUE_STRING;
    return *present ? STRING_RValueText(member) : std::string();
}

} // namespace

NetworkManager::NetworkManager() = default;

NetworkManager::~NetworkManager() { DestroySocket(); }

// Clearing m_pending matters as much as the delete: half a message left from the old link would be
// read as the start of the next link's first length.
void NetworkManager::DestroySocket()
{
    delete socket;
    socket = nullptr;
    m_pending.clear();
}

// True means only that the connect was started or a socket was already there, since the connect
// runs in the background.
bool NetworkManager::InitSocket()
{
    if (socket) return true;
    socket = new qxSocket(eSocketType_tcp, 0x7FFFFFFF);
    Socket_EnsureStarted();
    const int init = socket->Init();
    if (init < 0) {
        DebugConsoleOutput("Error initializing socket. Error code: %i!\n", init);
        DestroySocket();
        return false;
    }
    socket->AllocateBuffer(bufferSize);
    socket->CreateSocket();
    DebugConsoleOutput("Connecting to %s:%i...\n", host.c_str(), port);
    // The asynchronous setting is a global shared with other sockets, so it is forced on for this
    // one call and then put back.
    const bool async = g_network_async_connect;
    g_network_async_connect = true;
    const int connected = socket->Connect(host.c_str(), port);
    g_network_async_connect = async;
    if (connected < 0) {
        DebugConsoleOutput("Error connecting socket to %s:%i. Error code: %i, errno: %i!\n", host.c_str(), port,
                           connected, errno);
        DestroySocket();
        return false;
    }
    return true;
}

int NetworkManager::Send(const unsigned char* bytes, int count)
{
    if (!socket) return -1;
    if (count < 0) count = 0;
    // Length and text go out in one write. A count of 300 makes a packet of 304 bytes starting 2C
    // 01 00 00.
    std::vector<uint8_t> packet(size_t(count) + 4);
    for (int i = 0; i < 4; ++i) packet[size_t(i)] = uint8_t(uint32_t(count) >> (8 * i));
    if (count > 0) std::memcpy(packet.data() + 4, bytes, size_t(count));
    const int written = socket->Write(packet.data(), unsigned(packet.size()));
    if (written < 0) DebugConsoleOutput("Error sending packet. Error code: %i!\n", written);
    return written;
}

void NetworkManager::Process()
{
    const int64_t now = Timing_Time();
    if (now - lastAttempt >= interval) {
        // Stamped before the attempt, so a failed connect also waits a full interval before the
        // next one.
        lastAttempt = now;
        if (!socket) InitSocket();
        if (!socket) return;
        // The ping doubles as the test of the link: a failing write drops the socket, and the next
        // interval connects anew. The -1 leaves out the terminating zero.
        if (Send(reinterpret_cast<const unsigned char*>(kPing), int(sizeof kPing - 1)) < 0) {
            DestroySocket();
            return;
        }
    }
    if (!socket || socket->Peek() <= 0) return;
    m_read.resize(size_t(bufferSize));
    while (socket) {
        const int got = socket->Read(m_read.data(), unsigned(m_read.size()), 0);
        DebugConsoleOutput("NetworkManager::Process, read %i bytes.\n", got);
        if (got <= 0) break;
        m_pending.insert(m_pending.end(), m_read.begin(), m_read.begin() + got);
        size_t at = 0;
        // The cursor at walks over whole messages. With 30 bytes held and a first length of 16, at
        // moves to 20; if the next length is 12, only 6 of its bytes are here, so the last 10
        // bytes wait for a later read.
        while (m_pending.size() - at >= 4) {
            const int32_t length = ReadLength(&m_pending[at]);
            if (length < 0 || length > kMaxMessage) {
                DebugConsoleOutput("NetworkManager::Process, message length %i refused: link dropped.\n", length);
                DestroySocket();
                return;
            }
            if (m_pending.size() - at - 4 < size_t(length)) break;
            const std::string text(reinterpret_cast<const char*>(&m_pending[at + 4]), size_t(length));
            at += 4 + size_t(length);
            DebugConsoleOutput("NetworkManager::Process, processing message of %i bytes: %s.\n", length, text.c_str());
            HandleMessage(text.c_str());
            // Handling a message can run game events. If the socket went away meanwhile, m_pending
            // is already empty and the erase below would reach past its end.
            if (!socket) return;
        }
        // Taken messages are removed once per read, not one by one, which would shift the
        // remaining bytes each time.
        m_pending.erase(m_pending.begin(), m_pending.begin() + long(at));
    }
}

// Every path out releases message, and value points into it, so the release has to stay behind the
// dispatch.
void NetworkManager::HandleMessage(const char* text)
{
    RValue message;
    SetUndefined(&message);
    // A bad message from the host is logged and dropped: raising a script
    // error here, outside any game code, would end the game.
    if (!JsonParse(&message, text)) {
        DebugConsoleOutput("JSON parse error of packet.\n");
        RELEASE_RValue(&message);
        return;
    }
    if (message.Kind() != VALUE_OBJECT || !message.pObj || message.pObj->m_kind != OBJECT_KIND_STRUCT) {
        DebugConsoleOutput("Unsupported structure of packet.\n");
        RELEASE_RValue(&message);
        return;
    }
    // A message without a textual "type" is not for us.
    bool typed = false;
    const std::string type = MemberText(message.pObj, "type", &typed);
    if (!typed) {
        RELEASE_RValue(&message);
        return;
    }
    RValue* value = message.pObj->FindValue("value");
    if (value && value->Kind() == VALUE_UNSET) value = nullptr;
    if (type == "config_update") {
        WallpaperUpdateConfig(value);
    } else if (type == "config_reset") {
        WallpaperResetConfig();
    } else if (type == "connected") {
        // A "connected" message may come without a value; the test avoids reporting that as a bad
        // update. The three sends follow in any case.
        if (value) WallpaperUpdateConfig(value);
        WallpaperSendCurrentConfigDefinition();
        WallpaperSendCurrentConfig();
        WallpaperSendCurrentSubscriptions();
    } else if (type == "subscription_data") {
        WallpaperUpdateSubscriptionData(value);
    }
    RELEASE_RValue(&message);
}

void InitNetworkManager()
{
    if (s_manager) return;
    s_manager = std::make_unique<NetworkManager>();
    // The result can be ignored because Process tries again when no socket exists.
    s_manager->InitSocket();
}

// Null before InitNetworkManager and after FreeNetworkManager, so callers test it.
NetworkManager* GetNetworkManager() { return s_manager.get(); }

void FreeNetworkManager() { s_manager.reset(); }

void WallpaperUpdateConfig(const RValue* value) { UpdateHolder(s_store.config, value, kConfigEvent); }

void WallpaperUpdateSubscriptionData(const RValue* value)
{
    UpdateHolder(s_store.subscription, value, kSubscriptionEvent);
}

void WallpaperResetConfig()
{
    RValue parsed;
    SetUndefined(&parsed);
    if (JsonParse(&parsed, s_store.defaultConfig.c_str()))
        WallpaperUpdateConfig(&parsed);
    else
        DebugConsoleOutput("JSON parse error of LiveWallpaper config update.\n");
    RELEASE_RValue(&parsed);
    // The configuration is sent back whether or not the default text parsed.
    WallpaperSendCurrentConfig();
}

void WallpaperSendCurrentConfig()
{
    if (!g_Switches.wallpaper || !s_store.config) return;
    json_object* json = EncodeObject(s_store.config);
    const char* text = json_object_to_json_string_ext(json, JSON_C_TO_STRING_PLAIN);
    SendText(text ? text : "");
    // The text belongs to the json object, so the object is let go only after SendText has used
    // it.
    json_object_put(json);
}

void WallpaperSendCurrentConfigDefinition()
{
    if (g_Switches.wallpaper && s_store.hasConfigDefinition) SendText(s_store.configDefinition);
}

void WallpaperSendCurrentSubscriptions()
{
    if (g_Switches.wallpaper && s_store.hasSubscriptions) SendText(s_store.subscriptions);
}

} // namespace Wallpaper

void Wallpaper_InitNetworkManager() { Wallpaper::InitNetworkManager(); }

void Wallpaper_ProcessNetworkManager()
{
    if (Wallpaper::NetworkManager* manager = Wallpaper::GetNetworkManager()) manager->Process();
}
