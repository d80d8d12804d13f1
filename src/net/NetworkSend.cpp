/*
 * Turns a socket-table id into the socket that does the sending, under the socket lock, and
 * refuses ids and socket types that cannot carry a datagram.
 */
#include "net/NetworkSend.h"

#include "core/Console.h"
#include "net/Server.h"
#include "net/Socket.h"
#include "net/SocketTable.h"

int NetworkSendUDP(int socketId, const char* host, int port, const uint8_t* bytes, int size, bool wrapped,
                   const char* functionName)
{
    SOCKET_AutoMutex lock;
    if (socketId < 0 || socketId >= kSocketSlots || !g_socket_table[socketId].used) return -1;
    const SocketSlot& slot = g_socket_table[socketId];
    // A server's slot sends from the server's main socket, the one bound to its port.
    qxSocket* socket = slot.server ? slot.server->m_socket : slot.socket;
    if (!socket) return -1;
    if (SocketTypeIsStream(socket->m_type)) {
        DebugConsoleOutput("%s() - can only send UDP on UDP sockets\n", functionName);
        return -1;
    }
    return socket->SendUDPPacket(host, port, bytes, size, wrapped);
}
