/*
 * Announces the game to a debugger host by UDP, using one slot of the shared socket table and a
 * fixed eight-byte message. The address has to be set before DebuggerCreateIPSocket, which does
 * nothing while the host is empty. Creating the socket records its slot and raises
 * bDebuggerPingIP; destroying it frees the slot and clears both. The socket table is touched only
 * under SOCKET_AutoMutex.
 */
#include <cstring>
#include <string>

#include "core/Console.h"
#include "core/Timing.h"
#include "debug/link/DebugLink.h"
#include "net/Socket.h"
#include "net/SocketTable.h"

bool bDebuggerPingIP = false;
int32_t DebuggerIPSocket = -1;

namespace {

std::string g_PingHost;
int g_PingPort = 0;
int64_t g_LastPingTime = 0;

} // namespace

void Debug_SetPingAddress(const char* host, int port)
{
    g_PingHost = host ? host : "";
    g_PingPort = port;
}

void DebuggerCreateIPSocket()
{
    if (g_PingHost.empty()) return;
    DebugConsoleOutput("DebuggerCreateIPSocket\n");
    Socket_EnsureStarted();
    SOCKET_AutoMutex lock;
    const int slot = AllocSocket();
    if (slot < 0) return;
    qxSocket* socket = new qxSocket(eSocketType_udp, kSocketMaxMessage);
    g_socket_table[slot].socket = socket;
    socket->m_id = slot;
    socket->AllocateBuffer(65536);
    socket->CreateSocket();
    DebuggerIPSocket = slot;
    bDebuggerPingIP = true;
    // Zero puts the last ping far in the past, so the first one need not wait out a full interval.
    g_LastPingTime = 0;
}

void DebuggerDestroyIPSocket()
{
    if (DebuggerIPSocket < 0) return;
    DebugConsoleOutput("DebuggerDestroyIPSocket %d\n", DebuggerIPSocket);
    SOCKET_AutoMutex lock;
    FreeSocket(DebuggerIPSocket);
    DebuggerIPSocket = -1;
    bDebuggerPingIP = false;
}

void DebuggerPingIP()
{
    const int64_t now = Timing_Time();
    if (now - g_LastPingTime <= 500000) return;
    SOCKET_AutoMutex lock;
    // Stamped before the slot checks, so a missing socket also waits out the interval instead of
    // logging on each call.
    g_LastPingTime = now;
    DebugConsoleOutput("PingIP %s Port:%d\n", g_PingHost.c_str(), g_PingPort);
    if (DebuggerIPSocket < 0 || DebuggerIPSocket >= kSocketSlots) return;
    const SocketSlot& slot = g_socket_table[DebuggerIPSocket];
    if (!slot.used || !slot.socket) return;
    static const unsigned char kPing[8] = {'Q', 'B', 'S', ':', 'P', 'i', 'n', 'g'};
    const int sent = slot.socket->SendUDPPacket(g_PingHost.c_str(), g_PingPort, kPing, 8, true);
    DebugConsoleOutput("---sent= %d\n", sent);
}
