// The platform half of qxSocket: the only code that calls the operating
// system's socket interface.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/Console.h"
#include "net/Socket.h"
#include "net/SocketPoll.h"
#include "net/SocketReadiness.h"
#include "net/SocketTable.h"

namespace {

// Every address handled here has this one size: IPv4 peers are carried as mapped IPv6 addresses,
// so no caller has to tell two layouts apart.
constexpr int kAddressBytes = int(sizeof(sockaddr_in6));

// Takes the port in host byte order and keeps its low 16 bits. Port 0 leaves the choice to the
// system when the address is bound.
sockaddr_in6 AnyAddress(int port)
{
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    address.sin6_port = htons(uint16_t(port));
    return address;
}

// One lookup; the first IPv6 result, else the first IPv4 one turned into
// its mapped form and looked up again numerically.
bool ResolveInto(const char* host, sockaddr_in6* out)
{
    const char* name = strcmp(host, "localhost") == 0 ? "127.0.0.1" : host;
    // Zeroed hints leave the family unspecified, so IPv6 and IPv4 results arrive in one list.
    addrinfo hints{};
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* results = nullptr;
    int error = getaddrinfo(name, nullptr, &hints, &results);
    if (error != 0) {
        // Without any configured address but loopback, the address
        // configuration hint refuses even numeric loopback names.
        hints.ai_flags = 0;
        error = getaddrinfo(name, nullptr, &hints, &results);
    }
    if (error != 0) {
        DebugConsoleOutput("getaddrinfo(%s) - failed with error %d (%s)\n", name, error, gai_strerror(error));
        return false;
    }
    *out = sockaddr_in6{};
    const addrinfo* v4 = nullptr;
    bool found = false;
    for (const addrinfo* a = results; a; a = a->ai_next) {
        if (a->ai_family == AF_INET6 && a->ai_addrlen >= sizeof(sockaddr_in6)) {
            memcpy(out, a->ai_addr, sizeof(sockaddr_in6));
            found = true;
            break;
        }
        // Only remembered, without leaving the loop: an IPv6 result further down the list still
        // wins.
        if (a->ai_family == AF_INET && !v4) v4 = a;
    }
    if (!found && v4) {
        const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(v4->ai_addr)->sin_addr.s_addr);
        char mapped[64];
        snprintf(mapped, sizeof mapped, "0000:0000:0000:0000:0000:FFFF:%04x:%04x", ip >> 16, ip & 0xFFFF);
        freeaddrinfo(results);
        results = nullptr;
        addrinfo numeric{};
        numeric.ai_flags = AI_NUMERICHOST;
        numeric.ai_family = AF_INET6;
        error = getaddrinfo(mapped, nullptr, &numeric, &results);
        if (error != 0) {
            DebugConsoleOutput("getaddrinfo(%s) - failed with error %d (%s)\n", mapped, error, gai_strerror(error));
            return false;
        }
        if (results && results->ai_addrlen >= sizeof(sockaddr_in6)) memcpy(out, results->ai_addr, sizeof(sockaddr_in6));
    }
    out->sin6_family = AF_INET6;
    freeaddrinfo(results);
    return true;
}

} // namespace

// Returns a sockaddr_in6 as raw bytes, or null for a null host or a failed lookup. The caller owns
// the array and must delete[] it. The lookup names no service, so the port is zero until the
// caller fills it in.
uint8_t* qxSocket::Resolve(const char* host)
{
    sockaddr_in6 address;
    if (!host || !ResolveInto(host, &address)) return nullptr;
    uint8_t* out = new uint8_t[kAddressBytes];
    memcpy(out, &address, kAddressBytes);
    return out;
}

char* qxSocket::ResolveToString(const char* host)
{
    uint8_t* address = Resolve(host);
    if (!address) return nullptr;
    // The longest result fits: 45 characters of IPv6 text, a percent sign, ten digits of scope and
    // the terminator make 57. The caller must delete[] the text.
    char* text = new char[64];
    SockaddrGetIP(reinterpret_cast<const sockaddr*>(address), text, 64);
    delete[] address;
    return text;
}

