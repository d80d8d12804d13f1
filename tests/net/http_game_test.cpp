// Game code's HTTP requests against a local Python server: GET, POST and
// general requests with headers and text or binary bodies, a redirect
// chain, a 404, gzip, responses written into a buffer and a file, the
// failures (a stalled server, a refused connection, a bad certificate
// chain, bodies and headers beyond their limits), a chunked 20 MB download
// with its progress events, and 200 requests in flight at once.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <set>

#include "HttpGame.h"
#include "HttpTestServer.h"
#include "core/Base64.h"
#include "net/HttpClient.h"

namespace {

using namespace httptest;

// The keys of a final event's map when the body comes back as text or goes to a file. ExpectKeys
// sorts both lists first, so order does not matter, but a missing key and an extra one both fail.
const std::vector<std::string> kRequestKeys = {"id", "url", "result", "http_status", "response_headers", "status"};
// Progress maps have status 1 and carry neither a result nor an http_status.
const std::vector<std::string> kProgressKeys = {"id", "status", "url", "contentLength", "sizeDownloaded"};

// One server answers all the tests of the suite: it starts before the first and is deleted after
// the last, and a port of 0 makes each test skip.
class HttpFunctionsGame : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Requests to 127.0.0.1 never go through a proxy of the machine's.
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(name);
        s_server = new LocalServer();
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        if (!s_server || s_server->Port() == 0) GTEST_SKIP() << "the local server did not start";
    }
    static std::string Url(const std::string& path) { return s_server->Url(path); }
    static inline LocalServer* s_server = nullptr;
};

// Base64 through OpenSSL's decoder (which counts the padding as bytes).
std::string Decode64(const std::string& text)
{
    std::string out(text.size(), '\0');
    // The decoder gives three bytes for four characters, padding included, and a negative number
    // for malformed text, which becomes an empty string. "YQ==" decodes to 3 bytes, of which the
    // two padding bytes are cut below, leaving "a".
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    out.resize(n < 0 ? 0 : size_t(n));
    const size_t pad = text.size() >= 2 && text.end()[-2] == '=' ? 2 : (!text.empty() && text.back() == '=' ? 1 : 0);
    // After a failed decode out is already empty though the text may end in "="; the min keeps the
    // subtraction from wrapping below zero.
    out.resize(out.size() - std::min(pad, out.size()));
    return out;
}

// The echo server's view of a request.
struct Echo {
    std::string method;
    std::string body;
    // Names are stored in lower case, so look-ups must use it too; of a repeated header the last
    // value stays.
    std::map<std::string, std::string> headers;
};

Echo ReadEcho(const std::string& json)
{
    Echo echo;
    json_object* root = json_tokener_parse(json.c_str());
    // Text that is no JSON gives an empty Echo, so the fault shows in the caller's checks.
    if (!root) return echo;
    json_object* value = nullptr;
    if (json_object_object_get_ex(root, "method", &value)) echo.method = json_object_get_string(value);
    if (json_object_object_get_ex(root, "body", &value)) {
        echo.body = Decode64(json_object_get_string(value));
    }
    if (json_object_object_get_ex(root, "headers", &value)) {
        // The headers come as an array of two-element arrays, name first and value second.
        for (size_t i = 0; i < json_object_array_length(value); ++i) {
            json_object* pair = json_object_array_get_idx(value, i);
            std::string name = json_object_get_string(json_object_array_get_idx(pair, 0));
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            echo.headers[name] = json_object_get_string(json_object_array_get_idx(pair, 1));
        }
    }
    // The children were borrowed from root and their strings copied, so this one release frees the
    // whole tree and must come last.
    json_object_put(root);
    return echo;
}

Asm HeaderMap(const std::string& var, const std::vector<std::pair<std::string, std::string>>& entries)
{
    Asm out = Set(var, Call("ds_map_create"));
    for (const auto& [k, v] : entries) out += Do(Call("ds_map_add", {Var(var), Str(k), Str(v)}));
    return out;
}

void ExpectKeys(const Event& e, const std::vector<std::string>& keys, const std::string& what)
{
    std::vector<std::string> got = e.keys, want = keys;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << what;
}

