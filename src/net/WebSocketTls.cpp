/*
 * Puts TLS between the WebSocket client and a socket, with OpenSSL working on memory instead of on
 * the socket itself. A BIO pair links the two sides: MoveIn carries socket bytes through m_inbound
 * into the pair, and MoveOut carries what OpenSSL produced through m_outbound to the socket.
 * ProcessConnection, Read, ReadWaiting and Write wrap their OpenSSL calls in these moves. All
 * streams share g_context, whose callback checks the certificate chain and then the host's name or
 * address.
 */
#include "net/WebSocketTls.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "core/Timing.h"
#include "net/Socket.h"
#include "net/SocketTable.h"

namespace {

constexpr int kTlsBuffer = 65536;

// Made by the first stream and freed with the last one, as counted by g_streams.
SSL_CTX* g_context = nullptr;
int g_streams = 0;

// Checking is off only when the environment asks for it, and says so.
bool CheckingDisabled()
{
    // Only the exact value "1" switches checking off; an unset variable or other text leaves it
    // on.
    const char* value = getenv("SOLVANE_TLS_NO_VERIFY");
    return value && strcmp(value, "1") == 0;
}

bool IsAddressLiteral(const std::string& host)
{
    in6_addr v6;
    in_addr v4;
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 || inet_pton(AF_INET, host.c_str(), &v4) == 1;
}

} // namespace

// Takes the place of OpenSSL's own verification, so it has to call X509_verify_cert itself. 1
// accepts the peer and 0 ends the handshake.
int verifySSLCertificateChain(X509_STORE_CTX* context, void*)
{
    SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(context, SSL_get_ex_data_X509_STORE_CTX_idx()));
    // The app data is the address of the stream's m_host, set in ProcessConnection.
    auto* stream = ssl ? static_cast<const std::string*>(SSL_get_app_data(ssl)) : nullptr;
    if (CheckingDisabled()) {
        DebugConsoleOutput("verifySSLCertificateChain: certificate checking is off (SOLVANE_TLS_NO_VERIFY=1)\n");
        return 1;
    }
    // The chain first, against the system's trust store, without the name.
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context);
    // ProcessConnection stored the host here as a name. Left in place, an address literal would be
    // compared with DNS names during the chain check, and a wrong name would be logged as an
    // untrusted chain.
    X509_VERIFY_PARAM_set1_host(param, nullptr, 0);
    X509_VERIFY_PARAM_set1_ip(param, nullptr, 0);
    if (X509_verify_cert(context) != 1) {
        DebugConsoleOutput("verifySSLCertificateChain: Certificate not trusted (%s)\n",
                           X509_verify_cert_error_string(X509_STORE_CTX_get_error(context)));
        return 0;
    }
    X509* peer = X509_STORE_CTX_get0_cert(context);
    const std::string host = stream ? *stream : "";
    int matched;
    if (IsAddressLiteral(host)) matched = X509_check_ip_asc(peer, host.c_str(), 0);
    else matched = X509_check_host(peer, host.c_str(), host.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr);
    // The check functions give 0 for no match and negative values for errors, so anything but 1 is
    // refused.
    if (matched != 1) {
        DebugConsoleOutput("verifySSLCertificateChain: Certificate trusted, but ID check failed\n");
        X509_STORE_CTX_set_error(context, X509_V_ERR_HOSTNAME_MISMATCH);
        return 0;
    }
    return 1;
}

SSL_CTX* RawWebSocketClientSSLStream::createSSLContext()
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) {
        DebugConsoleOutput("Unable to create SSL_CTX.\n");
        LogSSLErrors();
        return nullptr;
    }
    // The system's trust store (SSL_CERT_FILE and SSL_CERT_DIR choose
    // another).
    SSL_CTX_set_default_verify_paths(context);
    SSL_CTX_set_cert_verify_callback(context, verifySSLCertificateChain, nullptr);
    if (CheckingDisabled()) DebugConsoleOutput("WARNING: TLS certificate checking is off (SOLVANE_TLS_NO_VERIFY=1)\n");
    return context;
}

