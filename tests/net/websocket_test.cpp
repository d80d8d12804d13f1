// WebSocket: the game's client against a server of Python's websockets
// module, the game's server against its client (which checks the upgrade
// answer itself), the game's own client and server logging in, and the URL
// and frame formats.
#include "NetFixture.h"

#include <stdexcept>

#include "net/Socket.h"
#include "net/WebSocketClient.h"
#include "net/WebSocketURL.h"

namespace {

using nettest::FreePort;
using nettest::NetTest;
using nettest::PythonPeer;
using testsupport::Num;
using testsupport::Str;

using WebSocket = NetTest;

// The Python peer echoes each message and treats two text messages specially: "frag" is answered
// in three fragments, "close" ends the connection with code 4001. The events list only grows, so
// each wait gives the total expected so far, not the number of new ones.
TEST_F(WebSocket, TheGamesClientTalksToAWebsocketsServer)
{
    const int port = FreePort();
    // The second constructor argument is the script's command line, here the port it reads as
    // sys.argv[1].
    PythonPeer peer(R"(
import asyncio, sys, websockets
done = None
async def handler(ws, path=None):
    print('path', ws.path, flush=True)
    async for m in ws:
        if m == 'frag':
            await ws.send(iter(['ab', 'cd', 'ef']))
        elif m == 'close':
            await ws.close(code=4001, reason='bye')
            break
        else:
            await ws.send(m)
    done.set()
async def main():
    global done
    done = asyncio.Event()
    async with websockets.serve(handler, '127.0.0.1', int(sys.argv[1]), ping_interval=0.2, ping_timeout=1, close_timeout=1):
        print('listening', flush=True)
        await asyncio.wait_for(done.wait(), 30)
asyncio.run(main())
)",
                    std::to_string(port));
    // The connect below must not run before the peer has bound its port, or it would be refused.
    ASSERT_TRUE(peer.WaitFor("listening"));
    const int ws = int(Call("network_create_socket", {Num(6)}));
    // The path /chat is printed by the peer's handler and checked at the end, which proves that it
    // travelled in the upgrade request.
    ASSERT_EQ(Call("network_connect_raw", {Num(ws), Str("ws://127.0.0.1:" + std::to_string(port) + "/chat"), Num(0)}), 0)
        << log.text;
    // The last argument is the message type: 2 sends text, which Python receives as str, and 1
    // sends binary, received as bytes. The special words are compared as str, so they must go out
    // as type 2.
    EXPECT_EQ(Call("network_send_raw", {Num(ws), BufferOf("hello"), Num(5), Num(2)}), 5);
    EXPECT_EQ(Call("network_send_raw", {Num(ws), BufferOf(std::string("\x01\x02", 2)), Num(2), Num(1)}), 2);
    EXPECT_EQ(Call("network_send_raw", {Num(ws), BufferOf("frag"), Num(4), Num(2)}), 4);
    // The client's own connect adds no event here, so the three echoes are events 0 to 2, in the
    // order sent.
    ASSERT_TRUE(PassUntilEvents(3, 10000)) << log.text;
    EXPECT_EQ(events[0].bytes, "hello");
    EXPECT_EQ(events[0].N("message_type"), 2);
    EXPECT_EQ(events[1].bytes, std::string("\x01\x02", 2));
    EXPECT_EQ(events[1].N("message_type"), 1);
    // The peer's three fragments 'ab', 'cd' and 'ef' must arrive as a single text event, not as
    // three.
    EXPECT_EQ(events[2].bytes, "abcdef");
    EXPECT_EQ(events[2].N("message_type"), 2);
    // The server pings every 0.2 s and closes a client that stays silent
    // for a second: the passes answer.
    PassUntil([] { return false; }, 1500);
    // An unanswered first ping would end the connection after about 0.2 + 1 = 1.2 s, less than the
    // 1.5 s just passed. An echo now therefore shows that the pongs went out.
    EXPECT_EQ(Call("network_send_raw", {Num(ws), BufferOf("still here"), Num(10), Num(2)}), 10);
    ASSERT_TRUE(PassUntilEvents(4, 5000)) << log.text;
    EXPECT_EQ(events[3].bytes, "still here");
    Call("network_send_raw", {Num(ws), BufferOf("close"), Num(5), Num(2)});
    // The close code chosen by the peer has to reach the log unchanged. On the Python side,
    // leaving the loop sets the done event and lets the script end.
    ASSERT_TRUE(PassUntil([&] { return log.text.find("WebSocket connection closed, error code 4001.") != std::string::npos; }))
        << log.text;
    Call("network_destroy", {Num(ws)});
    EXPECT_NE(peer.Output().find("path /chat"), std::string::npos);
}

