// The fuzz programs and the replay of their kept inputs reach this machine's
// loopback only. A whole game start runs game code the fuzzer has mutated,
// and a mutated address or host name would otherwise be dialled for real
// (one run's demo connected out to 51.0.0.1). Connections and datagrams to
// any other address fail as an unreachable network would, and names are
// resolved only when they are numeric or "localhost", so no lookup leaves
// the machine either.
#include "FuzzLoopbackOnly.h"

#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

bool FuzzAddressIsLoopback(const sockaddr* address, socklen_t length)
{
    // A send on a connected socket names no address: its connect was checked.
    if (!address) return true;
    if (address->sa_family == AF_UNIX) return true;
    if (address->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))) {
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    }
    return false;
}

namespace {

template <typename F>
F Next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Whether a call may go to address; a refused one fails as an unreachable
// network would.
bool Reachable(const sockaddr* address, socklen_t length)
{
    if (FuzzAddressIsLoopback(address, length)) return true;
    errno = ENETUNREACH;
    return false;
}

} // namespace

extern "C" int connect(int fd, const sockaddr* address, socklen_t length)
{
    static const auto real = Next<int (*)(int, const sockaddr*, socklen_t)>("connect");
    if (!Reachable(address, length)) return -1;
    return real(fd, address, length);
}

extern "C" ssize_t sendto(int fd, const void* data, size_t size, int flags, const sockaddr* address, socklen_t length)
{
    static const auto real = Next<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>("sendto");
    if (!Reachable(address, length)) return -1;
    return real(fd, data, size, flags, address, length);
}

extern "C" ssize_t sendmsg(int fd, const msghdr* message, int flags)
{
    static const auto real = Next<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
    if (message && !Reachable(static_cast<const sockaddr*>(message->msg_name), message->msg_namelen)) return -1;
    return real(fd, message, flags);
}

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    static const auto real = Next<int (*)(const char*, const char*, const addrinfo*, addrinfo**)>("getaddrinfo");
    if (!node || std::strcmp(node, "localhost") == 0) return real(node, service, hints, result);
    // Any other name is taken only as a numeric address: no lookup is sent.
    addrinfo numeric{};
    if (hints) numeric = *hints;
    numeric.ai_flags |= AI_NUMERICHOST;
    return real(node, service, &numeric, result);
}
