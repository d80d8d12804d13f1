// The runtime's one socket object: an IPv6 (dual-stack) descriptor with the
// buffers, flags and counters of the packet layer, servers, WebSocket
// framing, reliable UDP, the connection sequence and multicast. The
// platform half (SocketPlatform.cpp) is the only code that calls the
// operating system's socket interface.
#pragma once

#include <cstdint>
#include <set>

#include "net/Reassembly.h"

struct sockaddr;
class qxServer;
class WebSocketURL;
class RawWebSocketClient;

enum eSocketType : int32_t {
    eSocketType_tcp = 0,
    eSocketType_udp = 1,
    eSocketType_bluetooth = 2,
    eSocketType_reserved3 = 3,
    eSocketType_reserved4 = 4,
    eSocketType_reserved5 = 5,
    eSocketType_ws = 6,
    eSocketType_wss = 7,
};

// Stream class {0, 3, 6, 7}; datagram class {1, 4, 5}.
inline bool SocketTypeIsStream(int type) { return type == 0 || type == 3 || type == 6 || type == 7; }
inline bool SocketTypeIsDatagram(int type) { return type == 1 || type == 4 || type == 5; }
inline bool SocketTypeIsWebSocket(int type) { return type == 6 || type == 7; }

enum eLoginState : int32_t {
    eLogin_Idle = 0,
    eLogin_Login = 1,
    eLogin_Connected = 2,
    eLogin_Closed = 3,
    eLogin_WSUpgrade = 4,
};

// The largest message a script-made socket takes, and a server's sockets.
constexpr int32_t kSocketMaxMessage = 67108864;
constexpr int32_t kServerMaxMessage = 4194304;

class qxSocket {
public:
    qxSocket(eSocketType type, int32_t maxMessageSize);
    // Adopts a connected descriptor (an accepted client); a 4,096-byte read
    // buffer when asked.
    qxSocket(int descriptor, eSocketType type, int32_t maxMessageSize, bool allocateBuffer);
    ~qxSocket();
    qxSocket(const qxSocket&) = delete;
    qxSocket& operator=(const qxSocket&) = delete;

    int Init() { return 0; }
    static int Startup();
    void AllocateBuffer(int32_t size);

    // Platform half.
    int CreateSocket();
    int Bind(const sockaddr* address, int length);
    int BindAnyPort(int port);
    // Bound to the IPv4 loopback address only (127.0.0.1): reachable from
    // this machine alone.
    int BindLoopbackPort(int port);
    int Listen(int backlog);
    int Accept();
    int Connect(const char* host, int port);
    static uint8_t* Resolve(const char* host);  // 28-byte IPv6 address, owned by the caller (delete[])
    static char* ResolveToString(const char* host);  // owned text (delete[]), or null
    static bool SockaddrGetIP(const sockaddr* address, char* out, unsigned long size);
    int ResolveIP();
    int Read(void* buffer, unsigned int size, unsigned int flags);
    int ReadFrom(void* buffer, unsigned int size, unsigned int flags, char** addressText, int* port);
    int Peek();
    int Write(const void* bytes, unsigned int size);
    // Writes two pieces as one run of bytes, in one call when the socket
    // takes them at once (a packet's header and its payload, uncopied).
    int WriteTwo(const void* first, unsigned int firstSize, const void* second, unsigned int secondSize);
    int SendTo(const char* host, int port, const unsigned char* bytes, int size);
    int Close();
    // Ends the connection both ways while the descriptor stays open: the
    // next poll reads the end and the owner drops the client as usual.
    void Shutdown();
    int SetTimeout(int read, int write);
    int AvoidTimeWait();
    int ProcessBackgroundConnect();

    // Packets and messages.
    int SendPacket(const unsigned char* payload, int length);
    int SendUDPPacket(const char* host, int port, const unsigned char* payload, int length, bool wrapped);
    bool UnpackQBS(unsigned char** start, unsigned char** end, unsigned char** message, int* length);
    bool ReadAndProcessDataStream(qxServer* server);
    void ProcessUDP();
    // One datagram's data (after the reliable filter) to a data event.
    void HandDatagramOn(unsigned char* start, unsigned char* end);
    // Reliable datagrams of this socket that came into order, to data events.
    void HandOnReleased();
    void SendDataToEvent(int length, const unsigned char* message, const int* messageType);
    int ProcessQBSHandshake();
    int ProcessQBSHandshakeData1();
    int ProcessQBSHandshakeData2();