// Ten calls are accepted and get an id, three are refused with -1. Since ids are consecutive, each
// final event is found by its offset from a: the request in c is a + 2, the one in n is a + 9.
TEST_F(HttpFunctionsGame, RequestsOfEveryKindReportTheirMaps)
{
    // Binary body: every byte value, NUL among them.
    Asm binary = Set("bin", Call("buffer_create", {Num(256), Num(0), Num(1)}));
    // 256 one-byte writes fill the buffer exactly; the values 0 to 255 show that neither a NUL nor
    // a byte above 127 ends or changes the body.
    for (int i = 0; i < 256; ++i) binary += Do(Call("buffer_write", {Var("bin"), Num(1), Num(i)}));
    // The variables h and cl hold header maps, bin and into hold buffers, so the request letters
    // leave h out. The last argument of http_request does two jobs: with POST the buffer is the
    // body to send, with GET it receives the response.
    const Asm create =
        Set("a", Call("http_get", {Str(Url("/text"))})) + Say("a", Var("a")) +
        Set("b", Call("http_post_string", {Str(Url("/echo")), Str("a=1&b=two")})) + Say("b", Var("b")) +
        HeaderMap("h", {{"X-One", "1"}, {"X-Bad", "a: b"}, {"Content-Type", "text/x-test"}}) +
        Set("c", Call("http_request", {Str(Url("/echo")), Str("PUT"), Var("h"), Str("text body")})) + Say("c", Var("c")) +
        binary + Set("d", Call("http_request", {Str(Url("/echo")), Str("POST"), Num(-1), Var("bin")})) + Say("d", Var("d")) +
        HeaderMap("cl", {{"content-length", "10"}}) +
        Set("e", Call("http_request", {Str(Url("/echo")), Str("POST"), Var("cl"), Var("bin")})) + Say("e", Var("e")) +
        Set("f", Call("http_get", {Str(Url("/r301"))})) + Say("f", Var("f")) +
        Set("g", Call("http_get", {Str(Url("/missing"))})) + Say("g", Var("g")) +
        Set("k", Call("http_get", {Str(Url("/gzip"))})) + Say("k", Var("k")) +
        Set("into", Call("buffer_create", {Num(16), Num(1), Num(1)})) +
        Set("m", Call("http_request", {Str(Url("/text")), Str("GET"), Num(-1), Var("into")})) + Say("m", Var("m")) +
        Set("n", Call("http_request", {Str(Url("/echo")), Str("DELETE"), Num(-1), Num(-1)})) + Say("n", Var("n")) +
        // Refused at once: no request, no event.
        Say("ftp", Call("http_get", {Str("ftp://127.0.0.1/x")})) + Say("upper", Call("http_get", {Str("HTTP://127.0.0.1/x")})) +
        Say("badurl", Call("http_request", {Str("nothttp"), Str("GET"), Num(-1), Str("body")}));
    // The buffer in into is filled only when the response arrives, so it is read in the final
    // event of m. Base64 turns its bytes into text the log can carry, and buffer_tell limits the
    // output to what was written.
    const Asm onFinal = When(MapValue("id"), Var("m"),
                             Say("buffer", Call("buffer_base64_encode", {Var("into"), Num(0), Call("buffer_tell", {Var("into")})})),
                             "m") +
                        When(MapValue("id"), Var("k"),
                             Say("gzlen", Call("string_length", {MapValue("result")})) +
                                 Say("gzhead", Call("string_copy", {MapValue("result"), Num(1), Num(20)})) +
                                 Say("gzstatus", MapValue("status")),
                             "k");
    const GameRun run = RunHttpGame(HttpGame(create, 10, onFinal));
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.log;

    const double a = Printed(run, "a");
    // Ids are consecutive, in the order of the calls.
    for (const auto& [name, offset] : std::vector<std::pair<std::string, int>>{
             {"b", 1}, {"c", 2}, {"d", 3}, {"e", 4}, {"f", 5}, {"g", 6}, {"k", 7}, {"m", 8}, {"n", 9}})
        EXPECT_EQ(Printed(run, name), a + offset) << name;
    EXPECT_EQ(Printed(run, "ftp"), -1);
    EXPECT_EQ(Printed(run, "upper"), -1);
    EXPECT_EQ(Printed(run, "badurl"), -1);

    std::set<double> finals;
    for (const Event& e : Events(run, "ev62")) {
        if (e.Number("status") == 1) {
            ExpectKeys(e, kProgressKeys, "progress");
            continue;
        }
        EXPECT_TRUE(finals.insert(e.Number("id")).second) << "two final events for " << e.Number("id");
    }
    EXPECT_EQ(finals.size(), 10u) << run.result.log;

    const Event text = Final(run, a);
    ExpectKeys(text, kRequestKeys, "http_get");
    EXPECT_EQ(text.Number("status"), 0);
    EXPECT_EQ(text.Number("http_status"), 200);
    EXPECT_EQ(text.Text("result"), "hello from the server");
    EXPECT_EQ(text.Text("url"), Url("/text"));
    EXPECT_EQ(Headers(run, a).Text("X-Test"), "one, two");
    EXPECT_EQ(Headers(run, a).Text("Content-Length"), "21");

    const Echo post = ReadEcho(Final(run, a + 1).Text("result"));
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.body, "a=1&b=two");
    EXPECT_EQ(post.headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(Headers(run, a + 1).Text("X-Test"), "yes");

    const Echo put = ReadEcho(Final(run, a + 2).Text("result"));
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.body, "text body");
    // The count guards at(), which throws when the header is missing; the substitute text turns
    // that into an ordinary failed comparison.
    EXPECT_EQ(put.headers.count("x-one") ? put.headers.at("x-one") : "<missing>", "1");
    EXPECT_EQ(put.headers.count("x-bad"), 0u) << "a value holding \": \" is not sent";
    EXPECT_EQ(put.headers.count("content-type") ? put.headers.at("content-type") : "", "text/x-test");

    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) all[size_t(i)] = char(i);
    const Echo binaryPost = ReadEcho(Final(run, a + 3).Text("result"));
    EXPECT_EQ(binaryPost.body, all);
    const Echo limited = ReadEcho(Final(run, a + 4).Text("result"));
    EXPECT_EQ(limited.body, all.substr(0, 10)) << "a Content-Length header of 10 sends 10 bytes";
    EXPECT_EQ(limited.headers.count("content-length") ? limited.headers.at("content-length") : "", "10");

    const Event redirected = Final(run, a + 5);
    EXPECT_EQ(redirected.Number("status"), 0);
    EXPECT_EQ(redirected.Number("http_status"), 200);
    EXPECT_EQ(redirected.Text("result"), "hello from the server");
    EXPECT_EQ(redirected.Text("url"), Url("/text")) << "the url the response came from";
    EXPECT_EQ(Headers(run, a + 5).Text("Location"), "<none>") << "only the last response's headers";

    const Event missing = Final(run, a + 6);
    EXPECT_EQ(missing.Number("status"), 0) << "a finished request, whatever its code";
    EXPECT_EQ(missing.Number("http_status"), 404);
    EXPECT_EQ(missing.Text("result"), "no such thing");

    // The gzip body arrives decoded: 200 times "gzip text " (too long a
    // line for the log to carry its map whole).
    EXPECT_EQ(Printed(run, "gzstatus"), 0);
    EXPECT_EQ(Printed(run, "gzlen"), 2000);
    EXPECT_TRUE(run.result.Contains("> gzhead gzip text gzip text ")) << run.result.log;
    // The header is still reported as it came, although the body has been decoded.
    EXPECT_EQ(Headers(run, a + 7).Text("Content-Encoding"), "gzip");

    // The buffer was made with 16 bytes and the body has 21, so it must have grown. The map gains
    // the two size keys that otherwise belong to progress events, and result is a number instead
    // of the text.
    const Event into = Final(run, a + 8);
    ExpectKeys(into, {"id", "url", "result", "http_status", "response_headers", "contentLength", "sizeDownloaded", "status"},
               "into a buffer");
    EXPECT_EQ(into.Number("result"), 21) << "the buffer's position after the data";
    EXPECT_EQ(into.Number("sizeDownloaded"), 21);
    EXPECT_EQ(into.Number("contentLength"), 21);
    EXPECT_EQ(into.Number("status"), 0);
    EXPECT_EQ(Decode64("aGVsbG8gZnJvbSB0aGUgc2VydmVy"), "hello from the server");
    EXPECT_TRUE(run.result.Contains("> buffer aGVsbG8gZnJvbSB0aGUgc2VydmVy")) << run.result.log;

    const Echo deleted = ReadEcho(Final(run, a + 9).Text("result"));
    EXPECT_EQ(deleted.method, "DELETE");
    EXPECT_EQ(deleted.body, "");
}

