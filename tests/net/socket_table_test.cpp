// The socket table, servers and clients of one process: slots and their
// limits, the connect, data and disconnect events with their maps, the
// login handshake, and a server's client limit.
#include "NetFixture.h"

#include "net/Server.h"
#include "net/Socket.h"
#include "net/SocketReadiness.h"

namespace {

using nettest::FreePort;
using nettest::LocalPort;
using nettest::NetTest;
using testsupport::Num;
using testsupport::Str;

using SocketTable = NetTest;

TEST_F(SocketTable, SixtyFourSlotsThenEachCreatorRefusesAndAFreedIdIsReusedFirst)
{
    for (int i = 0; i < 64; ++i) ASSERT_EQ(Call("network_create_socket", {Num(0)}), i);
    // Reading the errors also empties the list, which is why each later check sees just the
    // message of the call before it.
    EXPECT_TRUE(calls.Errors().empty());
    // Ids 0 to 63 are in use. Sockets and servers share the one table, so both creators fail now,
    // each with its own wording of the message.
    EXPECT_EQ(Call("network_create_socket", {Num(0)}), -1);
    EXPECT_EQ(calls.Errors(), std::vector<std::string>{"Cannot allocate any more sockets"});
    EXPECT_EQ(Call("network_create_server", {Num(0), Num(FreePort()), Num(4)}), -1);
    EXPECT_EQ(calls.Errors(), std::vector<std::string>{"Cannot allocate anymore sockets"});

    // In a full table these two are the only ids left to give, and 5 is handed out before 9.
    Call("network_destroy", {Num(5)});
    Call("network_destroy", {Num(9)});
    EXPECT_EQ(Call("network_create_socket", {Num(7)}), 5) << "a secure WebSocket socket is a plain creation";
    EXPECT_EQ(Call("network_create_socket", {Num(1)}), 9);
    // One past the last slot. The call writes to the log and leaves the table as it is.
    Call("network_destroy", {Num(64)});
    EXPECT_NE(log.text.find("FreeSocket: Specified socket 64 invalid"), std::string::npos);
}

TEST_F(SocketTable, CreatorsRefuseWhatTheyCannotMake)
{
    struct Case {
        const char* function;
        std::vector<double> args;
        const char* error;
        // Rows that leave this out expect -1, the creators' answer to a refusal; connect and
        // set_config answer 0 for the errors tested here.
        double result = -1;
    };
    // No row gets as far as making a server, so the fixed port can stand in all of them.
    const Case cases[] = {
        {"network_create_socket", {2}, "Error: Bluetooth not yet implemented"},
        {"network_create_server", {2, 6510, 4}, "Error: Bluetooth not yet implemented"},
        {"network_create_server", {7, 6510, 4}, "Error: WSS not yet implemented"},
        {"network_create_server", {0, 6510, 0}, "Maximum number of clients for server cannot be less than 1"},
        {"network_create_server", {0, 6510, 55}, "Maximum number of clients for server must be less than 54 on this platform"},
        {"network_connect", {-1, 0, 80}, "Illegal socket index", 0},
        {"network_set_config", {99}, "network_set_config : unknown parameter", 0},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args;
        for (double d : c.args) args.push_back(Num(d));
        // The table holds numbers, but the host has to be text, so the 0 in that row is a
        // placeholder replaced here.
        if (std::string(c.function) == "network_connect") args[1] = Str("127.0.0.1");
        EXPECT_EQ(Call(c.function, std::move(args)), c.result) << c.function;
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{c.error}) << c.function;
    }
    // 54 clients is the most a server may take.
    EXPECT_GE(Call("network_create_server", {Num(0), Num(FreePort()), Num(54)}), 0);
    EXPECT_TRUE(calls.Errors().empty());
}

