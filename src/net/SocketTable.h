// The 64-slot table of every socket and server that game code can name
// (the socket id is the slot index), "SocketMutex" that guards it and all
// reached from it, the per-step networking pass and the networking events
// (asynchronous event subtype 68).
#pragma once

#include <cstdint>

class qxSocket;
class qxServer;

constexpr int kSocketSlots = 64;
constexpr int kNetworkEventSubtype = 68;

struct SocketSlot {
    bool used = false;
    qxSocket* socket = nullptr;  // owned
    qxServer* server = nullptr;  // owned
    qxServer* owner = nullptr;   // the server that accepted the client
};

extern SocketSlot g_socket_table[kSocketSlots];

// Limit (milliseconds) for connecting, the WebSocket opening and each
// handshake step; connects finish in the background when set.
extern int32_t g_network_timeout;
extern bool g_network_async_connect;

// Scoped lock of the recursive "SocketMutex" (made on first use).
class SOCKET_AutoMutex {
public:
    SOCKET_AutoMutex();
    ~SOCKET_AutoMutex();
    SOCKET_AutoMutex(const SOCKET_AutoMutex&) = delete;
    SOCKET_AutoMutex& operator=(const SOCKET_AutoMutex&) = delete;
};

// Starts the socket layer once (qxSocket::Startup).
void Socket_EnsureStarted();
// The lowest unused slot, taken and cleared; -1 when all 64 are used.
int AllocSocket();
void FreeSocket(int index);
// Frees the lowest slot holding this socket; its index, or -1.
int FreeSocket(qxSocket* socket);
// Empties every slot without destroying anything (start-up).
void ClearSocketTable();
// The number of used slots: the networking pass does nothing without one.
int UsedSocketSlots();
void ProcessNetworking();
void PollServersOnly();
void QuitNetworkingFunctions();

void ThrowConnectingSocketNetworkEvent(int server, int socket, int port, int otherPort, const char* address,
                                       bool connected);
void ThrowNetworkEvent(int socket, int buffer, int size, const int* messageType);
void ThrowNonBlockingConnectSocketNetworkEvent(int socket, bool succeeded);
