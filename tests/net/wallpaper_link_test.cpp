// The live-wallpaper link against a host written here on the loopback
// address: the manager connects, pings at its interval with the exact ping
// text behind its length, and takes the host's messages whether they come
// together or split across reads; messages that are not JSON objects are
// logged and dropped, a broken length drops the link, and the next interval
// connects again. A game run with "-wallpaper" links to the host's fixed
// port and sends its first ping ten seconds in.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/Console.h"
#include "core/Timing.h"
#include "harness/GameHarness.h"
#include "net/WallpaperLink.h"
#include "support/CaptureConsole.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// One listening socket on a loopback address.
struct Listener {
    int fd = -1;
    int port = 0;
    // Port 0 takes any free port. False when the address cannot be had.
    bool Open(bool v6, int wanted)
    {
        fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_storage address{};
        socklen_t length;
        if (v6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&address);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            a->sin6_port = htons(uint16_t(wanted));
            setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
            length = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&address);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a->sin_port = htons(uint16_t(wanted));
            length = sizeof *a;
        }
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 4) != 0) return false;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                        : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        return true;
    }
    ~Listener()
    {
        if (fd >= 0) close(fd);
    }
};

// The host's end of one link.
struct Peer {
    int fd = -1;
    std::string received;
    ~Peer()
    {
        if (fd >= 0) close(fd);
    }
    void Send(const std::string& bytes) const { ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
    // Reads what has arrived, waiting at most the time given.
    void Drain(int waitMs)
    {
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, waitMs) > 0) {
            char chunk[4096];
            const ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n <= 0) break;
            received.append(chunk, size_t(n));
            waitMs = 0;
        }
    }
};

// Accepts one link on any of the listeners within the time given; -1 when none came.
int AcceptWithin(const std::vector<int>& listeners, int waitMs)
{
    std::vector<pollfd> fds;
    for (int l : listeners) fds.push_back({l, POLLIN, 0});
    if (poll(fds.data(), fds.size(), waitMs) <= 0) return -1;
    for (const pollfd& p : fds)
        if (p.revents & POLLIN) return accept4(p.fd, nullptr, nullptr, SOCK_CLOEXEC);
    return -1;
}

// A message as the host frames it: the length, little-endian, then the text.
std::string Framed(const std::string& text, int32_t length)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[size_t(i)] = char(uint32_t(length) >> (8 * i));
    return out + text;
}
std::string Framed(const std::string& text) { return Framed(text, int32_t(text.size())); }

const std::string kPing = Framed("{\"type\": \"ping\"}");

class WallpaperLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = g_pDebugConsole;
        g_pDebugConsole = &log;
        ASSERT_TRUE(listener.Open(false, 0));
        manager.host = "127.0.0.1";
        manager.port = listener.port;
    }
    void TearDown() override
    {
        manager.DestroySocket();
        g_pDebugConsole = saved;
    }
    // Runs frames (Process every 2 ms) for the time given.
    void Frames(std::chrono::milliseconds span)
    {
        for (auto end = Clock::now() + span; Clock::now() < end;) {
            manager.Process();
            std::this_thread::sleep_for(2ms);
        }
    }
    std::vector<std::string> Processed() const
    {
        std::vector<std::string> out;
        const std::string mark = "NetworkManager::Process, processing message of ";
        for (size_t at = log.text.find(mark); at != std::string::npos; at = log.text.find(mark, at + 1))
            out.push_back(log.text.substr(at + mark.size(), log.text.find('\n', at) - at - mark.size()));
        return out;
    }

    CaptureConsole log;
    TConsole* saved = nullptr;
    Listener listener;
    Wallpaper::NetworkManager manager;
};

} // namespace

TEST(WallpaperLinkDefaults, AreThoseOfTheHostProgram)
{
    const Wallpaper::NetworkManager m;
    EXPECT_EQ(m.host, "localhost");
    EXPECT_EQ(m.port, 38183);
    EXPECT_EQ(m.interval, 10000000);
    EXPECT_EQ(m.bufferSize, 65536);
    EXPECT_EQ(Wallpaper::GetNetworkManager(), nullptr) << "no manager outside wallpaper mode";
}

// Pings go out once per interval, each exactly the ping text behind its length.
TEST_F(WallpaperLink, PingsAtItsInterval)
{
    manager.interval = 200000;
    manager.lastAttempt = Timing_Time();
    ASSERT_TRUE(manager.InitSocket());
    Peer host;
    host.fd = AcceptWithin({listener.fd}, 2000);
    ASSERT_GE(host.fd, 0) << log.text;
    std::vector<double> at;
    const auto start = Clock::now();
    for (auto end = start + 1100ms; Clock::now() < end;) {
        manager.Process();
        const size_t before = host.received.size();
        host.Drain(0);
        if (host.received.size() > before) at.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        std::this_thread::sleep_for(2ms);
    }
    std::string pings;
    for (size_t i = 0; i < at.size(); ++i) pings += kPing;
    EXPECT_EQ(host.received, pings) << "nothing but pings";
    // Each interval counts from the last ping; a late frame delays the next
    // ping, never brings it forward.
    ASSERT_GE(at.size(), 3u);
    ASSERT_LE(at.size(), 6u);
    // The first interval began before the host accepted the link.
    EXPECT_LT(at[0], 0.32);
    for (size_t i = 1; i < at.size(); ++i) {
        const double gap = at[i] - at[i - 1];
        EXPECT_GE(gap, 0.195) << "ping " << i;
        EXPECT_LT(gap, 0.32) << "ping " << i;
    }
}

