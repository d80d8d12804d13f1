/*
 * Connects the game's request records with the HTTP client. Each entry point makes a record first
 * and then starts a request that carries the record's id as its tag. The client's notifications
 * come back to the static receivers, which search the record list for that id and write progress
 * or the final response into the record. The record must exist before the request starts, because
 * a refused method stores its failure at once. A notification whose record is gone changes
 * nothing.
 */
#include "net/HttpRequests.h"

#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/Mutex.h"
#include "net/HttpHeaderText.h"

namespace {

// Holds the HTTP mutex for the length of a scope, so that each way out releases it.
class Hold {
public:
    Hold() { HttpMutex().Lock(); }
    ~Hold() { HttpMutex().Unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

// Makes the record (at the head of the list) and answers its id.
int32_t MakeRecord(const char* url, HTTP_REQ_CONTEXT::ResultCallback process, HTTP_REQ_CONTEXT::CleanupCallback cleanup,
                   void* user)
{
    auto* record = new HTTP_REQ_CONTEXT(url, kHttpResponseBufferSize, process, cleanup, user, false);
    return record->m_id;
}

// The part every request shares. A null URL becomes an empty one, since a std::string cannot be
// made from null.
HttpClientRequest Request(const char* url, int32_t id, int32_t timeoutMs)
{
    HttpClientRequest request;
    request.tag = id;
    request.url = url ? url : "";
    request.timeoutSeconds = HttpTimeoutSeconds(timeoutMs);
    return request;
}

} // namespace

// The number of bytes that may be read from the record's buffer: the recorded length kept between
// 0 and the capacity. A length of 300 with a capacity of 256 gives 256, and a record without a
// buffer gives 0.
int32_t HttpResponseBytes(const HTTP_REQ_CONTEXT* request)
{
    if (!request->m_pBuffer) return 0;
    const int32_t held = request->m_dataLength;
    return held < 0 ? 0 : (held > request->m_bufferCapacity ? request->m_bufferCapacity : held);
}

// Rounds up to whole seconds: 1500 ms gives 2499 / 1000 = 2, and 1000 ms gives 1. The sum is made
// in 64 bits so that a time-out near the 32-bit maximum does not overflow. Zero stays 0 here, and
// the client raises it to one second.
double HttpTimeoutSeconds(int32_t timeoutMs) { return double((int64_t(timeoutMs) + 999) / 1000); }

namespace LoadSave {

void HTTP_Get(const char* url, HTTP_REQ_CONTEXT::ResultCallback process, HTTP_REQ_CONTEXT::CleanupCallback cleanup,
              void* user, int32_t timeoutMs)
{
    const int32_t id = MakeRecord(url, process, cleanup, user);
    HTTPRequestHandler::getInstance().httpGet(url, id, timeoutMs);
}

void HTTP_Post(const char* url, const char* post, HTTP_REQ_CONTEXT::ResultCallback process,
               HTTP_REQ_CONTEXT::CleanupCallback cleanup, void* user, int32_t timeoutMs)
{
    const int32_t id = MakeRecord(url, process, cleanup, user);
    HTTPRequestHandler::getInstance().httpPost(url, post, id, timeoutMs);
}

void HTTP_Request(const char* url, const char* method, const char* headers, const uint8_t* body,
                  HTTP_REQ_CONTEXT::ResultCallback process, HTTP_REQ_CONTEXT::CleanupCallback cleanup, void* user,
                  int32_t timeoutMs, int32_t bodyLength, bool)
{
    const int32_t id = MakeRecord(url, process, cleanup, user);
    int64_t length = bodyLength;
    // A negative length means the body is text ending in NUL, whose length is measured here.
    if (body && length < 0) length = int64_t(std::strlen(reinterpret_cast<const char*>(body)));
    HTTPRequestHandler::getInstance().httpRequest(url, method, headers, body, length, id, timeoutMs);
}

} // namespace LoadSave

// Made at the first call and never destroyed, so it stays usable while the process shuts down.
HTTPRequestHandler& HTTPRequestHandler::getInstance()
{
    static HTTPRequestHandler* handler = new HTTPRequestHandler();
    return *handler;
}

void HTTPRequestHandler::Start(HttpClientRequest request)
{
    static constexpr HttpClientReceiver kReceiver = {&HTTPRequestHandler::didReceiveBytes,
                                                     &HTTPRequestHandler::requestFinished,
                                                     &HTTPRequestHandler::requestFailed};
    HttpClient_Start(std::move(request), kReceiver);
}

void HTTPRequestHandler::httpGet(const char* url, int32_t id, int32_t timeoutMs)
{
    HttpClientRequest request = Request(url, id, timeoutMs);
    // Requests made here are the ones that report progress; the other two kinds leave the record's
    // counts alone until the response is stored.
    request.reportProgress = true;
    Start(std::move(request));
}

void HTTPRequestHandler::httpPost(const char* url, const char* post, int32_t id, int32_t timeoutMs)
{
    HttpClientRequest request = Request(url, id, timeoutMs);
    request.method = "POST";
    request.hasBody = true;
    // The text is copied without its NUL. A null text still sends a POST, with an empty body.
    if (post) request.body.assign(post, post + std::strlen(post));
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    Start(std::move(request));
}

void HTTPRequestHandler::httpRequest(const char* url, const char* method, const char* headers, const uint8_t* body,
                                     int64_t bodyLength, int32_t id, int32_t timeoutMs)
{
    HttpClientRequest request = Request(url, id, timeoutMs);
    request.method = method ? method : "";
    // A null method has become empty text, which is not a token, so it is refused here too instead
    // of turning into a GET.
    if (!HttpIsToken(request.method)) {
        // A method that is not a token would rewrite the request line.
        HttpClientResponse refused;
        refused.tag = id;
        refused.failed = true;
        refused.error = "The request method \"" + request.method + "\" is not valid";
        refused.url = request.url;
        // Called directly rather than through the client's queue, so the record is already
        // finished when this function returns.
        requestFailed(refused);
        return;
    }
    if (headers) request.headers = HttpHeaders_Parse(headers);
    // A body of zero length counts as no body.
    if (body && bodyLength > 0) {
        request.hasBody = true;
        request.body.assign(body, body + bodyLength);
    }
    Start(std::move(request));
}

void HTTPRequestHandler::didReceiveBytes(int32_t tag, int64_t bytes, int64_t contentLength)
{
    for (HTTP_REQ_CONTEXT* record = AsyncRequestsHead(); record; record = record->m_pNext) {
        if (record->m_id != tag) continue;
        record->m_state = HTTP_REQ_CONTEXT::kReceiving;
        const int64_t received = int64_t(record->m_received) + bytes;
        // The running total stops at the largest 32-bit value instead of wrapping to a negative
        // one.
        record->m_received = received > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                             : int32_t(received);
        record->m_contentLength = int32_t(contentLength);
        return;
    }
}

void HTTPRequestHandler::requestFinished(HttpClientResponse& response)
{
    const std::string headers = HttpHeaders_Text(response.headers);
    // An empty body is passed as null, and StoreHTTPResponse then leaves the record's buffer and
    // lengths as they were.
    StoreHTTPResponse(response.body.empty() ? nullptr : response.body.data(), true, response.status, headers.c_str(),
                      response.tag, int64_t(response.body.size()), response.url.c_str());
}

void HTTPRequestHandler::requestFailed(HttpClientResponse& response)
{
    DebugConsoleOutput("Download Error : %s\n", response.error.c_str());
    int32_t status = response.status;
    // A transfer can break after its status line arrived, for example when a 200 response exceeds
    // the body limit. Code that looks at the status alone would take that for success, so it
    // becomes 500.
    if (status == 200) {
        DebugConsoleOutput("http request failed yet has success response code\n");
        status = 500;
    }
    const std::string headers = HttpHeaders_Text(response.headers);
    // The description is the body, its NUL counted in the length.
    StoreHTTPResponse(reinterpret_cast<const uint8_t*>(response.error.c_str()), false, status, headers.c_str(),
                      response.tag, int64_t(response.error.size()) + 1, response.url.c_str());
}

// Writes the final state into the record with this id, under the HTTP mutex for the whole search.
// The result, status, headers and URL are replaced first, then the body, whose buffer grows only
// when the new body does not fit.
void HTTPRequestHandler::StoreHTTPResponse(const uint8_t* body, bool success, int32_t status, const char* headers,
                                           int32_t id, int64_t bodyLength, const char* url)
{
    Hold hold;
    for (HTTP_REQ_CONTEXT* record = AsyncRequestsHead(); record; record = record->m_pNext) {
        if (record->m_id != id) continue;
        record->m_state = HTTP_REQ_CONTEXT::kFinished;
        record->m_result = success ? 1 : 0;
        record->m_status = status;
        std::string text = headers ? headers : "";
        record->SetResponseHeaders(text.data());
        if (url) {
            MemoryManager::Free(record->m_pURL);
            record->m_pURL = AsyncCopyText(url);
        }
        if (body && bodyLength > 0) {
            // The client never hands over more than its body limit, far
            // below what a record counts.
            auto length = int32_t(bodyLength);
            if (length > record->m_bufferCapacity) {
                // Allocated before the old buffer is freed, so that a failure leaves room for the
                // error text. The old bytes are not copied over, because the new body replaces
                // them entirely.
                void* bigger = MemoryManager::_Alloc(uint64_t(length), __FILE__, __LINE__, false);
                if (!bigger) {
                    // Kept in the buffer it has: the request fails instead.
                    static const char kNoMemory[] = "There is not enough memory for the response body";
                    DebugConsoleOutput("Download Error : %s\n", kNoMemory);
                    record->m_result = 0;
                    // The same rule as in requestFailed: a failed request does not keep status
                    // 200.
                    if (record->m_status == 200) record->m_status = 500;
                    body = reinterpret_cast<const uint8_t*>(kNoMemory);
                    // sizeof includes the NUL, matching the length requestFailed gives for its
                    // error text.
                    length = int32_t(sizeof(kNoMemory));
                    // When even the message does not fit, the buffer and its lengths stay
                    // untouched, but the record is already marked as failed.
                    if (length > record->m_bufferCapacity) continue;
                } else {
                    MemoryManager::Free(record->m_pBuffer);
                    record->m_pBuffer = static_cast<uint8_t*>(bigger);
                }
            }
            std::memcpy(record->m_pBuffer, body, size_t(length));
            // The capacity follows the body even when it is shorter than the buffer. After a
            // 100-byte body it is 100, and a later body of 200 bytes would get a new buffer.
            record->m_bufferCapacity = length;
            record->m_dataLength = length;
            record->m_received = length;
        }
    }
}

// Stops the requests still open, so that none of them reports to a record afterwards; when no
// worker was ever made, this does nothing.
void HttpTransport_Quit() { HttpClient_CancelAll(); }
