// Broadcast on IPv4, the IPv6 all-nodes group FF02::1 on every multicast
// interface, the memberships of sockets in multicast mode, and the
// network's availability.
#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <ctime>

#include "core/Console.h"
#include "core/Error.h"
#include "core/RunSwitches.h"
#include "net/Socket.h"

namespace {

// Interface indexes shared by all sockets. GetMulticastScopes returns a reference to this very
// set, so a refresh changes what its callers see and ends their iterators.
std::set<uint32_t> g_multicast_scopes;
// Zero makes the first check probe at once if Startup has not run.
time_t g_nextScopeCheck = 0;

in6_addr AllNodes()
{
    in6_addr address{};
    inet_pton(AF_INET6, "ff02::1", &address);
    return address;
}

} // namespace

int qxSocket::Startup()
{
    g_multicast_scopes = ProbeMulticastScopes();
    g_nextScopeCheck = time(nullptr) + 5;
    return 0;
}

// The list has an entry for each address, so an interface with two IPv6 addresses comes up twice
// and the set keeps one index. A failed query returns an empty set, which looks the same as having
// no interfaces.
std::set<uint32_t> qxSocket::ProbeMulticastScopes()
{
    std::set<uint32_t> scopes;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        DebugConsoleOutput("getifaddrs: %s\n", strerror(errno));
        return scopes;
    }
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        // The null test comes first because an interface can be listed without an address.
        if (!a->ifa_addr || !(a->ifa_flags & IFF_MULTICAST) || a->ifa_addr->sa_family != AF_INET6) continue;
        const unsigned index = if_nametoindex(a->ifa_name);
        // Index 0 means the name no longer resolves, as when the interface has just gone.
        if (index != 0) scopes.insert(index);
    }
    freeifaddrs(list);
    return scopes;
}

// True means that the set was probed again, not that it changed. After a probe at second 100,
// calls return false until 105.
bool qxSocket::CheckMulticastScopes()
{
    const time_t now = time(nullptr);
    if (now < g_nextScopeCheck) return false;
    g_multicast_scopes = ProbeMulticastScopes();
    g_nextScopeCheck = now + 5;
    return true;
}

const std::set<uint32_t>& qxSocket::GetMulticastScopes() { return g_multicast_scopes; }

// The flag is stored for every type, but only UDP sockets hold memberships. Turning it off asks
// for an empty set, which leaves every group.
void qxSocket::SetMulticast(bool on)
{
    m_multicast = on;
    if (m_type != eSocketType_udp) return;
    UpdateMulticastGroups(on ? g_multicast_scopes : std::set<uint32_t>());
}

// Changes only the difference: holding {2, 3} with {3, 4} wanted, it leaves on 2, keeps 3 and
// joins on 4.
void qxSocket::UpdateMulticastGroups(const std::set<uint32_t>& wanted)
{
    const in6_addr group = AllNodes();
    for (auto it = m_multicastGroups.begin(); it != m_multicastGroups.end();) {
        if (wanted.count(*it)) {
            ++it;
            continue;
        }
        ipv6_mreq request{group, *it};
        if (setsockopt(m_descriptor, IPPROTO_IPV6, IPV6_LEAVE_GROUP, &request, sizeof request) != 0)
            DebugConsoleOutput("[Socket %d] Failed to leave multicast group FF02::1%%%u: %s\n", m_id, *it, strerror(errno));
        // Forgotten even when leaving failed, so a vanished interface is not tried again on each
        // update.
        it = m_multicastGroups.erase(it);
    }
    for (const uint32_t index : wanted) {
        if (m_multicastGroups.count(index)) continue;
        ipv6_mreq request{group, index};
        // Only a successful join is recorded, so a failed one is tried again at the next update.
        if (setsockopt(m_descriptor, IPPROTO_IPV6, IPV6_JOIN_GROUP, &request, sizeof request) == 0)
            m_multicastGroups.insert(index);
        else
            DebugConsoleOutput("[Socket %d] Failed to join multicast group FF02::1%%%u: %s\n", m_id, index, strerror(errno));
    }
}

// Returns 0 when all sends went out, -1 when broadcast is disabled or cannot be enabled, -2 for a
// failed send and -3 for a short one. A later failure replaces an earlier code, but a later
// success does not clear it. The multicast sends run even when the IPv4 part failed.
int qxSocket::Broadcast(int port, const unsigned char* bytes, int length)
{
    if (!g_Switches.broadcastEnabled) {
        QXError("Attempted to send broadcast packet, but broadcast networking is not enabled in game options");
        return -1;
    }
    int result = 0;
    // The option is set once per socket, at the first broadcast, and tried again next time if that
    // fails.
    if (!m_broadcastEnabled) {
        const int on = 1;
        if (setsockopt(m_descriptor, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
            DebugConsoleOutput("Error setting SO_BROADCAST option: %s\n", strerror(errno));
            result = -1;
        } else {
            m_broadcastEnabled = true;
        }
    }
    if (result == 0) {
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        // The descriptor is IPv6, so the IPv4 broadcast address is written in its mapped form.
        inet_pton(AF_INET6, "::ffff:255.255.255.255", &to.sin6_addr);
        to.sin6_port = htons(uint16_t(port));
        const ssize_t sent = sendto(m_descriptor, bytes, size_t(length), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (sent < 0) {
            DebugConsoleOutput("Error sending broadcast message to 255.255.255.255:%d: %s\n", port, strerror(errno));
            result = -2;
        } else if (sent < length) {
            result = -3;
        }
    }
    if (m_multicast) {
        for (const uint32_t index : g_multicast_scopes) {
            sockaddr_in6 to{};
            to.sin6_family = AF_INET6;
            to.sin6_addr = AllNodes();
            to.sin6_port = htons(uint16_t(port));
            // FF02::1 exists on every link, so the index has to say which interface this copy
            // leaves by.
            to.sin6_scope_id = index;
            const ssize_t sent =
                sendto(m_descriptor, bytes, size_t(length), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
            if (sent < 0) {
                DebugConsoleOutput("Error sending multicast message to [FF02::1%%%u]:%d: %s\n", index, port, strerror(errno));
                result = -2;
            } else if (sent < length) {
                result = -3;
            }
        }
    }
    return result;
}

namespace NetAvailability {

// Available when an interface other than loopback is up and running with an
// address: no public host is ever asked.
bool isInternetAvailable()
{
    ifaddrs* list = nullptr;
    // A failed query counts as unavailable.
    if (getifaddrs(&list) != 0) return false;
    bool up = false;
    for (const ifaddrs* a = list; a && !up; a = a->ifa_next) {
        if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK)) continue;
        if (!(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_RUNNING)) continue;
        // Entries of other address families leave this false, and the loop goes on to the next
        // one.
        up = a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6;
    }
    freeifaddrs(list);
    return up;
}

} // namespace NetAvailability

// Both request functions only take this same reading again: they start nothing, wait for nothing
// and ignore the argument.
int qxSocket::GetNetworkConnectionState() { return NetAvailability::isInternetAvailable() ? 2 : 0; }
int qxSocket::RequestNetworkConnection(bool) { return GetNetworkConnectionState(); }
int qxSocket::RequestNetworkConnectionSync() { return GetNetworkConnectionState(); }