TEST_F(SocketTable, ClientAndServerOfOneGameLogInExchangePacketsAndLeave)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server", {Num(0), Num(port), Num(4)}));
    const int client = int(Call("network_create_socket", {Num(0)}));
    ASSERT_EQ(server, 0);
    ASSERT_EQ(client, 1);
    // The synchronous connect serves the game's own server while it waits.
    ASSERT_EQ(Call("network_connect", {Num(client), Str("127.0.0.1"), Num(port)}), 0) << log.text;
    // The port the system chose for the client's end. The server's connect and disconnect events
    // must both name it as the other side's port.
    const int clientPort = LocalPort(g_socket_table[client].socket->m_descriptor);

    // The number is a total since the start of the test, not a count of new events: the list keeps
    // growing and the indices below go on from one step to the next.
    ASSERT_TRUE(PassUntilEvents(1)) << log.text;
    ASSERT_EQ(events.size(), 1u);
    // The event types that matter in these tests are 1 for a client that joined, 2 for one that
    // left, 3 for data and 4 for the outcome of an asynchronous connect.
    EXPECT_EQ(events[0].N("type"), 1);
    EXPECT_EQ(events[0].N("id"), server);
    const int accepted = int(events[0].N("socket"));
    // The server took slot 0 and the client 1, so the server's end of the connection gets slot 2.
    // One connection inside one process therefore uses two slots besides the server's own.
    EXPECT_EQ(accepted, 2);
    EXPECT_EQ(events[0].N("port"), port);
    EXPECT_EQ(events[0].N("other_port"), clientPort);
    EXPECT_EQ(events[0].text["ip"], "::ffff:127.0.0.1") << "the name service's text of the mapped peer";

    // The result counts the 12 bytes of packet header too: 10 + 12 = 22, and an empty packet still
    // sends its 12.
    EXPECT_EQ(Call("network_send_packet", {Num(client), BufferOf("0123456789"), Num(10)}), 22);
    EXPECT_EQ(Call("network_send_packet", {Num(client), BufferOf(""), Num(0)}), 12);
    ASSERT_TRUE(PassUntilEvents(3)) << log.text;
    EXPECT_EQ(events[1].N("type"), 3);
    // Data that reaches the server is reported under the slot of the accepted client, and the
    // server is named in an entry of its own. On the client's side, further down, that entry is
    // absent.
    EXPECT_EQ(events[1].N("id"), accepted);
    EXPECT_EQ(events[1].N("server"), server);
    EXPECT_EQ(events[1].N("size"), 10);
    EXPECT_EQ(events[1].bytes, "0123456789");
    EXPECT_EQ(events[1].N("port"), port);
    EXPECT_FALSE(events[1].Has("message_type"));
    // An empty message is still a message: it raises its own event with a buffer of size 0.
    EXPECT_EQ(events[2].N("size"), 0);
    EXPECT_TRUE(events[2].hasBuffer);

    EXPECT_EQ(Call("network_send_packet", {Num(accepted), BufferOf("back"), Num(4)}), 16);
    ASSERT_TRUE(PassUntilEvents(4)) << log.text;
    EXPECT_EQ(events[3].N("id"), client);
    EXPECT_EQ(events[3].bytes, "back");
    EXPECT_FALSE(events[3].Has("server"));
    // Both ends report the server's port here: for the server's side it is the local port, for the
    // client it is the port of the peer.
    EXPECT_EQ(events[3].N("port"), port);

    // Closing the client's end is noticed on the server's end, which raises the event under the
    // server's id and frees the accepted slot.
    Call("network_destroy", {Num(client)});
    ASSERT_TRUE(PassUntilEvents(5)) << log.text;
    EXPECT_EQ(events[4].N("type"), 2);
    EXPECT_EQ(events[4].N("id"), server);
    EXPECT_EQ(events[4].N("socket"), accepted);
    EXPECT_EQ(events[4].N("other_port"), clientPort);
    EXPECT_EQ(events[4].text["ip"], "::ffff:127.0.0.1");
    EXPECT_FALSE(g_socket_table[accepted].used) << "the accepted client's slot is free again";
}

// Bytes that differ from one position to the next, so that a message shown
// from the wrong place of what was read cannot pass.
std::string Pattern(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        // The unsigned product wraps at 32 bits by definition, so a seed gives the same bytes on
        // every run. The byte comes from the top of the number because the low bits of such a
        // generator repeat after a few steps.
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    return bytes;
}