TEST_F(WebSocket, AWebsocketsClientTalksToTheGamesServer)
{
    const int port = FreePort();
    // The server is created before the peer starts, because the script connects at once and does
    // not retry.
    const int server = int(Call("network_create_server_raw", {Num(6), Num(port), Num(4)}));
    ASSERT_GE(server, 0);
    PythonPeer peer(R"(
import asyncio, sys, websockets
async def main():
    async with websockets.connect('ws://127.0.0.1:%s/' % sys.argv[1], ping_interval=None, max_size=None, close_timeout=1) as ws:
        await ws.send('hello')
        await ws.send(b'\x00\x01bin')
        await ws.send(iter(['fr', 'ag', 'ment']))
        pong = await ws.ping(b'1234')
        await asyncio.wait_for(pong, 5)
        print('pong', flush=True)
        print(repr(await asyncio.wait_for(ws.recv(), 5)), flush=True)
        big = await asyncio.wait_for(ws.recv(), 5)
        print(type(big).__name__, len(big), big[:3], flush=True)
        await ws.close(code=1000)
asyncio.run(main())
)",
                    std::to_string(port));
    // Four events are due: the connection, the text, the binary message and the fragmented text
    // joined into one. The ping adds none of its own.
    ASSERT_TRUE(PassUntilEvents(4, 15000)) << log.text;
    EXPECT_EQ(events[0].N("type"), 1) << "connected after the upgrade";
    // This is the id of the accepted connection. The replies further down are sent to it, not to
    // the server's id.
    const int client = int(events[0].N("socket"));
    EXPECT_EQ(events[1].bytes, "hello");
    EXPECT_EQ(events[1].N("message_type"), 2);
    EXPECT_EQ(events[1].N("server"), server);
    // The literal is split because "\x01bin" would read the b as another hex digit. The length 5
    // is given since the first byte is zero and would otherwise end the string.
    EXPECT_EQ(events[2].bytes, std::string("\x00\x01" "bin", 5));
    EXPECT_EQ(events[2].N("message_type"), 1);
    EXPECT_EQ(events[3].bytes, "fragment");
    // The ping may come after the passes that read the messages: the game
    // passes on while the peer waits for its pong.
    ASSERT_TRUE(PassUntil([&] { return peer.WaitFor("pong", 0); }, 10000)) << log.text;
    EXPECT_EQ(Call("network_send_raw", {Num(client), BufferOf("text back"), Num(9), Num(2)}), 9);
    // At 200000 bytes the payload is over 65535, so this frame needs the longest length form.
    EXPECT_EQ(Call("network_send_raw", {Num(client), BufferOf(std::string(200000, 'z')), Num(200000), Num(1)}), 200000);
    // Type 2 is the disconnect event, which follows the peer's close with code 1000.
    ASSERT_TRUE(PassUntil([&] { return events.back().N("type") == 2; }, 10000)) << log.text;
    EXPECT_NE(log.text.find("Connection closed, error code 1000."), std::string::npos);
    // The whole transcript is compared. Python's repr shows that type 2 arrived as str, and the
    // printed type name shows that type 1 arrived as bytes, complete in length.
    EXPECT_EQ(peer.Output(), "pong\n'text back'\nbytes 200000 b'zzz'\n");
}

TEST_F(WebSocket, TheGamesOwnClientLogsInToItsOwnServerOverWebSocket)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server", {Num(6), Num(port), Num(4)}));
    const int ws = int(Call("network_create_socket", {Num(6)}));
    ASSERT_EQ(Call("network_connect", {Num(ws), Str("127.0.0.1"), Num(port)}), 0) << log.text;
    // Only the server's side reports an event for the login, so one event is enough before both
    // ends start sending.
    ASSERT_TRUE(PassUntilEvents(1));
    EXPECT_EQ(events[0].N("type"), 1);
    EXPECT_EQ(events[0].N("id"), server);
    const int accepted = int(events[0].N("socket"));
    EXPECT_EQ(Call("network_send_packet", {Num(ws), BufferOf("0123456789"), Num(10)}), 10);
    EXPECT_EQ(Call("network_send_packet", {Num(accepted), BufferOf("back"), Num(4)}), 4);
    ASSERT_TRUE(PassUntilEvents(3)) << log.text;
    // The two packets travel in opposite directions and may arrive in either order, so each is
    // recognised by the id of the socket that received it. Event 0 is the connection and is
    // skipped.
    for (size_t i = 1; i < 3; ++i) {
        const auto& e = events[i];
        EXPECT_EQ(e.N("message_type"), 1);
        if (e.N("id") == accepted) EXPECT_EQ(e.bytes, "0123456789");
        else EXPECT_EQ(e.bytes, "back");
    }
}

