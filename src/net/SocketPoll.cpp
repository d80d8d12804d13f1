/*
 * Wraps select() and poll() for sockets. CFD_Sets keeps the wanted descriptors in its master sets;
 * its poll() copies them to the working sets, which select() overwrites with what is ready, and
 * the FDIsSet queries read those copies. A query therefore answers from the latest poll().
 * PollReadable stands apart: it keeps no set and writes its findings into the sockets themselves.
 */
#include "net/SocketPoll.h"

#include <poll.h>
#include <sys/select.h>

#include "net/Socket.h"

CFD_Sets::CFD_Sets()
{
    for (int i = 0; i < 3; ++i) {
        FD_ZERO(&m_master[i]);
        FD_ZERO(&m_working[i]);
        m_members[i] = 0;
    }
}

bool CFD_Sets::add(qxSocket* socket, bool read, bool write, bool exception)
{
    const int fd = socket->m_descriptor;
    if (m_count >= kMaxSockets || fd < 0 || fd >= FD_SETSIZE) return false;
    const bool wanted[3] = {read, write, exception};
    for (int i = 0; i < 3; ++i) {
        // m_members counts the bits set in the master set, so a bit already there is not counted
        // twice.
        if (!wanted[i] || FD_ISSET(fd, &m_master[i])) continue;
        FD_SET(fd, &m_master[i]);
        ++m_members[i];
    }
    m_sockets[m_count++] = socket;
    return true;
}

bool CFD_Sets::remove(qxSocket* socket)
{
    int at = -1;
    for (int i = 0; i < m_count; ++i)
        if (m_sockets[i] == socket) at = i;
    if (at < 0) return false;
    const int fd = socket->m_descriptor;
    if (fd >= 0 && fd < FD_SETSIZE) {
        for (int i = 0; i < 3; ++i) {
            if (!FD_ISSET(fd, &m_master[i])) continue;
            FD_CLR(fd, &m_master[i]);
            // Cleared here too, so a query before the next poll() does not report the removed
            // descriptor.
            FD_CLR(fd, &m_working[i]);
            --m_members[i];
        }
    }
    // The last socket fills the gap, so its index changes.
    m_sockets[at] = m_sockets[--m_count];
    return true;
}

int CFD_Sets::poll(int milliseconds)
{
    int highest = -1;
    for (int i = 0; i < m_count; ++i)
        if (m_sockets[i]->m_descriptor > highest) highest = m_sockets[i]->m_descriptor;
    fd_set* sets[3];
    for (int i = 0; i < 3; ++i) {
        m_working[i] = m_master[i];
        sets[i] = m_members[i] > 0 ? &m_working[i] : nullptr;
    }
    // 2,500 ms becomes 2 s and 500,000 microseconds.
    timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
    return select(highest + 1, sets[0], sets[1], sets[2], milliseconds < 0 ? nullptr : &wait);
}

bool CFD_Sets::FDIsSet_by_index(int index, Set set) const
{
    if (index < 0 || index >= m_count) return false;
    return FDIsSet_by_qxSocket(m_sockets[index], set);
}

bool CFD_Sets::FDIsSet_by_qxSocket(qxSocket* socket, Set set) const
{
    const int fd = socket ? socket->m_descriptor : -1;
    if (m_members[set] == 0 || fd < 0 || fd >= FD_SETSIZE) return false;
    return FD_ISSET(fd, &m_working[set]);
}

bool PollReadable(qxSocket* const* sockets, int count)
{
    constexpr int kMost = 256;
    pollfd fds[kMost];
    const int n = count < kMost ? count : kMost;
    for (int i = 0; i < n; ++i) fds[i] = pollfd{sockets[i]->m_descriptor, POLLIN, 0};
    const bool polled = n == count && poll(fds, nfds_t(n), 0) >= 0;
    for (int i = 0; i < count; ++i) {
        // With 300 sockets n is 256 and polled is false, so fds is not read past its end.
        const bool ready = polled && (fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
        sockets[i]->m_pollState = !polled ? ePoll_NotPolled : ready ? ePoll_Ready : ePoll_Idle;
    }
    return polled;
}