// Unless size is 0, out is left as a terminated string, empty when the call returns false, so it
// can be printed without checking the result.
bool qxSocket::SockaddrGetIP(const sockaddr* address, char* out, unsigned long size)
{
    if (size == 0) return false;
    out[0] = '\0';
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
            if (!inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], out, socklen_t(size))) return out[0] = '\0', false;
            return true;
        }
        if (!inet_ntop(AF_INET6, &v6->sin6_addr, out, socklen_t(size))) return out[0] = '\0', false;
        // A link-local address is only meaningful together with its interface, so the interface
        // number is appended: fe80::1 on interface 2 becomes fe80::1%2.
        if (IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr)) {
            const size_t used = strlen(out);
            snprintf(out + used, size - used, "%%%u", v6->sin6_scope_id);
        }
        return true;
    }
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        if (!inet_ntop(AF_INET, &v4->sin_addr, out, socklen_t(size))) return out[0] = '\0', false;
        return true;
    }
    return false;
}

int qxSocket::CreateSocket()
{
    if (m_type != eSocketType_tcp && m_type != eSocketType_udp && m_type != eSocketType_ws && m_type != eSocketType_wss)
        return -1;
    // An open descriptor is kept, so calling this again only reapplies the options. If an option
    // is refused the descriptor stays open, and a negative result therefore does not mean there is
    // no socket; Connect checks both.
    if (m_descriptor < 0) {
        m_descriptor = m_type == eSocketType_udp ? socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP)
                                                 : socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_descriptor < 0) {
            DebugConsoleOutput("Error: Can't create socket\n");
            return -1;
        }
    }
    int result = 0;
    if (m_type != eSocketType_udp) {
        const int on = 1;
        // Turns off Nagle's algorithm, so a small packet goes out at once instead of waiting for
        // earlier data to be acknowledged.
        result = setsockopt(m_descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (result != 0) return result;
        // Linux has no per-socket SIGPIPE switch: every send passes
        // MSG_NOSIGNAL instead.
        const linger l{m_debugger ? 1 : 0, 0};
        // With m_debugger set, lingering is on with zero seconds, which makes close() abort the
        // connection and drop unsent data. Otherwise close() returns at once and the system
        // finishes sending in the background.
        result = setsockopt(m_descriptor, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        if (result != 0) return result;
    }
    const int off = 0;
    // Lets the IPv6 socket carry IPv4 traffic too, in mapped form; without it the mapped addresses
    // made by ResolveInto could not be reached. It has to be set before the socket is bound.
    result = setsockopt(m_descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    // Signal-driven input is not asked for: nothing here handles SIGIO, and
    // every reader asks how much is waiting first.
    SetTimeout(m_readTimeout, m_writeTimeout);
    return result;
}

namespace {

int BindAddressPort(const sockaddr* address)
{
    if (!address) return 0;
    if (address->sa_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
    if (address->sa_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    return 0;
}

} // namespace

int qxSocket::Bind(const sockaddr* address, int length)
{
    const int result = bind(m_descriptor, address, socklen_t(length));
    // The line names the port asked for; the failure itself is the error number.
    if (result != 0)
        DebugConsoleOutput("Error: Socket %d Can't bind port %d -- %d\n", m_descriptor, BindAddressPort(address), errno);
    return result;
}

int qxSocket::BindAnyPort(int port)
{
    const sockaddr_in6 address = AnyAddress(port);
    return Bind(reinterpret_cast<const sockaddr*>(&address), kAddressBytes);
}

int qxSocket::BindLoopbackPort(int port)
{
    sockaddr_in6 address = AnyAddress(port);
    // The IPv4 loopback address in its mapped form (::ffff:127.0.0.1).
    static const uint8_t kMappedLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
    // Ten zero bytes, two of 0xFF, then the four IPv4 bytes. Only IPv4 connections from this
    // machine arrive here; one made to ::1 does not.
    memcpy(&address.sin6_addr, kMappedLoopback, sizeof kMappedLoopback);
    return Bind(reinterpret_cast<const sockaddr*>(&address), kAddressBytes);
}

void qxSocket::Shutdown()
{
    // Ends traffic both ways but keeps the descriptor, which Close must still release.
    if (m_descriptor >= 0) shutdown(m_descriptor, SHUT_RDWR);
}

int qxSocket::Listen(int backlog)
{
    const int result = listen(m_descriptor, backlog);
    if (result != 0) {
        DebugConsoleOutput("Error: Can't listen to socket\n");
        return result;
    }
    // A connection that goes away between the poll and the accept must not
    // leave the accept waiting for the next one.
    fcntl(m_descriptor, F_SETFL, fcntl(m_descriptor, F_GETFL, 0) | O_NONBLOCK);
    return result;
}

int qxSocket::Accept()
{
    sockaddr_in6 peer{};
    socklen_t length = sizeof peer;
    // The caller owns the returned descriptor. On Linux it does not inherit the listener's
    // non-blocking mode, so it starts out blocking.
    const int fd = accept4(m_descriptor, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0 && m_watch >= 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // A watched listener stays ready after an accept until one finds
        // none waiting: that is no failure.
        Readiness_Drained(*this);
        return -1;
    }
    if (fd < 0) {
        DebugConsoleOutput("Socket(%d): connection from client failed: %s\n", m_descriptor, strerror(errno));
        return -1;
    }
    return fd;
}

// Returns 0 on success, -1 when resolving, creating or connecting fails, -5 on a time-out and -6
// on a polling error. In asynchronous mode 0 only says that the attempt has started.
int qxSocket::Connect(const char* host, int port)
{
    m_port = port;
    uint8_t* resolved = Resolve(host);
    if (!resolved) return -1;
    sockaddr_in6 address;
    memcpy(&address, resolved, sizeof address);
    delete[] resolved;
    address.sin6_port = htons(uint16_t(port));
    // A client's address text is the IPv6 form (an IPv4 peer's mapped form).
    inet_ntop(AF_INET6, &address.sin6_addr, m_address, sizeof m_address);
    // On the log with every other line: one stream reads in order.
    DebugConsoleOutput("Client address is %s\n", m_address);

    if (m_descriptor < 0 && CreateSocket() < 0 && m_descriptor < 0) return -1;
    // The flags are saved before non-blocking mode is added, so that this method or
    // ProcessBackgroundConnect can put them back once connected.
    m_savedFlags = fcntl(m_descriptor, F_GETFL, 0);
    fcntl(m_descriptor, F_SETFL, m_savedFlags | O_NONBLOCK);

    if (connect(m_descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS) {
        DebugConsoleOutput("Socket(%d): Connection to %s failed: %s\n", m_id, host, strerror(errno));
        Close();
        return -1;
    }
    // The socket stays non-blocking from here until ProcessBackgroundConnect sees the outcome and
    // restores the flags.
    if (g_network_async_connect) {
        m_backgroundConnect = true;
        return 0;
    }
    CFD_Sets wait;
    // Waits for writability, which a connecting socket reports once the attempt is settled,
    // whether it succeeded or not.
    wait.add(this, false, true, false);
    const int ready = wait.poll(g_network_timeout);
    if (ready == 0) {
        DebugConsoleOutput("Socket timeout connecting\n");
        Close();
        return -5;
    }
    if (ready < 0) {
        DebugConsoleOutput("Socket error selecting %d\n", errno);
        Close();
        return -6;
    }
    int error = 0;
    socklen_t size = sizeof error;
    // Being writable does not prove success. The outcome, such as a refused connection, is read
    // from SO_ERROR and not from errno, which is why the log line below prints error.
    getsockopt(m_descriptor, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) {
        DebugConsoleOutput("Socket(%d): Connection to %s failed: %s\n", m_id, host, strerror(error));
        Close();
        return -1;
    }
    fcntl(m_descriptor, F_SETFL, m_savedFlags);
    return 0;
}

// Returns 1 once connected, 0 while undecided and -1 on failure. Unlike Connect it does not close
// the socket on failure; that is left to the caller.
int qxSocket::ProcessBackgroundConnect()
{
    CFD_Sets wait;
    if (!wait.add(this, false, true, false)) return -1;
    // A negative poll result also counts as undecided, so the caller simply asks again later.
    if (wait.poll(0) <= 0 || !wait.FDIsSet_by_qxSocket(this, CFD_Sets::Write)) return 0;
    int error = 0;
    socklen_t size = sizeof error;
    getsockopt(m_descriptor, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) {
        DebugConsoleOutput("Socket(%d): Connection failed: %s\n", m_id, strerror(error));
        return -1;
    }
    // Blocking again, as after a synchronous connect: readers peek first.
    fcntl(m_descriptor, F_SETFL, m_savedFlags);
    return 1;
}

int qxSocket::ResolveIP()
{
    sockaddr_in6 peer{};
    socklen_t length = sizeof peer;
    if (getpeername(m_descriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return -1;
    char host[NI_MAXHOST];
    const int result = getnameinfo(reinterpret_cast<sockaddr*>(&peer), length, host, sizeof host, nullptr, 0,
                                   NI_NUMERICHOST);
    if (result == 0) {
        strncpy(m_address, host, sizeof m_address - 1);
        m_address[sizeof m_address - 1] = '\0';
    }
    if (peer.sin6_family == AF_INET6) m_otherPort = ntohs(peer.sin6_port);
    else if (peer.sin6_family == AF_INET) m_otherPort = ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port);
    return result;
}

int qxSocket::Read(void* buffer, unsigned int size, unsigned int flags)
{
    if (m_descriptor < 0) return -1;
    // MSG_DONTWAIT keeps this call from waiting even on a blocking descriptor. Asking for 16384
    // bytes and getting 500 means the queue was emptied; getting all 16384 leaves the readiness
    // mark, since more may wait. A result of 0 is the end of a stream and does not clear it
    // either.
    const int result = int(recv(m_descriptor, buffer, size, int(flags) | MSG_DONTWAIT));
    // A stream read that got less than it asked for took all there was.
    if (m_watch >= 0 && !(flags & MSG_PEEK) &&
        (result < 0 ? errno == EAGAIN || errno == EWOULDBLOCK : result > 0 && unsigned(result) < size))
        Readiness_Drained(*this);
    return result;
}

int qxSocket::ReadFrom(void* buffer, unsigned int size, unsigned int flags, char** addressText, int* port)
{
    // Shared by all sockets and overwritten by the next call that asks for the sender, so callers
    // must copy the text, as ProcessUDP does.
    static char s_sender[256];
    if (m_descriptor < 0) return -1;
    sockaddr_in6 from{};
    socklen_t length = sizeof from;
    const int result =
        int(recvfrom(m_descriptor, buffer, size, int(flags) | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length));
    // Only finding nothing counts as drained here. A datagram smaller than the buffer says nothing
    // about others queued behind it.
    if (result < 0 && m_watch >= 0 && !(flags & MSG_PEEK) && (errno == EAGAIN || errno == EWOULDBLOCK))
        Readiness_Drained(*this);
    // An empty datagram gives 0 and still reports its sender. On failure the caller's variables
    // are left untouched.
    if (result >= 0) {
        if (addressText) {
            SockaddrGetIP(reinterpret_cast<sockaddr*>(&from), s_sender, sizeof s_sender);
            *addressText = s_sender;
        }
        if (port) {
            if (from.sin6_family == AF_INET6) *port = ntohs(from.sin6_port);
            else if (from.sin6_family == AF_INET) *port = ntohs(reinterpret_cast<sockaddr_in*>(&from)->sin_port);
            else *port = 0;
        }
    }
    return result;
}

int qxSocket::Peek()
{
    if (m_descriptor < 0) return 0;
    int waiting = 0;
    // For a stream this counts all unread bytes; for a UDP socket on Linux it is the size of the
    // next datagram, which ProcessUDP uses to decide whether its buffer must grow.
    if (ioctl(m_descriptor, FIONREAD, &waiting) != 0) return 0;
    // (A datagram socket's 0 may be an empty datagram still waiting.)
    if (waiting == 0 && m_watch >= 0 && SocketTypeIsStream(m_type)) Readiness_Drained(*this);
    return waiting;
}

int qxSocket::Write(const void* bytes, unsigned int size) { return WriteTwo(bytes, size, nullptr, 0); }

int qxSocket::WriteTwo(const void* first, unsigned int firstSize, const void* second, unsigned int secondSize)
{
    if (m_descriptor < 0) return -1;
    const iovec parts[2] = {{const_cast<void*>(first), firstSize}, {const_cast<void*>(second), secondSize}};
    const unsigned int size = firstSize + secondSize;
    // A short send would cut a packet in two and corrupt the stream for the
    // peer: the rest follows until all is out or the send time-out ends it.
    unsigned int sent = 0;
    while (sent < size) {
        iovec rest[2];
        msghdr message{};
        message.msg_iov = rest;
        // Finds where to resume after a partial send. With parts of 12 and 100 bytes and 50 sent,
        // the first part uses up 12 of the skip, and the second starts at byte 38 with 62 left.
        // Empty parts are dropped by the same test.
        unsigned int skip = sent;
        for (const iovec& part : parts) {
            if (skip >= part.iov_len) {
                skip -= unsigned(part.iov_len);
                continue;
            }
            rest[message.msg_iovlen++] = {static_cast<uint8_t*>(part.iov_base) + skip, part.iov_len - skip};
            skip = 0;
        }
        const ssize_t n = sendmsg(m_descriptor, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A failure after some bytes went out returns their count, so callers must compare the
        // result with the size; -1 means nothing was sent.
        if (n <= 0) return sent > 0 ? int(sent) : int(n);
        sent += unsigned(n);
        // Each sendmsg on a datagram socket makes its own datagram, so sending on would deliver
        // the rest as a separate message.
        if (SocketTypeIsDatagram(m_type)) break;
    }
    return int(sent);
}

int qxSocket::SendTo(const char* host, int port, const unsigned char* bytes, int size)
{
    // The host is resolved anew on each call. Results are 0 for sent, -1 for unresolved, -2 for a
    // send error and -3 for a short send; SendUDPPacket passes the negative ones on and turns 0
    // into a byte count.
    uint8_t* resolved = Resolve(host);
    if (!resolved) return -1;
    sockaddr_in6 address;
    memcpy(&address, resolved, sizeof address);
    delete[] resolved;
    address.sin6_port = htons(uint16_t(port));
    const ssize_t sent =
        sendto(m_descriptor, bytes, size_t(size), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (sent < 0) {
        DebugConsoleOutput("Error sending UDP packet: %s\n", strerror(errno));
        return -2;
    }
    return sent < size ? -3 : 0;
}

int qxSocket::Close()
{
    if (m_descriptor < 0) return 0;
    // Done while the descriptor is still open, because the system may give its number to another
    // file as soon as it is closed.
    Readiness_Forget(*this);
    shutdown(m_descriptor, SHUT_RDWR);
    const int result = close(m_descriptor);
    // Cleared even if close() reports an error, since Linux has released the number by then. A
    // second Close finds -1 and returns 0 without touching a descriptor that may now belong to
    // something else.
    m_descriptor = -1;
    return result;
}

int qxSocket::SetTimeout(int read, int write)
{
    // The time-outs are milliseconds: the default 120 keeps a peer that
    // stops reading from holding the frame for long.
    m_readTimeout = read;
    m_writeTimeout = write;
    // Without a descriptor the values are still kept, and CreateSocket applies them later, so this
    // -1 loses nothing.
    if (m_descriptor < 0) return -1;
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000, 120 becomes 0
    // and 120000. Zero means no time limit at all.
    const timeval r{read / 1000, (read % 1000) * 1000};
    const timeval w{write / 1000, (write % 1000) * 1000};
    int result = setsockopt(m_descriptor, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r);
    // The send limit applies to each sendmsg separately, so WriteTwo can take longer in total when
    // the peer keeps accepting a little at a time.
    if (result == 0) result = setsockopt(m_descriptor, SOL_SOCKET, SO_SNDTIMEO, &w, sizeof w);
    return result;
}

int qxSocket::AvoidTimeWait()
{
    const linger l{0, 0};
    return setsockopt(m_descriptor, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}