int RawWebSocketClientSSLStream::LogSSLErrorsCallback(const char* text, size_t length, void*)
{
    DebugConsoleOutput("%.*s\n", int(length), text);
    // A positive result makes OpenSSL go on to the next queued error.
    return 1;
}

void RawWebSocketClientSSLStream::LogSSLErrors() { ERR_print_errors_cb(LogSSLErrorsCallback, nullptr); }

int RawWebSocketClientSSLStream::LiveStreams() { return g_streams; }
bool RawWebSocketClientSSLStream::SharedContextExists() { return g_context != nullptr; }

RawWebSocketClientSSLStream::RawWebSocketClientSSLStream(qxSocket* socket, const char* host)
    : m_socket(socket), m_host(host ? host : "")
{
    // A failure here leaves g_context null, which ProcessConnection reports as 2. The stream is
    // counted either way, to match the destructor.
    if (!g_context) g_context = createSSLContext();
    ++g_streams;
}

RawWebSocketClientSSLStream::~RawWebSocketClientSSLStream()
{
    free(m_inbound);
    free(m_outbound);
    // This half of the pair is ours to free; the other half was given to m_ssl and goes with it.
    if (m_network) BIO_free(m_network);
    if (m_ssl) SSL_free(m_ssl);
    if (--g_streams == 0 && g_context) {
        SSL_CTX_free(g_context);
        g_context = nullptr;
    }
}

// Alternates between filling the pair and reading the socket until a round moves nothing. Bytes
// the full pair refuses stay at the front of m_inbound for the next call.
void RawWebSocketClientSSLStream::MoveIn()
{
    if (!m_network) return;
    auto offer = [this]() {
        if (m_inboundCount == 0) return false;
        const int n = BIO_write(m_network, m_inbound, m_inboundCount);
        if (n <= 0) return false;
        memmove(m_inbound, m_inbound + n, size_t(m_inboundCount - n));
        m_inboundCount -= n;
        return true;
    };
    for (;;) {
        bool moved = offer();
        // The room test keeps the read size above zero and leaves further bytes in the socket when
        // the buffer is full.
        while (m_socket->Peek() > 0 && m_inboundCount < kTlsBuffer) {
            const int n = m_socket->Read(m_inbound + m_inboundCount, unsigned(kTlsBuffer - m_inboundCount), 0);
            if (n <= 0) break;
            m_inboundCount += n;
            moved = true;
            offer();
        }
        if (!moved) break;
    }
}

// Unwritten bytes stay in m_outbound, in order, so a busy socket only delays them until the next
// call.
void RawWebSocketClientSSLStream::MoveOut()
{
    if (!m_network) return;
    for (;;) {
        if (m_outboundCount < kTlsBuffer) {
            const int n = BIO_read(m_network, m_outbound + m_outboundCount, kTlsBuffer - m_outboundCount);
            if (n > 0) m_outboundCount += n;
        }
        if (m_outboundCount == 0) return;
        const int written = m_socket->Write(m_outbound, unsigned(m_outboundCount));
        if (written <= 0) return;
        memmove(m_outbound, m_outbound + written, size_t(m_outboundCount - written));
        m_outboundCount -= written;
    }
}

