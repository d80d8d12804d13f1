// The HTTP transport's own rules, without a server: the time-out in whole
// seconds, the request header text game code gives, the response header
// lines the library hands over, and what an outcome writes into a record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Mutex.h"
#include "data/AsyncRequests.h"
#include "data/DsAsyncMap.h"
#include "data/DsLock.h"
#include "data/DsMap.h"
#include "net/HttpHeaderText.h"
#include "net/HttpRequests.h"
#include "vm/ArgumentReaders.h"

namespace {

// A part of a second counts as a whole one: 1001 ms gives 2. Rounding down would turn 999 ms into
// 0 seconds.
TEST(HttpTransport, TimeOutsBecomeWholeSecondsRoundedUp)
{
    const struct {
        int32_t ms;
        double seconds;
    } cases[] = {{1, 1}, {999, 1}, {1000, 1}, {1001, 2}, {1500, 2}, {60000, 60}, {600000, 600}};
    for (const auto& c : cases) EXPECT_EQ(HttpTimeoutSeconds(c.ms), c.seconds) << c.ms;
}

// Lines are split at CRLF, then at ": ", and must give exactly two parts. "X-Two: a: b" gives
// three, "X-Colon:tight" and "no separator" one, so they are dropped, while "X-Empty: " stays with
// an empty value. A space in a name drops the line. The lone newline stays inside the value of
// X-Break and costs it the whole line, so Injected does not become a header of its own.
TEST(HttpTransport, RequestHeaderLinesAreSentOnlyWhenTheySplitIntoNameAndValue)
{
    const HttpHeaderList got = HttpHeaders_Parse(
        "X-One: 1\r\nX-Two: a: b\r\nno separator\r\nX-Colon:tight\r\n\r\nX-Empty: \r\nBad Name: v\r\n"
        "X-Break: a\nInjected: yes\r\nX-Last: last");
    const HttpHeaderList want = {{"X-One", "1"}, {"X-Empty", ""}, {"X-Last", "last"}};
    EXPECT_EQ(got, want);
    // Valid names and values of every printable kind pass.
    const HttpHeaderList ok = HttpHeaders_Parse("Content-Type: text/plain; charset=utf-8\r\nX-A_b.c~1!#$%&'*+^`|: v=1,\"q\"");
    EXPECT_EQ(ok.size(), 2u);
}

// A method is written into the request line, where a space or line break would end it early and
// start something else. The empty string is refused too.
TEST(HttpTransport, MethodsMustBeTokens)
{
    for (const char* good : {"GET", "POST", "PUT", "DELETE", "PATCH", "OPTIONS", "X-CUSTOM"})
        EXPECT_TRUE(HttpIsToken(good)) << good;
    for (const char* bad : {"", "GET /x HTTP/1.1\r\nHost: y\r\n\r\nGET", "GE T", "G\nET", "G:T"})
        EXPECT_FALSE(HttpIsToken(bad)) << bad;
}

// Each status line empties the list, so Location from the 301 is gone after the 200, while the
// closing blank line leaves the list alone. Values are trimmed, names that differ in case are
// joined with ", " under the first spelling, and an indented line continues the value before it.
// Lines without a colon or a name are ignored.
TEST(HttpTransport, ResponseHeaderLinesKeepTheLastResponsesHeaders)
{
    HttpHeaderList headers;
    for (const char* line : {"HTTP/1.1 301 Moved\r\n", "Location: /b\r\n", "\r\n", "HTTP/1.1 200 OK\r\n",
                             "Content-Type:  text/plain \r\n", "Set-Cookie: a=1\r\n", "set-cookie: b=2\r\n",
                             "X-Folded: one\r\n", "   two\r\n", "garbage line\r\n", ": nameless\r\n", "\r\n"})
        HttpHeaders_AddLine(headers, line);
    const HttpHeaderList want = {{"Content-Type", "text/plain"}, {"Set-Cookie", "a=1, b=2"}, {"X-Folded", "one two"}};
    EXPECT_EQ(headers, want);
    EXPECT_EQ(HttpHeaders_Text(want), "Content-Type: text/plain\r\nSet-Cookie: a=1, b=2\r\nX-Folded: one two\r\n");
}

// Records made by hand, the outcome written as the library's notification
// would; every record is deleted afterwards.
class HttpRecord : public ::testing::Test {
protected:
    void TearDown() override { ClearAsyncRequests(); }
    // Registers a record that the handler functions can find by its m_id, the one thing the tests
    // pass them to name it.
    static HTTP_REQ_CONTEXT* Make()
    {
        return new HTTP_REQ_CONTEXT("http://x/", kHttpResponseBufferSize, nullptr, nullptr, nullptr, false);
    }
    // The response-header map's value for the key, or "<none>".
    static std::string Header(const HTTP_REQ_CONTEXT* r, const std::string& name)
    {
        // Held during the whole walk over the map. The result is a std::string copy, so it stays
        // valid after the lock is released.
        DS_AutoMutex lock;
        CDS_Map* map = GetDsMap(r->m_resultMap);
        if (!map) return "<no map>";
        for (RValue* key = map->FindFirst(); key; key = map->FindNext(key)) {
            RValue* entry = map->Find(key);
            // The name is read from the entry, not from the map's key: element 0 is the header's
            // name and element 1 its value.
            if (entry && name == QXGetString(entry, 0)) return QXGetString(entry, 1);
        }
        return "<none>";
    }
};

// Covers three body sizes. 200000 bytes do not fit the starting buffer, so capacity, length and
// received count all become 200000. Ten bytes go into the existing buffer, yet its capacity is
// then reported as 10. A null body leaves capacity and length alone. A null address keeps the one
// the record was made with.
TEST_F(HttpRecord, ABodyLargerThanTheBufferReplacesItAndASmallOneKeepsIt)
{
    HTTP_REQ_CONTEXT* big = Make();
    HTTP_REQ_CONTEXT* small = Make();
    HTTP_REQ_CONTEXT* empty = Make();
    const std::vector<uint8_t> bigBody(200000, 0x5A);
    // Kept from before the response, to show afterwards that the same memory is still in use.
    uint8_t* smallBuffer = small->m_pBuffer;
    HTTPRequestHandler::StoreHTTPResponse(bigBody.data(), true, 200, "A: 1\r\n", big->m_id, 200000, "http://y/");
    HTTPRequestHandler::StoreHTTPResponse(reinterpret_cast<const uint8_t*>("0123456789"), true, 201, "", small->m_id, 10,
                                          nullptr);
    HTTPRequestHandler::StoreHTTPResponse(nullptr, true, 204, "", empty->m_id, 0, nullptr);

    EXPECT_EQ(big->m_state, HTTP_REQ_CONTEXT::kFinished);
    EXPECT_EQ(big->m_bufferCapacity, 200000);
    EXPECT_EQ(big->m_dataLength, 200000);
    EXPECT_EQ(big->m_received, 200000);
    EXPECT_EQ(std::vector<uint8_t>(big->m_pBuffer, big->m_pBuffer + 200000), bigBody);
    EXPECT_STREQ(big->m_pURL, "http://y/");
    EXPECT_EQ(Header(big, "A"), "1");

    EXPECT_EQ(small->m_pBuffer, smallBuffer);
    EXPECT_EQ(small->m_bufferCapacity, 10);
    EXPECT_EQ(small->m_dataLength, 10);
    EXPECT_EQ(small->m_status, 201);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small->m_pBuffer), 10), "0123456789");
    EXPECT_STREQ(small->m_pURL, "http://x/");

    // No body: the bytes and their count stay as they were.
    EXPECT_EQ(empty->m_bufferCapacity, kHttpResponseBufferSize);
    EXPECT_EQ(empty->m_dataLength, 0);
    EXPECT_EQ(empty->m_result, 1);
}

