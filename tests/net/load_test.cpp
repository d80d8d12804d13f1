// Load: a server of the game serves a swarm of 1,000 clients (a Python
// asyncio swarm, at most 40 at once, the server holding at most its limit
// and refusing the rest, who come back), each sending 100 packets in
// random pieces; then good clients beside 100 that send malformed data.
#include "NetFixture.h"

#include <set>

#include "net/Server.h"
#include "net/SocketPoll.h"

namespace {

using nettest::FreePort;
using nettest::NetTest;
using nettest::PythonPeer;
using testsupport::Num;

using NetworkLoad = NetTest;

// The peer script, run with port, clients, packets and bad. A client reads 6 bytes: "QB:BYE" means
// refused, so it waits and connects again; otherwise it reads 12 more, sends its 16-byte CLIENT
// answer and waits for 12 bytes before sending. A packet is a 12-byte header ending in the payload
// length, then a payload such as "c3-17". Clients numbered below bad send four kinds of junk
// instead. Writes are cut into random pieces of 1 to 2999 bytes, so packets arrive split and
// joined. "done" is printed even after a time-out, following the line about it.
const char* kSwarm = R"(
import asyncio, random, struct, sys
port, clients, packets, bad = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rng = random.Random(67)
CLIENT = struct.pack('<IIII', 0xCAFEBABE, 0xDEADB00B, 16, 0)
def packet(p): return struct.pack('<IIi', 0xDEADC0DE, 12, len(p)) + p
refused = 0
state = {}
async def one(n, gate):
    global refused
    async with gate:
        while True:
            state[n] = 'connect'
            r, w = await asyncio.open_connection('127.0.0.1', port)
            state[n] = 'greeting'
            # A burst overflows the server's backlog of 5: a connection the
            # kernel completed but that waits there long is given up.
            try:
                greeting = await asyncio.wait_for(r.readexactly(6), 2)
            except asyncio.TimeoutError:
                w.close()
                continue
            if greeting == b'QB:BYE':
                refused += 1
                w.close()
                await asyncio.sleep(0.05)
                continue
            await r.readexactly(12)
            w.write(CLIENT)
            state[n] = 'answer'
            await r.readexactly(12)
            state[n] = 'send'
            if n < bad:
                junk = [b'\x00' * 40, struct.pack('<IIi', 0xDEADC0DE, 12, -5) + b'x' * 20,
                        struct.pack('<IIi', 0xBE11C0DE, 44, 3) + b'y' * 30, bytes(rng.randrange(256) for _ in range(300))]
                data = b''.join(junk)
            else:
                data = b''.join(packet(b'c%d-%d' % (n, i)) for i in range(packets))
            at = 0
            while at < len(data):
                step = rng.randrange(1, 3000)
                w.write(data[at:at + step]); at += step
                await w.drain()
            await asyncio.sleep(0.2)
            w.close()
            state[n] = 'done'
            return
async def main():
    gate = asyncio.Semaphore(40)
    try:
        await asyncio.wait_for(asyncio.gather(*(one(n, gate) for n in range(clients))), 280 if clients > 100 else 20)
    except asyncio.TimeoutError:
        print('swarm timed out; refused', refused, 'stuck in', [k for k, v in state.items() if v != 'done'][:10], [state[k] for k, v in state.items() if v != 'done'][:10], flush=True)
    print('done', flush=True)
asyncio.run(main())
)";

