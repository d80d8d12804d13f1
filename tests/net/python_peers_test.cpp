// The game's sockets against peers written here with Python's standard
// library: a raw TCP peer, a server and a client that speak the wrapped
// packets and the login by the byte layout (struct), and a UDP peer.
#include "NetFixture.h"

#include "net/Socket.h"

namespace {

using nettest::FreePort;
using nettest::NetTest;
using nettest::PythonPeer;
using testsupport::Num;
using testsupport::Str;

using PythonPeers = NetTest;

// The protocol as the peers write it: header <IIi, greeting, answers.
const char* kProtocol = R"(
import socket, struct, sys, time
MAGIC = 0xDEADC0DE
def packet(payload): return struct.pack('<IIi', MAGIC, 12, len(payload)) + payload
GREETING = b'QB:Lumina-Connect\x00'
CLIENT = struct.pack('<IIII', 0xCAFEBABE, 0xDEADB00B, 16, 0)
SERVER = struct.pack('<III', 0xDEAFBEAD, 0xF00DBEEB, 12)
def read_exactly(s, n):
    data = b''
    while len(data) < n:
        part = s.recv(n - len(data))
        if not part: break
        data += part
    return data
def connect(port):
    for _ in range(200):
        try: return socket.create_connection(('127.0.0.1', port), timeout=10)
        except OSError: time.sleep(0.05)
    raise SystemExit('no server')
)";

// The events checked here run in the order connect (type 1), data, disconnect (type 2). A raw
// server adds no login and no header, so the connect is reported as soon as the peer is accepted
// and the nine bytes of "hello raw" arrive as they were sent.
TEST_F(PythonPeers, ARawServerPassesEveryReadWholeAndARawPeerGetsTheBytesUnwrapped)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server_raw", {Num(0), Num(port), Num(4)}));
    ASSERT_GE(server, 0);
    PythonPeer peer(std::string(kProtocol) + R"(
s = connect(int(sys.argv[1]))
s.sendall(b'hello raw')
time.sleep(0.3)
print(read_exactly(s, 5))
s.close()
)",
                    std::to_string(port));
    // The peer sleeps after its send and then blocks until it has five bytes. It therefore cannot
    // close before the reply below goes out, and just the connect and the data are due at this
    // point.
    ASSERT_TRUE(PassUntilEvents(2, 10000)) << log.text;
    EXPECT_EQ(events[0].N("type"), 1);
    const int accepted = int(events[0].N("socket"));
    EXPECT_EQ(events[1].bytes, "hello raw");
    // The return value is the number of bytes put on the wire: 5 for "reply", where a wrapped send
    // would count 12 more for the header.
    EXPECT_EQ(Call("network_send_raw", {Num(accepted), BufferOf("reply"), Num(5)}), 5);
    // The third event comes from the peer closing its side, which it does after its read, so the
    // reply has reached it by then.
    ASSERT_TRUE(PassUntilEvents(3, 10000));
    EXPECT_EQ(events[2].N("type"), 2);
    EXPECT_EQ(peer.Output(), "b'reply'\n");
}

