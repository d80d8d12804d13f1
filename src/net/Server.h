// A server: listens on a port and serves the clients that connect (TCP and
// WebSocket), or reads the datagrams that reach the port (UDP). Game code's
// servers live in the socket table; the debugger link runs one of its own.
#pragma once

#include <cstdint>

#include "net/Socket.h"

class CFD_Sets;

constexpr int kServerDefaultClientLimit = 54;

class qxServer {
public:
    explicit qxServer(bool raw);
    ~qxServer();
    qxServer(const qxServer&) = delete;
    qxServer& operator=(const qxServer&) = delete;

    // 0 when listening, negative on failure.
    int Init(eSocketType type, int port, int clientLimit, bool debugger);
    void SetSocketID(int id);
    bool DeleteSocket(qxSocket* client);
    // With polled, the networking pass's poll has marked every socket of the
    // set (m_pollState) and the server asks the system nothing more.
    void Process(bool polled = false);
    void ProcessTCP(bool polled = false);
    void ProcessUDP(bool polled = false);
    // Handles one message from a client (or one datagram); false when the
    // client was dropped and no longer exists.
    bool ProcessDataPacket(qxSocket* client, unsigned char* message, int length, const int* messageType);
    // The HTTP upgrade of a WebSocket server's client; false when dropped.
    bool ProcessWSLogin(qxSocket* client, unsigned char* request, int length);

    // The debugger link's hooks: what a debugger client's packets, arrival
    // and departure do (null: nothing).
    struct DebuggerHooks {
        void (*packet)(qxSocket* client, unsigned char* bytes, int length) = nullptr;
        void (*connected)(bool connected) = nullptr;
        void (*disconnected)() = nullptr;
    };
    static DebuggerHooks s_debugger;

    qxSocket* m_socket = nullptr;
    CFD_Sets* m_sets = nullptr;
    uint8_t* m_datagram = nullptr;
    int32_t m_datagramSize = 0;
    int32_t m_id = -1;
    bool m_raw;
    eSocketType m_type = eSocketType_tcp;
    int32_t m_clientLimit = kServerDefaultClientLimit;
    int32_t m_clientCount = 0;
    // Init binds the loopback address only (the debugger link's default).
    bool m_loopbackOnly = false;

private:
    void Accept();
    void Refuse(qxSocket* client);
    void ClientGone(qxSocket* client);
    void DropClient(qxSocket* client);
};