// Every client must be seen to connect once, deliver each of its packets once and leave. Since
// each payload names its client and number, a set of payloads is enough to find both losses and
// duplicates.
TEST_F(NetworkLoad, AThousandClientsLoseNothingAndLeakNoSlot)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server", {Num(0), Num(port), Num(54)}));
    // Later lines read the server from g_socket_table[0], so its slot must be 0.
    ASSERT_EQ(server, 0);
    // LOAD_CLIENTS allows a smaller run and LOAD_WAIT another waiting time; the expected totals
    // below follow the number of clients.
    const int clients = getenv("LOAD_CLIENTS") ? atoi(getenv("LOAD_CLIENTS")) : 1000, packets = 100;
    PythonPeer swarm(kSwarm, std::to_string(port) + " " + std::to_string(clients) + " " + std::to_string(packets) + " 0", 320);
    std::set<std::string> seen;
    size_t duplicates = 0, handled = 0;
    int connects = 0, leaves = 0;
    ASSERT_TRUE(PassUntil(
        [&] {
            // Each pass counts the new events and then clears them, so handled must go back to 0
            // with them or the next events would be passed over.
            for (; handled < events.size(); ++handled) {
                const auto& e = events[handled];
                if (e.N("type") == 1) ++connects;
                if (e.N("type") == 2) ++leaves;
                // A payload the set already holds was delivered a second time.
                if (e.N("type") == 3 && !seen.insert(e.bytes).second) ++duplicates;
            }
            events.clear();
            handled = 0;
            // A client closes after its last packet, so the wait lasts until as many have left as
            // were started.
            return leaves == clients;
        },
        getenv("LOAD_WAIT") ? atoi(getenv("LOAD_WAIT")) : 300000))
        << seen.size() << " messages, " << connects << " connects, " << leaves << " leaves, " << UsedSocketSlots()
        << " slots, set " << g_socket_table[0].server->m_sets->count() << " clients " << g_socket_table[0].server->m_clientCount
        << " poll " << g_socket_table[0].server->m_sets->poll(0) << "\n" << swarm.Output() << log.text.substr(log.text.size() > 3000 ? log.text.size() - 3000 : 0);
    // An exact comparison, because a swarm that timed out prints another line before "done".
    EXPECT_EQ(swarm.Output(), "done\n");
    // Refused connections and those given up in the backlog must not be reported as connects, or
    // this would be more than one for each client.
    EXPECT_EQ(connects, clients);
    EXPECT_EQ(duplicates, 0u);
    // With 1000 clients this is 100000 different payloads. Together with no duplicates, it means
    // that every packet arrived exactly once.
    ASSERT_EQ(seen.size(), size_t(clients) * packets);
    // The size alone would not notice altered payloads, so a sample is looked up by name: 11
    // clients (0, 97, ... 970) with 12 packets each (0, 9, ... 99).
    for (int n = 0; n < clients; n += 97)
        for (int i = 0; i < packets; i += 9) EXPECT_TRUE(seen.count("c" + std::to_string(n) + "-" + std::to_string(i)));
    // A connection the swarm gave up while it waited in the backlog may
    // still be accepted now: it is seen to go at the next reads.
    EXPECT_TRUE(PassUntil([] { return UsedSocketSlots() == 1; }, 10000))
        << UsedSocketSlots() << " slots: only the server's slot is used once every client has left";
}

// Clients 0 to 99 finish the handshake and then send junk: zeros, a packet with a length of -5, a
// header with another first word, and random bytes. The other 200 send proper packets at the same
// time and must lose none.
TEST_F(NetworkLoad, ClientsSendingGarbageDoNotStopTheServerServingTheOthers)
{
    const int port = FreePort();
    ASSERT_EQ(Call("network_create_server", {Num(0), Num(port), Num(54)}), 0);
    const int clients = 300, packets = 100, bad = 100;
    PythonPeer swarm(kSwarm, std::to_string(port) + " " + std::to_string(clients) + " " + std::to_string(packets) + " " +
                                 std::to_string(bad),
                     320);
    std::set<std::string> seen;
    int leaves = 0;
    ASSERT_TRUE(PassUntil(
        [&] {
            for (const auto& e : events) {
                if (e.N("type") == 2) ++leaves;
                if (e.N("type") == 3) seen.insert(e.bytes);
            }
            events.clear();
            // The bad clients count here too, so the server has to report all 300 as gone.
            return leaves == clients;
        },
        300000))
        << seen.size() << " messages, " << leaves << " leaves\n" << swarm.Output();
    swarm.Output();
    // 200 good clients with 100 packets make 20000. An exact count also shows that no junk was
    // handed to the game as an extra message.
    EXPECT_EQ(seen.size(), size_t(clients - bad) * packets);
    // The junk must leave this message in the log, which shows that the server met it and did not
    // just drop it silently.
    EXPECT_NE(log.text.find("are you mixing raw/non-raw network APIs?"), std::string::npos);
    // One slot is the server's own, so the bad connections must have given theirs back as well.
    EXPECT_TRUE(PassUntil([] { return UsedSocketSlots() == 1; }, 10000)) << UsedSocketSlots() << " slots";
}

} // namespace