TEST_F(PythonPeers, AServerReassemblesWrappedPacketsFromAPeerThatLogsIn)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server", {Num(0), Num(port), Num(4)}));
    ASSERT_GE(server, 0);
    // The login is an 18-byte greeting from the server, 16 bytes back from the peer, then 12 bytes
    // from the server. Cutting the answer at 10 leaves its third word half read. "split over three
    // reads" makes a 34-byte packet, sent as 5 bytes (inside the header), 9 (the rest of the
    // header and two payload bytes) and 20. The 150-byte messages come once whole and once in
    // three pieces, each with a small packet directly behind, to show that skipping stops exactly
    // at the message's end.
    PythonPeer peer(std::string(kProtocol) + R"(
s = connect(int(sys.argv[1]))
print(read_exactly(s, 18) == GREETING)
# The answer in two pieces, the second followed by a packet.
s.sendall(CLIENT[:10]); time.sleep(0.2)
s.sendall(CLIENT[10:] + packet(b'first'))
print(read_exactly(s, 12) == SERVER)
time.sleep(0.2)
s.sendall(packet(b'two-a') + packet(b'two-b'))
time.sleep(0.2)
whole = packet(b'split over three reads')
for part in (whole[:5], whole[5:14], whole[14:]):
    s.sendall(part); time.sleep(0.2)
s.sendall(packet(b'')); time.sleep(0.2)
s.sendall(b'garbage that has no header at all'); time.sleep(0.2)
s.sendall(packet(b'x' * 150) + packet(b'after big')); time.sleep(0.2)
big = packet(b'y' * 150)
for part in (big[:20], big[20:100], big[100:] + packet(b'after split big')):
    s.sendall(part); time.sleep(0.2)
time.sleep(0.3)
s.close()
)",
                    std::to_string(port));
    ASSERT_TRUE(PassUntilEvents(1, 10000)) << log.text;
    EXPECT_EQ(events[0].N("type"), 1) << "connected only after the answer";
    // The connect event carries the id of the accepted connection, not of the listening server,
    // and the size limit is set on that connection. The peer's sleeps leave about 1.4 seconds
    // before its first 150-byte message, so the limit is in force by then.
    const int accepted = int(events[0].N("socket"));
    // Messages longer than 100 bytes are skipped from now on.
    Call("network_set_config", {Num(8), Num(accepted), Num(100)});
    // Waiting for the disconnect instead of a number of events works because skipped messages and
    // garbage give no event that could be counted.
    ASSERT_TRUE(PassUntil([&] { return !events.empty() && events.back().N("type") == 2; }, 20000)) << log.text;
    std::vector<std::string> got;
    for (const auto& e : events)
        if (e.N("type") == 3) got.push_back(e.bytes);
    // The empty packet counts as a message and arrives as an empty string. The garbage and both
    // 150-byte messages leave no trace here, yet the packets that follow them arrive whole.
    EXPECT_EQ(got, (std::vector<std::string>{"first", "two-a", "two-b", "split over three reads", "", "after big",
                                             "after split big"}));
    // The garbage does not begin with the magic number, so it is thrown away with a warning, and
    // the connection stays usable.
    EXPECT_NE(log.text.find("WARNING: Discarding malformed data on socket " + std::to_string(accepted)), std::string::npos);
    size_t warnings = 0;
    // Each search starts one character past the last hit, so no warning is counted twice. Two are
    // expected, one for each big message: the one split over three reads must warn once, not once
    // a read.
    for (size_t at = log.text.find("WARNING: Discarding 150 byte message"); at != std::string::npos;
         at = log.text.find("WARNING: Discarding 150 byte message", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 2u);
    EXPECT_EQ(peer.Output(), "True\nTrue\n");
}

TEST_F(PythonPeers, AClientLogsInToAPeerServerAndAWrongAnswerFailsTheConnect)
{
    for (const bool good : {true, false}) {
        const int port = FreePort();
        PythonPeer peer(std::string(kProtocol) + R"(
good = sys.argv[2] == '1'
l = socket.socket(socket.AF_INET6); l.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
l.bind(('::', int(sys.argv[1]))); l.listen(1); l.settimeout(10)
print('listening', flush=True)
c, _ = l.accept()
c.sendall(GREETING)
answer = read_exactly(c, 16)
print(struct.unpack('<III', answer[:12]) == (0xCAFEBABE, 0xDEADB00B, 16))
c.sendall(SERVER if good else struct.pack('<III', 0xDEAFBEAD, 0xF00DBEEB, 13))
if good:
    c.sendall(packet(b'welcome'))
    head = read_exactly(c, 12)
    print(struct.unpack('<IIi', head)[2], read_exactly(c, 5))
time.sleep(0.3)
)",
                        std::to_string(port) + (good ? " 1" : " 0"));
        // Connecting before the peer listens would be refused. The peer flushes this line because
        // Python buffers output that goes to a pipe.
        ASSERT_TRUE(peer.WaitFor("listening"));
        const int client = int(Call("network_create_socket", {Num(0)}));
        g_network_timeout = 3000;
        // The whole login takes place inside this call: its result already tells whether the
        // server's answer was right, with no pass of the game loop between.
        const double result = Call("network_connect", {Num(client), Str("127.0.0.1"), Num(port)});
        if (good) {
            ASSERT_EQ(result, 0) << log.text;
            ASSERT_TRUE(PassUntilEvents(1));
            EXPECT_EQ(events.back().bytes, "welcome");
            // 17 is the 12-byte header plus the five bytes of "hello".
            EXPECT_EQ(Call("network_send_packet", {Num(client), BufferOf("hello"), Num(5)}), 17);
            EXPECT_EQ(peer.Output(), "listening\nTrue\n5 b'hello'\n");
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_NE(log.text.find("Handshake step 2 failed (format mismatch)."), std::string::npos);
            EXPECT_NE(log.text.find("ProcessQBSHandshakeData2 failed SIG1"), std::string::npos);
            // The peer still prints True in the bad round, since the client's own answer was
            // correct and went out before the wrong reply came.
            EXPECT_EQ(peer.Output(), "listening\nTrue\n");
        }
        Call("network_destroy", {Num(client)});
        events.clear();
    }
}

