// The TLS client stream under a secure WebSocket client: an OpenSSL session
// fed through a memory BIO pair, moving the encrypted bytes to and from the
// already connected socket itself. The peer's chain is checked against the
// system's trust store and its name against the URL's host.
#pragma once

#include <cstdint>
#include <string>

#include "net/WebSocketClient.h"

struct ssl_st;
struct ssl_ctx_st;
struct bio_st;
struct x509_store_ctx_st;

class RawWebSocketClientSSLStream : public RawWebSocketClient::Stream {
public:
    RawWebSocketClientSSLStream(qxSocket* socket, const char* host);
    ~RawWebSocketClientSSLStream() override;

    int ProcessConnection() override;
    int Read(void* buffer, int capacity) override;
    bool ReadWaiting() override;
    int Write(const void* bytes, int count) override;

    static ssl_ctx_st* createSSLContext();
    static void LogSSLErrors();
    static int LogSSLErrorsCallback(const char* text, size_t length, void* unused);
    // Streams alive, and whether the shared context exists (tests).
    static int LiveStreams();
    static bool SharedContextExists();

private:
    void MoveIn();
    void MoveOut();

    qxSocket* m_socket;
    std::string m_host;
    ssl_st* m_ssl = nullptr;
    bio_st* m_internal = nullptr;
    bio_st* m_network = nullptr;
    uint8_t* m_inbound = nullptr;
    int m_inboundCount = 0;
    uint8_t* m_outbound = nullptr;
    int m_outboundCount = 0;
    int64_t m_handshakeStart = 0;
};

// The certificate-verification callback of the shared context: 1 accepts
// the peer, 0 refuses it.
int verifySSLCertificateChain(x509_store_ctx_st* context, void* unused);