// Messages small and large, alone in a read or several to a read, arrive
// whole in both directions, and the socket reads on correctly after each.
TEST_F(SocketTable, MessagesOfEverySizeArriveWholeAloneOrSeveralToARead)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server", {Num(0), Num(port), Num(4)}));
    const int client = int(Call("network_create_socket", {Num(0)}));
    ASSERT_EQ(Call("network_connect", {Num(client), Str("127.0.0.1"), Num(port)}), 0) << log.text;
    ASSERT_TRUE(PassUntilEvents(1)) << log.text;
    const int accepted = int(events[0].N("socket"));
    ASSERT_EQ(events[0].N("id"), server);

    // Each row is sent at once, then read: several messages of a row may
    // share a read.
    const std::vector<std::vector<size_t>> rows = {
        {64}, {4095}, {4096}, {40000}, {65536}, {65536}, {300000}, {7}, {65536, 65536}, {100, 70000}, {70000, 100}, {0},
    };
    uint32_t seed = 1;
    // The same rows run in both directions while the seed keeps counting, so every message has a
    // seed of its own and two messages of a row that were swapped would be noticed.
    for (const int from : {client, accepted}) {
        const int to = from == client ? accepted : client;
        for (const std::vector<size_t>& row : rows) {
            std::vector<std::string> sent;
            for (const size_t size : row) {
                sent.push_back(Pattern(size, seed++));
                ASSERT_EQ(Call("network_send_packet", {Num(from), BufferOf(sent.back()), Num(double(size))}),
                          double(size + 12));
            }
            // The events of earlier rows stay in the list, so this row's events begin at the count
            // taken here.
            const size_t before = events.size();
            ASSERT_TRUE(PassUntilEvents(before + row.size())) << log.text;
            // An exact count as well as the wait above: a message delivered in two pieces would
            // show as one event too many.
            ASSERT_EQ(events.size(), before + row.size());
            for (size_t i = 0; i < row.size(); ++i) {
                const nettest::NetEvent& e = events[before + i];
                SCOPED_TRACE("from " + std::to_string(from) + ", message of " + std::to_string(row[i]) + " bytes");
                EXPECT_EQ(e.N("type"), 3);
                EXPECT_EQ(e.N("id"), to);
                EXPECT_EQ(e.N("size"), double(row[i]));
                // Compared as a plain truth value so that a failure does not print up to 300000
                // bytes of pattern.
                EXPECT_TRUE(e.bytes == sent[i]) << "the event's buffer holds other bytes";
            }
        }
    }
}

TEST_F(SocketTable, DestroyingAServerEmptiesItsClientsSlotsWithoutEvents)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server_raw", {Num(0), Num(port), Num(4)}));
    const int a = int(Call("network_create_socket", {Num(0)}));
    const int b = int(Call("network_create_socket", {Num(0)}));
    ASSERT_EQ(Call("network_connect_raw", {Num(a), Str("127.0.0.1"), Num(port)}), 0);
    // One client comes over IPv4 and the other over IPv6 to the same server. The second address
    // therefore shows as "::1", without the mapped form.
    ASSERT_EQ(Call("network_connect_raw", {Num(b), Str("::1"), Num(port)}), 0);
    ASSERT_TRUE(PassUntilEvents(2)) << log.text;
    EXPECT_EQ(events[0].N("type"), 1) << "a raw server reports a client as soon as it accepts it";
    EXPECT_EQ(events[1].text["ip"], "::1");
    // The clients connected one after the other, and their events name the two accepted slots.
    const int first = int(events[0].N("socket")), second = int(events[1].N("socket"));
    ASSERT_TRUE(g_socket_table[first].used && g_socket_table[second].used);
    Call("network_destroy", {Num(server)});
    // Destroying the server clears its own slot and those of both accepted clients at once, before
    // another pass runs.
    EXPECT_FALSE(g_socket_table[first].used || g_socket_table[second].used || g_socket_table[server].used);
    Pass();
    // The accepted clients went with their server, so no disconnect event may follow for them.
    EXPECT_EQ(events.size(), 2u);
    // A client socket whose peer went raises nothing.
    Pass();
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(SocketTable, ADestroyedServersPortIsFreeForTheNextServerAtOnce)
{
    // Passes have watched the listening socket (and a client that came and
    // went); its end must let the port go, whichever way the pass learns
    // of readiness.
    const int port = FreePort();
    const int first = int(Call("network_create_server_raw", {Num(0), Num(port), Num(4)}));
    ASSERT_GE(first, 0);
    const int client = int(Call("network_create_socket", {Num(0)}));
    ASSERT_EQ(Call("network_connect_raw", {Num(client), Str("127.0.0.1"), Num(port)}), 0);
    ASSERT_TRUE(PassUntilEvents(1)) << log.text;
    Call("network_destroy", {Num(client)});
    ASSERT_TRUE(PassUntilEvents(2)) << log.text;
    EXPECT_EQ(events[1].N("type"), 2);
    Call("network_destroy", {Num(first)});

    // No pass runs between the destruction and this call, so the port must already be free when
    // network_destroy returns.
    const int second = int(Call("network_create_server_raw", {Num(0), Num(port), Num(4)}));
    ASSERT_GE(second, 0) << log.text;
    // Creating the second server is not enough as proof; a client has to reach it and be reported
    // under its id.
    const int again = int(Call("network_create_socket", {Num(0)}));
    ASSERT_EQ(Call("network_connect_raw", {Num(again), Str("127.0.0.1"), Num(port)}), 0);
    ASSERT_TRUE(PassUntilEvents(3)) << log.text;
    EXPECT_EQ(events[2].N("type"), 1);
    EXPECT_EQ(events[2].N("id"), second);
}

