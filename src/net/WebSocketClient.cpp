/*
 * Runs the client side of a WebSocket connection over a Stream that may be plain or encrypted.
 * ProcessConnection is polled until it answers 1 (open) or 2 (failed); it sends the upgrade
 * request once and checks the reply. After that, SendWSPacket queues masked frames in m_send, and
 * ReceiveMessage reads into m_receive while TakeFrames cuts frames from its front and joins
 * fragments in m_message. Only the first m_held bytes of m_receive are real data, and bytes that
 * arrive behind the reply header stay there as the first frames.
 */
#include "net/WebSocketClient.h"

#include <sys/random.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/Base64.h"
#include "core/Console.h"
#include "core/Digests.h"
#include "core/Timing.h"
#include "net/Socket.h"

const char* const WebSocketClient::DEFAULT_USER_AGENT = "Solvane";

namespace {

constexpr size_t kReadChunk = 65536;
// RFC 6455 fixes this text and the server hashes the same one, so a change to any character makes
// every upgrade fail the accept check.
constexpr char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Masking keys and the upgrade key must not be guessable (a clock reading
// is): they come from the system's random source.
void RandomBytes(void* out, size_t n)
{
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {
        // One call may deliver fewer bytes than asked for, hence the loop that moves p on and
        // counts n down.
        const ssize_t got = getrandom(p, n, 0);
        if (got <= 0) {
            // No random source: the clock, as a last resort.
            const int64_t t = Timing_Time();
            for (size_t i = 0; i < n; ++i) p[i] = uint8_t(t >> (8 * (i % 8)));
            return;
        }
        p += got;
        n -= size_t(got);
    }
}

} // namespace

// Hashes the key's Base64 text as it was sent, not the bytes behind it, followed by the fixed
// text. The 20-byte digest becomes 28 characters.
std::string WebSocketAcceptValue(const std::string& key)
{
    SHA1Context sha;
    SHA1Reset(&sha);
    SHA1Input(&sha, key.data(), uint32_t(key.size()));
    SHA1Input(&sha, kAcceptGuid, uint32_t(sizeof kAcceptGuid - 1));
    SHA1Result(&sha);
    uint8_t digest[20];
    // The digest comes as five 32-bit words, written out high byte first: 0x01020304 becomes 01 02
    // 03 04.
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b) digest[i * 4 + b] = uint8_t(sha.Message_Digest[i] >> (24 - 8 * b));
    char text[Base64EncodedCapacity(20)];
    Base64Encode(digest, 20, text);
    return text;
}

