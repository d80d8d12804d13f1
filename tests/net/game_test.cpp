// Packed games that use the networking functions: a server and a client in
// one game, and a server game and a client game in two runtime processes.
// Their transcripts show the events with their maps in the order they came.
#include "NetFixture.h"

#include <cstdlib>
#include <thread>

#include "data/AsyncGame.h"
#include "harness/GameHarness.h"

namespace {

using namespace asyncgame;
using nettest::FreePort;

Asm Field(const std::string& key) { return MapValue(key); }
// "> net TYPE id=.. socket=.." style lines: the fields a type carries.
Asm SayEvent()
{
    // Each branch reads the keys that its type is expected to carry. The names t1 to t4 are kept
    // apart from c1, d1 and end, which the tests add to the same code entry.
    Asm out = Say("type", Field("type"));
    out += When(Field("type"), Num(1), Say("connect id", Field("id")) + Say("connect socket", Field("socket")), "t1");
    out += When(Field("type"), Num(2), Say("leave id", Field("id")) + Say("leave socket", Field("socket")), "t2");
    out += When(Field("type"), Num(3),
                Say("data id", Field("id")) + Say("data size", Field("size")) +
                    Say("data text", Call("buffer_read", {Field("buffer"), Num(11)})),
                "t3");
    out += When(Field("type"), Num(4), Say("connected", Field("succeeded")), "t4");
    return out;
}

// A packet holding text, sent on the socket in self.name.
Asm SendText(const std::string& socket, const std::string& text)
{
    // buffer_tell gives the length of the text just written, so no more than that is sent. The
    // call answers 12 more than the text: "hello server" is 12 bytes and prints "sent 24", while
    // the size at the receiver is 12.
    return TextBuffer("out", text) + Say("sent", Call("network_send_packet", {socket, Var("out"), Call("buffer_tell", {Var("out")})}));
}

std::string NetGame(const Asm& create, const Asm& async)
{
    return "header { version 17; room_order 0 }\ncode {\n" + Entry("create", create) + Entry("async", async) +
           "}\nobjects { object \"o\" { event create 0 \"create\"; event other 68 \"async\" } }\n"
           "rooms { room \"r\" { instance { object 0; id 100001 }; creation_order 100001 } }\n";
}

std::vector<std::string> Transcript(const solvane::harness::RunResult& run)
{
    std::vector<std::string> out;
    // Lines without the game's "> " mark are dropped, so the runtime's own log does not enter the
    // comparison: "> connect 0" with its newline becomes "connect 0".
    for (std::string line : run.lines) {
        while (!line.empty() && line.back() == '\n') line.pop_back();
        if (line.rfind("> ", 0) == 0) out.push_back(line.substr(2));
    }
    return out;
}

solvane::harness::RunResult RunNetGame(const std::string& game, int frames)
{
    solvane::harness::RunOptions options;
    options.frames = frames;
    return solvane::harness::RunDescription(game, options);
}

TEST(NetworkGame, AServerAndAClientInOneGameConnectTalkAndPart)
{
    const std::string port = std::to_string(FreePort());
    const Asm create = Set("server", Call("network_create_server", {Num(0), Num(std::stod(port)), Num(4)})) +
                       Set("client", Call("network_create_socket", {Num(0)})) +
                       Say("connect", Call("network_connect", {Var("client"), Str("127.0.0.1"), Num(std::stod(port))})) +
                       SendText(Var("client"), "hello server");
    // The server answers the first message and the client leaves at the reply.
    const Asm async = SayEvent() +
                      When(Field("type"), Num(3),
                           When(Field("id"), Var("client"), Do(Call("network_destroy", {Var("client")})), "c1") +
                               "push.v self.client\n" + Field("id") + "cmp.eq.v.v; bt skip\n" + SendText(Field("id"), "hello client") +
                               "skip:\n",
                           "d1") +
                      When(Field("type"), Num(2), Do(Call("game_end")), "end");
    const auto run = RunNetGame(NetGame(create, async), 60);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(Transcript(run), (std::vector<std::string>{
                                   "connect 0", "sent 24",
                                   "type 1", "connect id 0", "connect socket 2",
                                   "type 3", "data id 2", "data size 12", "data text hello server", "sent 24",
                                   "type 3", "data id 1", "data size 12", "data text hello client",
                                   "type 2", "leave id 0", "leave socket 2"}))
        << run.log;
}

// The client game, run by the same test program in a second process.
TEST(NetworkGame, ClientProcess)
{
    // The next test sets the variable for the process it starts; an ordinary run of the whole
    // program skips here, having no server to talk to.
    const char* port = getenv("SOLVANE_NET_CLIENT_PORT");
    if (!port) GTEST_SKIP() << "the second process of the next test";
    const Asm create = Set("client", Call("network_create_socket", {Num(0)})) +
                       Say("connect", Call("network_connect", {Var("client"), Str("localhost"), Num(atof(port))})) +
                       SendText(Var("client"), "from process B");
    // The reply ends this game and with it the connection, which gives the server game the leave
    // event it waits for.
    const Asm async = SayEvent() + When(Field("type"), Num(3), Do(Call("game_end")), "end");
    const auto run = RunNetGame(NetGame(create, async), 300);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // The client is the first socket of this process, so its index is 0, though the server game
    // knows the same connection as 1. The 14 bytes of text give "sent 26".
    EXPECT_EQ(Transcript(run), (std::vector<std::string>{"connect 0", "sent 26", "type 3", "data id 0", "data size 7",
                                                        "data text welcome"}))
        << run.log;
}

TEST(NetworkGame, AServerGameAndAClientGameInTwoProcesses)
{
    if (getenv("SOLVANE_NET_CLIENT_PORT")) GTEST_SKIP();
    const int port = FreePort();
    // readlink adds no terminator; the zeroed array and the byte held back supply it.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string childOutput;
    int childStatus = -1;
    // RunDescription keeps the test's own thread until the server game ends, so the client is
    // started from a second one.
    std::thread child([&] {
        // The server game starts first: wait (bounded) until it listens.
        for (int i = 0; i < 400; ++i) {
            // A probe that gets through is closed without sending anything, and the transcript
            // expected below has no event for it. After 400 failures, at least 20 seconds, the
            // client is started all the same and its output shows what went wrong.
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(uint16_t(port));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool up = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
            close(fd);
            if (up) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const std::string command = "SOLVANE_NET_CLIENT_PORT=" + std::to_string(port) + " timeout 120 '" + self +
                                    "' --gtest_filter=NetworkGame.ClientProcess 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        // Reading to the end keeps the child from blocking on a full pipe; pclose then waits for
        // it and gives its status.
        char line[1024];
        while (pipe && fgets(line, sizeof line, pipe)) childOutput += line;
        childStatus = pipe ? pclose(pipe) : -1;
    });
    const Asm create = Set("server", Call("network_create_server", {Num(0), Num(port), Num(4)})) + Say("server", Var("server"));
    const Asm async = SayEvent() + When(Field("type"), Num(3), SendText(Field("id"), "welcome"), "d1") +
                      When(Field("type"), Num(2), Do(Call("game_end")), "end");
    solvane::harness::RunOptions options;
    options.frames = 3000;
    options.paced = true;
    const auto run = solvane::harness::RunDescription(NetGame(create, async), options);
    // Joined before any ASSERT can return: destroying a thread that is still joinable would
    // terminate the program. The thread's two results may be read from here on.
    child.join();
    EXPECT_EQ(childStatus, 0) << childOutput;
    // A skipped test also exits with 0, so the status alone would not show that the client game
    // ran.
    EXPECT_NE(childOutput.find("[  PASSED  ] 1 test"), std::string::npos) << childOutput;
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(Transcript(run), (std::vector<std::string>{"server 0", "type 1", "connect id 0", "connect socket 1", "type 3",
                                                        "data id 1", "data size 14", "data text from process B", "sent 19",
                                                        "type 2", "leave id 0", "leave socket 1"}))
        << run.log;
}

} // namespace