// The first call only sets up and answers 0; the handshake advances from the second call on. 2 is
// final for the caller.
int RawWebSocketClientSSLStream::ProcessConnection()
{
    if (!m_ssl) {
        m_handshakeStart = Timing_Time();
        if (!g_context) return 2;
        m_ssl = SSL_new(g_context);
        if (!m_ssl) {
            DebugConsoleOutput("Socket(%d): Unable to create SSL instance.\n", m_socket->m_id);
            return 2;
        }
        SSL_set_app_data(m_ssl, &m_host);
        const char* failure = nullptr;
        // A name indication is for names only, never an address literal.
        if (!IsAddressLiteral(m_host) && SSL_set_tlsext_host_name(m_ssl, m_host.c_str()) != 1)
            failure = "Socket(%d): Unable to set SSL connection hostname.\n";
        SSL_set_verify(m_ssl, SSL_VERIFY_PEER, nullptr);
        if (!failure) {
            X509_VERIFY_PARAM* param = SSL_get0_param(m_ssl);
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            if (X509_VERIFY_PARAM_set1_host(param, m_host.c_str(), 0) != 1)
                failure = "Socket(%d): Unable to set X509 host for cerificate verification.\n";
        }
        if (!failure && BIO_new_bio_pair(&m_internal, kTlsBuffer, &m_network, kTlsBuffer) != 1)
            failure = "Socket(%d): Unable to create BIO pair for SSL connection.\n";
        if (failure) {
            DebugConsoleOutput(failure, m_socket->m_id);
            SSL_free(m_ssl);
            m_ssl = nullptr;
            return 2;
        }
        // One BIO serves both directions, and m_ssl now owns it.
        SSL_set_bio(m_ssl, m_internal, m_internal);
        m_inbound = static_cast<uint8_t*>(malloc(kTlsBuffer));
        m_outbound = static_cast<uint8_t*>(malloc(kTlsBuffer));
        m_inboundCount = m_outboundCount = 0;
        return 0;
    }
    const int64_t now = Timing_Time();
    // The limit is in milliseconds and the clock in microseconds: 4000 allows 4000000.
    if (now - m_handshakeStart >= int64_t(g_network_timeout) * 1000) {
        DebugConsoleOutput("Socket(%d): SSL handshake expired (start=%lld, now=%lld).\n", m_socket->m_id,
                           (long long)m_handshakeStart, (long long)now);
        return 2;
    }
    MoveIn();
    // SSL_get_error also looks at the thread's error queue, so an old entry could make a mere wait
    // look like a failure.
    ERR_clear_error();
    const int result = SSL_connect(m_ssl);
    if (result == 1) {
        // The client's last handshake bytes may still sit in the pair, and the server waits for
        // them.
        MoveOut();
        return 1;
    }
    const int error = SSL_get_error(m_ssl, result);
    if (result < 0 && (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)) {
        // OpenSSL may have produced bytes before it stopped to wait; without sending them the peer
        // would not answer.
        MoveOut();
        return 0;
    }
    DebugConsoleOutput("Socket(%d): SSL handshake failed.\n", m_socket->m_id);
    LogSSLErrors();
    return 2;
}

int RawWebSocketClientSSLStream::Read(void* buffer, int capacity)
{
    if (!m_ssl) {
        DebugConsoleOutput("RawWebSocketClientSSLStream::Read() called with null m_ssl - connection not ready?\n");
        return -1;
    }
    MoveIn();
    const int n = SSL_read(m_ssl, buffer, capacity);
    // Reading may answer the peer (key updates, alerts).
    MoveOut();
    return n;
}

bool RawWebSocketClientSSLStream::ReadWaiting()
{
    if (!m_ssl) return false;
    MoveIn();
    if (SSL_pending(m_ssl) != 0) return SSL_pending(m_ssl) > 0;
    uint32_t scratch;
    // SSL_pending counts only bytes already decrypted. Peeking makes OpenSSL process a waiting
    // record without consuming it, so the second count is meaningful.
    SSL_peek(m_ssl, &scratch, 4);
    if (SSL_pending(m_ssl) > 0) return true;
    // With every byte the peer sent taken in and its stream ended, a Read
    // fails at once: that failure is how the caller learns of the end.
    return m_inboundCount == 0 && StreamSocketEnded(*m_socket);
}

int RawWebSocketClientSSLStream::Write(const void* bytes, int count)
{
    if (!m_ssl) return -1;
    // Sending older output first makes room in the pair for the new record; the second call sends
    // that record. The result counts plain bytes OpenSSL accepted, not bytes the socket has taken.
    MoveOut();
    const int n = SSL_write(m_ssl, bytes, count);
    if (n <= 0) return n;
    MoveOut();
    return n;
}