namespace WebSocketUtil {

// Meant to be called twice: first with a null output to learn the size, then with a buffer of that
// size. The header is 2, 4 or 10 bytes, plus 4 for a mask key, so a masked payload of 5 bytes
// takes 11 and one of 300 takes 308.
bool EncodeWSFrame(void* out, unsigned long* size, const void* payload, unsigned long length, bool mask, int opcode)
{
    const unsigned long header = (length < 126 ? 2 : length < 65536 ? 4 : 10) + (mask ? 4 : 0);
    const unsigned long frame = header + length;
    // The capacity is read before size is overwritten with the needed length; with a null output
    // the incoming value is not looked at.
    const unsigned long capacity = out ? *size : 0;
    *size = frame;
    if (!out || capacity < frame) return false;
    auto* p = static_cast<uint8_t*>(out);
    // The top bit marks the frame as final: text gives 0x81, binary 0x82, a pong 0x8A.
    p[0] = uint8_t(0x80 | (opcode & 0x0F));
    size_t at = 2;
    if (length < 126) {
        p[1] = uint8_t(length);
    } else if (length < 65536) {
        // 126 announces a 16-bit length, high byte first: 300 is written as 126, 01, 2C.
        p[1] = 126;
        p[2] = uint8_t(length >> 8);
        p[3] = uint8_t(length);
        at = 4;
    } else {
        p[1] = 127;
        for (int i = 0; i < 8; ++i) p[2 + i] = uint8_t(uint64_t(length) >> (56 - 8 * i));
        at = 10;
    }
    const auto* src = static_cast<const uint8_t*>(payload);
    if (mask) {
        // The mask bit shares this byte with the length, so it is added only after the length has
        // been stored.
        p[1] |= 0x80;
        uint8_t key[4];
        RandomBytes(key, 4);
        memcpy(p + at, key, 4);
        at += 4;
        for (unsigned long i = 0; i < length; ++i) p[at + i] = src[i] ^ key[i % 4];
    } else if (length > 0) {
        memcpy(p + at, src, length);
    }
    return true;
}

bool EncodeWSPacket(void* out, unsigned long* size, const void* payload, unsigned long length, bool mask, bool text)
{
    return EncodeWSFrame(out, size, payload, length, mask, text ? 1 : 2);
}

// On false the header is left untouched. The bytes 82 FE 01 2C give opcode 2, final, masked,
// payload 300 and size 8, although the four key bytes are not here yet.
bool ReadFrameHeader(const uint8_t* p, size_t available, FrameHeader* header)
{
    if (available < 2) return false;
    size_t size = 2;
    uint64_t payload = p[1] & 0x7F;
    if (payload == 126) {
        if (available < 4) return false;
        payload = uint64_t(p[2]) << 8 | p[3];
        size = 4;
    } else if (payload == 127) {
        if (available < 10) return false;
        payload = 0;
        for (int i = 0; i < 8; ++i) payload = payload << 8 | p[2 + i];
        size = 10;
    }
    header->masked = (p[1] & 0x80) != 0;
    header->size = size + (header->masked ? 4 : 0);
    header->payload = payload;
    header->opcode = p[0] & 0x0F;
    header->fin = (p[0] & 0x80) != 0;
    return true;
}

} // namespace WebSocketUtil

int RawWebSocketClientPlaintextStream::Read(void* buffer, int capacity)
{
    return m_socket->Read(buffer, unsigned(capacity), 0);
}

