// The client connection sequence: TCP connection, the WebSocket opening for
// WebSocket sockets, and the login handshake unless the connection is raw;
// all at once (blocking the frame), or step by step in the background.
#include <cstring>
#include <exception>

#include "core/Console.h"
#include "core/Timing.h"
#include "net/Socket.h"
#include "net/SocketTable.h"
#include "net/WebSocketClient.h"
#include "net/WebSocketTls.h"
#include "net/WebSocketURL.h"

// For WebSocket sockets text is a URL, for others a host name. The blocking route returns 0 once
// everything is open; with g_network_async_connect, 0 means only that the connection has started,
// and ProcessWrap carries it on and reports the outcome as an event.
int qxSocket::ConnectWrap(const char* text, int port, bool handshake)
{
    const char* host = text;
    if (SocketTypeIsWebSocket(m_type)) {
        WebSocketURL* url;
        try {
            url = new WebSocketURL(text, m_type == eSocketType_wss ? WebSocketURL::Secure : WebSocketURL::Plain);
        } catch (const std::exception&) {
            DebugConsoleOutput("Unable to parse WebSocket URL '%s'\n", text ? text : "");
            return -1;
        }
        // Replaced only after the new URL has parsed, so a bad one leaves the old in place. From
        // here host points into this object.
        delete m_wsURL;
        m_wsURL = url;
        if (m_type == eSocketType_wss && url->secure != WebSocketURL::Secure) {
            DebugConsoleOutput("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n", text);
            url->secure = WebSocketURL::Secure;
            // Moves the port along with the scheme: 80 becomes 443, while a port such as 8080
            // stays.
            if (url->port == 80) url->port = 443;
        }
        // A nonzero argument wins over the URL's port, and 0 keeps it. The result is read back so
        // that Connect and the WebSocket client use the same port.
        if (port != 0) url->port = uint16_t(port);
        host = url->host.c_str();
        port = url->port;
    }
    m_handshakeWanted = handshake;
    m_connectStart = Timing_Time();
    // A socket connected before starts afresh.
    DestroyWebSocketClient();
    m_wsConnecting = m_handshaking = m_backgroundConnect = false;
    // Bytes held from an earlier connection would otherwise be joined to the first ones of the new
    // connection.
    m_partial.Reset();
    int result = Connect(host, port);
    if (result != 0) {
        DebugConsoleOutput("Socket ConnectWrap failed error:%d\n", result);
        return result;
    }
    if (g_network_async_connect) {
        DebugConsoleOutput("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n", int(handshake),
                           m_id);
        return 0;
    }
    // Leaves the socket object alive but closed, with its WebSocket client gone before the
    // descriptor.
    auto fail = [this]() {
        DestroyWebSocketClient();
        m_wsConnecting = false;
        Close();
        return -1;
    };
    if (SocketTypeIsWebSocket(m_type)) {
        StartWSConnection();
        DebugConsoleOutput("Socket(%d): Waiting for synchronous connection to %s to complete...\n", m_id, host);
        int opened = 0;
        // Waits in short slices and gives the servers a turn between them, so a game connecting to
        // its own server does not block the answer it waits for.
        do {
            // Counted from before Connect, so time spent there uses up the same limit. The cast
            // comes first to keep the product out of 32-bit arithmetic.
            if (Timing_Time() > m_connectStart + int64_t(g_network_timeout) * 1000) return fail();
            opened = m_wsClient->BlockUntilConnectionCompletes(50);
            PollServersOnly();
        } while (opened == 0);
        m_wsConnecting = false;
        if (opened != 1) return fail();
    }
    if (handshake) {
        m_handshakeStep = 0;
        // Needs no clock of its own: each handshake step expires by itself and then returns 0.
        for (;;) {
            const int step = ProcessQBSHandshake();
            if (step == 2) break;
            if (step == 0) return fail();
            PollServersOnly();
        }
    }
    DebugConsoleOutput("Socket(%d): Synchronous connection completed\n", m_descriptor);
    return 0;
}

