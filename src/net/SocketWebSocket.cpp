// WebSocket framing on a WebSocket server's client connections: cutting
// received bytes into messages, answering pings, and sending messages as
// frames (a client socket's messages go to its WebSocket client instead).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Console.h"
#include "net/PacketFormat.h"
#include "net/Server.h"
#include "net/Socket.h"
#include "net/WebSocketClient.h"

namespace {

// The longest upgrade request a client may send before it is judged.
constexpr int64_t kUpgradeRequestLimit = 16384;

} // namespace

// Yields at most one message a call and leaves *start just past it, so calling again continues
// with the rest. On false all input is consumed, and an unfinished piece waits in m_wsPartial. The
// message points into the input or into m_wsMessage; *text is written for framed messages only.
bool qxSocket::UnpackWS(unsigned char** start, unsigned char** end, unsigned char** message, int* length, bool* text)
{
    unsigned char* p = *start;
    unsigned char* e = *end;
    m_wsPartial.Join(p, e);
    // Captures by reference: what is held begins where p stands by then, past the frames already
    // handled.
    auto hold = [&]() {
        m_wsPartial.Hold(p, e);
        *start = *end = e;
        return false;
    };
    auto dropRest = [&]() {
        m_wsPartial.count = 0;
        *start = *end = e;
        return false;
    };

    // Other socket types have no frames here: everything received goes out as one message.
    if (m_type != eSocketType_ws) {
        if (e - p <= 0) return dropRest();
        *message = p;
        *length = int(e - p);
        *start = *end = e;
        return true;
    }
    if (m_loginState == eLogin_WSUpgrade) {
        // The request may come in pieces: it is judged once its header has
        // ended (or has grown past any real request).
        if (e - p <= 0) return dropRest();
        const std::string_view data(reinterpret_cast<const char*>(p), size_t(e - p));
        const size_t stop = data.find("\r\n\r\n");
        if (stop == std::string_view::npos && e - p <= kUpgradeRequestLimit) return hold();
        // With the blank line found at offset 120, n is 124; bytes after it stay between *start
        // and *end.
        const int64_t n = stop == std::string_view::npos ? e - p : int64_t(stop + 4);
        *message = p;
        *length = int(n);
        *start = p + n;
        *end = e;
        return true;
    }
    WebSocketUtil::FrameHeader head;
    // Pings, pongs, discarded frames and unfinished fragments keep the loop going; a frame still
    // incomplete breaks out with p at its header.
    while (e - p >= 2) {
        if (!WebSocketUtil::ReadFrameHeader(p, size_t(e - p), &head)) break;
        const int64_t header = int64_t(head.size);
        const uint64_t payload = head.payload;
        const bool masked = head.masked, fin = head.fin;
        if (e - p < header) break;
        const int opcode = head.opcode;
        const int64_t available = e - p - header;
        // Reserved opcodes and control frames over 125 bytes are refused from the header alone,
        // before their payload arrives.
        if ((opcode >= 3 && opcode <= 7) || opcode >= 11 || (opcode >= 8 && payload > 125)) {
            DebugConsoleOutput("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", m_id, opcode,
                               p[0], int(e - p));
            return dropRest();
        }
        const uint64_t assembled = opcode == 0 ? uint64_t(m_wsMessageLength) : 0;
        // The payload is tested alone first, so a huge 64-bit length cannot wrap the sum. With a
        // limit of 65,536 and 60,000 bytes assembled, a continuation of 10,000 is refused.
        if (opcode <= 2 && (payload > uint64_t(m_maxMessageSize) || assembled + payload > uint64_t(m_maxMessageSize))) {
            DebugConsoleOutput("WARNING: Discarding %lld byte message on socket %d - use network_set_config() to increase message size limit\n",
                               (long long)std::min<uint64_t>(payload, INT64_MAX), m_id);
            m_wsMessageLength = 0;
            if (uint64_t(available) < payload) {
                // Of a 5,000-byte payload with 1,000 bytes here, 4,000 are noted as still to be
                // discarded.
                m_wsPartial.discard = int64_t(std::min<uint64_t>(payload - uint64_t(available), INT64_MAX));
                *start = *end = e;
                return false;
            }
            p += header + int64_t(payload);
            continue;
        }
        // Tested after the size limit, so an oversized frame is not held while its payload
        // trickles in.
        if (uint64_t(available) < payload) break;
        unsigned char* body = p + header;
        // Unmasks in place, and only once the whole payload is here: a held frame is read again
        // from its header, and a second XOR would mask it again. The key is the header's last four
        // bytes.
        if (masked) {
            const unsigned char* key = p + header - 4;
            for (uint64_t i = 0; i < payload; ++i) body[i] ^= key[i % 4];
        }
        unsigned char* next = body + payload;
        // Answers with a pong carrying the same body; the first call, without a buffer, measures
        // the frame.
        if (opcode == 9) {
            unsigned long size = 0;
            WebSocketUtil::EncodeWSFrame(nullptr, &size, body, payload, false, 10);
            std::vector<uint8_t> pong(size);
            WebSocketUtil::EncodeWSFrame(pong.data(), &size, body, payload, false, 10);
            Write(pong.data(), unsigned(size));
            p = next;
            continue;
        }
        if (opcode == 10) {
            p = next;
            continue;
        }
        if (opcode == 8) {
            // The code is big-endian: bytes 3 and 232 give 1000.
            if (payload >= 2) DebugConsoleOutput("Socket(%d): Connection closed, error code %d.\n", m_id, body[0] << 8 | body[1]);
            else DebugConsoleOutput("Socket(%d): Connection closed, no error.\n", m_id);
            return dropRest();
        }
        // A continuation (opcode 0) keeps the kind set by the message's first frame.
        if (opcode == 1) m_wsMessageText = true;
        else if (opcode == 2) m_wsMessageText = false;
        // A message in a single frame is handed out where it lies, without a copy.
        if (fin && opcode != 0) {
            *message = body;
            *length = int(payload);
            *text = m_wsMessageText;
            *start = next;
            *end = e;
            return true;
        }
        // A first fragment starts the assembly afresh; continuations append, so 300 and then 200
        // bytes make 500.
        if (opcode != 0) m_wsMessageLength = 0;
        Grow(m_wsMessage, m_wsMessageCapacity, int64_t(m_wsMessageLength) + int64_t(payload), m_wsMessageLength);
        if (payload > 0) memcpy(m_wsMessage + m_wsMessageLength, body, size_t(payload));
        m_wsMessageLength += int32_t(payload);
        p = next;
        if (fin) {
            *message = m_wsMessage;
            *length = m_wsMessageLength;
            *text = m_wsMessageText;
            // Only the length is reset: the caller still reads the bytes, until a later fragment
            // overwrites them.
            m_wsMessageLength = 0;
            *start = p;
            *end = e;
            return true;
        }
    }
    if (e - p <= 0) return dropRest();
    return hold();
}

