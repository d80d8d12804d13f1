// The networking script functions: sockets and servers in the socket table,
// connecting, sending, resolving and the layer's options. What arrives
// comes back later as networking events.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "data/BufferTable.h"
#include "net/NetworkSend.h"
#include "net/ReliableUdp.h"
#include "net/Server.h"
#include "net/Socket.h"
#include "net/SocketTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/BuiltinValues.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"

namespace {

using Args = RValue*;

// The buffer an argument names, or null (no message).
IBuffer* BufferArgument(Args args, int index)
{
    // A negative result stands for no buffer, and callers must test for null before using what
    // they get. Most just return; network_send_broadcast raises an error.
    const int32_t buffer = QXGetRef(args, index, kBufferRefType, static_cast<RefValidator>(nullptr), true, true);
    return buffer < 0 ? nullptr : GetIBuffer(buffer);
}

// A size counts bytes from the start of the buffer's data: held to what
// the buffer has.
int ClampedSize(IBuffer* buffer, int size) { return std::clamp<int64_t>(size, 0, buffer->Size()); }

SocketSlot* UsedSlot(int id)
{
    // The range is tested before the table is indexed, so any number a script passes is accepted
    // here. Callers take SOCKET_AutoMutex first and keep it for as long as they use the slot.
    if (id < 0 || id >= kSocketSlots || !g_socket_table[id].used) return nullptr;
    return &g_socket_table[id];
}

// For a server this is its listening socket. Either pointer may be null, so callers test the
// result.
qxSocket* SlotSocket(SocketSlot* slot) { return slot->server ? slot->server->m_socket : slot->socket; }

void CreateSocket(RValue& result, Args args, bool ext)
{
    // Set first, so every early return below reports failure without further work.
    SetReal(&result, -1);
    Socket_EnsureStarted();
    const int type = QXGetInt32(args, 0);
    if (type == eSocketType_bluetooth) {
        QXError("Error: Bluetooth not yet implemented");
        return;
    }
    // Held from the allocation to the end, so no other holder of the lock meets a slot that is
    // taken but not yet filled in.
    SOCKET_AutoMutex lock;
    const int slot = AllocSocket();
    if (slot < 0) {
        QXError("Cannot allocate any more sockets");
        return;
    }
    qxSocket* socket = new qxSocket(eSocketType(type), kSocketMaxMessage);
    socket->Init();
    // The socket enters the table before anything that can fail, so that a failed bind can be
    // undone by a single FreeSocket(slot).
    g_socket_table[slot].socket = socket;
    socket->m_id = slot;
    socket->AllocateBuffer(65536);
    // The ext form creates the system socket now and binds it to the port in the second argument;
    // eSocketType_reserved3 skips the bind and that argument is not even read. The plain form does
    // this step only for datagram types and leaves the others without it.
    if (ext) {
        socket->CreateSocket();
        if (type != eSocketType_reserved3 && socket->BindAnyPort(QXGetInt32(args, 1)) != 0) {
            FreeSocket(slot);
            return;
        }
    } else if (SocketTypeIsDatagram(type)) {
        socket->CreateSocket();
    }
    SetReal(&result, slot);
}

void F_NETWORK_Create_Socket(RValue& result, CInstance*, CInstance*, int, Args args) { CreateSocket(result, args, false); }
void F_NETWORK_Create_Socket_Ext(RValue& result, CInstance*, CInstance*, int, Args args) { CreateSocket(result, args, true); }

void CreateServer(RValue& result, Args args, bool raw)
{
    SetReal(&result, -1);
    Socket_EnsureStarted();
    const int type = QXGetInt32(args, 0);
    const int port = QXGetInt32(args, 1);
    const int limit = QXGetInt32(args, 2);
    // Accepted limits run from 1 to kServerDefaultClientLimit, both included. This and the type
    // checks come before AllocSocket, so a refused call has no slot to give back.
    if (limit < 1) {
        QXError("Maximum number of clients for server cannot be less than 1");
        return;
    }
    if (limit > kServerDefaultClientLimit) {
        QXError("Maximum number of clients for server must be less than %d on this platform", kServerDefaultClientLimit);
        return;
    }
    if (type == eSocketType_bluetooth) {
        QXError("Error: Bluetooth not yet implemented");
        return;
    }
    if (type == eSocketType_wss) {
        QXError("Error: WSS not yet implemented");
        return;
    }
    SOCKET_AutoMutex lock;
    const int slot = AllocSocket();
    if (slot < 0) {
        QXError("Cannot allocate anymore sockets");
        return;
    }
    qxServer* server = new qxServer(raw);
    g_socket_table[slot].server = server;
    server->SetSocketID(slot);
    // The server is already in its slot and knows its id when it starts. On failure FreeSocket
    // releases the slot, and the result is still -1.
    if (server->Init(eSocketType(type), port, limit, false) != 0) {
        FreeSocket(slot);
        return;
    }
    server->SetSocketID(slot);
    SetReal(&result, slot);
}

void F_NETWORK_Create_Server(RValue& result, CInstance*, CInstance*, int, Args args) { CreateServer(result, args, false); }
void F_NETWORK_Create_Server_Raw(RValue& result, CInstance*, CInstance*, int, Args args) { CreateServer(result, args, true); }

// The client socket a connect names; null (nothing done) for an id past the
// table, an unused slot or a server.
qxSocket* ConnectTarget(int id)
{
    // A slot with an owner is refused just like a server's: only a socket that stands on its own
    // may be connected.
    SocketSlot* slot = UsedSlot(id);
    return slot && !slot->server && !slot->owner ? slot->socket : nullptr;
}

// Restores the background-connect setting when the call returns.
struct AsyncScope {
    // Member initialisers run before the constructor body, so saved gets the old setting before it
    // is overwritten. In the connect functions this object is declared after the lock and so is
    // destroyed first, which puts the setting back while the lock is still held.
    bool saved = g_network_async_connect;
    AsyncScope() { g_network_async_connect = true; }
    ~AsyncScope() { g_network_async_connect = saved; }
};

// What the four connect functions share: the result they start from, the
// layer's start, the checks that raise script errors (the argument count
// only for the two that wrap) and the raw flag. Gives the client socket
// named, or null, with the result -1, when there is none. The caller holds
// the lock.
qxSocket* BeginConnect(RValue& result, double initial, int argc, Args args, bool raw)
{
    // A wrong argument count or negative id raises an error and keeps initial; an id that names no
    // client socket gives -1 quietly. For network_connect, which starts from 0, a call with id -1
    // therefore returns 0, while one with an unused id 9 returns -1.
    SetReal(&result, initial);
    Socket_EnsureStarted();
    if (!raw && argc != 3) {
        QXError("Illegal argument count");
        return nullptr;
    }
    const int id = QXGetInt32(args, 0);
    if (id < 0) {
        QXError("Illegal socket index");
        return nullptr;
    }
    qxSocket* socket = ConnectTarget(id);
    // The raw flag is recorded on the socket at connect time; the send functions read it later to
    // warn about mixing the two kinds of call.
    if (!socket) SetReal(&result, -1);
    else socket->m_raw = raw;
    return socket;
}

void F_NETWORK_Connect(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    SOCKET_AutoMutex lock;
    qxSocket* socket = BeginConnect(result, 0, argc, args, false);
    if (!socket) return;
    // ConnectWrap's own return value goes straight to the script, unlike the async form below,
    // which returns the socket id.
    SetReal(&result, socket->ConnectWrap(QXGetString(args, 1), QXGetInt32(args, 2), true));
}

void F_NETWORK_Connect_ASync(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    SOCKET_AutoMutex lock;
    qxSocket* socket = BeginConnect(result, -1, argc, args, false);
    if (!socket) return;
    AsyncScope async;
    // A value of 0 or more means the attempt got under way, and the script receives the socket id
    // to match against later events. Otherwise the -1 from BeginConnect stands.
    if (socket->ConnectWrap(QXGetString(args, 1), QXGetInt32(args, 2), true) >= 0) SetReal(&result, socket->m_id);
}

void F_NETWORK_Connect_ex(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    SOCKET_AutoMutex lock;
    qxSocket* socket = BeginConnect(result, -1, argc, args, true);
    if (!socket) return;
    const char* host = QXGetString(args, 1);
    const int port = QXGetInt32(args, 2);
    // WebSocket types go through ConnectWrap even in raw mode, with its last argument false; other
    // types use the plain Connect.
    if (SocketTypeIsWebSocket(socket->m_type)) SetReal(&result, socket->ConnectWrap(host, port, false));
    else SetReal(&result, socket->Connect(host, port));
}

void F_NETWORK_Connect_ASync_ex(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    SOCKET_AutoMutex lock;
    qxSocket* socket = BeginConnect(result, -1, argc, args, true);
    if (!socket) return;
    AsyncScope async;
    // Unlike the blocking raw form, this one uses ConnectWrap for every socket type, with the same
    // false as last argument.
    if (socket->ConnectWrap(QXGetString(args, 1), QXGetInt32(args, 2), false) >= 0) SetReal(&result, socket->m_id);
}

// The stream socket a send names; null, after saying why, for a server or a
// socket that is not a stream (nothing for an unused id).
qxSocket* StreamSendTarget(int id, const char* name)
{
    // Failures here are console messages, not script errors, and an unused id is silent. The name
    // is used only in those messages, so one check can serve both send functions.
    SocketSlot* slot = UsedSlot(id);
    if (!slot) return nullptr;
    if (slot->server) {
        DebugConsoleOutput("%s() - can only be used on TCP sockets (not servers)\n", name);
        return nullptr;
    }
    qxSocket* socket = slot->socket;
    if (!socket || !SocketTypeIsStream(socket->m_type)) {
        DebugConsoleOutput("%s() - can only be used on TCP sockets\n", name);
        return nullptr;
    }
    return socket;
}

void F_NETWORK_Send_Packet(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, -1);
    SOCKET_AutoMutex lock;
    qxSocket* socket = StreamSendTarget(QXGetInt32(args, 0), "network_send_packet");
    if (!socket) return;
    // Only a warning: the packet is still sent.
    if (socket->m_raw)
        DebugConsoleOutput("WARNING: network_send_packet() called on RAW socket - you appear to be mixing raw/non-raw APIs.\n");
    IBuffer* buffer = BufferArgument(args, 1);
    if (!buffer) return;
    // With a 100-byte buffer, a requested size of 500 becomes 100 and -5 becomes 0.
    const int size = ClampedSize(buffer, QXGetInt32(args, 2));
    // The third argument is true here and false in network_send_raw; it marks a wrapped packet.
    // The last one, which selects text, stays false.
    if (SocketTypeIsWebSocket(socket->m_type)) SetReal(&result, socket->SendWSPacket(buffer->Data(), size, true, false));
    else SetReal(&result, socket->SendPacket(buffer->Data(), size));
}