// Two records fail with the same error and differ only in status. A failure cannot be reported as
// 200, so that one becomes 500, while 404 already tells of an error and is kept. The headers that
// did arrive are stored either way.
TEST_F(HttpRecord, FailuresReport500InPlaceOf200AndTheirDescriptionWithItsNul)
{
    HTTP_REQ_CONTEXT* was200 = Make();
    HTTP_REQ_CONTEXT* was404 = Make();
    for (auto [record, status] : {std::pair{was200, 200}, std::pair{was404, 404}}) {
        HttpClientResponse failed;
        failed.tag = record->m_id;
        failed.failed = true;
        failed.error = "it broke";
        failed.status = status;
        failed.url = "http://z/";
        failed.headers = {{"Server", "test"}};
        HTTPRequestHandler::requestFailed(failed);
    }
    EXPECT_EQ(was200->m_status, 500);
    EXPECT_EQ(was404->m_status, 404);
    for (HTTP_REQ_CONTEXT* r : {was200, was404}) {
        EXPECT_EQ(r->m_result, 0);
        EXPECT_EQ(r->m_state, HTTP_REQ_CONTEXT::kFinished);
        EXPECT_EQ(r->m_dataLength, 9);
        // "it broke" has 8 characters. The length of 9 takes in the literal's terminating NUL,
        // which the record counts as data.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(r->m_pBuffer), 9), std::string("it broke", 9));
        EXPECT_EQ(Header(r, "Server"), "test");
    }
}

// The byte count passed is what arrived since the last call, not a running total: 100 and then 50
// make 150. The expected size of 5000 is stored as given.
TEST_F(HttpRecord, ProgressMarksTheRecordReceivingAndNotificationsForGoneRecordsChangeNothing)
{
    HTTP_REQ_CONTEXT* r = Make();
    HTTPRequestHandler::didReceiveBytes(r->m_id, 100, 5000);
    HTTPRequestHandler::didReceiveBytes(r->m_id, 50, 5000);
    EXPECT_EQ(r->m_state, HTTP_REQ_CONTEXT::kReceiving);
    EXPECT_EQ(r->m_received, 150);
    EXPECT_EQ(r->m_contentLength, 5000);
    // No record was made with this id, so both calls below must find nothing and leave the one
    // existing record as it was.
    const int32_t gone = r->m_id + 1000;
    HTTPRequestHandler::didReceiveBytes(gone, 10, 10);
    HTTPRequestHandler::StoreHTTPResponse(reinterpret_cast<const uint8_t*>("x"), true, 200, "", gone, 1, "http://q/");
    EXPECT_EQ(r->m_received, 150);
    EXPECT_STREQ(r->m_pURL, "http://x/");
}

} // namespace
