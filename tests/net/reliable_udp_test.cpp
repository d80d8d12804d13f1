// Reliable UDP through a loopback proxy (Python) that drops, duplicates and
// reorders datagrams with a fixed seed: every packet arrives once and in
// the order sent; a gap no resend fills is given up; and the datagrams a
// reliable socket refuses, checked with zlib's CRC-32.
#include "NetFixture.h"

#include <zlib.h>

#include <algorithm>
#include <set>

#include "net/Socket.h"

namespace {

using nettest::FreePort;
using nettest::NetTest;
using nettest::PythonPeer;
using testsupport::Num;
using testsupport::Str;

// Shortens the resend and acknowledgement intervals so that lost datagrams are repaired, and gaps
// given up, within a test's patience.
class ReliableUdp : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        // The intervals are in microseconds: 300000 is the 0.3 seconds that the gap test below
        // multiplies by ten.
        g_RelyResendInterval = 300000;
        g_RelyAckInterval = 100000;
    }
    void TearDown() override
    {
        // These are globals, so they are put back to 3 seconds and 1 second; otherwise later tests
        // in the same process would run with the short ones.
        g_RelyResendInterval = 3000000;
        g_RelyAckInterval = 1000000;
        NetTest::TearDown();
    }
};

TEST_F(ReliableUdp, EveryPacketArrivesOnceAndInOrderThroughALossyProxy)
{
    const int pa = FreePort(true), pb = FreePort(true), px = FreePort(true);
    const int a = int(Call("network_create_socket_ext", {Num(1), Num(pa)}));
    const int b = int(Call("network_create_socket_ext", {Num(1), Num(pb)}));
    // Option 2 makes a socket reliable. Both ends need it here: one to number and resend, the
    // other to acknowledge and put in order.
    Call("network_set_config", {Num(2), Num(a)});
    Call("network_set_config", {Num(2), Num(b)});
    // One random draw decides each datagram's fate. Below 0.3 it is dropped; from 0.3 to 0.45 it
    // is sent at once and also held, so it goes out twice; from 0.45 to 0.6 it is just held; above
    // that it is sent, with the held ones after it. For example, a draw of 0.4 sends now and again
    // later. Held datagrams also leave after 0.05 seconds of silence, so none is stuck.
    // Acknowledgements going back suffer the same treatment. "stop" is tested before the draw and
    // cannot be dropped.
    PythonPeer proxy(R"(
import random, socket, sys, time
pa, pb, px = map(int, sys.argv[1:4])
rng = random.Random(67)
s = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM); s.bind(('::', px)); s.settimeout(0.05)
print('listening', flush=True)
held = []
counts = {'drop': 0, 'dup': 0, 'reorder': 0, 'seen': 0}
end = time.time() + 40
while time.time() < end:
    try:
        data, (host, port, *_) = s.recvfrom(70000)
    except socket.timeout:
        for d, to in held: s.sendto(d, to)
        held = []
        continue
    if data == b'stop': break
    to = ('::ffff:127.0.0.1', pb if port == pa else pa)
    counts['seen'] += 1
    r = rng.random()
    if r < 0.3: counts['drop'] += 1; continue
    if r < 0.45: counts['dup'] += 1; s.sendto(data, to)
    if r < 0.6: counts['reorder'] += 1; held.append((data, to)); continue
    s.sendto(data, to)
    for d, t in held: s.sendto(d, t)
    held = []
print(counts['drop'] > 0, counts['dup'] > 0, counts['reorder'] > 0)
)",
                      std::to_string(pa) + " " + std::to_string(pb) + " " + std::to_string(px));
    ASSERT_TRUE(proxy.WaitFor("listening"));
    const int count = 40;
    for (int i = 0; i < count; ++i) {
        const std::string message = "message " + std::to_string(i);
        // A reliable send returns the payload size without its header, unlike the wrapped
        // datagrams of a plain socket.
        EXPECT_EQ(Call("network_send_udp", {Num(a), Str("127.0.0.1"), Num(px), BufferOf(message), Num(double(message.size()))}),
                  double(message.size()));
        Pass();
    }
    std::map<std::string, int> arrived;
    ASSERT_TRUE(PassUntil(
        [&] {
            // Events pile up over the polls, so the tally is rebuilt each time. The map's size
            // counts distinct messages, so a duplicate cannot stand in for a missing one.
            arrived.clear();
            for (const auto& e : events)
                if (e.N("id") == b) ++arrived[e.bytes];
            return int(arrived.size()) == count;
        },
        30000))
        << arrived.size() << " of " << count << "\n" << log.text.substr(0, 3000);
    // A while longer: late duplicates and resends must not show.
    PassUntil([] { return false; }, 1000);
    arrived.clear();
    for (const auto& e : events) {
        EXPECT_EQ(e.N("id"), b) << "acknowledgements never reach game code";
        ++arrived[e.bytes];
    }
    // Looking up a missing message yields 0, so a loss and a duplicate both fail here with the
    // message's number.
    for (int i = 0; i < count; ++i) EXPECT_EQ(arrived["message " + std::to_string(i)], 1) << i;
    std::vector<std::string> order, sent;
    for (const auto& e : events) order.push_back(e.bytes);
    for (int i = 0; i < count; ++i) sent.push_back("message " + std::to_string(i));
    EXPECT_EQ(order, sent) << "handed to game code in the order sent";
    // This line shows that duplicates did reach a reliable socket and were refused there, not that
    // none happened to come.
    EXPECT_NE(log.text.find("Already received packet"), std::string::npos);
    // The stop word comes from a third, plain socket and goes raw, because the proxy compares the
    // whole datagram and a reliable header would spoil the match.
    const int poke = int(Call("network_create_socket", {Num(1)}));
    Call("network_send_udp_raw", {Num(poke), Str("127.0.0.1"), Num(px), BufferOf("stop"), Num(4)});
    // Each True means that kind of fault happened at least once; without them the test could pass
    // over a faultless line.
    EXPECT_EQ(proxy.Output(), "listening\nTrue True True\n");
}

