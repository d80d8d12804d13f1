// The networking tests' fixture: the networking and buffer functions
// registered, the log captured, and the networking pass run with its events
// collected as a game would see them in async_load.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/Console.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "data/BufferTable.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "data/DsMap.h"
#include "net/ReliableUdp.h"
#include "net/SocketTable.h"
#include "support/BuiltinCaller.h"
#include "support/CaptureConsole.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"

namespace nettest {

using testsupport::Num;
using testsupport::Str;

// One networking event: its numbers, its texts, and the bytes of its buffer.
struct NetEvent {
    std::map<std::string, double> num;
    std::map<std::string, std::string> text;
    std::string bytes;
    bool hasBuffer = false;
    bool Has(const std::string& key) const { return num.count(key) || text.count(key) || (key == "buffer" && hasBuffer); }
    double N(const std::string& key) const { return num.count(key) ? num.at(key) : -12345; }
};

inline std::vector<NetEvent>* g_collected = nullptr;

inline void CollectEvent(int subtype)
{
    if (subtype != kNetworkEventSubtype || !g_collected) return;
    CDS_Map* map = GetDsMap(g_AsyncLoadMap);
    if (!map) return;
    NetEvent event;
    for (const char* key : {"type", "id", "socket", "port", "other_port", "ip", "size", "server", "buffer",
                            "message_type", "succeeded"}) {
        RValue k = Str(key);
        RValue* entry = map->Find(&k);
        RELEASE_RValue(&k);
        if (!entry) continue;
        const RValue& v = entry[1];
        if (v.Kind() == VALUE_STRING) {
            event.text[key] = v.pRefString ? v.pRefString->m_thing : "";
        } else if (v.Kind() == VALUE_REF) {
            event.hasBuffer = true;
            IBuffer* buffer = GetIBuffer(int32_t(uint32_t(uint64_t(v.v64))));
            if (buffer) event.bytes.assign(reinterpret_cast<const char*>(buffer->Data()), buffer->UsedSize());
        } else {
            event.num[key] = REAL_RValue_Ex(&v);
        }
    }
    g_collected->push_back(event);
}

class NetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FINALIZE_Code_Function();
        InitBufferFunctions();
        InitNetworkingFunctions();
        m_savedConsole = g_pDebugConsole;
        g_pDebugConsole = &log;
        g_collected = &events;
    }
    void TearDown() override
    {
        QuitNetworkingFunctions();
        ClearAsyncMapEvents();
        RelyReset();
        g_network_timeout = 50000;
        g_network_async_connect = false;
        g_collected = nullptr;
        g_pDebugConsole = m_savedConsole;
        FINALIZE_Code_Function();
    }

    // One networking pass, then the events it raised.
    void Pass()
    {
        ProcessNetworking();
        ProcessAsyncMapEvents(CollectEvent);
    }
    // Passes until done() holds or the time runs out (bounded).
    bool PassUntil(const std::function<bool()>& done, int milliseconds = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            Pass();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    bool PassUntilEvents(size_t count, int milliseconds = 5000)
    {
        return PassUntil([&] { return events.size() >= count; }, milliseconds);
    }
    // A fixed buffer holding the bytes; its reference value.
    RValue BufferOf(const std::string& bytes)
    {
        const int32_t index = CreateBuffer(int32_t(bytes.size()), eBuffer_Format_Fixed, 1);
        if (!bytes.empty()) memcpy(GetIBuffer(index)->Data(), bytes.data(), bytes.size());
        m_buffers.push_back(index);
        return testsupport::Ref(kBufferRefType, index);
    }
    double Call(const char* name, std::vector<RValue> args) { return calls.CallNumber(name, std::move(args)); }

    testsupport::BuiltinCaller calls;
    CaptureConsole log;
    std::vector<NetEvent> events;

private:
    TConsole* m_savedConsole = nullptr;
    std::vector<int32_t> m_buffers;
};

// Runs a peer in Debian's Python (its packages, python3-websockets among
// them, are not those of another Python on the PATH) (the script's text with arguments) in the background;
// its standard output is read back by Output() once it has ended.
class PythonPeer {
public:
    // The peer is ended after limitSeconds whatever it does.
    PythonPeer(const std::string& script, const std::string& args = "", int limitSeconds = 60)
    {
        char name[] = "/tmp/solvane-netpeer-XXXXXX";
        const int fd = mkstemp(name);
        m_script = name;
        FILE* f = fdopen(fd, "w");
        fputs(script.c_str(), f);
        fclose(f);
        m_outputPath = m_script + ".out";
        const std::string command = "timeout " + std::to_string(limitSeconds) + " /usr/bin/python3 " + m_script + " " + args + " > " + m_outputPath + " 2>&1";
        m_thread = std::thread([this, command] { m_status = system(command.c_str()); });
    }
    ~PythonPeer()
    {
        if (m_thread.joinable()) m_thread.join();
        remove(m_script.c_str());
        remove(m_outputPath.c_str());
    }
    // Waits for the peer to end; its output.
    std::string Output()
    {
        if (m_thread.joinable()) m_thread.join();
        return OutputSoFar();
    }
    // What the peer has printed so far, without waiting for it to end.
    std::string OutputSoFar() const
    {
        std::string out;
        if (FILE* f = fopen(m_outputPath.c_str(), "r")) {
            char chunk[4096];
            size_t n;
            while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, n);
            fclose(f);
        }
        return out;
    }
    int Status() const { return m_status; }
    // Waits (bounded) until the peer has printed text; false when it never did.
    bool WaitFor(const std::string& text, int milliseconds = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            if (OutputSoFar().find(text) != std::string::npos) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    std::string m_script, m_outputPath;
    std::thread m_thread;
    int m_status = -1;
};

// Whether a socket of the kind can bind the port on every address, both
// IPv4 and IPv6, right now.
inline bool PortBindable(int port, bool udp)
{
    const int fd = socket(AF_INET6, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
    if (fd < 0) return false;
    const int off = 0;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    address.sin6_port = htons(uint16_t(port));
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

// A port that is free right now, chosen at random below the kernel's
// ephemeral range: a port the kernel picked would go back into the pool
// that every connection on the machine draws from, and could be taken
// before the test binds it.
inline int FreePort(bool udp = false)
{
    int low = 32768;
    if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        int from = 0, to = 0;
        if (std::fscanf(f, "%d %d", &from, &to) == 2 && from > 4096) low = from;
        std::fclose(f);
    }
    static std::mt19937 pick{std::random_device{}()};
    std::uniform_int_distribution<int> ports(std::max(1024, low - 16384), low - 1);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int port = ports(pick);
        if (PortBindable(port, udp)) return port;
    }
    ADD_FAILURE() << "no free port below " << low;
    return 0;
}

// The local port of a table socket's descriptor.
inline int LocalPort(int descriptor)
{
    sockaddr_in6 address{};
    socklen_t length = sizeof address;
    getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin6_port);
}

} // namespace nettest
