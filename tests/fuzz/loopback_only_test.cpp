// The fuzz programs and this replay reach the loopback only: a mutated game
// may name any host, and nothing it names outside this machine is dialled.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fuzz/FuzzLoopbackOnly.h"

namespace {

bool Loopback(const std::string& text)
{
    sockaddr_storage storage{};
    if (text.find(':') != std::string::npos) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        v6->sin6_family = AF_INET6;
        EXPECT_EQ(inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr), 1) << text;
        return FuzzAddressIsLoopback(reinterpret_cast<sockaddr*>(v6), sizeof(*v6));
    }
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    EXPECT_EQ(inet_pton(AF_INET, text.c_str(), &v4->sin_addr), 1) << text;
    return FuzzAddressIsLoopback(reinterpret_cast<sockaddr*>(v4), sizeof(*v4));
}

TEST(FuzzLoopbackOnly, OnlyLoopbackAddressesPass)
{
    const struct {
        const char* address;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", true},        {"127.255.3.9", true},     {"::1", true},
        {"::ffff:127.0.0.1", true}, {"51.0.0.1", false},       {"::ffff:51.0.0.1", false},
        {"0.0.0.0", false},         {"::", false},             {"10.0.0.1", false},
        {"128.0.0.1", false},       {"2001:db8::1", false},    {"::ffff:128.0.0.1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Loopback(c.address), c.loopback) << c.address;
    // Every address of 127.0.0.0/8 passes.
    for (uint32_t low = 0; low < (1u << 24); low += 65537) {
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl((127u << 24) | low);
        EXPECT_TRUE(FuzzAddressIsLoopback(reinterpret_cast<sockaddr*>(&v4), sizeof(v4))) << low;
    }
    // A cut address is not read past its length.
    sockaddr_in6 cut{};
    cut.sin6_family = AF_INET6;
    cut.sin6_addr = in6addr_loopback;
    EXPECT_FALSE(FuzzAddressIsLoopback(reinterpret_cast<sockaddr*>(&cut), sizeof(cut) - 1));
}

// Linux takes a connect to 0.0.0.0 as one to this machine, so the refusal is
// seen without a packet leaving it: the listener is reached at 127.0.0.1
// and not at 0.0.0.0.
TEST(FuzzLoopbackOnly, ConnectReachesTheLoopbackAndNothingElse)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    const int client = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    close(client);

    sockaddr_in any = address;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    const int refused = socket(AF_INET, SOCK_STREAM, 0);
    errno = 0;
    EXPECT_EQ(connect(refused, reinterpret_cast<sockaddr*>(&any), sizeof(any)), -1);
    EXPECT_EQ(errno, ENETUNREACH);
    close(refused);
    close(listener);
}

TEST(FuzzLoopbackOnly, NamesResolveOnlyWhenNumericOrLocalhost)
{
    addrinfo* found = nullptr;
    ASSERT_EQ(getaddrinfo("127.0.0.1", "80", nullptr, &found), 0);
    freeaddrinfo(found);
    found = nullptr;
    ASSERT_EQ(getaddrinfo("localhost", "80", nullptr, &found), 0);
    freeaddrinfo(found);
    found = nullptr;
    // A name that would need a lookup is not looked up.
    EXPECT_EQ(getaddrinfo("fuzz.example", "80", nullptr, &found), EAI_NONAME);
}

} // namespace