// A reliable datagram as the peer would build it: zlib's CRC-32 of bytes
// 4.. without its final inversion.
std::string Datagram(uint32_t kind, uint32_t sequence, const std::string& body, bool damage = false)
{
    // The layout is the check in bytes 0 to 3, the kind in 4 to 7, the sequence number in 8 to 11
    // and the body from 12 on. The check covers what follows it, so it is filled in last.
    std::string d(12, '\0');
    memcpy(&d[4], &kind, 4);
    memcpy(&d[8], &sequence, 4);
    d += body;
    const uint32_t check = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(d.data() + 4), uInt(d.size() - 4))) ^ 0xFFFFFFFFu;
    memcpy(&d[0], &check, 4);
    // Flipping a bit after the check is computed makes the two disagree: "damaged" goes out as
    // "damagee" with the check of the former.
    if (damage) d[d.size() - 1] ^= 1;
    return d;
}

// A peer of ours numbers what it sends to one socket 1, 2, 3...: what
// comes early waits for the gap before it, and a gap that no resend fills
// in ten resend intervals is given up; a straggler behind it still
// arrives, a duplicate does not.
TEST_F(ReliableUdp, EarlyDatagramsWaitForTheGapAndAGapNeverFilledIsGivenUp)
{
    const int pb = FreePort(true);
    const int b = int(Call("network_create_socket_ext", {Num(1), Num(pb)}));
    const int a = int(Call("network_create_socket", {Num(1)}));
    Call("network_set_config", {Num(2), Num(b)});
    // The sender is a plain socket and sends raw, so the test picks the sequence numbers itself
    // and nothing is ever resent for it.
    auto send = [&](uint32_t sequence, const std::string& body) {
        const std::string d = Datagram(1, sequence, body);
        Call("network_send_udp_raw", {Num(a), Str("127.0.0.1"), Num(pb), BufferOf(d), Num(double(d.size()))});
    };
    // The acknowledgements b sends reach a, a plain socket, as data.
    auto arrived = [&] {
        std::string all;
        for (const auto& e : events)
            if (e.N("id") == b) all += e.bytes + " ";
        return all;
    };
    // Words are counted by the space that ends each one, so the bodies sent in this test must not
    // contain spaces.
    auto until = [&](size_t words, int milliseconds = 5000) {
        return PassUntil(
            [&] {
                const std::string all = arrived();
                return size_t(std::count(all.begin(), all.end(), ' ')) >= words;
            },
            milliseconds);
    };
    send(1, "one");
    send(3, "three");
    send(4, "four");
    ASSERT_TRUE(until(1));
    // 300 milliseconds is well short of the 3 seconds after which the gap would be given up, so
    // three and four must still be held.
    PassUntil([] { return false; }, 300);
    EXPECT_EQ(arrived(), "one ") << "three and four wait for two";
    send(2, "two");
    ASSERT_TRUE(until(4));
    EXPECT_EQ(arrived(), "one two three four ");

    events.clear();
    // Number 5 is left out on purpose. 7 and 6 are sent in the wrong order and must both wait,
    // then come out sorted.
    send(7, "seven");
    send(6, "six");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(until(2, 10000)) << "a gap never filled is given up";
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Ten intervals of 0.3 seconds make 3 seconds; the factor 0.9 lowers the bound to 2.7, since
    // the clock starts only after the datagrams were sent.
    EXPECT_GE(waited, 10 * 0.3 * 0.9);
    EXPECT_EQ(arrived(), "six seven ");
    log.text.clear();
    // 5 lies behind the delivered 7 but was never received, while 6 was. Telling them apart takes
    // a record of the numbers seen, not just the highest one.
    send(5, "late");
    send(6, "six");
    ASSERT_TRUE(until(3));
    PassUntil([] { return false; }, 300);
    EXPECT_EQ(arrived(), "six seven late ") << "a straggler arrives, a duplicate does not";
    EXPECT_NE(log.text.find("Already received packet 6 from 127.0.0.1:"), std::string::npos) << log.text;
}

