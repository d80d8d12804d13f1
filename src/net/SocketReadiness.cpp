#include "net/SocketReadiness.h"

#include <liburing.h>
#include <poll.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "core/Mutex.h"
#include "net/Socket.h"
#include "net/SocketPoll.h"

namespace {

// More than the pass can hand over at once (the table's slots and a
// server's set), so a full table never runs out.
constexpr int kReadinessWatches = 256;

struct ReadinessWatch {
    qxSocket* socket = nullptr;
    // Tells a finished watch's late completions from a later watch's.
    uint32_t generation = 0;
    // The ring's poll stands (it ends on an error, or the kernel may end it).
    bool armed = false;
    // Set by the ring's reports, cleared by a read that drained the socket;
    // stored by the socket's reader outside the lock.
    std::atomic<bool> ready{false};
    // The peer ended or the connection failed: readable for good, as poll()
    // says, though a read took the last data before the end.
    bool ended = false;
};

struct ReadinessState {
    io_uring ring{};
    ReadinessWatch watches[kReadinessWatches];
};

// Written once under the lock when networking starts, read on every pass.
std::atomic<bool> g_readinessRing{false};
bool g_readinessChosen = false;
ReadinessState* g_readiness = nullptr;

Mutex& ReadinessMutex()
{
    // A leaf lock: nothing else is taken while it is held.
    static Mutex* mutex = new Mutex("SocketReadiness");
    return *mutex;
}

struct ReadinessLock {
    ReadinessLock() { ReadinessMutex().Lock(); }
    ~ReadinessLock() { ReadinessMutex().Unlock(); }
    ReadinessLock(const ReadinessLock&) = delete;
    ReadinessLock& operator=(const ReadinessLock&) = delete;
};

// Cancellations complete under this tag, which no watch has.
constexpr uint64_t kReadinessCancelTag = 0;

uint64_t WatchTag(int index) { return (uint64_t(g_readiness->watches[index].generation) << 32) | uint32_t(index + 1); }

io_uring_sqe* NextRingEntry()
{
    io_uring_sqe* entry = io_uring_get_sqe(&g_readiness->ring);
    if (entry) return entry;
    // The submission queue is full: hand it over and take the first freed.
    io_uring_submit(&g_readiness->ring);
    return io_uring_get_sqe(&g_readiness->ring);
}

// Gives up the ring for good (the kernel refused a submission): every watch
// ends with it and the passes poll again.
void StopRing(const char* why, int error)
{
    DebugConsoleOutput("Networking: the io_uring readiness stopped (%s: %s); polling instead\n", why, strerror(-error));
    for (ReadinessWatch& watch : g_readiness->watches) {
        if (watch.socket) watch.socket->m_watch = -1;
        watch.socket = nullptr;
        watch.armed = false;
        watch.ended = false;
    }
    io_uring_queue_exit(&g_readiness->ring);
    g_readinessRing.store(false, std::memory_order_relaxed);
}

void TakeRingCompletion(const io_uring_cqe& completion)
{
    if (completion.user_data == kReadinessCancelTag) return;
    const uint32_t index = uint32_t(completion.user_data & 0xffffffffu) - 1;
    if (index >= uint32_t(kReadinessWatches)) return;
    ReadinessWatch& watch = g_readiness->watches[index];
    if (!watch.socket || watch.generation != uint32_t(completion.user_data >> 32)) return;
    // Data, an end or an error: the reader finds out which. A poll that
    // ended is stood up again by the next pass.
    watch.ready.store(true, std::memory_order_relaxed);
    if (completion.res < 0 || (completion.res & (POLLRDHUP | POLLHUP)) != 0) watch.ended = true;
    if (!(completion.flags & IORING_CQE_F_MORE)) watch.armed = false;
}

void TakeRingCompletions()
{
    io_uring& ring = g_readiness->ring;
    io_uring_cqe* completion = nullptr;
    // Looks at shared memory only, unless the kernel holds completions back
    // (work of this thread still pending, or a full queue).
    while (io_uring_peek_cqe(&ring, &completion) == 0) {
        unsigned head = 0, count = 0;
        io_uring_for_each_cqe(&ring, head, completion)
        {
            TakeRingCompletion(*completion);
            ++count;
        }
        io_uring_cq_advance(&ring, count);
    }
}

int FreeReadinessWatch()
{
    for (int i = 0; i < kReadinessWatches; ++i)
        if (!g_readiness->watches[i].socket) return i;
    return -1;
}

} // namespace