    // WebSocket framing on a server's clients, and sending on either side.
    bool UnpackWS(unsigned char** start, unsigned char** end, unsigned char** message, int* length, bool* text);
    int SendWSPacket(const unsigned char* payload, int length, bool wrap, bool text);

    // Connection sequence.
    int ConnectWrap(const char* text, int port, bool handshake);
    void StartWSConnection();
    void ProcessWrap();
    void DestroyWebSocketClient();

    // Broadcast and multicast.
    static std::set<uint32_t> ProbeMulticastScopes();
    static bool CheckMulticastScopes();
    static const std::set<uint32_t>& GetMulticastScopes();
    void SetMulticast(bool on);
    void UpdateMulticastGroups(const std::set<uint32_t>& wanted);
    int Broadcast(int port, const unsigned char* bytes, int length);
    static int GetNetworkConnectionState();
    static int RequestNetworkConnection(bool);
    static int RequestNetworkConnectionSync();

    // Fields, in the order the object keeps them.
    int m_descriptor = -1;
    eSocketType m_type;
    int32_t m_loginState = eLogin_Idle;
    bool m_debugger = false;
    bool m_backgroundConnect = false;
    bool m_wsConnecting = false;
    bool m_handshakeWanted = false;
    bool m_handshaking = false;
    bool m_reliable = false;
    bool m_raw = false;
    bool m_multicast = false;
    bool m_broadcastEnabled = false;
    int32_t m_handshakeStep = 0;
    int64_t m_handshakeStart = 0;
    int64_t m_connectStart = 0;
    uint8_t* m_readBuffer = nullptr;  // a memory-manager block (an event's buffer may take it over)
    int32_t m_readBufferSize = 0;
    uint8_t* m_sendBuffer = nullptr;
    int32_t m_sendBufferSize = 0;
    Reassembly m_partial;    // the packet reader's held bytes and discard count
    Reassembly m_wsPartial;  // the WebSocket frame reader's
    int32_t m_id = -1;
    char m_address[64] = {};
    int32_t m_port = 0;
    int32_t m_otherPort = 0;
    int32_t m_readTimeout = 120;
    int32_t m_writeTimeout = 120;
    char* m_wsProtocol = nullptr;
    int32_t m_maxMessageSize;
    WebSocketURL* m_wsURL = nullptr;
    RawWebSocketClient* m_wsClient = nullptr;
    qxServer* m_owner = nullptr;
    uint8_t* m_wsMessage = nullptr;
    int32_t m_wsMessageCapacity = 0;
    int32_t m_wsMessageLength = 0;
    bool m_wsMessageText = false;
    std::set<uint32_t> m_multicastGroups;
    // What this pass's poll of the table found (ePollState, SocketPoll.h).
    int8_t m_pollState = 0;
    // Its watch in the ring that reports readiness (SocketReadiness.h), or -1.
    int16_t m_watch = -1;

private:
    // Grows a buffer (with its capacity) to at least size bytes, keeping
    // the first keep bytes.
    static void Grow(uint8_t*& buffer, int32_t& capacity, int64_t size, int32_t keep);
    // The same for the read buffer.
    void GrowReadBuffer(int64_t size, int32_t keep);
    // The data event's buffer for a message: the read buffer itself when the
    // message ends this read's data and fills most of the buffer (the
    // socket reads on into a new one), else a copy. -1 when out of memory.
    int32_t EventBufferFor(const unsigned char* message, int length);
    // The end of the data of the stream read being cut into messages, or
    // null outside one (and where messages do not lie in the read buffer).
    const unsigned char* m_readEnd = nullptr;
    friend class qxServer;
    friend struct SocketBuffers;
    int m_savedFlags = 0;
};

// Hex dump of bytes, 16 to a line, on the console.
class TConsole;
void debug_display_buffer(TConsole& console, const unsigned char* bytes, int length);