TEST_F(SocketTable, APeerThatSendsAndEndsBetweenTwoPassesIsSeenToGo)
{
    // The data and the end arrive together: the read that takes the data
    // does not see the end, and no later report comes for it.
    const int port = FreePort();
    const int server = int(Call("network_create_server_raw", {Num(0), Num(port), Num(4)}));
    ASSERT_GE(server, 0);
    // A plain system socket, outside the socket table, so the test decides exactly when its data
    // and its end are sent.
    const int peer = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes the connection for a listening socket before the server accepts it, so
    // this blocking call returns although the server is served by the same thread later.
    ASSERT_EQ(connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(PassUntilEvents(1)) << log.text;
    EXPECT_EQ(events[0].N("type"), 1);
    ASSERT_EQ(send(peer, "last words", 10, 0), 10);
    close(peer);
    // Both are queued at the server's client before the next pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(PassUntilEvents(3, 3000)) << log.text;
    EXPECT_EQ(events[1].N("type"), 3);
    EXPECT_EQ(events[1].bytes, "last words");
    EXPECT_EQ(events[2].N("type"), 2);
    // The peer has no slot of its own, so the one slot left is the server's. The accepted client's
    // slot has been freed.
    EXPECT_TRUE(PassUntil([] { return UsedSocketSlots() == 1; }, 3000));
}

TEST_F(SocketTable, TheRingReportsReadinessWhereTheKernelOffersIt)
{
    // A silent fall-back to polling would leave the ring's path untested.
    const char* forced = getenv("SOLVANE_NET_POLL");
    // Polling counts as forced when the variable holds anything but an empty text or "0".
    const bool polling = forced && *forced && std::string(forced) != "0";
    FILE* setting = fopen("/proc/sys/kernel/io_uring_disabled", "r");
    // A kernel without this setting has no file to open, and an unreadable one is treated alike:
    // both count as not disabled, so the ring is expected.
    int disabled = 0;
    if (setting) {
        if (fscanf(setting, "%d", &disabled) != 1) disabled = 0;
        fclose(setting);
    }
    Call("network_create_socket", {Num(0)});
    // The ring is expected exactly when nothing forces polling and the kernel's setting is 0; any
    // other value of the setting expects the fall-back.
    EXPECT_EQ(Readiness_UsesRing(), !polling && disabled == 0);
}

TEST_F(SocketTable, AServerAtItsLimitOrWithTheTableFullSaysByeAndLaterAcceptsAgain)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server_raw", {Num(0), Num(port), Num(2)}));
    int clients[3];
    for (int& c : clients) {
        c = int(Call("network_create_socket", {Num(0)}));
        Call("network_set_config", {Num(1), Num(0)});
    }
    // These two fill the server's limit of 2.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(Call("network_connect_raw", {Num(clients[i]), Str("127.0.0.1"), Num(port)}), 0);
    ASSERT_TRUE(PassUntilEvents(2));
    // Connecting still succeeds for the third client, because the kernel sets up the connection
    // before the server sees it. The refusal comes afterwards, as data on that connection.
    ASSERT_EQ(Call("network_connect_raw", {Num(clients[2]), Str("127.0.0.1"), Num(port)}), 0);
    ASSERT_TRUE(PassUntil([&] { return log.text.find("Client Refused") != std::string::npos; }));
    // The refused client reads the refusal (its own socket is raw).
    ASSERT_TRUE(PassUntilEvents(3));
    EXPECT_EQ(events[2].N("id"), clients[2]);
    EXPECT_EQ(events[2].bytes, "QB:BYE");

    // One leaves: a new client is taken again.
    Call("network_destroy", {Num(clients[0])});
    // Waiting for the disconnect event makes sure the server has counted the client out before the
    // next one tries.
    ASSERT_TRUE(PassUntilEvents(4));
    EXPECT_EQ(events[3].N("type"), 2);
    Call("network_destroy", {Num(clients[2])});
    clients[2] = int(Call("network_create_socket", {Num(0)}));
    ASSERT_EQ(Call("network_connect_raw", {Num(clients[2]), Str("127.0.0.1"), Num(port)}), 0);
    ASSERT_TRUE(PassUntilEvents(5));
    // The refused client was closed as well, but the server had not kept it, so no disconnect
    // event comes in between and the fifth event is the new client's.
    EXPECT_EQ(events[4].N("type"), 1);
    EXPECT_EQ(events[4].N("id"), server);
}

