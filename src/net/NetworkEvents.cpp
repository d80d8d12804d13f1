// The networking events: a ds_map of results queued with subtype 68.
#include <cstring>

#include "core/RValue.h"
#include "data/BufferTable.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "data/DsLock.h"
#include "net/Server.h"
#include "net/Socket.h"
#include "net/SocketTable.h"

void ThrowConnectingSocketNetworkEvent(int server, int socket, int port, int otherPort, const char* address,
                                       bool connected)
{
    DS_AutoMutex ds;
    const int map = DsMapCreate();
    DsMapAddDouble(map, "type", connected ? 1 : 2);
    DsMapAddDouble(map, "id", server);
    DsMapAddDouble(map, "socket", socket);
    DsMapAddDouble(map, "port", port);
    DsMapAddDouble(map, "other_port", otherPort);
    DsMapAddString(map, "ip", address ? address : "");
    CreateAsynEventWithDSMap(map, kNetworkEventSubtype);
}

void ThrowNetworkEvent(int socketId, int buffer, int size, const int* messageType)
{
    SOCKET_AutoMutex lock;
    DS_AutoMutex ds;
    // Filled directly (not through the script handlers): one event per
    // message, on the networking pass's hot path.
    const char* none = nullptr;
    const int map = CreateDsMap(3, "type", 3.0, none, "id", double(socketId), none, "size", double(size), none);
    const SocketSlot* slot = socketId >= 0 && socketId < kSocketSlots && g_socket_table[socketId].used
                                 ? &g_socket_table[socketId]
                                 : nullptr;
    if (slot && slot->owner) F_DsMapAdd_Internal(map, "server", double(slot->owner->m_id));
    RValue reference;
    SetRef(&reference, kBufferRefType, buffer);
    DsMapAddRValue(map, "buffer", &reference);
    const qxSocket* from = nullptr;
    if (slot) from = slot->server ? slot->server->m_socket : slot->socket;
    F_DsMapAdd_Internal(map, "ip", from ? from->m_address : "");
    F_DsMapAdd_Internal(map, "port", double(from ? from->m_port : 0));
    if (messageType) F_DsMapAdd_Internal(map, "message_type", double(*messageType));
    CreateAsynEventWithDSMapAndBuffer(map, kNetworkEventSubtype, buffer);
}

void ThrowNonBlockingConnectSocketNetworkEvent(int socketId, bool succeeded)
{
    SOCKET_AutoMutex lock;
    DS_AutoMutex ds;
    const int map = DsMapCreate();
    DsMapAddDouble(map, "type", 4);
    DsMapAddDouble(map, "socket", socketId);
    DsMapAddDouble(map, "id", socketId);
    DsMapAddDouble(map, "succeeded", succeeded ? 1 : 0);
    const qxSocket* socket = socketId >= 0 && socketId < kSocketSlots && g_socket_table[socketId].used
                                 ? g_socket_table[socketId].socket
                                 : nullptr;
    DsMapAddString(map, "ip", socket ? socket->m_address : "");
    DsMapAddDouble(map, "port", socket ? socket->m_port : 0);
    CreateAsynEventWithDSMap(map, kNetworkEventSubtype);
}
