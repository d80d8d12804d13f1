// Broadcast and multicast stay on this machine: the sending test runs again
// inside a network namespace of its own (made with unshare), which has
// loopback, with limited broadcast routed to it, and a pair of virtual
// Ethernet interfaces joined to each other, for multicast.
#include "NetFixture.h"

#include <cstdlib>

#include "core/RunSwitches.h"
#include "net/Socket.h"

namespace {

using nettest::FreePort;
using nettest::NetTest;
using testsupport::Num;
using testsupport::Str;

using Broadcast = NetTest;

TEST_F(Broadcast, WithoutThePermissionNothingIsSent)
{
    g_Switches.broadcastEnabled = false;
    const int udp = int(Call("network_create_socket", {Num(1)}));
    EXPECT_EQ(Call("network_send_broadcast", {Num(udp), Num(9), BufferOf("x"), Num(1)}), -1);
    EXPECT_EQ(calls.Errors(), std::vector<std::string>{
                                  "Attempted to send broadcast packet, but broadcast networking is not enabled in game options"});
    // An index no test reaches: earlier tests in the same process may leave buffers.
    EXPECT_EQ(Call("network_send_broadcast", {Num(udp), Num(9), Num(999999), Num(1)}), -1);
    EXPECT_EQ(calls.Errors(), std::vector<std::string>{"Illegal Buffer ID"});
}

// Runs only inside the namespace the next test makes.
TEST_F(Broadcast, InsideTheNamespaceASecondSocketHearsBroadcastAndMulticast)
{
    if (!getenv("SOLVANE_NET_NAMESPACE")) GTEST_SKIP() << "runs inside the namespace of the test below";
    g_Switches.broadcastEnabled = true;
    const int port = FreePort(true);
    const int receiver = int(Call("network_create_socket_ext", {Num(1), Num(port)}));
    const int sender = int(Call("network_create_socket", {Num(1)}));
    Call("network_set_config", {Num(6), Num(receiver)});
    Call("network_set_config", {Num(6), Num(sender)});
    ASSERT_FALSE(qxSocket::GetMulticastScopes().empty()) << "the namespace's loopback takes multicast";
    EXPECT_EQ(g_socket_table[receiver].socket->m_multicastGroups, qxSocket::GetMulticastScopes());
    EXPECT_EQ(Call("network_send_broadcast", {Num(sender), Num(port), BufferOf("hello all"), Num(9)}), 9) << log.text;
    EXPECT_EQ(qxSocket::GetMulticastScopes().size(), 2u) << "the two virtual interfaces";
    // One IPv4 broadcast, and a multicast datagram on each interface (each
    // heard on both ends of the pair).
    ASSERT_TRUE(PassUntilEvents(5, 3000)) << log.text;
    int broadcast = 0, multicast = 0;
    for (const auto& e : events) {
        EXPECT_EQ(e.bytes, "hello all");
        EXPECT_EQ(e.N("id"), receiver);
        const std::string ip = e.text.at("ip");
        if (ip.rfind("fe80::", 0) == 0 && ip.find('%') != std::string::npos) ++multicast;
        else ++broadcast;
    }
    EXPECT_EQ(broadcast, 1);
    EXPECT_EQ(multicast, 4);
    // Multicast off leaves every group.
    Call("network_set_config", {Num(7), Num(receiver)});
    EXPECT_TRUE(g_socket_table[receiver].socket->m_multicastGroups.empty());
}

TEST(BroadcastNamespace, BroadcastAndMulticastReachASecondSocketOnThisMachine)
{
    if (getenv("SOLVANE_NET_NAMESPACE")) GTEST_SKIP();
    const std::string probe = "unshare -rn true 2>/dev/null";
    if (system(probe.c_str()) != 0) GTEST_SKIP() << "no network namespace can be made here: broadcast and multicast are not tested";
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string command =
        "unshare -rn sh -c 'ip link set lo up && ip route add 255.255.255.255/32 dev lo && "
        "ip link add v0 type veth peer name v1 && ip link set v0 up && ip link set v1 up && "
        "ip -6 addr add fe80::a/64 dev v0 nodad && ip -6 addr add fe80::b/64 dev v1 nodad && "
        "SOLVANE_NET_NAMESPACE=1 exec " + std::string(self) + " "
        "--gtest_filter=Broadcast.InsideTheNamespaceASecondSocketHearsBroadcastAndMulticast' > /tmp/solvane-netns-" +
        std::to_string(getpid()) + ".log 2>&1";
    const int status = system(command.c_str());
    std::string out;
    if (FILE* f = fopen(("/tmp/solvane-netns-" + std::to_string(getpid()) + ".log").c_str(), "r")) {
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, n);
        fclose(f);
    }
    remove(("/tmp/solvane-netns-" + std::to_string(getpid()) + ".log").c_str());
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

} // namespace
