// Secure WebSocket connections against TLS servers of Python's ssl module,
// with certificate chains made here by openssl: a good chain connects; an
// unknown issuer, an expired certificate and a certificate for another
// host are refused.
#include "NetFixture.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "harness/GameHarness.h"
#include "net/WebSocketTls.h"

namespace {

using nettest::NetTest;
using nettest::PythonPeer;
using testsupport::Num;
using testsupport::Str;

// A test CA, a second CA nobody trusts, and server certificates: good,
// from the unknown CA, expired, and for another host.
bool MakeCertificates(const std::filesystem::path& dir)
{
    // All server certificates are signed from one server.csr, so the single server.key fits each
    // of them. unknown.pem and expired.pem carry the same names as good.pem, and wrong.pem has the
    // trusted issuer and valid dates, so each bad certificate has just one fault to be refused
    // for. The expired one goes through "openssl ca", which takes explicit start and end dates but
    // needs the small config, index and serial files written before it.
    const std::string script = R"(set -e
cd ")" + dir.string() + R"("
q() { "$@" >/dev/null 2>&1; }
q openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=SolvaneTestCA
q openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 -subj /CN=UntrustedCA
q openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=localhost
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' > good.ext
printf 'subjectAltName=DNS:other.test\n' > wrong.ext
q openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out good.pem -days 1 -extfile good.ext
q openssl x509 -req -in server.csr -CA other.pem -CAkey other.key -CAcreateserial -out unknown.pem -days 1 -extfile good.ext
q openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out wrong.pem -days 1 -extfile wrong.ext
printf '[ca]\ndefault_ca=d\n[d]\ndatabase=index.txt\nnew_certs_dir=.\nserial=serial\ndefault_md=sha256\npolicy=p\n[p]\ncommonName=supplied\n' > ca.cnf
: > index.txt; echo 1000 > serial
q openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in server.csr -out expired.pem -startdate 20200101000000Z -enddate 20200102000000Z -extfile good.ext
)";
    // With "set -e" the shell stops at the first failing command and exits non-zero, so a zero
    // status means the whole set was made.
    return system(script.c_str()) == 0;
}

// Gives each test its own folder of certificates and points OpenSSL's default trust file at the CA
// in it before the test connects.
class Tls : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        // A failure here skips the test body, but TearDown still runs; unsetting a variable that
        // was not yet set does no harm.
        ASSERT_TRUE(MakeCertificates(dir.path));
        // The trust store is the system's; the test's CA stands in for it.
        setenv("SSL_CERT_FILE", (dir.path / "ca.pem").c_str(), 1);
    }
    void TearDown() override
    {
        // The variable belongs to the whole process, so leaving it set would make later tests
        // trust this CA.
        unsetenv("SSL_CERT_FILE");
        NetTest::TearDown();
    }
    solvane::harness::TempFolder dir{"solvane-tls"};
};

TEST_F(Tls, AGoodChainConnectsAndBadOnesAreRefusedWithTheirReason)
{
    struct Case {
        const char* cert;
        const char* host;
        const char* logged;  // null: the connection opens
    };
    // The order matters: the peer opens one port per entry in this order, so portOf[i] serves
    // cases[i]. good.pem is listed twice, and gets two ports, because its DNS name and its IP
    // address are checked separately.
    const Case cases[] = {
        {"good.pem", "localhost", nullptr},
        {"good.pem", "127.0.0.1", nullptr},
        {"unknown.pem", "localhost", "Certificate not trusted (unable to get local issuer certificate)"},
        {"expired.pem", "localhost", "Certificate not trusted (certificate has expired)"},
        {"wrong.pem", "localhost", "Certificate trusted, but ID check failed"},
    };
    std::string certs;
    // Each name ends in a comma, so the peer's split leaves an empty last piece, which its [:-1]
    // drops: five names give six pieces, five kept.
    for (const Case& c : cases) certs += std::string(c.cert) + ",";
    // The peer listens on ports the system gives it and names them: ports
    // found free beforehand can be taken by another program before it binds.
    PythonPeer peer(R"(
import asyncio, ssl, sys, websockets
folder, certs = sys.argv[1], sys.argv[2].split(',')[:-1]
async def echo(ws, path=None):
    async for m in ws: await ws.send(m)
async def main():
    done = asyncio.Event()
    ports = []
    for cert in certs:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(folder + '/' + cert, folder + '/server.key')
        server = await websockets.serve(echo, '127.0.0.1', 0, ssl=ctx)
        ports.append(server.sockets[0].getsockname()[1])
    async def stopper(r, w): done.set()
    stopping = await asyncio.start_server(stopper, '127.0.0.1', 0)
    ports.append(stopping.sockets[0].getsockname()[1])
    print('ports', *ports, 'listening', flush=True)
    await asyncio.wait_for(done.wait(), 50)
asyncio.run(main())
)",
                    dir.path.string() + " " + certs);
    // The peer prints its ports and "listening" on one line, after binding them all, so the ports
    // can be read once this word has come.
    ASSERT_TRUE(peer.WaitFor("listening")) << peer.Output();
    std::vector<int> portOf;
    {
        const std::string output = peer.OutputSoFar();
        // Skips the six characters of "ports "; reading numbers then stops at "listening", which
        // is not one.
        std::istringstream words(output.substr(output.find("ports ") + 6));
        int port = 0;
        while (words >> port) portOf.push_back(port);
    }
    // Five certificate ports and the stop port make six; fewer would let the loop index past the
    // end or take the wrong port as the stop.
    ASSERT_EQ(portOf.size(), std::size(cases) + 1) << peer.OutputSoFar();
    const int stop = portOf.back();
    g_network_timeout = 5000;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Clears the last round's text, so a reason found below was logged by this case.
        log.text.clear();
        const int ws = int(Call("network_create_socket", {Num(7)}));
        const std::string url = std::string("wss://") + c.host + ":" + std::to_string(portOf[i]) + "/";
        const double result = Call("network_connect_raw", {Num(ws), Str(url), Num(0)});
        if (!c.logged) {
            ASSERT_EQ(result, 0) << c.cert << " " << c.host << "\n" << log.text;
            // The peer echoes a message in the kind it came, so the six bytes and the type 2 given
            // here must both come back in the event.
            EXPECT_EQ(Call("network_send_raw", {Num(ws), BufferOf("secret"), Num(6), Num(2)}), 6);
            ASSERT_TRUE(PassUntilEvents(1)) << log.text;
            EXPECT_EQ(events[0].bytes, "secret");
            EXPECT_EQ(events[0].N("message_type"), 2);
        } else {
            EXPECT_EQ(result, -1) << c.cert;
            EXPECT_NE(log.text.find(c.logged), std::string::npos) << c.cert << "\n" << log.text;
            EXPECT_NE(log.text.find("SSL handshake failed."), std::string::npos) << log.text;
        }
        Call("network_destroy", {Num(ws)});
        // The next round reads events[0] again, so this round's echo must not stay in front.
        events.clear();
        // Checked after refused connects too: a failed handshake must leave no stream behind, and
        // each round starts without a shared context.
        EXPECT_EQ(RawWebSocketClientSSLStream::LiveStreams(), 0);
        EXPECT_FALSE(RawWebSocketClientSSLStream::SharedContextExists()) << "the last stream frees the shared context";
    }
    const int poke = int(Call("network_create_socket", {Num(0)}));
    // Any connection to the last port sets the peer's done event and lets its script end;
    // otherwise it would wait out its 50 seconds. The result does not matter.
    Call("network_connect_raw", {Num(poke), Str("127.0.0.1"), Num(stop)});
    peer.Output();
}

