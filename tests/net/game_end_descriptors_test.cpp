// A game's end gives back every descriptor its networking took: the
// sockets, and the ring through which the networking pass learns which
// sockets have data. The process's own list of descriptors is the judge.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "NetFixture.h"
#include "data/AsyncGame.h"
#include "harness/GameHarness.h"

namespace {

using namespace asyncgame;

// What each open descriptor of this process is, as the kernel names it.
std::vector<std::string> OpenDescriptors()
{
    std::vector<std::string> out;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return out;
    const int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
        char target[256] = {};
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        out.push_back(n > 0 ? std::string(target, size_t(n)) : "?");
    }
    closedir(dir);
    return out;
}

size_t Rings(const std::vector<std::string>& descriptors)
{
    size_t n = 0;
    for (const std::string& d : descriptors) n += d.find("io_uring") != std::string::npos;
    return n;
}

TEST(NetworkGameEnd, AGameThatOpenedSocketsLeavesNoDescriptorBehind)
{
    // A server, a client connected to it and an unconnected socket, then
    // the game ends with them open: twice, as a restart in one process does.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const int port = nettest::FreePort();
        const Asm create = Set("server", Call("network_create_server", {Num(0), Num(port), Num(4)})) +
                           Set("client", Call("network_create_socket", {Num(0)})) +
                           Say("connect", Call("network_connect", {Var("client"), Str("127.0.0.1"), Num(port)})) +
                           Set("idle", Call("network_create_socket", {Num(1)}));
        const Asm step = Set("t", Var("t") + Num(1) + "add.v.v\n") + When(Var("t"), Num(10), Do(Call("game_end")), "end");
        const std::string game = "header { version 17; room_order 0 }\ncode {\n" +
                                 Entry("create", Set("t", Num(0)) + create) + Entry("step", step) +
                                 "}\nobjects { object \"o\" { event create 0 \"create\"; event step 0 \"step\" } }\n"
                                 "rooms { room \"r\" { instance { object 0; id 100001 }; creation_order 100001 } }\n";
        const std::vector<std::string> before = OpenDescriptors();
        solvane::harness::RunOptions options;
        options.frames = 60;
        const auto result = solvane::harness::RunDescription(game, options);
        ASSERT_EQ(result.exitStatus, 0) << result.log;
        ASSERT_GE(result.LineOf("> connect 0"), 0) << result.log;
        const std::vector<std::string> after = OpenDescriptors();
        EXPECT_EQ(Rings(after), 0u);
        EXPECT_LE(after.size(), before.size()) << testing::PrintToString(after) << " after, before "
                                               << testing::PrintToString(before);
    }
}

}  // namespace