TEST_F(WebSocket, UrlsParseAsWrittenAndMalformedOnesAreRefused)
{
    struct Case {
        const char* text;
        int protocol;
        const char* host;
        int port;
        const char* path;
        bool bracketed;
    };
    // A missing port becomes 80 for ws and 443 for wss. Text without a scheme takes the
    // constructor's default, Secure, hence protocol 1 in the third case. Extra slashes before the
    // host are skipped, and the brackets of an IPv6 host are removed but remembered in bracketed.
    const Case good[] = {
        {"ws://example.test", 0, "example.test", 80, "/", false},
        {"wss://example.test/a/b?c", 1, "example.test", 443, "/a/b?c", false},
        {"example.test:8080/x", 1, "example.test", 8080, "/x", false},
        {"ws:////host:1", 0, "host", 1, "/", false},
        {"ws://[::1]:9000/p", 0, "::1", 9000, "/p", true},
    };
    for (const Case& c : good) {
        const WebSocketURL url(c.text, WebSocketURL::Secure);
        EXPECT_EQ(int(url.secure), c.protocol) << c.text;
        EXPECT_EQ(url.host, c.host) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.path, c.path) << c.text;
        EXPECT_EQ(url.bracketed, c.bracketed) << c.text;
    }
    // These cover a foreign scheme, an empty host, an empty port, a port one above the 16-bit
    // maximum, trailing characters after the port, and a space or line break in the path, either
    // of which would break up the request line.
    for (const char* bad : {"http://host", "ws://", "ws://:80", "ws://host:", "ws://host:65536", "ws://host:80x",
                            "ws://host/a b", "ws://host/\r\nX: y"})
        EXPECT_THROW(WebSocketURL(bad, WebSocketURL::Plain), std::invalid_argument) << bad;
}

