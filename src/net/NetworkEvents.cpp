// The networking events: a ds_map of results queued with subtype 68.
#include <cstdio>
#include <cstring>

#include "core/RValue.h"
#include "core/RefString.h"
#include "data/BufferTable.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "data/DsLock.h"
#include "data/DsMap.h"
#include "data/DsTable.h"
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

namespace {

// A key of the data event, made and hashed once.
struct EventKey {
    RValue value;
    uint32_t hash;
    explicit EventKey(const char* text) : value(DsStringValue(text)), hash(DsMapHashKey(&value)) {}
};

// The data event's keys: an event is filled for every message on the
// networking pass's hot path, into a fresh map where each key is new.
struct DataEventKeys {
    EventKey type{"type"}, id{"id"}, size{"size"}, server{"server"}, buffer{"buffer"}, ip{"ip"}, port{"port"},
        messageType{"message_type"};
};

const DataEventKeys& Keys()
{
    static const DataEventKeys* keys = new DataEventKeys;
    return *keys;
}

// The address text each slot's data events carried last, as a string
// value: shared by its events while the address stays the same.
struct AddressValue {
    char text[sizeof(qxSocket::m_address)] = {};
    RValue value = DsStringValue("");
};

const RValue& AddressOf(int slot, const char* text)
{
    static AddressValue* values = new AddressValue[kSocketSlots];
    AddressValue& a = values[slot];
    if (strcmp(a.text, text) != 0) {
        RELEASE_RValue(&a.value);
        a.value = DsStringValue(text);
        snprintf(a.text, sizeof a.text, "%s", text);
    }
    return a.value;
}

void AddNumber(CDS_Map* map, const EventKey& key, double number)
{
    RValue value;
    SetReal(&value, number);
    map->AddNew(&key.value, &value, key.hash);
}

void AddValue(CDS_Map* map, const EventKey& key, const RValue& value) { map->AddNew(&key.value, &value, key.hash); }

} // namespace

void ThrowNetworkEvent(int socketId, int buffer, int size, const int* messageType)
{
    SOCKET_AutoMutex lock;
    // Filled directly (not through the script handlers) and privately
    // before it is filed: one event per message.
    const DataEventKeys& k = Keys();
    CDS_Map* map = new CDS_Map();
    AddNumber(map, k.type, 3);
    AddNumber(map, k.id, socketId);
    AddNumber(map, k.size, size);
    const bool known = socketId >= 0 && socketId < kSocketSlots && g_socket_table[socketId].used;
    const SocketSlot* slot = known ? &g_socket_table[socketId] : nullptr;
    if (slot && slot->owner) AddNumber(map, k.server, slot->owner->m_id);
    RValue reference;
    SetRef(&reference, kBufferRefType, buffer);
    AddValue(map, k.buffer, reference);
    const qxSocket* from = nullptr;
    if (slot) from = slot->server ? slot->server->m_socket : slot->socket;
    if (from) {
        AddValue(map, k.ip, AddressOf(socketId, from->m_address));
    } else {
        RValue none = DsStringValue("");
        AddValue(map, k.ip, none);
        RELEASE_RValue(&none);
    }
    AddNumber(map, k.port, from ? from->m_port : 0);
    if (messageType) AddNumber(map, k.messageType, *messageType);
    DS_AutoMutex ds;
    CreateAsynEventWithDSMapAndBuffer(DsTableOf(DS_CLASS_MAP).Allocate(map), kNetworkEventSubtype, buffer);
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
