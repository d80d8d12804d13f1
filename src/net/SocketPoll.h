// A select() poll set with the list of sockets it covers: servers poll
// their listening socket and clients through one, a connect waits on one.
#pragma once

#include <sys/select.h>

#include <cstdint>

class qxSocket;

// What the networking pass's one poll of the whole table found for a socket.
enum ePollState : int8_t {
    ePoll_NotPolled = 0,  // not in this pass's poll: its readers ask the socket itself
    ePoll_Idle = 1,       // nothing to read
    ePoll_Ready = 2,      // data waits, or the peer closed or failed
};

// Polls the sockets at once without waiting and marks each Idle or Ready;
// false, with every socket marked NotPolled, when the poll fails.
bool PollReadable(qxSocket* const* sockets, int count);

class CFD_Sets {
public:
    enum Set { Read = 0, Write = 1, Exception = 2 };
    static constexpr int kMaxSockets = 64;

    CFD_Sets();
    // False when 64 sockets are in the set or the descriptor is 1,024 or more.
    bool add(qxSocket* socket, bool read, bool write, bool exception);
    bool remove(qxSocket* socket);
    // select() over the sets that have members; a negative time-out waits
    // without limit. Answers select's result.
    int poll(int milliseconds);
    bool FDIsSet_by_index(int index, Set set) const;
    bool FDIsSet_by_qxSocket(qxSocket* socket, Set set) const;
    int count() const { return m_count; }
    qxSocket* GetqxSocket(int index) const { return index >= 0 && index < m_count ? m_sockets[index] : nullptr; }

private:
    fd_set m_master[3];
    fd_set m_working[3];
    int32_t m_members[3];
    qxSocket* m_sockets[kMaxSockets];
    int32_t m_count = 0;
};
