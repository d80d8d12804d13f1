// The live-wallpaper link: in wallpaper mode ("-wallpaper") a TCP link to
// the host program on this device, pinged every 10 seconds, carrying JSON
// messages each way, each framed by its byte length (signed 32-bit,
// little-endian). The host's messages update the game's configuration and
// subscription data and ask for them back; this platform keeps no such
// data (the wallpaper functions are not supported), so their store stays
// empty and only the link itself works.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class qxSocket;
struct RValue;

namespace Wallpaper {

class NetworkManager {
public:
    NetworkManager();
    ~NetworkManager();
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    // Connects (in the background) when there is no socket; false, with the
    // socket gone, when that fails.
    bool InitSocket();
    // The frame's stage: reconnects and pings once per interval, then takes
    // every whole message that has arrived.
    void Process();
    // One message: its length, then the bytes. -1 without a socket, else
    // the write's result.
    int Send(const unsigned char* bytes, int count);
    // Takes one message's JSON text. Text that is not a JSON object is
    // logged and dropped.
    void HandleMessage(const char* text);
    void DestroySocket();

    qxSocket* socket = nullptr;
    int32_t bufferSize = 65536;
    int64_t lastAttempt = 0;
    std::string host = "localhost";
    int32_t port = 38183;
    int64_t interval = 10000000;

private:
    // Bytes read but not yet taken as whole messages; kept across frames.
    std::vector<uint8_t> m_pending;
    std::vector<uint8_t> m_read;
};

// Makes the manager (once) and connects; start-up calls it in wallpaper mode.
void InitNetworkManager();
NetworkManager* GetNetworkManager();
// Ends the link and forgets the manager (shut-down, tests).
void FreeNetworkManager();

// The store of configuration and subscriptions, empty on this platform.
void WallpaperUpdateConfig(const RValue* value);
void WallpaperUpdateSubscriptionData(const RValue* value);
void WallpaperResetConfig();
void WallpaperSendCurrentConfig();
void WallpaperSendCurrentConfigDefinition();
void WallpaperSendCurrentSubscriptions();

} // namespace Wallpaper

// The runner's calls: start-up in wallpaper mode, and the frame's stage.
void Wallpaper_InitNetworkManager();
void Wallpaper_ProcessNetworkManager();
