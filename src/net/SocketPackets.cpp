// Wrapped packets: sending them, reading sockets and cutting their data
// back into the messages that were sent, and handing each message to game
// code as a data event.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/RunSwitches.h"
#include "data/BufferTable.h"
#include "net/PacketFormat.h"
#include "net/ReliableUdp.h"
#include "net/Server.h"
#include "net/Socket.h"
#include "net/SocketTable.h"
#include "net/WebSocketClient.h"

void debug_display_buffer(TConsole& console, const unsigned char* bytes, int length)
{
    for (int line = 0; line < length; line += 16) {
        char text[160];
        int used = snprintf(text, sizeof text, "%08x :: ", line);
        const int n = std::min(16, length - line);
        for (int i = 0; i < n; ++i) used += snprintf(text + used, sizeof text - size_t(used), " %02x", bytes[line + i]);
        used += snprintf(text + used, sizeof text - size_t(used), "\t");
        for (int i = 0; i < n; ++i) {
            const unsigned char c = bytes[line + i];
            used += snprintf(text + used, sizeof text - size_t(used), " %c", isalnum(c) ? c : '.');
        }
        console.Output("%s\n", text);
    }
}

int qxSocket::SendPacket(const unsigned char* payload, int length)
{
    if (length < 0) return -1;
    if (g_Switches.networkDebug) {
        DebugConsoleOutput("WRI : ");
        debug_display_buffer(*g_pDebugConsole, payload, length);
    }
    // The header and the payload go out together without copying the payload.
    uint8_t header[kPacketHeaderSize];
    WriteLE32(header, kPacketMagic);
    WriteLE32(header + 4, kPacketHeaderSize);
    WriteLE32(header + 8, uint32_t(length));
    return WriteTwo(header, kPacketHeaderSize, payload, unsigned(length));
}

int qxSocket::SendUDPPacket(const char* host, int port, const unsigned char* payload, int length, bool wrapped)
{
    if (length < 0) return -1;
    const int header = wrapped ? int(kPacketHeaderSize) : 0;
    Grow(m_sendBuffer, m_sendBufferSize, int64_t(length) + header, 0);
    if (wrapped) {
        WriteLE32(m_sendBuffer, kPacketMagic);
        WriteLE32(m_sendBuffer + 4, kPacketHeaderSize);
        WriteLE32(m_sendBuffer + 8, uint32_t(length));
    }
    if (length > 0) memcpy(m_sendBuffer + header, payload, size_t(length));
    const int result = SendTo(host, port, m_sendBuffer, length + header);
    return result < 0 ? result : length + header;
}

bool qxSocket::UnpackQBS(unsigned char** start, unsigned char** end, unsigned char** message, int* length)
{
    unsigned char* p = *start;
    unsigned char* e = *end;
    const bool datagram = SocketTypeIsDatagram(m_type);
    m_partial.Join(p, e);
    auto yield = [&](unsigned char* from, int64_t n, unsigned char* next) {
        *message = from;
        *length = int(n);
        *start = next;
        *end = e;
        return true;
    };
    // Keeps the bytes from p to e for the next read.
    auto hold = [&]() {
        m_partial.Hold(p, e);
        *start = *end = e;
        return false;
    };

    if (m_owner && m_loginState == eLogin_Login) {
        if (e - p >= kClientAnswerSize) return yield(p, kClientAnswerSize, p + kClientAnswerSize);
        return hold();
    }
    if (m_owner && m_loginState == eLogin_WSUpgrade) {
        if (e - p <= 0) return *start = *end = e, false;
        return yield(p, e - p, e);
    }
    if (m_raw && !datagram) {
        if (e - p <= 0) return *start = *end = e, false;
        return yield(p, e - p, e);
    }
    while (e - p >= int64_t(kPacketHeaderSize)) {
        const uint32_t magic = ReadLE32(p);
        const uint32_t word = ReadLE32(p + 4);
        const int32_t size = int32_t(ReadLE32(p + 8));
        int64_t total;  // bytes of the whole packet
        int64_t skipFrom;  // bytes of it yielded from the front (0: payload only)
        if (magic == kPacketMagic && word == kPacketHeaderSize && size >= 0) {
            total = int64_t(size) + kPacketHeaderSize;
            skipFrom = kPacketHeaderSize;
        } else if (magic == kDebugPacketMagic && word == kDebugPacketHeaderWord && size >= int32_t(kPacketHeaderSize)) {
            // A total shorter than its own header could never advance.
            total = size;
            skipFrom = 0;
        } else {
            if (datagram) return yield(p, e - p, e);
            DebugConsoleOutput("WARNING: Discarding malformed data on socket %d - are you mixing raw/non-raw network APIs?\n", m_id);
            m_partial.count = 0;
            *start = *end = e;
            return false;
        }
        if (size > m_maxMessageSize) {
            DebugConsoleOutput("WARNING: Discarding %d byte message on socket %d - use network_set_config() to increase message size limit\n",
                               size, m_id);
            if (e - p < total) {
                // A datagram's missing part never arrives: nothing carries over.
                if (!datagram) m_partial.discard = total - (e - p);
                *start = *end = e;
                return false;
            }
            p += total;
            continue;
        }
        if (e - p < total) break;
        return yield(p + skipFrom, total - skipFrom, p + total);
    }
    if (datagram) {
        if (e - p <= 0) return *start = *end = e, false;
        return yield(p, e - p, e);
    }
    return hold();
}

