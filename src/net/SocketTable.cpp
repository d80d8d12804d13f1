#include "net/SocketTable.h"

#include <new>

#include "core/Console.h"
#include "core/Mutex.h"
#include "net/ReliableUdp.h"
#include "net/Server.h"
#include "net/Socket.h"
#include "net/SocketPoll.h"
#include "net/SocketReadiness.h"

SocketSlot g_socket_table[kSocketSlots];
int32_t g_network_timeout = 50000;
bool g_network_async_connect = false;

namespace {

bool g_started = false;
int g_usedSlots = 0;
// One past the highest slot in use: the pass looks at no slot beyond it.
int g_slotEnd = 0;

void TrimSlotEnd()
{
    while (g_slotEnd > 0 && !g_socket_table[g_slotEnd - 1].used) --g_slotEnd;
}

Mutex& SocketMutex()
{
    // Never destroyed: sockets may still be freed while statics go away.
    static Mutex* mutex = new Mutex("SocketMutex");
    return *mutex;
}

} // namespace

// How deep the calling thread is inside the lock. The pass, the servers it
// runs and the event functions each take the lock again; counted here, a
// nested take costs no call into the platform lock.
namespace {
constinit thread_local int t_socketLockDepth = 0;
} // namespace

SOCKET_AutoMutex::SOCKET_AutoMutex()
{
    if (t_socketLockDepth++ == 0) SocketMutex().Lock();
}

SOCKET_AutoMutex::~SOCKET_AutoMutex()
{
    if (--t_socketLockDepth == 0) SocketMutex().Unlock();
}

void Socket_EnsureStarted()
{
    SOCKET_AutoMutex lock;
    if (g_started) return;
    qxSocket::Startup();
    Readiness_Start();
    g_started = true;
}

int AllocSocket()
{
    SOCKET_AutoMutex lock;
    for (int i = 0; i < kSocketSlots; ++i) {
        SocketSlot& slot = g_socket_table[i];
        if (slot.used) continue;
        slot = SocketSlot{};
        slot.used = true;
        ++g_usedSlots;
        if (i >= g_slotEnd) g_slotEnd = i + 1;
        return i;
    }
    return -1;
}

void FreeSocket(int index)
{
    if (index < 0 || index >= kSocketSlots) {
        DebugConsoleOutput("FreeSocket: Specified socket %d invalid\n", index);
        return;
    }
    SOCKET_AutoMutex lock;
    SocketSlot& slot = g_socket_table[index];
    if (!slot.used) return;
    slot.used = false;
    --g_usedSlots;
    if (qxServer* server = slot.server) {
        for (SocketSlot& client : g_socket_table) {
            if (client.owner != server) continue;
            server->DeleteSocket(client.socket);
            delete client.socket;
            if (client.used) --g_usedSlots;
            client = SocketSlot{};
        }
        delete server;
    }
    if (qxSocket* socket = slot.socket) {
        if (slot.owner) slot.owner->DeleteSocket(socket);
        socket->Close();
        socket->m_loginState = eLogin_Closed;
        delete socket;
    }
    slot = SocketSlot{};
    TrimSlotEnd();
}

int FreeSocket(qxSocket* socket)
{
    SOCKET_AutoMutex lock;
    for (int i = 0; i < kSocketSlots; ++i) {
        if (g_socket_table[i].used && g_socket_table[i].socket == socket) {
            FreeSocket(i);
            return i;
        }
    }
    return -1;
}

void ClearSocketTable()
{
    SOCKET_AutoMutex lock;
    for (SocketSlot& slot : g_socket_table) slot = SocketSlot{};
    g_usedSlots = 0;
    g_slotEnd = 0;
}

int UsedSocketSlots() { return g_usedSlots; }

namespace {

// Whether the pass reads the client socket straight from its descriptor
// (a WebSocket client's data may already wait inside its client).
bool ReadsDescriptor(const qxSocket& socket)
{
    return socket.m_descriptor >= 0 && socket.m_readBuffer && !SocketTypeIsWebSocket(socket.m_type) &&
           !socket.m_backgroundConnect && !socket.m_wsConnecting && !socket.m_handshaking;
}

// One look a pass at every descriptor the pass reads (each client socket,
// each server's listening socket and clients), at the ring's reports or by
// one poll, instead of a select per server and a read attempt per socket.
// False when it failed: then every socket is NotPolled and each reader asks
// for itself, as servers do.
bool PollTable()
{
    qxSocket* sockets[kSocketSlots + CFD_Sets::kMaxSockets];
    int count = 0;
    bool complete = true;
    for (int i = 0; i < g_slotEnd; ++i) {
        SocketSlot& slot = g_socket_table[i];
        if (!slot.used) continue;
        if (slot.socket) {
            slot.socket->m_pollState = ePoll_NotPolled;
            if (!slot.owner && ReadsDescriptor(*slot.socket)) sockets[count++] = slot.socket;
        } else if (slot.server && slot.server->m_sets) {
            const CFD_Sets& set = *slot.server->m_sets;
            for (int i = 0; i < set.count(); ++i) {
                if (count == int(sizeof sockets / sizeof *sockets)) {
                    complete = false;
                    break;
                }
                sockets[count++] = set.GetqxSocket(i);
            }
        }
    }
    if (Readiness_UsesRing()) return Readiness_Mark(sockets, count) && complete;
    return PollReadable(sockets, count) && complete;
}

} // namespace

void ProcessNetworking()
{
    // A game that never opened a socket pays nothing here.
    if (!g_started) return;
    const bool rescoped = qxSocket::CheckMulticastScopes();
    SOCKET_AutoMutex lock;
    const bool polled = PollTable();
    for (int i = 0; i < g_slotEnd; ++i) {
        SocketSlot& slot = g_socket_table[i];
        if (!slot.used) continue;
        if (qxSocket* socket = slot.socket) {
            if (rescoped && socket->m_multicast) socket->UpdateMulticastGroups(qxSocket::GetMulticastScopes());
            socket->ProcessWrap();
        } else if (qxServer* server = slot.server) {
            qxSocket* listening = server->m_socket;
            if (rescoped && listening && listening->m_multicast)
                listening->UpdateMulticastGroups(qxSocket::GetMulticastScopes());
            server->Process(polled);
            continue;
        }
        // ProcessWrap may have closed it, and an event handler cannot run
        // here, so the slot still holds the same socket.
        qxSocket* socket = slot.used ? slot.socket : nullptr;
        if (!socket || !socket->m_readBuffer || slot.owner) continue;
        if (socket->m_backgroundConnect || socket->m_wsConnecting || socket->m_handshaking) continue;
        if (socket->m_pollState == ePoll_Idle) continue;
        if (SocketTypeIsStream(socket->m_type)) socket->ReadAndProcessDataStream(nullptr);
        else if (SocketTypeIsDatagram(socket->m_type)) socket->ProcessUDP();
    }
    RelyTick();
}

void PollServersOnly()
{
    SOCKET_AutoMutex lock;
    for (SocketSlot& slot : g_socket_table)
        if (slot.used && slot.server) slot.server->Process();
}

void QuitNetworkingFunctions()
{
    for (int i = 0; i < kSocketSlots; ++i) FreeSocket(i);
    // The readiness ring's descriptor ends with the game; a later game's
    // first socket starts networking again.
    SOCKET_AutoMutex lock;
    Readiness_Stop();
    g_started = false;
}