TEST_F(WebSocket, FramesTakeTheShortestLengthFormAndTheAcceptValueIsRfc6455s)
{
    // Each pair is a payload length and its unmasked header size. Lengths up to 125 fit in the
    // basic 2 bytes, 126 to 65535 add 2 more, and larger ones add 8, so 65536 gives 2 + 8 = 10.
    for (const auto& [length, header] : std::vector<std::pair<unsigned long, unsigned long>>{
             {0, 2}, {125, 2}, {126, 4}, {65535, 4}, {65536, 10}, {200000, 10}}) {
        unsigned long size = 0;
        // With no output buffer the call returns false and only reports the size needed.
        EXPECT_FALSE(WebSocketUtil::EncodeWSPacket(nullptr, &size, nullptr, length, false, false));
        EXPECT_EQ(size, header + length);
        // The fifth argument turns masking on, which adds a 4-byte key: a payload of 126 takes 4 +
        // 126 = 130 bytes unmasked and 134 masked.
        WebSocketUtil::EncodeWSPacket(nullptr, &size, nullptr, length, true, false);
        EXPECT_EQ(size, header + 4 + length);
    }
    EXPECT_EQ(WebSocketAcceptValue("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST_F(WebSocket, AnUpgradeRequestIsJudgedByItsHeaderLines)
{
    struct Case {
        std::string request;
        const char* failure;  // null: accepted
    };
    const std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    // The accepted case also shows that Connection may be a comma-separated list, as long as
    // Upgrade is in it.
    const Case cases[] = {
        {"GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n" + key + "\r\n", nullptr},
        {"GET / HTTP/1.1\r\nupgrade: websocket\r\nconnection: Upgrade\r\n" + key + "\r\n", "'Connection' was not sent"},
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", "'Sec-WebSocket-Key' was not sent"},
        {"GET / HTTP/1.1\r\nUpgrade: h2c\r\nConnection: Upgrade\r\n" + key + "\r\n", "'Upgrade' is not 'websocket'"},
        {"POST / HTTP/1.1\r\n\r\n", "first packet isn't a HTTP request"},
    };
    for (const Case& c : cases) {
        const int port = FreePort();
        const int server = int(Call("network_create_server_raw", {Num(6), Num(port), Num(4)}));
        PythonPeer peer(R"(
import socket, sys, time
s = socket.create_connection(('127.0.0.1', int(sys.argv[1])), timeout=10)
request = bytes.fromhex(sys.argv[2])
# Sent in two pieces: the server waits for the whole header.
s.sendall(request[:7]); time.sleep(0.2); s.sendall(request[7:])
reply = b''
try:
    while b'\r\n\r\n' not in reply:
        part = s.recv(4096)
        if not part: break
        reply += part
except OSError: pass
print(reply.split(b'\r\n')[0].decode() if reply else 'closed')
print([l for l in reply.split(b'\r\n') if l.startswith(b'Sec-WebSocket-Accept')])
)",
                        std::to_string(port) + " " + [&] {
                            // The request travels as hex since its spaces and line breaks would
                            // not survive as one command-line argument. The loop variable is
                            // unsigned so that a byte above 127 cannot widen to a negative int and
                            // print more than two digits; "G" becomes "47".
                            std::string hex;
                            char two[3];
                            for (unsigned char ch : c.request) snprintf(two, sizeof two, "%02x", ch), hex += two;
                            return hex;
                        }());
        // The closing bracket ends the script's last line in both outcomes. Polling with a zero
        // wait keeps the game passing, without which the server would never read the request.
        ASSERT_TRUE(PassUntil([&] { return peer.WaitFor("]", 0); }, 15000)) << log.text;
        const std::string out = peer.Output();
        if (!c.failure) {
            EXPECT_EQ(out, "HTTP/1.1 101 Switching Protocols\n[b'Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=']\n");
        } else {
            // A refused client gets no HTTP reply at all: the connection is just closed, so the
            // script prints "closed" and an empty list.
            EXPECT_EQ(out, "closed\n[]\n") << c.failure;
            // The log is not cleared between cases, so this check relies on each case having a
            // different failure text.
            EXPECT_NE(log.text.find(std::string("WS handshake failed (") + c.failure + ")."), std::string::npos) << log.text;
        }
        Call("network_destroy", {Num(server)});
        events.clear();
    }
}

} // namespace

namespace {

using WebSocketRefusal = NetTest;

// A server that refuses the upgrade: each case's reply goes out whole, and
// the server either closes (the end of the stream ends the body) or, with
// a Content-Length, keeps the connection open. Either way the connect fails
// at once, with the status line and each body line logged.
TEST_F(WebSocketRefusal, ARefusalFailsTheConnectAtOnceAndLogsItsBody)
{
    struct Case {
        const char* reply;
        bool close;
        std::vector<std::string> lines;  // logged after "Socket(id): "
    };
    // The first two bodies end with the stream, and "bye" must be logged although no newline
    // follows it. The third ends after the 5 bytes of "nope!", and its lower-case header name with
    // a space before the colon must still be recognised.
    const std::vector<Case> cases = {
        {"HTTP/1.1 404 Not Found\r\nServer: t\r\n\r\nno such room\nbye", true,
         {"HTTP/1.1 404 Not Found", "no such room", "bye"}},
        {"HTTP/1.1 503 Service Unavailable\r\n\r\n", true, {"HTTP/1.1 503 Service Unavailable"}},
        {"HTTP/1.1 403 Forbidden\r\ncontent-length : 5\r\n\r\nnope!", false, {"HTTP/1.1 403 Forbidden", "nope!"}},
    };
    // The timeout is set well above the 3000 limit checked below, so a connect that merely waited
    // it out would fail the test.
    g_network_timeout = 8000;
    for (const Case& c : cases) {
        const int port = FreePort();
        std::string hex;
        char two[3];
        for (unsigned char ch : std::string(c.reply)) snprintf(two, sizeof two, "%02x", ch), hex += two;
        PythonPeer peer(R"(
import socket, sys, time
server = socket.socket(); server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(('127.0.0.1', int(sys.argv[1]))); server.listen(1); server.settimeout(20)
print('listening', flush=True)
conn, _ = server.accept(); conn.settimeout(10)
request = b''
while b'\r\n\r\n' not in request:
    part = conn.recv(4096)
    if not part: break
    request += part
conn.sendall(bytes.fromhex(sys.argv[2]))
if sys.argv[3] == 'close':
    conn.close()
else:
    time.sleep(3); conn.close()
print('served', flush=True)
)",
                        std::to_string(port) + " " + hex + " " + (c.close ? "close" : "keep"));
        ASSERT_TRUE(peer.WaitFor("listening"));
        // Clearing the log keeps the lines of an earlier case from satisfying this one.
        log.text.clear();
        const int ws = int(Call("network_create_socket", {Num(6)}));
        const auto start = std::chrono::steady_clock::now();
        const double result =
            Call("network_connect_raw", {Num(ws), Str("ws://127.0.0.1:" + std::to_string(port) + "/"), Num(0)});
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_LT(result, 0) << c.reply;
        // In the "keep" case the peer holds the connection for 3 s after replying, so a faster
        // failure means the Content-Length ended the body, not the close.
        EXPECT_LT(took.count(), 3000) << c.reply << "\n" << log.text;
        std::string expected;
        // The lines are joined into one string, so they must appear in this order with nothing
        // between them. A logged header such as "Server: t" would break the match.
        for (const std::string& line : c.lines) expected += "Socket(" + std::to_string(ws) + "): " + line + "\n";
        EXPECT_NE(log.text.find(expected), std::string::npos) << c.reply << "\n" << log.text;
        Call("network_destroy", {Num(ws)});
    }
}

} // namespace