bool Readiness_Start()
{
    ReadinessLock lock;
    if (g_readinessChosen) return g_readinessRing.load(std::memory_order_relaxed);
    g_readinessChosen = true;
    const char* forced = getenv("SOLVANE_NET_POLL");
    if (forced && *forced && strcmp(forced, "0") != 0) return false;
    ReadinessState* state = new ReadinessState;
    io_uring_params params{};
    // Room for a report from every watch many times over; completions past
    // it wait in the kernel (no loss), checked below. Reports are posted as
    // they come (the kernel interrupts this thread for them): a ring that
    // waits for the thread's next system call held them back until a
    // thousand connecting clients gave up in the listener's backlog.
    params.flags = IORING_SETUP_CQSIZE;
    params.cq_entries = 4096;
    int result = io_uring_queue_init_params(kReadinessWatches, &state->ring, &params);
    // Standing polls need a kernel that keeps completions it has no room
    // for and knows multishot requests (whose ring skips completions).
    const unsigned needed = IORING_FEAT_NODROP | IORING_FEAT_CQE_SKIP;
    if (result == 0 && (params.features & needed) != needed) {
        io_uring_queue_exit(&state->ring);
        result = -EOPNOTSUPP;
    }
    if (result != 0) {
        DebugConsoleOutput("Networking: io_uring unavailable (%s); polling instead\n", strerror(-result));
        delete state;
        return false;
    }
    g_readiness = state;
    g_readinessRing.store(true, std::memory_order_relaxed);
    return true;
}

bool Readiness_UsesRing() { return g_readinessRing.load(std::memory_order_relaxed); }

void Readiness_Stop()
{
    ReadinessLock lock;
    if (!g_readiness) {
        g_readinessChosen = false;
        return;
    }
    // (A ring stopped after a refusal has been given back already.)
    if (g_readinessRing.load(std::memory_order_relaxed)) io_uring_queue_exit(&g_readiness->ring);
    g_readinessRing.store(false, std::memory_order_relaxed);
    // No socket keeps a watch that is gone.
    for (ReadinessWatch& watch : g_readiness->watches)
        if (watch.socket) watch.socket->m_watch = -1;
    delete g_readiness;
    g_readiness = nullptr;
    g_readinessChosen = false;
}

bool Readiness_Mark(qxSocket* const* sockets, int count)
{
    ReadinessLock lock;
    if (!g_readinessRing.load(std::memory_order_relaxed)) return false;
    bool complete = true, submit = false;
    for (int i = 0; i < count; ++i) {
        qxSocket& socket = *sockets[i];
        if (socket.m_watch < 0) {
            const int index = FreeReadinessWatch();
            if (index < 0) {
                complete = false;
                continue;
            }
            g_readiness->watches[index].socket = &socket;
            socket.m_watch = int16_t(index);
        }
        ReadinessWatch& watch = g_readiness->watches[socket.m_watch];
        if (watch.armed) continue;
        io_uring_sqe* entry = NextRingEntry();
        if (!entry) {
            complete = false;
            continue;
        }
        io_uring_prep_poll_multishot(entry, socket.m_descriptor, POLLIN | POLLRDHUP);
        io_uring_sqe_set_data64(entry, WatchTag(socket.m_watch));
        watch.armed = true;
        // Data may have come before the poll stood: the reader looks once.
        watch.ready.store(true, std::memory_order_relaxed);
        submit = true;
    }
    if (submit) {
        const int result = io_uring_submit(&g_readiness->ring);
        if (result < 0) {
            StopRing("submitting", result);
            return false;
        }
    }
    TakeRingCompletions();
    for (int i = 0; i < count; ++i) {
        qxSocket& socket = *sockets[i];
        if (!complete || socket.m_watch < 0) {
            socket.m_pollState = ePoll_NotPolled;
            continue;
        }
        const ReadinessWatch& watch = g_readiness->watches[socket.m_watch];
        const bool ready = watch.ended || watch.ready.load(std::memory_order_relaxed);
        socket.m_pollState = ready ? ePoll_Ready : ePoll_Idle;
    }
    return complete;
}

void Readiness_Drained(const qxSocket& socket)
{
    const int index = socket.m_watch;
    if (index >= 0 && index < kReadinessWatches) g_readiness->watches[index].ready.store(false, std::memory_order_relaxed);
}

void Readiness_Forget(qxSocket& socket)
{
    if (!g_readinessRing.load(std::memory_order_relaxed)) return;
    ReadinessLock lock;
    const int index = socket.m_watch;
    if (index < 0 || !g_readinessRing.load(std::memory_order_relaxed)) return;
    ReadinessWatch& watch = g_readiness->watches[index];
    if (watch.armed) {
        // Cancelled before the descriptor closes: the ring's poll holds a
        // reference to the connection, which would otherwise stay open.
        if (io_uring_sqe* entry = NextRingEntry()) {
            io_uring_prep_poll_remove(entry, WatchTag(index));
            io_uring_sqe_set_data64(entry, kReadinessCancelTag);
            const int result = io_uring_submit(&g_readiness->ring);
            if (result < 0) StopRing("cancelling", result);
        } else {
            StopRing("cancelling", -EBUSY);
        }
    }
    watch.socket = nullptr;
    watch.armed = false;
    watch.ended = false;
    watch.ready.store(false, std::memory_order_relaxed);
    ++watch.generation;
    socket.m_watch = -1;
}
