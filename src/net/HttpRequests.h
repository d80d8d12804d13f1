// The HTTP transport: every request of the game (the http_* functions and
// sprites loaded from web addresses) goes through the three entry points,
// which make a pending request record (data/AsyncRequests.h) and start the
// request on the HTTP library (net/HttpClient.h) under the record's id. The
// library's notifications, on the main thread, write progress and the
// outcome into the record; the asynchronous stage reports it to game code as
// HTTP events (62) and removes it.
#pragma once

#include <cstdint>

#include "data/AsyncRequests.h"
#include "net/HttpClient.h"

namespace LoadSave {

void HTTP_Get(const char* url, HTTP_REQ_CONTEXT::ResultCallback process, HTTP_REQ_CONTEXT::CleanupCallback cleanup,
              void* user, int32_t timeoutMs);
void HTTP_Post(const char* url, const char* post, HTTP_REQ_CONTEXT::ResultCallback process,
               HTTP_REQ_CONTEXT::CleanupCallback cleanup, void* user, int32_t timeoutMs);
// A negative body length: the body is text, as long as its text.
void HTTP_Request(const char* url, const char* method, const char* headers, const uint8_t* body,
                  HTTP_REQ_CONTEXT::ResultCallback process, HTTP_REQ_CONTEXT::CleanupCallback cleanup, void* user,
                  int32_t timeoutMs, int32_t bodyLength, bool unused);

} // namespace LoadSave

// The size of a new record's response buffer.
constexpr int32_t kHttpResponseBufferSize = 0x20000;

// The response bytes a finished record holds (never more than its buffer).
int32_t HttpResponseBytes(const HTTP_REQ_CONTEXT* request);

// Whole seconds, rounded up.
double HttpTimeoutSeconds(int32_t timeoutMs);

class HTTPRequestHandler {
public:
    static HTTPRequestHandler& getInstance();

    void httpGet(const char* url, int32_t id, int32_t timeoutMs);
    void httpPost(const char* url, const char* post, int32_t id, int32_t timeoutMs);
    void httpRequest(const char* url, const char* method, const char* headers, const uint8_t* body,
                     int64_t bodyLength, int32_t id, int32_t timeoutMs);

    // The library's notifications (main thread, inside the stage).
    static void didReceiveBytes(int32_t tag, int64_t bytes, int64_t contentLength);
    static void requestFinished(HttpClientResponse& response);
    static void requestFailed(HttpClientResponse& response);

    // Writes an outcome into the records with that id.
    static void StoreHTTPResponse(const uint8_t* body, bool success, int32_t status, const char* headers, int32_t id,
                                  int64_t bodyLength, const char* url);

private:
    HTTPRequestHandler() = default;
    void Start(HttpClientRequest request);
};

// Stops every request under way (the end of a run): none reports again.
void HttpTransport_Quit();