bool StreamSocketEnded(qxSocket& socket)
{
    char probe;
    // Cleared first so that an old error code is not taken for this read's. Peeking leaves the
    // byte in place for the real read.
    errno = 0;
    const int n = socket.Read(&probe, 1, MSG_PEEK);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

bool RawWebSocketClientPlaintextStream::ReadWaiting()
{
    // The peer's end of the stream, or a broken connection, is waiting too:
    // a Read answers it at once, and the caller learns of it by that read
    // failing (a refusal sent without Content-Length ends this way).
    return m_socket->Peek() > 0 || StreamSocketEnded(*m_socket);
}

int RawWebSocketClientPlaintextStream::Write(const void* bytes, int count)
{
    return m_socket->Write(bytes, unsigned(count));
}

// Takes ownership of stream, which the destructor deletes. The protocol text is kept as a pointer,
// so it must stay valid until the request has been sent.
RawWebSocketClient::RawWebSocketClient(int32_t socketId, const WebSocketURL& url, Stream* stream, const char* protocol,
                                       int32_t maxMessage)
    : m_socketId(socketId), m_url(url), m_stream(stream), m_protocol(protocol), m_maxMessage(maxMessage)
{
}

RawWebSocketClient::~RawWebSocketClient() { delete m_stream; }

// Appends at most one chunk behind the held bytes. The resize can move the buffer, so pointers
// into m_receive must be fetched again after a call.
bool RawWebSocketClient::ReadMore()
{
    if (m_receive.size() < m_held + kReadChunk) m_receive.resize(m_held + kReadChunk);
    const int n = m_stream->Read(m_receive.data() + m_held, int(kReadChunk));
    if (n > 0) m_held += size_t(n);
    return n > 0;
}

// Each stage sets its flag when done, so a later call resumes where the last one stopped. 0 asks
// for another call.
int RawWebSocketClient::ProcessConnection()
{
    if (m_handshakeComplete) return 1;
    if (!m_streamReady) {
        const int result = m_stream->ProcessConnection();
        if (result != 1) return result;
        m_streamReady = true;
    }
    if (!m_requestSent) {
        uint8_t nonce[16];
        RandomBytes(nonce, sizeof nonce);
        char key[Base64EncodedCapacity(16)];
        Base64Encode(nonce, 16, key);
        // Kept because the reply's accept value is checked against it.
        m_key = key;
        std::string request = "GET " + m_url.path + " HTTP/1.1\r\n";
        request += "Host: " + m_url.host + (m_url.port == 80 ? "" : ":" + std::to_string(m_url.port)) + "\r\n";
        request += std::string("User-Agent: ") + DEFAULT_USER_AGENT + "\r\n";
        request += "Upgrade: websocket\r\nConnection: Upgrade\r\n";
        request += "Sec-WebSocket-Key: " + m_key + "\r\n";
        request += "Sec-WebSocket-Version: 13\r\n";
        if (m_protocol) request += std::string("Sec-WebSocket-Protocol: ") + m_protocol + "\r\n";
        request += "\r\n";
        // A short write counts as failure, since the unsent rest of the request is not kept.
        if (m_stream->Write(request.data(), int(request.size())) != int(request.size())) return 2;
        m_requestSent = true;
    }
    if (!m_stream->ReadWaiting()) return 0;
    // A failed read is not acted on at once: bytes held from earlier calls may already make up a
    // reply worth reporting.
    const bool readOk = ReadMore();
    const char* data = reinterpret_cast<const char*>(m_receive.data());
    const std::string_view held(data, m_held);
    const size_t end = held.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        // A reply header that never ends would hold bytes without limit.
        if (m_held > 65536) {
            DebugConsoleOutput("Socket(%d): WebSocket reply header too long\n", m_socketId);
            return 2;
        }
        return readOk ? 0 : 2;
    }
    const size_t headerEnd = end + 4;
    const std::string_view header = held.substr(0, headerEnd);
    if (held.substr(0, 12) == "HTTP/1.1 101") {
        // The server must prove it read our key (RFC 6455, 4.1).
        const std::string expected = WebSocketAcceptValue(m_key);
        bool accepted = false;
        // Starts behind the status line. The header view includes its closing empty line, so each
        // search for a line end succeeds and the loop stops exactly at headerEnd.
        size_t line = header.find("\r\n") + 2;
        while (line < headerEnd) {
            const size_t stop = header.find("\r\n", line);
            const std::string_view text = header.substr(line, stop - line);
            const size_t colon = text.find(':');
            if (colon != std::string_view::npos) {
                std::string name(text.substr(0, colon));
                // Header names compare without regard to case, while the accept value itself must
                // match exactly.
                for (char& c : name) c = char(tolower(static_cast<unsigned char>(c)));
                std::string_view value = text.substr(colon + 1);
                while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
                while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
                if (name == "sec-websocket-accept" && value == expected) accepted = true;
            }
            line = stop + 2;
        }
        if (!accepted) {
            DebugConsoleOutput("Socket(%d): WebSocket upgrade reply has no valid Sec-WebSocket-Accept\n", m_socketId);
            return 2;
        }
        m_handshakeComplete = true;
        // The server may send frames right behind its reply. With a header of 129 bytes and 140
        // held, the last 11 move to the front for TakeFrames.
        memmove(m_receive.data(), m_receive.data() + headerEnd, m_held - headerEnd);
        m_held -= headerEnd;
        return 1;
    }
    // A refusal: its status line and body are logged once the body is here.
    size_t bodyLength = std::string::npos;
    size_t line = header.find("\r\n") + 2;
    while (line < end) {
        const size_t stop = header.find("\r\n", line);
        std::string text(header.substr(line, stop - line));
        if (text.size() >= 14 && strncasecmp(text.c_str(), "Content-Length", 14) == 0) {
            size_t i = 14;
            while (i < text.size() && text[i] == ' ') ++i;
            if (i < text.size() && text[i] == ':') {
                ++i;
                while (i < text.size() && text[i] == ' ') ++i;
                size_t digits = i;
                size_t value = 0;
                while (digits < text.size() && isdigit(static_cast<unsigned char>(text[digits])) && value < 65536)
                    value = value * 10 + size_t(text[digits++] - '0');
                // The length counts only if digits fill the rest of the line. "Content-Length: 42"
                // gives 42; larger values are cut to 65536, and a text with digits left over after
                // the loop is treated as no length.
                if (digits > i && digits == text.size()) bodyLength = std::min<size_t>(value, 65536);
            }
        }
        line = stop + 2;
    }
    // With a known length, wait for that many bytes. Without one, the body runs until the stream
    // ends or 65536 bytes are held.
    if (bodyLength != std::string::npos) {
        if (m_held < headerEnd + bodyLength) return readOk ? 0 : 2;
    } else if (readOk && m_held < headerEnd + 65536) {
        return 0;
    } else {
        bodyLength = m_held - headerEnd;
    }
    DebugConsoleOutput("Socket(%d): %.*s\n", m_socketId, int(header.find("\r\n")), data);
    const std::string body(data + headerEnd, bodyLength);
    size_t from = 0;
    // Prints line by line. An empty line inside the body is printed, but not the empty piece after
    // a final newline: "a\n" gives one line.
    while (from <= body.size()) {
        size_t stop = body.find('\n', from);
        if (stop == std::string::npos) stop = body.size();
        if (stop > from || stop < body.size()) DebugConsoleOutput("Socket(%d): %.*s\n", m_socketId, int(stop - from), body.c_str() + from);
        from = stop + 1;
    }
    return 2;
}