TEST_F(SocketTable, ASynchronousConnectToAClosedPortFailsAndAnAsyncOneReportsIt)
{
    const int port = FreePort();
    const int a = int(Call("network_create_socket", {Num(0)}));
    // Nothing listens on the port, so the attempt is refused. The socket stays usable for the next
    // call.
    EXPECT_EQ(Call("network_connect", {Num(a), Str("127.0.0.1"), Num(port)}), -1);
    // The id comes back at once whatever the outcome; the failure follows as an event of type 4
    // with "succeeded" 0.
    EXPECT_EQ(Call("network_connect_async", {Num(a), Str("127.0.0.1"), Num(port)}), a);
    ASSERT_TRUE(PassUntilEvents(1));
    EXPECT_EQ(events[0].N("type"), 4);
    EXPECT_EQ(events[0].N("socket"), a);
    EXPECT_EQ(events[0].N("id"), a);
    EXPECT_EQ(events[0].N("succeeded"), 0);
    EXPECT_EQ(events[0].text["ip"], "::ffff:127.0.0.1") << "a client's address text is the mapped IPv6 form";
    EXPECT_EQ(events[0].N("port"), port);
    EXPECT_FALSE(g_network_async_connect) << "the async call leaves the setting as it was";
}

TEST_F(SocketTable, AnAsyncConnectWithHandshakeRaisesOneEventAfterTheLogin)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server", {Num(0), Num(port), Num(4)}));
    const int a = int(Call("network_create_socket", {Num(0)}));
    EXPECT_EQ(Call("network_connect_async", {Num(a), Str("localhost"), Num(port)}), a);
    ASSERT_TRUE(PassUntilEvents(2)) << log.text;
    // Two further passes after the expected events, so that a second report of the same login or
    // connect would still turn up in the count.
    Pass();
    Pass();
    ASSERT_EQ(events.size(), 2u);
    // The server reports the login and the client its finished connect,
    // in the order of the pass.
    int sawConnect = 0, sawDone = 0;
    // Counted without regard to order, since either side may be reported first within a pass.
    for (const auto& e : events) {
        if (e.N("type") == 1 && e.N("id") == server) ++sawConnect;
        if (e.N("type") == 4 && e.N("socket") == a && e.N("succeeded") == 1) ++sawDone;
    }
    EXPECT_EQ(sawConnect, 1);
    EXPECT_EQ(sawDone, 1);
    EXPECT_NE(log.text.find("Handshake completed."), std::string::npos);
}

