/*
 * Runs a game server on one main socket. Init creates and binds it, listens on stream types and
 * puts it in the poll set; Process then either accepts and reads stream clients or drains waiting
 * datagrams. ProcessDataPacket handles a message by the client's login state, so handshake bytes
 * stay apart from game data. A stream client is in the poll set and the client count, and unless
 * it is a debugger also in the global socket table, so each way out has to undo all of these.
 */
#include "net/Server.h"

#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "net/PacketFormat.h"
#include "net/SocketPoll.h"
#include "net/SocketTable.h"

// Shared by all servers; a hook left null is skipped at each call.
qxServer::DebuggerHooks qxServer::s_debugger;

qxServer::qxServer(bool raw) : m_raw(raw)
{
    // A UDP length field has 16 bits, so 65,536 bytes hold an ordinary datagram. After a failed
    // allocation the size is 0, which makes ProcessUDP grow the buffer before reading.
    m_datagram = static_cast<uint8_t*>(malloc(65536));
    m_datagramSize = m_datagram ? 65536 : 0;
    Socket_EnsureStarted();
}

qxServer::~qxServer()
{
    delete m_socket;
    delete m_sets;
    free(m_datagram);
}

int qxServer::Init(eSocketType type, int port, int clientLimit, bool debugger)
{
    m_type = type;
    m_clientLimit = clientLimit;
    if (type == eSocketType_bluetooth || int(type) > 7 || int(type) < 0) return -1;
    delete m_socket;
    m_socket = new qxSocket(type, kServerMaxMessage);
    m_socket->m_debugger = debugger;
    m_socket->CreateSocket();
    if (m_socket->m_descriptor < 0) {
        DebugConsoleOutput("Error: Can't open main server socket\n");
        // Each failure from here on leaves m_socket null, so Process on a server that did not
        // start returns at once.
        delete m_socket;
        m_socket = nullptr;
        return -1;
    }
    int result = m_loopbackOnly ? m_socket->BindLoopbackPort(port) : m_socket->BindAnyPort(port);
    if (result != 0) {
        DebugConsoleOutput("cannot bind port ");
        delete m_socket;
        m_socket = nullptr;
        return result;
    }
    // Datagram types are ready once bound; only streams have connections to queue.
    if (SocketTypeIsStream(type)) {
        result = m_socket->Listen(5);
        if (result != 0) {
            DebugConsoleOutput("cannot listen on selected port");
            delete m_socket;
            m_socket = nullptr;
            return result;
        }
    }
    m_socket->m_port = port;
    m_socket->m_id = m_id;
    delete m_sets;
    m_sets = new CFD_Sets;
    m_sets->add(m_socket, true, false, false);
    return 0;
}

// Works before or after Init: Init copies m_id into the socket it makes, and a socket already
// there is updated here.
void qxServer::SetSocketID(int id)
{
    m_id = id;
    if (m_socket) m_socket->m_id = id;
}

// Keeps the set and the count in step: the count falls only when the set really gave the client
// up. The client itself is not deleted.
bool qxServer::DeleteSocket(qxSocket* client)
{
    if (!m_sets || !m_sets->remove(client)) return false;
    --m_clientCount;
    return true;
}

// With polled true, readiness comes from each socket's m_pollState; otherwise the server polls its
// own set.
void qxServer::Process(bool polled)
{
    if (!m_socket) return;
    if (SocketTypeIsStream(m_type)) ProcessTCP(polled);
    else ProcessUDP(polled);
}

void qxServer::ProcessTCP(bool polled)
{
    SOCKET_AutoMutex lock;
    if (!polled && m_sets->poll(0) <= 0) return;
    // The readable sockets are taken first: serving one may drop clients
    // and reorder the set.
    qxSocket* ready[CFD_Sets::kMaxSockets];
    int count = 0;
    for (int i = 0; i < m_sets->count(); ++i) {
        qxSocket* socket = m_sets->GetqxSocket(i);
        if (polled ? socket->m_pollState == ePoll_Ready : m_sets->FDIsSet_by_index(i, CFD_Sets::Read))
            ready[count++] = socket;
    }
    for (int r = 0; r < count; ++r) {
        qxSocket* socket = ready[r];
        if (socket == m_socket) {
            Accept();
            continue;
        }
        // Only the pointer is compared: serving an earlier socket may have deleted this one, so it
        // must not be dereferenced until it is found in the set.
        bool present = false;
        for (int i = 0; i < m_sets->count(); ++i)
            if (m_sets->GetqxSocket(i) == socket) present = true;
        if (!present) continue;
        if (!socket->ReadAndProcessDataStream(this)) ClientGone(socket);
    }
}