TEST_F(ReliableUdp, DamagedDuplicateUnknownAndShortDatagramsAreDropped)
{
    const int pb = FreePort(true);
    const int b = int(Call("network_create_socket_ext", {Num(1), Num(pb)}));
    const int a = int(Call("network_create_socket", {Num(1)}));
    Call("network_set_config", {Num(2), Num(b)});
    struct Case {
        std::string datagram;
        const char* payload;  // null: dropped
        const char* logged;
    };
    // Starts from the 12-byte layout and cuts out the sequence number. That changes the bytes the
    // check covers, now 4 of kind and 10 of body, so the check is computed anew.
    std::string plain = Datagram(0, 0, "plain body");
    plain.erase(8, 4);  // kind 0 has an 8-byte header
    plain.replace(0, 4, "\0\0\0\0", 4);
    {
        const uint32_t check = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(plain.data() + 4), uInt(plain.size() - 4))) ^ 0xFFFFFFFFu;
        memcpy(&plain[0], &check, 4);
    }
    // The rows run in order against one socket, and the second relies on the first having been
    // received. The first number is 900, yet it must be delivered within the 2-second wait,
    // shorter than the 3 seconds a gap takes: a peer's first datagram is not held back for the
    // numbers below it. Kind 5 carries a correct check, so it is refused for its kind alone, and
    // the four-byte datagram is too short for even the 8-byte header.
    const Case cases[] = {
        {Datagram(1, 900, "first"), "first", nullptr},
        {Datagram(1, 900, "first"), nullptr, "Already received packet 900 from 127.0.0.1:"},
        {Datagram(1, 901, "damaged", true), nullptr, "RELY: crc on incoming packet from 127.0.0.1:"},
        {Datagram(5, 902, "five"), nullptr, "(unknown type).  discarding!"},
        {std::string("\xff\xff\xff\xff", 4), nullptr, "RELY: malformed packet from 127.0.0.1:"},
        {plain, "plain body", nullptr},
    };
    for (const Case& c : cases) {
        log.text.clear();
        events.clear();
        Call("network_send_udp_raw", {Num(a), Str("127.0.0.1"), Num(pb), BufferOf(c.datagram), Num(double(c.datagram.size()))});
        // An accepted datagram shows as an event and a refused one as a log line, so either ends
        // the wait. Both were cleared above, so neither can be left over from the row before.
        PassUntil([&] { return !events.empty() || !log.text.empty(); }, 2000);
        if (c.payload) {
            ASSERT_EQ(events.size(), 1u) << log.text;
            EXPECT_EQ(events[0].bytes, c.payload);
        } else {
            EXPECT_TRUE(events.empty());
            EXPECT_NE(log.text.find(c.logged), std::string::npos) << log.text;
        }
    }
    // An empty reliable payload: only the 12-byte header goes out.
    Call("network_set_config", {Num(2), Num(a)});
    EXPECT_EQ(Call("network_send_udp", {Num(a), Str("127.0.0.1"), Num(pb), BufferOf(""), Num(0)}), -4);
    EXPECT_EQ(Call("network_send_udp", {Num(a), Str("127.0.0.1"), Num(pb), BufferOf("0123456789"), Num(10)}), 10);
}

} // namespace