// Does nothing without a parsed URL. The stream keeps working through this socket's descriptor,
// which must stay open as long as the client is in use.
void qxSocket::StartWSConnection()
{
    if (!m_wsURL) return;
    RawWebSocketClient::Stream* stream;
    if (m_wsURL->secure == WebSocketURL::Secure) stream = new RawWebSocketClientSSLStream(this, m_wsURL->host.c_str());
    else stream = new RawWebSocketClientPlaintextStream(this);
    delete m_wsClient;
    m_wsClient = new RawWebSocketClient(m_id, *m_wsURL, stream, m_wsProtocol, m_maxMessageSize);
    m_wsConnecting = true;
}

// Runs up to three stages in order, each behind its flag: TCP connection, WebSocket opening,
// login. A finished stage can start the next in the same call. Success or failure throws one
// connect event, and by the return all three flags are clear, so later calls leave at once.
void qxSocket::ProcessWrap()
{
    // Most sockets are past their connection: nothing to do, no clock read.
    if (!m_backgroundConnect && !m_wsConnecting && !m_handshaking) return;
    const int64_t now = Timing_Time();
    // The TCP and WebSocket stages share this one limit, counted from ConnectWrap. The login steps
    // use m_handshakeStart instead.
    const int64_t elapsed = now - m_connectStart;
    const int64_t limit = int64_t(g_network_timeout) * 1000;
    if (m_backgroundConnect) {
        const int state = ProcessBackgroundConnect();
        // Zero is still pending, negative has failed and positive is connected.
        if (state == 0) {
            if (elapsed > limit) {
                DebugConsoleOutput("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", m_id,
                                   (long long)m_connectStart, (long long)now);
                m_backgroundConnect = false;
                Close();
                ThrowNonBlockingConnectSocketNetworkEvent(m_id, false);
            }
            return;
        }
        m_backgroundConnect = false;
        if (state < 0) {
            Close();
            ThrowNonBlockingConnectSocketNetworkEvent(m_id, false);
            return;
        }
        // WebSocket comes first because the login travels inside it; m_handshakeWanted is looked
        // at again once it is open.
        if (SocketTypeIsWebSocket(m_type)) {
            StartWSConnection();
        } else if (m_handshakeWanted) {
            m_handshakeStep = 0;
            m_handshaking = true;
        } else {
            ThrowNonBlockingConnectSocketNetworkEvent(m_id, true);
            return;
        }
    }
    if (m_wsConnecting) {
        // 0 is pending, 1 open and 2 failed; a missing client counts as failed.
        const int state = m_wsClient ? m_wsClient->ProcessConnection() : 2;
        if (state == 0 && elapsed > limit) {
            DebugConsoleOutput("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", m_id,
                               (long long)m_connectStart, (long long)now);
        }
        if (state == 2 || (state == 0 && elapsed > limit)) {
            DestroyWebSocketClient();
            m_wsConnecting = false;
            ThrowNonBlockingConnectSocketNetworkEvent(m_id, false);
            return;
        }
        if (state == 1) {
            m_wsConnecting = false;
            if (m_handshakeWanted) {
                m_handshakeStep = 0;
                m_handshaking = true;
            } else {
                ThrowNonBlockingConnectSocketNetworkEvent(m_id, true);
                return;
            }
        }
    }
    // Not an else, so a login set up by a stage above takes its first step in this same call.
    if (m_handshaking) {
        const int step = ProcessQBSHandshake();
        if (step == 2) {
            ThrowNonBlockingConnectSocketNetworkEvent(m_id, true);
            m_handshaking = false;
        } else if (step == 0) {
            DestroyWebSocketClient();
            m_wsConnecting = false;
            Close();
            m_handshaking = false;
            ThrowNonBlockingConnectSocketNetworkEvent(m_id, false);
        }
    }
}