// Answers the payload's length without the packet header or framing, or -1 on failure. An accepted
// client's message is framed and written here; otherwise m_wsClient sends it.
int qxSocket::SendWSPacket(const unsigned char* payload, int length, bool wrap, bool text)
{
    if ((!m_owner && !m_wsClient) || length < 0) return -1;
    std::vector<uint8_t> wrapped;
    const unsigned char* bytes = payload;
    unsigned long size = unsigned(length);
    if (wrap) {
        // The packet header goes in front: magic, header size and payload length, little-endian at
        // offsets 0, 4 and 8.
        wrapped.resize(size_t(length) + kPacketHeaderSize);
        WriteLE32(wrapped.data(), kPacketMagic);
        WriteLE32(wrapped.data() + 4, kPacketHeaderSize);
        WriteLE32(wrapped.data() + 8, uint32_t(length));
        if (length > 0) memcpy(wrapped.data() + kPacketHeaderSize, payload, size_t(length));
        bytes = wrapped.data();
        size = wrapped.size();
    }
    bool ok;
    if (m_owner) {
        unsigned long frame = 0;
        WebSocketUtil::EncodeWSPacket(nullptr, &frame, bytes, size, false, text);
        Grow(m_sendBuffer, m_sendBufferSize, int64_t(frame), 0);
        // Passes the buffer's capacity in; the call leaves the frame's size there for Write.
        frame = unsigned(m_sendBufferSize);
        WebSocketUtil::EncodeWSPacket(m_sendBuffer, &frame, bytes, size, false, text);
        // A partial write counts as a failure.
        ok = Write(m_sendBuffer, unsigned(frame)) == int(frame);
    } else {
        ok = m_wsClient->SendWSPacket(bytes, size, text);
    }
    return ok ? length : -1;
}