void qxServer::Accept()
{
    const int fd = m_socket->Accept();
    if (fd < 0) return;
    qxSocket* client = new qxSocket(fd, m_type, kServerMaxMessage, true);
    client->m_owner = this;
    client->m_raw = m_raw;
    client->SetTimeout(client->m_readTimeout, client->m_writeTimeout);
    // With a limit of 2 and two clients counted, 2 >= 2 refuses the third. The newcomer is not
    // counted yet.
    if (m_clientCount >= m_clientLimit) {
        Refuse(client);
        return;
    }
    int slot = -1;
    // A debugger client takes no table slot; slot stays -1, and the later steps test for that.
    if (m_socket->m_debugger) {
        client->m_debugger = true;
    } else {
        slot = AllocSocket();
        if (slot < 0) {
            Refuse(client);
            return;
        }
        g_socket_table[slot].socket = client;
        g_socket_table[slot].owner = this;
    }
    // Counted before the set takes it, so a failed add has to take the count back.
    ++m_clientCount;
    if (!m_sets->add(client, true, false, false)) {
        // A poll set holds 64 sockets and descriptors below 1,024.
        if (slot >= 0) FreeSocket(slot);
        else delete client;
        --m_clientCount;
        return;
    }
    client->ResolveIP();
    DebugConsoleOutput("Client(%d) Connected: %s\n", slot, client->m_address);
    // Events about this client carry the server's port as "port"; the peer's own goes in
    // "other_port".
    client->m_port = m_socket->m_port;
    if (slot >= 0) client->m_id = slot;
    // A WebSocket client must finish its upgrade first, and a raw server has no login at all.
    if (!m_raw && m_type != eSocketType_ws) {
        client->m_loginState = eLogin_Login;
        if (client->Write(kLoginGreeting, kLoginGreetingSize) < kLoginGreetingSize) {
            DebugConsoleOutput("send error");
            DropClient(client);
            return;
        }
    }
    if (m_type == eSocketType_ws) {
        client->m_loginState = eLogin_WSUpgrade;
    } else if (m_raw) {
        // Without a login to wait for, the connect event is thrown here; a client that was greeted
        // gets its event in ProcessDataPacket once its answer is accepted.
        client->m_loginState = eLogin_Connected;
        ThrowConnectingSocketNetworkEvent(m_id, client->m_id, client->m_port, client->m_otherPort, client->m_address, true);
    }
}

// Only for a client not yet in the set, the count or the table: it is deleted directly, with
// nothing to undo. A refusal that cannot be sent is just logged.
void qxServer::Refuse(qxSocket* client)
{
    client->ResolveIP();
    DebugConsoleOutput("Client Refused: %s\n", client->m_address);
    if (client->Write(kLoginRefusal, kLoginRefusalSize) < kLoginRefusalSize) DebugConsoleOutput("send error");
    client->Close();
    delete client;
}

void qxServer::ClientGone(qxSocket* client)
{
    DebugConsoleOutput("Client(%d) Disconnected: %s\n", client->m_id, client->m_address);
    // Copied first, because the client may be deleted before the event is built.
    const int state = client->m_loginState;
    const int port = client->m_port, otherPort = client->m_otherPort;
    char address[64];
    memcpy(address, client->m_address, sizeof address);
    // The debugger's hooks are told instead of game code, which gets no event.
    if (client->m_debugger) {
        if (s_debugger.disconnected) s_debugger.disconnected();
        if (s_debugger.connected) s_debugger.connected(false);
        DeleteSocket(client);
        client->Close();
        client->m_loginState = eLogin_Closed;
        delete client;
        return;
    }
    const int index = FreeSocket(client);
    if (index < 0) {
        DeleteSocket(client);
        delete client;
    }
    // A client that leaves before its login is complete goes without a disconnect event. The
    // socket id reported is the slot number FreeSocket returned.
    if (state >= eLogin_Connected && state != eLogin_Closed)
        ThrowConnectingSocketNetworkEvent(m_id, index, port, otherPort, address, false);
}

// Removes a client without the event or hooks of ClientGone, for one whose greeting or login
// failed. The pointer must not be used afterwards.
void qxServer::DropClient(qxSocket* client)
{
    if (client->m_debugger) {
        DeleteSocket(client);
        client->Close();
        delete client;
        return;
    }
    DeleteSocket(client);
    if (FreeSocket(client) < 0) delete client;
}

