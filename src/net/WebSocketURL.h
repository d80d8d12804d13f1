// A parsed WebSocket URL: scheme ws or wss, host (an IPv6 literal without
// its brackets), port and path.
#pragma once

#include <cstdint>
#include <string>

class WebSocketURL {
public:
    enum Protocol { Plain = 0, Secure = 1 };
    // Throws std::invalid_argument for a malformed URL; a text without
    // "://" takes defaultProtocol.
    WebSocketURL(const char* text, Protocol defaultProtocol);

    Protocol secure;
    std::string host;
    bool bracketed = false;
    uint16_t port;
    std::string path;
};
