#include "fuzz/FuzzNet.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Console.h"
#include "data/DsAsyncMapEvents.h"
#include "net/ReliableUdp.h"
#include "net/Server.h"
#include "net/Socket.h"
#include "net/SocketTable.h"
#include "net/WebSocketClient.h"
#include "net/WebSocketURL.h"

namespace solvane::fuzz {

namespace {

// A connected pair: the runtime's socket reads what the peer end is given.
struct Pair {
    int ours = -1, peer = -1;
    Pair()
    {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) ours = fds[0], peer = fds[1];
    }
    ~Pair()
    {
        if (peer >= 0) close(peer);
    }
    // Hands the peer's next piece over and drains what the runtime wrote.
    void Feed(const uint8_t* bytes, size_t n)
    {
        if (n > 0) (void)!send(peer, bytes, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        uint8_t sink[4096];
        while (recv(peer, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
    }
};

// Piece sizes from the data: each piece's length is the next byte + 1.
// Each piece is a frame's read: the events it raised are dropped after it,
// as a frame's dispatch drops them, so their maps go back to the spare
// tables instead of a fresh table being cleared for every message.
template <typename Step>
void InPieces(const uint8_t* data, size_t size, Step step)
{
    size_t at = 0;
    while (at < size) {
        const size_t n = std::min<size_t>(size_t(data[at]) + 1, size - at - 1);
        ++at;
        step(data + at, n);
        ClearAsyncMapEvents();
        at += n;
        if (n == 0) break;
    }
}

void Quiet(void (*body)(const uint8_t*, size_t), const uint8_t* data, size_t size)
{
    TConsole* saved = g_pDebugConsole;
    g_pDebugConsole = &dummyConsole;
    body(data, size);
    ClearAsyncMapEvents();
    g_pDebugConsole = saved;
}

// A client the server accepted, in a slot of the table, fed the bytes in
// pieces until they end or the server drops it.
void FeedServersClient(Pair& pair, qxServer& server, int loginState, const uint8_t* data, size_t size)
{
    const int slot = AllocSocket();
    qxSocket* client = new qxSocket(pair.ours, server.m_type, 4096, true);
    client->SetTimeout(50, 50);
    client->m_owner = &server;
    client->m_loginState = loginState;
    client->m_raw = server.m_raw;
    g_socket_table[slot].socket = client;
    g_socket_table[slot].owner = &server;
    client->m_id = slot;
    InPieces(data, size, [&](const uint8_t* p, size_t n) {
        if (!g_socket_table[slot].used) return;
        pair.Feed(p, n);
        client->ReadAndProcessDataStream(&server);
    });
    if (g_socket_table[slot].used) FreeSocket(slot);
}

void Packets(const uint8_t* data, size_t size)
{
    if (size < 1) return;
    const int mode = data[0] % 4;
    Pair pair;
    if (pair.ours < 0) return;
    if (mode == 2) {
        // A server's client: login, then packets; it may be dropped.
        qxServer server(false);
        server.m_type = eSocketType_tcp;
        FeedServersClient(pair, server, eLogin_Login, data + 1, size - 1);
        return;
    }
    qxSocket socket(pair.ours, eSocketType_tcp, 4096, true);
    socket.SetTimeout(50, 50);
    socket.m_raw = mode == 1;
    if (mode == 3) socket.m_handshakeStep = 0;
    InPieces(data + 1, size - 1, [&](const uint8_t* p, size_t n) {
        pair.Feed(p, n);
        if (mode == 3 && socket.m_handshakeStep != 4) {
            const int step = socket.ProcessQBSHandshake();
            if (step != 1) socket.m_handshakeStep = 4;  // done or failed: packets from here
            return;
        }
        socket.ReadAndProcessDataStream(nullptr);
    });
}

void WebSocketFrames(const uint8_t* data, size_t size)
{
    if (size < 1) return;
    Pair pair;
    if (pair.ours < 0) return;
    if (data[0] % 2 == 0) {
        qxServer server((data[0] & 2) != 0);
        server.m_type = eSocketType_ws;
        FeedServersClient(pair, server, eLogin_WSUpgrade, data + 1, size - 1);
        return;
    }
    qxSocket socket(pair.ours, eSocketType_ws, 4096, true);
    socket.SetTimeout(50, 50);
    socket.m_raw = (data[0] & 2) != 0;
    const WebSocketURL url("ws://fuzz.test/", WebSocketURL::Plain);
    socket.m_wsClient = new RawWebSocketClient(0, url, new RawWebSocketClientPlaintextStream(&socket), nullptr, 4096);
    bool open = false;
    // Unless the data is the reply too, the peer answers the request as a
    // server would, so that the frames behind it are read.
    if (!(data[0] & 4)) {
        socket.m_wsClient->ProcessConnection();
        char request[4096] = {};
        const ssize_t n = recv(pair.peer, request, sizeof request - 1, MSG_DONTWAIT);
        const std::string text(request, n > 0 ? size_t(n) : 0);
        const size_t at = text.find("Sec-WebSocket-Key: ");
        if (at != std::string::npos) {
            const std::string key = text.substr(at + 19, text.find("\r\n", at) - at - 19);
            const std::string reply = "HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: " +
                                      WebSocketAcceptValue(key) + "\r\n\r\n";
            pair.Feed(reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
            open = socket.m_wsClient->ProcessConnection() == 1;
        }
    }
    InPieces(data + 1, size - 1, [&](const uint8_t* p, size_t n) {
        pair.Feed(p, n);
        if (!open) {
            const int state = socket.m_wsClient->ProcessConnection();
            open = state == 1;
            if (state == 2) return;
            if (!open) return;
        }
        socket.ReadAndProcessDataStream(nullptr);
    });
}

void Reliable(const uint8_t* data, size_t size)
{
    qxSocket socket(eSocketType_udp, 4096);
    socket.m_id = 0;
    InPieces(data, size, [&](const uint8_t* p, size_t n) {
        std::vector<uint8_t> datagram(p, p + n);
        unsigned char* payload = RelyFilterIncomingPacket(0, datagram.data(), int(n), "127.0.0.1", 9);
        if (payload) socket.HandDatagramOn(payload, datagram.data() + n);
        socket.HandOnReleased();
    });
    RelyReset();
}

}  // namespace

void NetPackets(const uint8_t* data, size_t size) { Quiet(Packets, data, size); }
void NetWebSocket(const uint8_t* data, size_t size) { Quiet(WebSocketFrames, data, size); }
void NetReliable(const uint8_t* data, size_t size) { Quiet(Reliable, data, size); }

}  // namespace solvane::fuzz
