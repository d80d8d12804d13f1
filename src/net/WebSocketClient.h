// The WebSocket client of a socket of type 6 or 7: sends the HTTP upgrade
// request over a byte stream (plain, or TLS), checks the reply, then frames
// and masks outgoing messages and reassembles incoming ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/WebSocketURL.h"

class qxSocket;

class WebSocketClient {
public:
    virtual ~WebSocketClient() = default;
    virtual int ProcessConnection() = 0;
    virtual int BlockUntilConnectionCompletes(int milliseconds) = 0;
    virtual bool SendWSPacket(const void* bytes, unsigned long length, bool text) = 0;
    virtual bool ReceiveMessage(void** bytes, unsigned long* length, bool* text) = 0;
    virtual bool ConnectionClosed() = 0;
    static const char* const DEFAULT_USER_AGENT;
};

class RawWebSocketClient : public WebSocketClient {
public:
    class Stream {
    public:
        virtual ~Stream() = default;
        virtual int ProcessConnection() = 0;  // 0 opening, 1 ready, 2 failed
        virtual int Read(void* buffer, int capacity) = 0;
        virtual bool ReadWaiting() = 0;
        virtual int Write(const void* bytes, int count) = 0;
    };

    // maxMessage bounds a message, a frame and the reply header.
    RawWebSocketClient(int32_t socketId, const WebSocketURL& url, Stream* stream, const char* protocol,
                       int32_t maxMessage);
    ~RawWebSocketClient() override;

    int ProcessConnection() override;
    int BlockUntilConnectionCompletes(int milliseconds) override;
    bool SendWSPacket(const void* bytes, unsigned long length, bool text) override;
    bool ReceiveMessage(void** bytes, unsigned long* length, bool* text) override;
    bool ConnectionClosed() override { return m_closed; }

private:
    // Takes whole frames from the receive buffer; true when a message is
    // complete (handed out through the arguments).
    bool TakeFrames(void** bytes, unsigned long* length, bool* text);
    void Flush();
    bool ReadMore();

    int32_t m_socketId;
    WebSocketURL m_url;
    Stream* m_stream;
    bool m_streamReady = false;
    bool m_requestSent = false;
    bool m_handshakeComplete = false;
    bool m_closed = false;
    const char* m_protocol;
    std::vector<uint8_t> m_receive;
    size_t m_held = 0;
    std::vector<uint8_t> m_message;
    bool m_messageText = false;
    bool m_delivered = false;
    std::vector<uint8_t> m_send;
    int32_t m_maxMessage;
    uint64_t m_discard = 0;
    std::string m_key;
};

// A stream over a connected socket, borrowed.
class RawWebSocketClientPlaintextStream : public RawWebSocketClient::Stream {
public:
    explicit RawWebSocketClientPlaintextStream(qxSocket* socket) : m_socket(socket) {}
    int ProcessConnection() override { return 1; }
    int Read(void* buffer, int capacity) override;
    bool ReadWaiting() override;
    int Write(const void* bytes, int count) override;

private:
    qxSocket* m_socket;
};

// The peer ended the socket's stream, or the connection broke: a read would
// answer at once with 0 or less. False while the stream is merely idle.
bool StreamSocketEnded(qxSocket& socket);

// The Sec-WebSocket-Accept value of an upgrade key (RFC 6455).
std::string WebSocketAcceptValue(const std::string& key);

namespace WebSocketUtil {
// One final frame; with a null output (or too small a capacity) only the
// size is stored and false answered.
bool EncodeWSPacket(void* out, unsigned long* size, const void* payload, unsigned long length, bool mask, bool text);
// The same with the opcode given (pings, pongs).
bool EncodeWSFrame(void* out, unsigned long* size, const void* payload, unsigned long length, bool mask, int opcode);

// A frame's header as the bytes at hand give it.
struct FrameHeader {
    int opcode = 0;
    bool fin = false;
    bool masked = false;
    uint64_t payload = 0;  // as the peer states it: checked by the caller
    size_t size = 0;       // the header's bytes, a mask key included
};
// False while fewer bytes are at hand than the length fields need (the mask
// key may still be missing: compare size with what is at hand).
bool ReadFrameHeader(const uint8_t* bytes, size_t available, FrameHeader* header);
} // namespace WebSocketUtil