// After a failed login check the client has been dropped, and false tells the caller so.
bool qxServer::ProcessDataPacket(qxSocket* client, unsigned char* message, int length, const int* messageType)
{
    if (client->m_loginState == eLogin_Login) {
        // The length is tested first, so a short message is never read past its end. Of the 16
        // bytes required, the first 12 are checked: two signature words and the size, 16.
        const bool good = length >= kClientAnswerSize && ReadLE32(message) == kClientSignature1 &&
                          ReadLE32(message + 4) == kClientSignature2 && ReadLE32(message + 8) == kClientAnswerSize;
        if (!good) {
            DebugConsoleOutput("ERROR: login failed\n");
            DropClient(client);
            return false;
        }
        uint8_t answer[kServerAnswerSize];
        WriteLE32(answer, kServerSignature1);
        WriteLE32(answer + 4, kServerSignature2);
        WriteLE32(answer + 8, kServerAnswerSize);
        if (m_type == eSocketType_ws) client->SendWSPacket(answer, kServerAnswerSize, false, false);
        else client->Write(answer, kServerAnswerSize);
        if (client->m_debugger) {
            if (s_debugger.connected) s_debugger.connected(true);
        } else {
            ThrowConnectingSocketNetworkEvent(m_id, client->m_id, client->m_port, client->m_otherPort, client->m_address,
                                              true);
        }
        client->m_loginState = eLogin_Connected;
        return true;
    }
    if (client->m_loginState == eLogin_WSUpgrade) return ProcessWSLogin(client, message, length);
    const bool datagram = SocketTypeIsDatagram(m_type);
    // On a datagram server the "client" is the main socket itself, which goes through no login, so
    // its state is not held against it.
    if (client->m_loginState != eLogin_Connected && !datagram) return true;
    if (client->m_debugger) {
        // A debugger client has no slot and no id for a data event: only
        // debugger packets mean anything from it.
        if (length >= 8 && ReadLE32(message) == kDebugPacketMagic && ReadLE32(message + 4) == kDebugPacketHeaderWord &&
            s_debugger.packet)
            s_debugger.packet(client, message, length);
        return true;
    }
    // A wrapped datagram of 20 bytes may declare at most 8 of payload; then message moves on 12
    // and length becomes 8. A declared 9, or a value that turns negative as a signed number, fails
    // the test and the datagram is passed on whole, header included.
    if (datagram && length > 11 && ReadLE32(message) == kPacketMagic && ReadLE32(message + 4) == kPacketHeaderSize) {
        const int32_t payload = int32_t(ReadLE32(message + 8));
        if (payload >= 0 && payload <= length - 12) {
            message += 12;
            length = payload;
        }
    }
    client->SendDataToEvent(length, message, messageType);
    return true;
}

void qxServer::ProcessUDP(bool polled)
{
    SOCKET_AutoMutex lock;
    if (polled) {
        if (m_socket->m_pollState != ePoll_Ready) return;
    } else {
        if (m_sets->poll(0) <= 0) return;
        if (!m_sets->FDIsSet_by_qxSocket(m_socket, CFD_Sets::Read)) return;
    }
    // One ready signal can stand for several datagrams, so reading goes on until ReadFrom returns
    // less than 1.
    for (;;) {
        const int waiting = m_socket->Peek();
        if (waiting > m_datagramSize) {
            void* grown = realloc(m_datagram, size_t(m_datagramSize) + 32768);
            if (!grown) return;
            m_datagram = static_cast<uint8_t*>(grown);
            m_datagramSize += 32768;
        }
        char* sender = nullptr;
        int port = 0;
        const int n = m_socket->ReadFrom(m_datagram, unsigned(m_datagramSize), 0, &sender, &port);
        if (n < 1) break;
        if (sender) {
            // Cut to the field, always terminated.
            const size_t length = strnlen(sender, sizeof m_socket->m_address - 1);
            memcpy(m_socket->m_address, sender, length);
            m_socket->m_address[length] = '\0';
        }
        // ThrowNetworkEvent takes ip and port from the server's main socket, so the sender must be
        // stored there before the datagram is handed on. The next datagram overwrites it.
        m_socket->m_port = port;
        m_socket->m_otherPort = port;
        ProcessDataPacket(m_socket, m_datagram, n, nullptr);
    }
}