// A port on 127.0.0.1 that nothing listens on (bound, then closed).
int ClosedPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so the system chooses a free one, and getsockname tells which.
    // listen is never called, so a connection to it is refused.
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

TEST_F(HttpFunctionsGame, FailuresEndWithStatusMinusOneAndTheirDescription)
{
    // The limits hold for the whole process: 4 MB and 64 KB here, low enough for /endless and
    // /hugeheader to pass them quickly.
    HttpClient_SetLimits({4u << 20, 64u << 10});
    const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";
    // The time-out is set before the requests, so that /stall falls under it. A method with a
    // space in it still gets an id and fails in its event, unlike a bad URL, which is refused at
    // the call.
    const Asm create = Do(Call("http_set_connect_timeout", {Num(1000)})) +
                       Say("timeout", Call("http_get_connect_timeout")) +
                       Set("a", Call("http_get", {Str(Url("/stall"))})) +
                       Set("b", Call("http_get", {Str(refused)})) +
                       Set("c", Call("http_get", {Str(Url("/endless"))})) +
                       Set("d", Call("http_get", {Str(Url("/hugeheader"))})) +
                       Set("e", Call("http_request", {Str(Url("/echo")), Str("GET /x"), Num(-1), Num(-1)})) +
                       Say("a", Var("a"));
    const auto started = std::chrono::steady_clock::now();
    const GameRun run = RunHttpGame(HttpGame(create, 5), 40);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Put back before the first ASSERT, which could leave the test: the 20 MB download of another
    // test would not fit under 4 MB.
    HttpClient_SetLimits({256u << 20, 1u << 20});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.log;
    EXPECT_EQ(Printed(run, "timeout"), 1000);
    const double a = Printed(run, "a");
    // The ids follow the order of the calls, a to e. http_status is 0 for the stalled, refused and
    // bad-method requests, and 500 for the two that pass a limit.
    struct {
        double id;
        double httpStatus;
        const char* what;
    } cases[] = {{a, 0, "stalled"}, {a + 1, 0, "refused"}, {a + 2, 500, "endless"}, {a + 3, 500, "huge header"},
                 {a + 4, 0, "bad method"}};
    for (const auto& c : cases) {
        const Event e = Final(run, c.id);
        ExpectKeys(e, kRequestKeys, c.what);
        EXPECT_EQ(e.Number("status"), -1) << c.what;
        EXPECT_EQ(e.Number("http_status"), c.httpStatus) << c.what;
        EXPECT_FALSE(e.Text("result").empty()) << c.what;
    }
    EXPECT_NE(Final(run, a + 2).Text("result").find("larger than"), std::string::npos) << Final(run, a + 2).Text("result");
    EXPECT_TRUE(run.result.Contains("Download Error : ")) << run.result.log;
    EXPECT_TRUE(run.result.Contains("http request failed yet has success response code")) << run.result.log;
    // The stalled request ends with its one-second time-out, not later.
    EXPECT_LT(seconds, 20) << run.result.log;
}