// A negative limit waits until the connection opens or fails. Otherwise 0 after the limit means
// still opening, and the caller may go on polling.
int RawWebSocketClient::BlockUntilConnectionCompletes(int milliseconds)
{
    const int64_t start = Timing_Time();
    for (;;) {
        const int result = ProcessConnection();
        if (result != 0) return result;
        Timing_Sleep(50000);
        if (milliseconds >= 0 && Timing_Time() >= start + int64_t(milliseconds) * 1000) return 0;
    }
}

// A partial write removes only what was taken; the rest stays at the front for the next send or
// receive call.
void RawWebSocketClient::Flush()
{
    if (m_send.empty()) return;
    const int n = m_stream->Write(m_send.data(), int(m_send.size()));
    if (n > 0) m_send.erase(m_send.begin(), m_send.begin() + n);
}

// True means the frame was queued, not that it has left. It goes behind bytes still unsent, so
// frames cannot mix. The protocol requires a client to mask, hence the fixed true.
bool RawWebSocketClient::SendWSPacket(const void* bytes, unsigned long length, bool text)
{
    unsigned long size = 0;
    WebSocketUtil::EncodeWSPacket(nullptr, &size, bytes, length, true, text);
    const size_t at = m_send.size();
    m_send.resize(at + size);
    WebSocketUtil::EncodeWSPacket(m_send.data() + at, &size, bytes, length, true, text);
    Flush();
    return true;
}