bool qxSocket::ReadAndProcessDataStream(qxServer* server)
{
    if (SocketTypeIsWebSocket(m_type) && !m_owner) {
        if (!m_wsClient) return false;
        bool any = false;
        void* bytes = nullptr;
        unsigned long size = 0;
        bool text = false;
        while (m_wsClient && m_wsClient->ReceiveMessage(&bytes, &size, &text)) {
            any = true;
            unsigned char* p = static_cast<unsigned char*>(bytes);
            unsigned char* e = p + size;
            unsigned char* message = nullptr;
            int length = 0;
            const int type = text ? 2 : 1;
            if (UnpackQBS(&p, &e, &message, &length)) {
                SendDataToEvent(length, message, &type);
            } else {
                DebugConsoleOutput("Got a WebSocket message, but UnpackQBS() didn't like it, dropping!\n");
            }
            // One WebSocket message holds one packet: nothing carries over.
            m_partial.Reset();
        }
        return any;
    }
    if (!m_readBuffer) return false;
    // Reads what is waiting without blocking: straight into the room the
    // buffer has, and only when that fills does it ask how much more waits,
    // grow by the shortfall and 16 KB and read that much. The data's own
    // read is then the only call a message costs; a peer that keeps sending
    // is read on in the next pass.
    const int first = Read(m_readBuffer, unsigned(m_readBufferSize), 0);
    // Nothing waits after all (a readiness report may outlive the data it
    // announced, read in an earlier pass): no sign the peer went.
    if (first < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    int total = std::max(first, 0);
    if (total == m_readBufferSize) {
        const int waiting = Peek();
        if (waiting > 0) {
            GrowReadBuffer(int64_t(m_readBufferSize) + waiting + 16384, total);
            total += std::max(Read(m_readBuffer + total, unsigned(waiting), 0), 0);
        }
    }
    if (total == 0) return false;

    unsigned char* p = m_readBuffer;
    unsigned char* e = m_readBuffer + total;
    if (m_owner && m_owner->m_type == eSocketType_ws) {
        unsigned char* ws = nullptr;
        int wsLength = 0;
        bool text = false;
        while (UnpackWS(&p, &e, &ws, &wsLength, &text)) {
            // The upgrade request carries no message type.
            const bool upgrade = m_loginState == eLogin_WSUpgrade;
            const int type = text ? 2 : 1;
            unsigned char* mp = ws;
            unsigned char* me = ws + wsLength;
            unsigned char* message = nullptr;
            int length = 0;
            while (UnpackQBS(&mp, &me, &message, &length)) {
                const bool alive = server ? server->ProcessDataPacket(this, message, length, upgrade ? nullptr : &type)
                                          : (SendDataToEvent(length, message, upgrade ? nullptr : &type), true);
                if (!alive) return true;
                if (upgrade) break;
            }
        }
        return true;
    }
    unsigned char* message = nullptr;
    int length = 0;
    m_readEnd = e;
    while (UnpackQBS(&p, &e, &message, &length)) {
        if (server) {
            if (!server->ProcessDataPacket(this, message, length, nullptr)) return true;
        } else {
            SendDataToEvent(length, message, nullptr);
        }
    }
    m_readEnd = nullptr;
    return true;
}

void qxSocket::ProcessUDP()
{
    for (;;) {
        const int waiting = Peek();
        if (waiting > m_readBufferSize) GrowReadBuffer(int64_t(m_readBufferSize) + 32768, 0);
        char* sender = nullptr;
        int port = 0;
        const int n = ReadFrom(m_readBuffer, unsigned(m_readBufferSize), 0, &sender, &port);
        if (n < 1) break;
        if (sender) {
            strncpy(m_address, sender, sizeof m_address - 1);
            m_address[sizeof m_address - 1] = '\0';
        }
        m_port = port;
        unsigned char* p = m_readBuffer;
        unsigned char* e = m_readBuffer + n;
        if (m_reliable) {
            p = RelyFilterIncomingPacket(m_id, m_readBuffer, n, m_address, port);
            if (p) HandDatagramOn(p, e);
            // A datagram that filled a gap lets those held behind it go on.
            HandOnReleased();
            continue;
        }
        HandDatagramOn(p, e);
    }
}

void qxSocket::HandDatagramOn(unsigned char* p, unsigned char* e)
{
    unsigned char* message = nullptr;
    int length = 0;
    if (UnpackQBS(&p, &e, &message, &length)) SendDataToEvent(length, message, nullptr);
    else DebugConsoleOutput("Got a UDP packet, but UnpackQBS() didn't like it, dropping!\n");
}

void qxSocket::HandOnReleased()
{
    std::vector<uint8_t> payload;
    std::string host;
    int port = 0;
    while (RelyTakeReleased(m_id, payload, host, port)) {
        strncpy(m_address, host.c_str(), sizeof m_address - 1);
        m_address[sizeof m_address - 1] = '\0';
        m_port = port;
        HandDatagramOn(payload.data(), payload.data() + payload.size());
    }
}

void qxSocket::SendDataToEvent(int length, const unsigned char* message, const int* messageType)
{
    if (!message) message = m_readBuffer;
    if (length < 0) length = 0;
    if (g_Switches.networkDebug) {
        DebugConsoleOutput("RCV : ");
        debug_display_buffer(*g_pDebugConsole, message, length);
    }
    const int32_t buffer = EventBufferFor(message, length);
    if (!GetIBuffer(buffer)) return;
    ThrowNetworkEvent(m_id, buffer, length, messageType);
}

int32_t qxSocket::EventBufferFor(const unsigned char* message, int length)
{
    // A large message alone at the end of the read is handed over where it
    // landed: the next read goes into a new block of the same size, which
    // costs what allocating the copy would, and the copy is saved. Smaller
    // messages are cheaper to copy than a whole read buffer is to allocate.
    constexpr int kHandOverLeast = 4096;
    const bool inRead = m_readEnd && message >= m_readBuffer && message < m_readBuffer + m_readBufferSize &&
                        message + length == m_readEnd;
    if (inRead && length >= kHandOverLeast && int64_t(length) * 2 >= m_readBufferSize) {
        auto* fresh = static_cast<uint8_t*>(MemoryManager::_Alloc(uint64_t(m_readBufferSize), __FILE__, __LINE__, false));
        if (fresh) {
            uint8_t* block = m_readBuffer;
            m_readBuffer = fresh;
            // Nothing of this read is left to cut: the reader only finds
            // that its data has ended.
            m_readEnd = nullptr;
            return AdoptIBufferBlock(block, uint32_t(m_readBufferSize), uint32_t(message - block), length);
        }
    }
    // The event's buffer takes the copy of the message straight into memory
    // of its own (not cleared first: every byte is written).
    void* copy = MemoryManager::_Alloc(uint64_t(std::max(length, 1)), __FILE__, __LINE__, false);
    if (!copy) return -1;
    if (length > 0) memcpy(copy, message, size_t(length));
    return AllocateIBuffer(copy, length, true, eBuffer_Format_Fixed, 1);
}