TEST_F(HttpFunctionsGame, TheConnectTimeOutIsKeptBetweenOneAndTenMinutes)
{
    const Asm create = Say("start", Call("http_get_connect_timeout")) +
                       Do(Call("http_set_connect_timeout", {Num(0)})) + Say("zero", Call("http_get_connect_timeout")) +
                       Do(Call("http_set_connect_timeout", {Num(10000000)})) + Say("huge", Call("http_get_connect_timeout")) +
                       Do(Call("http_set_connect_timeout", {Num(1500)})) + Say("mid", Call("http_get_connect_timeout")) +
                       Say("origin", Call("http_get_request_crossorigin")) +
                       Do(Call("http_set_request_crossorigin", {Str("use-credentials")})) +
                       Say("origin2", Call("http_get_request_crossorigin")) + Say("end");
    const GameRun run = RunHttpGame(HttpGame(create, 0), 5);
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.log;
    // The values are milliseconds: one minute to begin with, 0 raised to 1, 10000000 lowered to
    // 600000, which is ten minutes, and 1500 kept as it is.
    EXPECT_EQ(Printed(run, "start"), 60000);
    EXPECT_EQ(Printed(run, "zero"), 1);
    EXPECT_EQ(Printed(run, "huge"), 600000);
    EXPECT_EQ(Printed(run, "mid"), 1500);
    const std::vector<std::string> lines = run.Transcript();
    // A whole line must match, so the blank at its end means that the getter printed no text,
    // before the set as well as after it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "origin "), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "origin2 "), lines.end());
}