// A TLS server that refuses the upgrade without a Content-Length and
// closes: the end of the stream ends the body, and the connect fails at
// once with the refusal logged.
TEST_F(Tls, ARefusalEndedByTheServerClosingFailsTheConnectAtOnce)
{
    // The peer reads the request up to its blank line before answering, since closing a socket
    // with unread data can reset the connection and lose the reply.
    PythonPeer peer(R"(
import socket, ssl, sys
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[1] + '/good.pem', sys.argv[1] + '/server.key')
server = socket.socket(); server.bind(('127.0.0.1', 0)); server.listen(1); server.settimeout(20)
print('port', server.getsockname()[1], 'listening', flush=True)
conn, _ = server.accept(); conn.settimeout(10)
tls = ctx.wrap_socket(conn, server_side=True)
request = b''
while b'\r\n\r\n' not in request:
    part = tls.recv(4096)
    if not part: break
    request += part
tls.sendall(b'HTTP/1.1 404 Not Found\r\n\r\nno such room\nbye')
tls.close()
print('served', flush=True)
)",
                    dir.path.string());
    ASSERT_TRUE(peer.WaitFor("listening")) << peer.Output();
    const std::string output = peer.OutputSoFar();
    // Skips the five characters of "port "; atoi stops at the space before "listening".
    const int port = std::atoi(output.c_str() + output.find("port ") + 5);
    g_network_timeout = 8000;
    const int ws = int(Call("network_create_socket", {Num(7)}));
    const auto start = std::chrono::steady_clock::now();
    // localhost matches good.pem, so the handshake passes and the failure comes from the HTTP
    // reply.
    const double result = Call("network_connect_raw", {Num(ws), Str("wss://localhost:" + std::to_string(port) + "/"), Num(0)});
    // Times the connect call alone, leaving out the peer's start-up.
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(result, 0);
    EXPECT_LT(took.count(), 3000) << log.text;
    const std::string id = "Socket(" + std::to_string(ws) + "): ";
    // Each line of the reply is logged behind the socket's id, without the blank line between
    // header and body. "bye" has no line end in the reply, so it is complete only because the
    // stream ended.
    EXPECT_NE(log.text.find(id + "HTTP/1.1 404 Not Found\n" + id + "no such room\n" + id + "bye\n"), std::string::npos)
        << log.text;
    Call("network_destroy", {Num(ws)});
    peer.Output();
}

TEST_F(Tls, ASecureSocketGivenAPlainUrlIsUpgraded)
{
    const int ws = int(Call("network_create_socket", {Num(7)}));
    g_network_timeout = 300;
    // Nothing listens on port 1: the upgrade is what the log shows.
    EXPECT_LT(Call("network_connect_raw", {Num(ws), Str("ws://127.0.0.1:1/"), Num(0)}), 0);
    EXPECT_NE(log.text.find("Socket type is eSocketType_wss, but URL (ws://127.0.0.1:1/) is insecure - upgrading to wss://"),
              std::string::npos);
    // The same socket is tried again after its failed connect. The log is not cleared, but the
    // message looked for quotes this URL, so the first attempt cannot satisfy it.
    EXPECT_EQ(Call("network_connect_raw", {Num(ws), Str("ws://bad url"), Num(0)}), -1);
    EXPECT_NE(log.text.find("Unable to parse WebSocket URL 'ws://bad url'"), std::string::npos);
}

} // namespace
