// Round trips of one packet (64 bytes and 64 KB) between two sockets of one
// game, a client and the client its server accepted, through the networking
// pass: wrapped and sent, read, reassembled and handed to game code as a
// data event with its map and buffer, then sent back the same way; against
// the same bytes sent back and forth through two plain blocking sockets, the
// limit of this machine's loopback.
//
// With SOLVANE_BENCH_COUNT set (bench/callgrind.sh net WORKLOAD...) each
// workload named, ours_64B, ours_64KB, reference_64B or reference_64KB,
// runs kCountedTrips round trips to warm up and as many again inside
// CountedRun, for callgrind to count.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "GameFrame.h"
#include "core/MainThread.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "data/DsMap.h"
#include "net/Server.h"
#include "net/Socket.h"
#include "net/SocketTable.h"
#include "ratio.h"
#include "runner/ModuleHooks.h"

namespace {

int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

// The data events of the last pass: who received, how many bytes.
int g_lastId = -1, g_lastSize = -1, g_accepted = -1;

// A key as game code holds it: a string made once.
struct Key {
    RValue value;
    explicit Key(const char* text) : value(DsStringValue(text)) {}
};

double MapNumber(CDS_Map* map, const Key& key)
{
    RValue* entry = map->Find(&key.value);
    return entry ? REAL_RValue_Ex(&entry[1]) : -1;
}

void OnEvent(int)
{
    static const Key kType("type"), kId("id"), kSize("size"), kSocket("socket");
    CDS_Map* map = GetDsMap(g_AsyncLoadMap);
    if (!map) return;
    const double type = MapNumber(map, kType), id = MapNumber(map, kId), size = MapNumber(map, kSize),
                 socketId = MapNumber(map, kSocket);
    if (type == 1) g_accepted = int(socketId);
    if (type == 3) g_lastId = int(id), g_lastSize = int(size);
}

struct Game {
    int client = -1;
    std::string problem;
    Game()
    {
        // The allocator and the thread as a game's start-up leaves them (its
        // buckets on; this thread the game's, whose container lock is cheap).
        MemoryManager::Init();
        MarkMainThread();
        InstallModuleHooks();
        Socket_EnsureStarted();
        const int port = FreePort();
        const int slot = AllocSocket();
        qxServer* server = new qxServer(false);
        g_socket_table[slot].server = server;
        server->SetSocketID(slot);
        if (server->Init(eSocketType_tcp, port, 4, false) != 0) {
            problem = "the server cannot listen";
            return;
        }
        client = AllocSocket();
        qxSocket* socket = new qxSocket(eSocketType_tcp, kSocketMaxMessage);
        g_socket_table[client].socket = socket;
        socket->m_id = client;
        socket->AllocateBuffer(65536);
        if (socket->ConnectWrap("127.0.0.1", port, true) != 0) {
            problem = "the client cannot connect";
            return;
        }
        for (int i = 0; i < 100000 && g_accepted < 0; ++i) {
            ProcessNetworking();
            ProcessAsyncMapEvents(OnEvent);
        }
        if (g_accepted < 0) problem = "the server never reported the client";
    }
    // Sends from one socket and passes until the other's data event.
    void Hop(int from, int to, const std::vector<uint8_t>& bytes)
    {
        g_socket_table[from].socket->SendPacket(bytes.data(), int(bytes.size()));
        g_lastId = -1;
        while (g_lastId != to) {
            ProcessNetworking();
            ProcessAsyncMapEvents(OnEvent);
        }
    }
};

Game& TheGame()
{
    static Game game;
    return game;
}

void Ours(benchmark::State& state, int size)
{
    Game& g = TheGame();
    if (!g.problem.empty()) {
        state.SkipWithError(g.problem.c_str());
        return;
    }
    const std::vector<uint8_t> bytes(size_t(size), 0x5A);
    for (auto _ : state) {
        g.Hop(g.client, g_accepted, bytes);
        g.Hop(g_accepted, g.client, bytes);
        if (g_lastSize != int(bytes.size())) state.SkipWithError("a packet arrived with the wrong size");
    }
}

// Two plain blocking sockets, connected over loopback, no delay.
struct Plain {
    int a = -1, b = -1;
    Plain()
    {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t n = sizeof addr;
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &n);
        listen(listener, 1);
        a = socket(AF_INET, SOCK_STREAM, 0);
        connect(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        b = accept(listener, nullptr, nullptr);
        close(listener);
        const int on = 1;
        setsockopt(a, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(b, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    static void Hop(int from, int to, std::vector<uint8_t>& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) sent += size_t(send(from, bytes.data() + sent, bytes.size() - sent, 0));
        size_t got = 0;
        while (got < bytes.size()) got += size_t(recv(to, bytes.data() + got, bytes.size() - got, 0));
    }
};

void Reference(benchmark::State& state, int size)
{
    static Plain plain;
    // The same bytes on the wire as a wrapped packet.
    std::vector<uint8_t> bytes(size_t(size) + 12, 0x5A);
    for (auto _ : state) {
        Plain::Hop(plain.a, plain.b, bytes);
        Plain::Hop(plain.b, plain.a, bytes);
    }
}

constexpr int kCountedTrips = 200;

// Counts one workload (see the head of the file); 0 when it ran.
int Count(const std::string& workload)
{
    const bool ours = workload.rfind("ours_", 0) == 0;
    const int size = workload.size() > 3 && workload.compare(workload.size() - 4, 4, "64KB") == 0 ? 65536 : 64;
    if (!ours && workload.rfind("reference_", 0) != 0) return 1;
    std::function<void()> trips;
    std::vector<uint8_t> bytes(size_t(size) + (ours ? 0 : 12), 0x5A);
    if (ours) {
        Game& g = TheGame();
        if (!g.problem.empty()) {
            std::fprintf(stderr, "%s\n", g.problem.c_str());
            return 1;
        }
        trips = [&] {
            for (int i = 0; i < kCountedTrips; ++i) {
                g.Hop(g.client, g_accepted, bytes);
                g.Hop(g_accepted, g.client, bytes);
            }
        };
    } else {
        static Plain plain;
        trips = [&] {
            for (int i = 0; i < kCountedTrips; ++i) {
                Plain::Hop(plain.a, plain.b, bytes);
                Plain::Hop(plain.b, plain.a, bytes);
            }
        };
    }
    trips();
    bench::CountedRun(trips);
    std::printf("net_%s: counted\n", workload.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (bench::CountingInstructions()) {
        int failed = 0;
        for (int i = 1; i < argc; ++i) failed += Count(argv[i]);
        return failed == 0 ? 0 : 1;
    }
    // Many short rounds, alternating: on a shared machine each side's
    // fastest round is the least disturbed. (Kept to one processor, a busy
    // neighbour there slows both sides several times over.)
    for (int round = 0; round < 10; ++round) {
        for (const int size : {64, 65536}) {
            const std::string name = "net_round_trip_" + std::string(size == 64 ? "64B" : "64KB");
            benchmark::RegisterBenchmark((name + ":ours").c_str(), Ours, size)->Unit(benchmark::kMicrosecond)->MinTime(0.1);
            benchmark::RegisterBenchmark((name + ":reference").c_str(), Reference, size)->Unit(benchmark::kMicrosecond)->MinTime(0.1);
        }
    }
    return solvane_bench::RunBenchmarksWithRatios(argc, argv);
}