TEST_F(HttpFunctionsGame, AChunkedDownloadReportsGrowingProgressThenItsBytes)
{
    constexpr int kSize = 20 << 20;
    // Only this download is paced and only its progress is examined; the other one fetches the
    // same bytes into a buffer that starts with a single byte.
    const std::string url = Url("/big?n=" + std::to_string(kSize) + "&pace=0.002");
    const Asm create = Set("a", Call("http_get", {Str(url)})) + Say("a", Var("a")) +
                       Set("into", Call("buffer_create", {Num(1), Num(1), Num(1)})) +
                       Set("b", Call("http_request", {Str(Url("/big?n=" + std::to_string(kSize))), Str("GET"), Num(-1), Var("into")}));
    // 20971520 bytes do not fit a log line, so the text is checked by its length and the buffer by
    // its MD5, both taken inside the game in the final event.
    const Asm onFinal =
        When(MapValue("id"), Var("a"),
             Say("length", Call("string_byte_length", {MapValue("result")})) + Say("astatus", MapValue("status")), "a") +
        When(MapValue("id"), Var("b"),
             Say("md5", Call("buffer_md5", {Var("into"), Num(0), Whole(kSize)})),
             "b");
    const GameRun run = RunHttpGame(HttpGame(create, 2, onFinal), 120);
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.log;
    const double a = Printed(run, "a");
    double last = 0;
    int progress = 0;
    for (const Event& e : Events(run, "ev62")) {
        // Final events and the other download's events are passed over, as mixing two counts would
        // break the check for growth. Equal sizes in succession are allowed, a smaller one is not.
        if (e.Number("id") != a || e.Number("status") != 1) continue;
        ++progress;
        EXPECT_GE(e.Number("sizeDownloaded"), last);
        EXPECT_LE(e.Number("sizeDownloaded"), kSize);
        EXPECT_EQ(e.Number("contentLength"), -1) << "a chunked body announces no length";
        EXPECT_EQ(e.Text("url"), url);
        last = e.Number("sizeDownloaded");
    }
    EXPECT_GE(progress, 2) << run.result.log;
    // The final map's text is too long for one log line: the game prints
    // what it holds.
    EXPECT_EQ(Printed(run, "astatus"), 0);
    EXPECT_EQ(Printed(run, "length"), kSize);

    // The bytes, judged by OpenSSL's MD5 of the pattern the server sends.
    std::vector<unsigned char> expected(kSize);
    // The pattern repeats after 251 bytes: index 0 gives 1, index 1 gives 8, and index 36 gives
    // 252 % 251 + 1 = 2. The + 1 keeps the bytes in 1 to 251, with no NUL that could end the text
    // of the first download.
    for (int i = 0; i < kSize; ++i) expected[size_t(i)] = static_cast<unsigned char>(i % 251 * 7 % 251 + 1);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(expected.data(), expected.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    std::string printed;
    for (const std::string& line : run.Transcript())
        if (line.rfind("ev62", 0) != 0) printed += line.substr(0, 200) + "\n";
    EXPECT_TRUE(run.result.Contains("> md5 " + hex)) << "expected md5 " << hex << "\n" << printed;
}

TEST_F(HttpFunctionsGame, TwoHundredRequestsInFlightEachGetTheirOwnResult)
{
    constexpr int kCount = 200;
    // The create code starts all the requests and fills this map before it ends, so each id can be
    // looked up when its event comes.
    Asm create = Set("ids", Call("ds_map_create"));
    // Each request's id maps to the number in its URL.
    for (int i = 0; i < kCount; ++i)
        create += Do(Call("ds_map_add", {Var("ids"), Call("http_get", {Str(Url("/echo?k=" + std::to_string(i) + "&end"))}), Num(i)}));
    // Each final event prints "chk <k> <status> <position of its own path in
    // the result>": the result must be the answer to its own URL.
    const Asm k = Call("string", {Call("ds_map_find_value", {Var("ids"), MapValue("id")})});
    // For request 17 this builds "?k=17&end". The closing "&end" keeps request 1 from matching the
    // answer to request 17.
    const Asm path = "push.s \"?k=\"; conv.s.v\n" + k + "add.v.v; push.s \"&end\"; conv.s.v; add.v.v\n";
    // The line is built on the stack, each add.v.v joining the newest piece to what stands before
    // it. string_pos counts from 1 and gives 0 when the path is absent. popnull.v drops what
    // show_debug_message returns, which leaves the stack level.
    const Asm onFinal = "push.s \"> chk \"; conv.s.v\n" + k + "add.v.v; push.s \" \"; conv.s.v; add.v.v\n" +
                        Call("string", {MapValue("status")}) + "add.v.v; push.s \" \"; conv.s.v; add.v.v\n" +
                        Call("string", {Call("string_pos", {path, MapValue("result")})}) +
                        "add.v.v; call show_debug_message, 1; popnull.v\n";
    const GameRun run = RunHttpGame(HttpGame(create, kCount, onFinal), 120);
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.log;
    std::set<int> seen;
    for (const std::string& line : run.Transcript()) {
        if (line.rfind("chk ", 0) != 0) continue;
        int key = -1, status = -1, position = -1;
        // All three numbers must be read; an id missing from the map would print no number for the
        // key and stop the test here.
        ASSERT_EQ(std::sscanf(line.c_str(), "chk %d %d %d", &key, &status, &position), 3) << line;
        EXPECT_EQ(status, 0) << line;
        EXPECT_GT(position, 0) << "request " << key << " got another's result";
        EXPECT_TRUE(seen.insert(key).second) << line;
    }
    EXPECT_EQ(seen.size(), size_t(kCount)) << run.result.log;
}

TEST_F(HttpFunctionsGame, GetFileWritesTheBodyIntoTheSaveArea)
{
    // The target lies two folders deep, and the 404 answer gets a file as well: its body is
    // written like that of a success.
    const Asm create = Set("a", Call("http_get_file", {Str(Url("/text")), Str("down/sub/got.txt")})) + Say("a", Var("a")) +
                       Set("b", Call("http_get_file", {Str(Url("/missing")), Str("nf.txt")}));
    const GameRun run = RunHttpGame(HttpGame(create, 2));
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.log;
    const double a = Printed(run, "a");
    const Event got = Final(run, a);
    ExpectKeys(got, kRequestKeys, "get file");
    EXPECT_EQ(got.Number("status"), 0);
    EXPECT_EQ(got.Number("http_status"), 200);
    EXPECT_NE(got.Text("result").find("down/sub/got.txt"), std::string::npos) << got.Text("result");
    EXPECT_EQ(Final(run, a + 1).Number("http_status"), 404);
    // The mark stays when no file is found, which sets a missing file apart from an empty one.
    std::string written = "<none>", notFound = "<none>";
    for (const auto& [path, bytes] : run.files) {
        // The paths are compared by their ends: 16 is the length of "down/sub/got.txt" and 6 that
        // of "nf.txt". The size test comes first because a shorter path would make the subtraction
        // wrap.
        if (path.size() >= 16 && path.compare(path.size() - 16, 16, "down/sub/got.txt") == 0) written = bytes;
        if (path.size() >= 6 && path.compare(path.size() - 6, 6, "nf.txt") == 0) notFound = bytes;
    }
    EXPECT_EQ(written, "hello from the server");
    EXPECT_EQ(notFound, "no such thing");
}

class HttpsGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(name);
    }
    // The bundle is set for the process and not for one game, so it is reset here even when an
    // ASSERT left the test early.
    void TearDown() override { HttpClient_SetCaBundle(""); }
    // As a member it outlives the servers in the test body, which are given the paths of
    // certificates made here.
    solvane::harness::TempFolder m_folder{"solvane-tls"};
};