void F_NETWORK_Send_Raw(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(&result, -1);
    const int options = argc > 3 ? QXGetInt32(args, 3) : 0;
    if (argc > 3) {
        // Tested before the range, so 3 and 7 get the message about combined use while 4 and -4
        // get the one about invalid options. Past both tests options is 0, 1 or 2. All this
        // happens before the lock and the socket lookup, so bad options are reported even with an
        // unused id.
        if ((options & 3) == 3) {
            QXError("network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
            return;
        }
        if (options > 3 || options < 0) {
            QXError("network_send_raw() - Invalid 'options' parameter");
            return;
        }
    }
    SOCKET_AutoMutex lock;
    qxSocket* socket = StreamSendTarget(QXGetInt32(args, 0), "network_send_raw");
    if (!socket) return;
    if (!socket->m_raw)
        DebugConsoleOutput("WARNING: network_send_raw() called on NON-RAW socket - you appear to be mixing raw/non-raw APIs.\n");
    IBuffer* buffer = BufferArgument(args, 1);
    if (!buffer) return;
    const int size = ClampedSize(buffer, QXGetInt32(args, 2));
    // A socket owned by a WebSocket server may not carry a WebSocket type itself, so its owner's
    // type is asked as well. Without that, replies to such clients would go out unframed.
    if (SocketTypeIsWebSocket(socket->m_type) || (socket->m_owner && socket->m_owner->m_type == eSocketType_ws)) {
        SetReal(&result, socket->SendWSPacket(buffer->Data(), size, false, options == 2));
        return;
    }
    // Binary and text are kinds of WebSocket message; a plain stream has no such thing, so only 0
    // may pass to the bare write below.
    if (options == 1) {
        QXError("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
        return;
    }
    if (options == 2) {
        QXError("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
        return;
    }
    SetReal(&result, socket->Write(buffer->Data(), unsigned(size)));
}

void SendUDP(RValue& result, Args args, bool wrapped, const char* name)
{
    SetReal(&result, -1);
    SOCKET_AutoMutex lock;
    const int id = QXGetInt32(args, 0);
    SocketSlot* slot = UsedSlot(id);
    IBuffer* buffer = BufferArgument(args, 3);
    // An unused id or a missing buffer ends the call with -1 and no message.
    if (!slot || !buffer) return;
    const char* host = QXGetString(args, 1);
    const int port = QXGetInt32(args, 2);
    const int size = ClampedSize(buffer, QXGetInt32(args, 4));
    // The reliable route needs three things: the wrapped call, a client socket rather than a
    // server, and m_reliable, which network_set_config switches with options 2 and 3. A raw send
    // therefore takes the ordinary route even on a reliable socket.
    if (wrapped && slot->socket && !slot->server && slot->socket->m_reliable) {
        if (SocketTypeIsStream(slot->socket->m_type)) {
            DebugConsoleOutput("%s() - can only send UDP on UDP sockets\n", name);
            return;
        }
        SetReal(&result, RelySendReliable(id, host, port, buffer->Data(), size));
        return;
    }
    // Servers come this way as well, since the id and not a socket pointer is passed on; name goes
    // along for messages.
    SetReal(&result, NetworkSendUDP(id, host, port, buffer->Data(), size, wrapped, name));
}

void F_NETWORK_Send_UDP(RValue& result, CInstance*, CInstance*, int, Args args) { SendUDP(result, args, true, "network_send_udp"); }
void F_NETWORK_Send_UDP_Raw(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SendUDP(result, args, false, "network_send_udp_raw");
}

void F_NETWORK_Send_Broadcast(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(&result, -1);
    Socket_EnsureStarted();
    IBuffer* buffer = BufferArgument(args, 2);
    if (!buffer) {
        QXError("Illegal Buffer ID");
        return;
    }
    SOCKET_AutoMutex lock;
    const int id = QXGetInt32(args, 0);
    SocketSlot* slot = UsedSlot(id);
    if (!slot) {
        DebugConsoleOutput("network_send_broadcast - invalid socket ID specified (%d)\n", id);
        return;
    }
    // A server may broadcast too, through its listening socket, as long as that is not a stream.
    qxSocket* socket = SlotSocket(slot);
    if (!socket || SocketTypeIsStream(socket->m_type)) {
        DebugConsoleOutput("network_send_broadcast - can only send broadcast on UDP sockets\n");
        return;
    }
    // Registered with three arguments but reading a fourth, the size: a
    // call that gives only three sends the whole buffer instead of reading
    // past what it was given.
    const int size = argc > 3 ? ClampedSize(buffer, QXGetInt32(args, 3)) : ClampedSize(buffer, INT32_MAX);
    const int sent = socket->Broadcast(QXGetInt32(args, 1), buffer->Data(), size);
    // A negative code is passed on unchanged. Otherwise the script gets the clamped size, not
    // Broadcast's own count: asking for 500 from a 100-byte buffer reports 100.
    SetReal(&result, sent < 0 ? sent : size);
}

void F_NETWORK_Resolve(RValue& result, CInstance*, CInstance*, int, Args args)
{
    Socket_EnsureStarted();
    // The array belongs to this function, so it is released with delete[], but only after SetText
    // has read it. A null result becomes empty text, and delete[] on null does nothing.
    char* text = qxSocket::ResolveToString(QXGetString(args, 0));
    builtin::SetText(&result, text ? text : "");
    delete[] text;
}

void F_NETWORK_Destroy_Socket(RValue&, CInstance*, CInstance*, int, Args args) { FreeSocket(QXGetInt32(args, 0)); }

void F_NETWORK_Set_Timeout(RValue& result, CInstance*, CInstance*, int, Args args)
{
    // An unused id leaves this 0. Servers are accepted, in which case the timeouts go to their
    // listening socket.
    SetReal(&result, 0);
    SOCKET_AutoMutex lock;
    SocketSlot* slot = UsedSlot(QXGetInt32(args, 0));
    if (!slot) return;
    if (qxSocket* socket = SlotSocket(slot)) SetReal(&result, socket->SetTimeout(QXGetInt32(args, 1), QXGetInt32(args, 2)));
}

// Options 0 and 1 change settings of the whole layer and need no socket. Options 2 to 8 act on the
// socket named by the second argument, under the lock. The result stays 0 except for option 4,
// which returns what AvoidTimeWait gives.
void F_NETWORK_Set_Config(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(&result, 0);
    // A call without arguments becomes option -1 and ends in the unknown parameter error.
    const int option = argc > 0 ? QXGetInt32(args, 0) : -1;
    // Any number of arguments is accepted: an option whose value is missing
    // changes nothing.
    if (option == 0) {
        if (argc > 1) g_network_timeout = QXGetInt32(args, 1);
        return;
    }
    if (option == 1) {
        if (argc > 1) g_network_async_connect = QXGetBool(args, 1);
        return;
    }
    if (option < 2 || option > 8) {
        QXError("network_set_config : unknown parameter");
        return;
    }
    SOCKET_AutoMutex lock;
    SocketSlot* slot = argc > 1 ? UsedSlot(QXGetInt32(args, 1)) : nullptr;
    // A missing or unused id is ignored without an error.
    if (!slot) return;
    qxSocket* socket = SlotSocket(slot);
    switch (option) {
    case 2:
    case 3:
        if (slot->server) {
            QXError(option == 2 ? "unable to enable reliable UDP on a server it must be a socket"
                                : "unable to disable reliable UDP on a server it must be a socket");
            return;
        }
        // Option 2 switches reliable sending on and 3 switches it off; SendUDP reads this flag at
        // each call.
        if (socket) socket->m_reliable = option == 2;
        break;
    case 4:
        if (socket) SetReal(&result, socket->AvoidTimeWait());
        break;
    case 5:
        if (slot->server) {
            QXError("unable to set WS Protocol on a server it must be a socket");
            return;
        }
        if (socket) {
            // The string comes from strdup, so it must be released with free and never with
            // delete. The old one goes first, or it would leak on each change; a missing third
            // argument stores empty text.
            free(socket->m_wsProtocol);
            socket->m_wsProtocol = strdup(argc > 2 ? QXGetString(args, 2) : "");
        }
        break;
    case 6:
    case 7:
        // Option 6 turns multicast on, 7 turns it off.
        if (socket) socket->SetMulticast(option == 6);
        break;
    case 8:
        // Replaces the kSocketMaxMessage limit the socket was created with; a negative value is
        // stored as 0.
        if (socket && argc > 2) socket->m_maxMessageSize = std::max(0, QXGetInt32(args, 2));
        break;
    }
}

} // namespace

// Clears the socket table before any function is registered, so scripts start with no used slot;
// calling this again with sockets open would clear their slots too. The number is the registered
// argument count, and -1 allows any number. Functions with an optional last argument, such as
// network_send_raw, are registered without it and test argc.
void InitNetworkingFunctions()
{
    ClearSocketTable();
    Function_Add("network_create_socket", F_NETWORK_Create_Socket, 1, false);
    Function_Add("network_create_socket_ext", F_NETWORK_Create_Socket_Ext, 2, false);
    Function_Add("network_create_server", F_NETWORK_Create_Server, 3, false);
    Function_Add("network_create_server_raw", F_NETWORK_Create_Server_Raw, 3, false);
    Function_Add("network_connect", F_NETWORK_Connect, 3, false);
    Function_Add("network_connect_raw", F_NETWORK_Connect_ex, 3, false);
    Function_Add("network_connect_async", F_NETWORK_Connect_ASync, 3, false);
    Function_Add("network_connect_raw_async", F_NETWORK_Connect_ASync_ex, 3, false);
    Function_Add("network_send_packet", F_NETWORK_Send_Packet, 3, false);
    Function_Add("network_send_raw", F_NETWORK_Send_Raw, 3, false);
    Function_Add("network_send_broadcast", F_NETWORK_Send_Broadcast, 3, false);
    Function_Add("network_send_udp", F_NETWORK_Send_UDP, 5, false);
    Function_Add("network_send_udp_raw", F_NETWORK_Send_UDP_Raw, 5, false);
    Function_Add("network_resolve", F_NETWORK_Resolve, 1, false);
    Function_Add("network_destroy", F_NETWORK_Destroy_Socket, 1, false);
    Function_Add("network_set_timeout", F_NETWORK_Set_Timeout, 3, false);
    Function_Add("network_set_config", F_NETWORK_Set_Config, -1, false);
}
