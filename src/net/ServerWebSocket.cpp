// The HTTP upgrade of a WebSocket server's client.
#include <cstring>
#include <string>
#include <string_view>

#include "core/Console.h"
#include "net/PacketFormat.h"
#include "net/Server.h"
#include "net/SocketTable.h"
#include "net/WebSocketClient.h"

namespace {

// Each byte follows a space, as a character from 32 to 127 and as two hex digits otherwise, so
// "GET" and a carriage return print as " G E T 0d". The text is built whole and goes to the
// console in one call.
void LogRequestBytes(const unsigned char* bytes, int length)
{
    std::string text = "Request data:";
    char one[8];
    for (int i = 0; i < length; ++i) {
        const unsigned char c = bytes[i];
        if (c > 31 && c < 128) snprintf(one, sizeof one, " %c", c);
        else snprintf(one, sizeof one, " %02x", c);
        text += one;
    }
    DebugConsoleOutput("%s\n", text.c_str());
}

} // namespace

// Success answers the request and moves m_loginState on. Each failure path logs a reason and ends
// in DropClient, so after false the caller must not touch client.
bool qxServer::ProcessWSLogin(qxSocket* client, unsigned char* request, int length)
{
    const char* reason = nullptr;
    std::string key;
    bool connection = false, upgrade = false;
    if (length < 4 || memcmp(request, "GET", 3) != 0) {
        DebugConsoleOutput("Socket(%d): WS handshake failed (%s).\n", client->m_id, "first packet isn't a HTTP request");
        LogRequestBytes(request, length);
        DropClient(client);
        return false;
    }
    const std::string_view data(reinterpret_cast<const char*>(request), size_t(length));
    size_t at = 0;
    bool haveKey = false;
    // The scan stops at the first header with a wrong value, and that one is logged.
    while (at < data.size() && !reason) {
        // A line ends at CR LF, at either character alone or at the end of the data. The position
        // moves past the ending each time, so an empty line cannot stall the loop.
        size_t stop = data.find_first_of("\r\n", at);
        if (stop == std::string_view::npos) stop = data.size();
        const std::string_view line = data.substr(at, stop - at);
        at = stop;
        if (at < data.size() && data[at] == '\r' && at + 1 < data.size() && data[at + 1] == '\n') at += 2;
        else if (at < data.size()) at += 1;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon);
        // Skips the colon and one character after it: in "Upgrade: websocket" the colon is at 7
        // and the value starts at 9. For a bare "Upgrade:" of 8 characters the test fails and the
        // value is empty, where substr(9) would throw.
        const std::string_view value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string_view();
        if (name == "Sec-WebSocket-Key") {
            key = std::string(value);
            haveKey = true;
        } else if (name == "Connection") {
            connection = true;
            // A substring is enough, because the header can hold a list such as "keep-alive,
            // Upgrade".
            if (value.find("Upgrade") == std::string_view::npos) reason = "'Connection' does not contain 'Upgrade'";
        } else if (name == "Upgrade") {
            upgrade = true;
            if (value.substr(0, 9) != "websocket") reason = "'Upgrade' is not 'websocket'";
        }
    }
    if (!reason) {
        if (!haveKey) reason = "'Sec-WebSocket-Key' was not sent";
        else if (!connection) reason = "'Connection' was not sent";
        else if (!upgrade) reason = "'Upgrade' was not sent";
    }
    if (reason) {
        DebugConsoleOutput("Socket(%d): WS handshake failed (%s).\n", client->m_id, reason);
        DropClient(client);
        return false;
    }
    // The accept value is computed from the client's key, and the empty line ends the reply's
    // headers.
    const std::string reply = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Accept: " + WebSocketAcceptValue(key) + "\r\n\r\n";
    // Must go out before the greeting below: the client reads WebSocket frames only after this
    // reply.
    client->Write(reply.data(), unsigned(reply.size()));
    DebugConsoleOutput("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", client->m_id);
    // A raw server's client is connected now, so the event is thrown here. Otherwise the client
    // still has to answer the greeting, and no event is thrown yet.
    if (m_raw) {
        client->m_loginState = eLogin_Connected;
        ThrowConnectingSocketNetworkEvent(m_id, client->m_id, client->m_port, client->m_otherPort, client->m_address, true);
    } else {
        client->m_loginState = eLogin_Login;
        client->SendWSPacket(reinterpret_cast<const unsigned char*>(kLoginGreeting), kLoginGreetingSize, false, false);
    }
    return true;
}