TEST_F(HttpsGame, ATrustedChainIsAcceptedAndABadOneRefused)
{
    Certificates certs(m_folder.path);
    if (!certs.ok) GTEST_SKIP() << "openssl could not make the certificates";
    LocalServer good({"--cert", certs.server, "--key", certs.serverKey});
    LocalServer bad({"--cert", certs.selfSigned, "--key", certs.selfSignedKey});
    ASSERT_NE(good.Port(), 0);
    ASSERT_NE(bad.Port(), 0);
    // Set before the game runs, as both requests start in its create code. The first server's
    // certificate is vouched for by this bundle, the second's is self-signed.
    HttpClient_SetCaBundle(certs.ca);
    const Asm create = Set("a", Call("http_get", {Str(good.Url("/text", "https"))})) + Say("a", Var("a")) +
                       Set("b", Call("http_get", {Str(bad.Url("/text", "https"))}));
    const GameRun run = RunHttpGame(HttpGame(create, 2));
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.log;
    const double a = Printed(run, "a");
    EXPECT_EQ(Final(run, a).Number("status"), 0) << Final(run, a).Text("result");
    EXPECT_EQ(Final(run, a).Text("result"), "hello from the server");
    // The request ends at the certificate, before any HTTP response, hence http_status 0.
    const Event refused = Final(run, a + 1);
    EXPECT_EQ(refused.Number("status"), -1);
    EXPECT_EQ(refused.Number("http_status"), 0);
    EXPECT_NE(refused.Text("result").find("certificate"), std::string::npos) << refused.Text("result");
}

} // namespace
