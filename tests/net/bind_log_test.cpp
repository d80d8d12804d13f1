// What a game's log says of its sockets: a server whose port is taken names
// that port, and a client's address line comes on the log with the rest.
#include "NetFixture.h"

#include "data/AsyncGame.h"
#include "harness/GameHarness.h"

namespace {

using namespace asyncgame;
using nettest::FreePort;

TEST(NetworkLog, AServerOnATakenPortNamesThePortAndTheClientAddressIsLogged)
{
    // The port is held by a listener of the test's own on the loopback.
    const int port = FreePort();
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);

    const Asm create = Say("server", Call("network_create_server", {Num(0), Num(port), Num(4)})) +
                       Set("client", Call("network_create_socket", {Num(0)})) +
                       // Nothing listens there: the connection is refused at once.
                       Do(Call("network_connect", {Var("client"), Str("127.0.0.1"), Num(FreePort())})) +
                       Do(Call("game_end"));
    const std::string game = "header { version 17; room_order 0 }\ncode {\n" + Entry("create", create) +
                             "}\nobjects { object \"o\" { event create 0 \"create\" } }\n"
                             "rooms { room \"r\" { instance { object 0; id 100001 }; creation_order 100001 } }\n";
    solvane::harness::RunOptions options;
    options.frames = 5;
    const auto run = solvane::harness::RunDescription(game, options);
    close(holder);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(run.Contains("> server -1")) << run.log;
    // The port asked for, then the system's error number (EADDRINUSE).
    const int bindLine = run.LineOf("Can't bind port ");
    ASSERT_GE(bindLine, 0) << run.log;
    const std::string& line = run.lines[size_t(bindLine)];
    EXPECT_NE(line.find("Can't bind port " + std::to_string(port) + " -- " + std::to_string(EADDRINUSE)),
              std::string::npos)
        << line;
    // On the log, where the harness sees it, not on standard output alone.
    EXPECT_GE(run.LineOf("Client address is ::ffff:127.0.0.1"), 0) << run.log;
}

} // namespace