// Messages together in one read, split across frames, and ignored or
// refused ones: each whole message is taken once, in order; "connected"
// gets nothing back here, where the game keeps no configuration.
TEST_F(WallpaperLink, TakesEveryWholeMessageInOrder)
{
    manager.interval = 60000000;
    manager.lastAttempt = Timing_Time();
    ASSERT_TRUE(manager.InitSocket());
    Peer host;
    host.fd = AcceptWithin({listener.fd}, 2000);
    ASSERT_GE(host.fd, 0) << log.text;

    const std::string update = "{\"type\":\"config_update\",\"value\":{\"speed\":2}}";
    host.Send(Framed("{\"type\":\"connected\"}") + Framed("{\"type\": 5}"));
    Frames(50ms);
    host.Send(Framed(update).substr(0, 10));
    Frames(50ms);
    host.Send(Framed(update).substr(10) + Framed("[1]") + Framed("{x") + Framed("{\"type\":\"subscription_data\"}"));
    Frames(50ms);
    EXPECT_EQ(Processed(), (std::vector<std::string>{
                               "20 bytes: {\"type\":\"connected\"}.",
                               "11 bytes: {\"type\": 5}.",
                               std::to_string(update.size()) + " bytes: " + update + ".",
                               "3 bytes: [1].",
                               "2 bytes: {x.",
                               "28 bytes: {\"type\":\"subscription_data\"}.",
                           }))
        << log.text;
    EXPECT_NE(log.text.find("Unsupported structure of packet."), std::string::npos);
    EXPECT_NE(log.text.find("JSON parse error of packet."), std::string::npos);
    host.Drain(50);
    EXPECT_EQ(host.received, "") << "nothing to send back";
    EXPECT_NE(manager.socket, nullptr) << "bad messages keep the link";
}

// A negative length means the framing is lost: the link is dropped, and
// the next interval connects and pings again. With no host at all the
// attempt fails, logged, and is made again at the next interval.
TEST_F(WallpaperLink, DropsABrokenLinkAndComesBackAtTheNextInterval)
{
    manager.interval = 300000;
    manager.lastAttempt = Timing_Time();
    ASSERT_TRUE(manager.InitSocket());
    Peer first;
    first.fd = AcceptWithin({listener.fd}, 2000);
    ASSERT_GE(first.fd, 0);
    first.Send(Framed("", -5));
    Frames(50ms);
    EXPECT_EQ(manager.socket, nullptr);
    EXPECT_NE(log.text.find("message length -5 refused"), std::string::npos) << log.text;
    Peer second;
    for (auto end = Clock::now() + 1s; Clock::now() < end && second.fd < 0;) {
        manager.Process();
        second.fd = AcceptWithin({listener.fd}, 2);
    }
    ASSERT_GE(second.fd, 0) << "a new link at the next interval";
    Frames(20ms);
    second.Drain(50);
    EXPECT_EQ(second.received, kPing);

    // No host: the port is closed now.
    const int port = listener.port;
    close(listener.fd);
    listener.fd = -1;
    manager.DestroySocket();
    manager.port = port;
    log.text.clear();
    manager.lastAttempt = 0;
    Frames(700ms);
    size_t attempts = 0;
    for (size_t at = log.text.find("Connecting to 127.0.0.1:"); at != std::string::npos;
         at = log.text.find("Connecting to 127.0.0.1:", at + 1))
        ++attempts;
    EXPECT_GE(attempts, 2u) << log.text;
    EXPECT_LE(attempts, 4u) << log.text;
    EXPECT_TRUE(log.text.find("Error connecting socket to 127.0.0.1:") != std::string::npos ||
                log.text.find("Error sending packet.") != std::string::npos)
        << log.text;
}

namespace {

constexpr const char* kGame = R"(header { version 17; room_order 0; window 32 32 }
rooms { room "only" { size 32 32; speed 60 } }
)";

} // namespace

// The runner's link: without "-wallpaper" none is made; with it the game
// connects at start-up to the host's fixed port and pings ten seconds in.
TEST(WallpaperLinkGame, ConnectsAtStartAndPingsTenSecondsIn)
{
    Listener v4, v6;
    if (!v4.Open(false, 38183) || !v6.Open(true, 38183)) GTEST_SKIP() << "the host's port 38183 is in use";

    solvane::harness::RunOptions plain;
    plain.frames = 20;
    const solvane::harness::RunResult without = solvane::harness::RunDescription(kGame, plain);
    ASSERT_EQ(without.exitStatus, 0) << without.log;
    EXPECT_LT(AcceptWithin({v4.fd, v6.fd}, 0), 0) << "no link without -wallpaper";

    std::atomic<bool> done{false};
    Peer host;
    double linkedAt = -1, pingAt = -1;
    const auto start = Clock::now();
    std::thread hostThread([&] {
        host.fd = AcceptWithin({v4.fd, v6.fd}, 5000);
        if (host.fd < 0) return;
        linkedAt = std::chrono::duration<double>(Clock::now() - start).count();
        while (!done && host.received.size() < kPing.size()) host.Drain(50);
        if (!host.received.empty()) pingAt = std::chrono::duration<double>(Clock::now() - start).count();
    });
    solvane::harness::RunOptions options;
    options.runnerArgs = {"-headless", "-wallpaper"};
    options.paced = true;
    options.frames = 60 * 23 / 2;
    const solvane::harness::RunResult run = solvane::harness::RunDescription(kGame, options);
    done = true;
    hostThread.join();
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_GE(linkedAt, 0) << run.log;
    EXPECT_LT(linkedAt, 3.0) << "linked at start-up";
    EXPECT_EQ(host.received, kPing);
    // Both times are when the host's thread saw them; on a loaded machine it
    // can see the link late by more than it sees the ping late.
    EXPECT_GE(pingAt - linkedAt, 8.5);
    EXPECT_LE(pingAt - linkedAt, 11.5);
}