TEST_F(SocketTable, SendFunctionsReportWhatTheyCannotDo)
{
    const int tcp = int(Call("network_create_socket", {Num(0)}));
    const int udp = int(Call("network_create_socket", {Num(1)}));
    const int server = int(Call("network_create_server", {Num(1), Num(FreePort(true)), Num(1)}));
    // This server is a UDP one, yet the message is about servers: being a server is checked before
    // the protocol.
    EXPECT_EQ(Call("network_send_packet", {Num(server), BufferOf("x"), Num(1)}), -1);
    EXPECT_NE(log.text.find("network_send_packet() - can only be used on TCP sockets (not servers)"), std::string::npos);
    EXPECT_EQ(Call("network_send_packet", {Num(udp), BufferOf("x"), Num(1)}), -1);
    // The line end in the searched text matters. Without it the earlier message, which begins the
    // same and goes on with "(not servers)", would match as well.
    EXPECT_NE(log.text.find("network_send_packet() - can only be used on TCP sockets\n"), std::string::npos);
    EXPECT_EQ(Call("network_send_raw", {Num(server), BufferOf("x"), Num(1)}), -1);
    EXPECT_NE(log.text.find("network_send_raw() - can only be used on TCP sockets (not servers)"), std::string::npos);
    EXPECT_EQ(Call("network_send_raw", {Num(udp), BufferOf("x"), Num(1)}), -1);
    EXPECT_NE(log.text.find("network_send_raw() - can only be used on TCP sockets\n"), std::string::npos);
    EXPECT_EQ(Call("network_send_udp", {Num(tcp), Str("127.0.0.1"), Num(9), BufferOf("x"), Num(1)}), -1);
    EXPECT_NE(log.text.find("network_send_udp() - can only send UDP on UDP sockets"), std::string::npos);
    // Slot 40 was not created, but the error is about the options, so these are checked before the
    // socket. The value 3 asks for binary and text together; 2 alone, used below, is text.
    EXPECT_EQ(Call("network_send_raw", {Num(40), BufferOf("x"), Num(1), Num(3)}), -1);
    EXPECT_EQ(calls.Errors(),
              std::vector<std::string>{"network_send_raw() - Invalid combined use of network_send_binary and network_send_text"});
    EXPECT_EQ(Call("network_send_raw", {Num(tcp), BufferOf("x"), Num(1), Num(2)}), -1);
    EXPECT_EQ(calls.Errors(),
              std::vector<std::string>{"network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket"});
    EXPECT_EQ(Call("network_send_broadcast", {Num(tcp), Num(9), BufferOf("x"), Num(1)}), -1);
    EXPECT_NE(log.text.find("network_send_broadcast - can only send broadcast on UDP sockets"), std::string::npos);
    // The refusal raises an error while the function still returns 0, so the error list is what
    // tells it apart.
    EXPECT_EQ(Call("network_set_config", {Num(2), Num(server)}), 0);
    EXPECT_EQ(calls.Errors(), std::vector<std::string>{"unable to enable reliable UDP on a server it must be a socket"});
    // Sizes beyond the buffer are held to it; a host that does not resolve
    // sends nothing.
    EXPECT_EQ(Call("network_send_udp_raw", {Num(udp), Str("no-such-host.invalid"), Num(9), BufferOf("abc"), Num(100)}), -1);
    // The buffer holds 3 bytes, so 100 is cut to 3, and the raw form adds no header.
    EXPECT_EQ(Call("network_send_udp_raw", {Num(udp), Str("127.0.0.1"), Num(9), BufferOf("abc"), Num(100)}), 3);
    // A negative size is raised to 0, and what goes out is the 12-byte header alone.
    EXPECT_EQ(Call("network_send_udp", {Num(udp), Str("127.0.0.1"), Num(9), BufferOf("abc"), Num(-5)}), 12);
    // A name is turned into its IPv4 address here, while an IPv6 address given as text comes back
    // as it was.
    EXPECT_EQ(calls.CallText("network_resolve", {Str("localhost")}), "127.0.0.1");
    EXPECT_EQ(calls.CallText("network_resolve", {Str("::1")}), "::1");
}

} // namespace