TEST_F(PythonPeers, UdpSocketsExchangeWrappedAndPlainDatagramsWithAPeer)
{
    const int port = FreePort(true);
    const int udp = int(Call("network_create_socket_ext", {Num(1), Num(port)}));
    const int server = int(Call("network_create_server", {Num(1), Num(FreePort(true)), Num(1)}));
    ASSERT_GE(udp, 0);
    // The server's port was picked inside the call that made it, so it is read back from the
    // socket table to tell the peer where to send.
    const int serverPort = g_socket_table[server].server->m_socket->m_port;
    // The peer binds to port 0, which lets the system choose, and prints the port it got so that
    // the test can compare it with the one the events report.
    PythonPeer peer(std::string(kProtocol) + R"(
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); u.bind(('127.0.0.1', 0)); u.settimeout(10)
print(u.getsockname()[1], flush=True)
game, server = int(sys.argv[1]), int(sys.argv[2])
u.sendto(packet(b'wrapped'), ('127.0.0.1', game))
u.sendto(b'plain datagram', ('127.0.0.1', game))
u.sendto(packet(b'to server'), ('127.0.0.1', server))
data, _ = u.recvfrom(2048)
print(struct.unpack('<IIi', data[:12]), data[12:])
data, _ = u.recvfrom(2048)
print(data)
)",
                    std::to_string(port) + " " + std::to_string(serverPort));
    ASSERT_TRUE(PassUntilEvents(3, 10000)) << log.text;
    // Datagrams to two different sockets may be reported in either order, so they are grouped by
    // socket id. Within one socket the order is still checked: the wrapped datagram loses its
    // header, the plain one is passed on as it came.
    std::map<double, std::vector<std::string>> byId;
    for (const auto& e : events) byId[e.N("id")].push_back(e.bytes);
    EXPECT_EQ(byId[udp], (std::vector<std::string>{"wrapped", "plain datagram"}));
    EXPECT_EQ(byId[server], (std::vector<std::string>{"to server"}));
    const int peerPort = int(events[0].N("port"));
    EXPECT_EQ(events[0].text["ip"], "127.0.0.1");
    // 22 is the 12-byte header plus ten bytes of payload; the raw send below adds nothing and
    // returns 4. That one goes out through the server's id, so a UDP server can send too.
    EXPECT_EQ(Call("network_send_udp", {Num(udp), Str("127.0.0.1"), Num(peerPort), BufferOf("0123456789"), Num(10)}), 22);
    EXPECT_EQ(Call("network_send_udp_raw", {Num(server), Str("localhost"), Num(peerPort), BufferOf("raw!"), Num(4)}), 4);
    const std::string out = peer.Output();
    // 3735929054 is the magic number 0xDEADC0DE in decimal, followed by the constant 12 and the
    // payload length 10.
    EXPECT_EQ(out, std::to_string(peerPort) + "\n(3735929054, 12, 10) b'0123456789'\nb'raw!'\n");
}

} // namespace