// False means that more bytes are needed or that the peer closed; ReceiveMessage tells the two
// apart by m_closed.
bool RawWebSocketClient::TakeFrames(void** bytes, unsigned long* length, bool* text)
{
    for (;;) {
        uint8_t* p = m_receive.data();
        if (m_discard > 0) {
            // With 100000 bytes to discard and 65536 held, all held bytes go and 34464 remain to
            // be skipped as they arrive.
            const size_t skip = size_t(std::min<uint64_t>(m_discard, m_held));
            memmove(p, p + skip, m_held - skip);
            m_held -= skip;
            m_discard -= skip;
            if (m_discard > 0) return false;
        }
        WebSocketUtil::FrameHeader head;
        if (!WebSocketUtil::ReadFrameHeader(p, m_held, &head)) return false;
        const size_t header = head.size;
        const uint64_t payload = head.payload;
        const bool masked = head.masked, fin = head.fin;
        const int opcode = head.opcode;
        // A frame longer than a message may be is skipped as it arrives,
        // never held whole.
        const uint64_t assembled = opcode == 0 ? m_message.size() : 0;
        // The single payload is tested first, which also keeps the sum from wrapping. With a limit
        // of 1000, 800 bytes assembled and a continuation of 300 exceed it. Control frames may
        // carry 125 bytes at most.
        if (payload > uint64_t(m_maxMessage) || (opcode <= 2 && assembled + payload > uint64_t(m_maxMessage)) ||
            (opcode >= 8 && payload > 125)) {
            // The mask key belongs to the header and may still be on its way; removing less would
            // make the discard count wrong.
            if (m_held < header) return false;
            DebugConsoleOutput("WARNING: Discarding %llu byte message on socket %d - use network_set_config() to increase message size limit\n",
                               (unsigned long long)payload, m_socketId);
            memmove(p, p + header, m_held - header);
            m_held -= header;
            m_discard = payload;
            if (opcode == 0) m_message.clear();
            continue;
        }
        if (m_held < header + payload) return false;
        uint8_t* body = p + header;
        if (masked) {
            const uint8_t* key = p + header - 4;
            // Unmasks in place, which must happen once only. That is why the test above waits for
            // the whole frame first.
            for (uint64_t i = 0; i < payload; ++i) body[i] ^= key[i % 4];
        }
        bool complete = false;
        switch (opcode) {
        case 1:
        case 2:
            // The first frame fixes the kind; continuations carry opcode 0 and keep it.
            m_messageText = opcode == 1;
            m_message.assign(body, body + payload);
            complete = fin;
            break;
        case 0:
            m_message.insert(m_message.end(), body, body + payload);
            complete = fin;
            break;
        // A ping is answered with a pong of the same payload. m_message is not touched, so a ping
        // may arrive between two fragments.
        case 9: {
            unsigned long size = 0;
            WebSocketUtil::EncodeWSFrame(nullptr, &size, body, payload, true, 10);
            const size_t at = m_send.size();
            m_send.resize(at + size);
            WebSocketUtil::EncodeWSFrame(m_send.data() + at, &size, body, payload, true, 10);
            Flush();
            break;
        }
        case 10:
            break;
        case 8:
            // The code is the first two bytes, high byte first: 03 E8 is 1000.
            if (payload >= 2) DebugConsoleOutput("WebSocket connection closed, error code %d.\n", body[0] << 8 | body[1]);
            else DebugConsoleOutput("WebSocket connection closed, no error.\n");
            m_closed = true;
            return false;
        default:
            DebugConsoleOutput("Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", opcode, p[0], int(payload));
            break;
        }
        const size_t frame = header + size_t(payload);
        // The frame can go before the message is handed out, because the message lives in
        // m_message.
        memmove(p, p + frame, m_held - frame);
        m_held -= frame;
        if (complete) {
            m_delivered = true;
            *bytes = m_message.data();
            *length = m_message.size();
            *text = m_messageText;
            return true;
        }
    }
}

// The bytes handed out belong to this object and last until the next call, which clears them. An
// unfinished message is not marked delivered and so survives between calls.
bool RawWebSocketClient::ReceiveMessage(void** bytes, unsigned long* length, bool* text)
{
    if (!m_handshakeComplete) {
        DebugConsoleOutput("WARNING: RawWebSocketClient::ReceiveMessage() called before handshake completed\n");
        return false;
    }
    if (m_delivered) {
        m_message.clear();
        m_delivered = false;
    }
    Flush();
    if (m_closed) return false;
    while (!m_closed) {
        // Held frames come before any reading: one read may have brought several messages, and the
        // stream may have nothing more to report.
        if (TakeFrames(bytes, length, text)) return true;
        if (m_closed) return false;
        if (!m_stream->ReadWaiting()) return false;
        // ReadWaiting promised an answer, so a read without bytes is taken as the end of the
        // stream.
        if (!ReadMore()) {
            m_closed = true;
            return false;
        }
    }
    return false;
}
