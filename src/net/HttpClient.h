// The HTTP request library under the transport: libcurl's multi interface
// on one worker thread of its own. Requests go in from any thread; their
// notifications (bytes received, finished, failed) are handed to the main
// thread's next asynchronous stage in the order they happened, so the game's
// frame never waits on the network.
//
// Responses are outside input: a body beyond the body limit, headers beyond
// the header limit, a body that cannot be held and a server that sends
// nothing for the time-out all end the request as failed.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpClientRequest {
    int32_t tag = 0;
    std::string url;
    // Empty: GET.
    std::string method;
    HttpHeaderList headers;
    bool hasBody = false;
    std::vector<uint8_t> body;
    // Whole seconds without progress before the request fails.
    double timeoutSeconds = 60;
    // Bytes-received notifications (GET only).
    bool reportProgress = false;
};

struct HttpClientResponse {
    int32_t tag = 0;
    bool failed = false;
    // The failure's readable description.
    std::string error;
    // 0 when no response arrived.
    int32_t status = 0;
    // Absolute text of the URL the response came from (after redirects).
    std::string url;
    HttpHeaderList headers;
    std::vector<uint8_t> body;
};

// The receiver of the notifications, called on the main thread inside the
// asynchronous stage.
struct HttpClientReceiver {
    void (*didReceiveBytes)(int32_t tag, int64_t bytes, int64_t contentLength);
    void (*requestFinished)(HttpClientResponse& response);
    void (*requestFailed)(HttpClientResponse& response);
};

// Starts the request on the worker (started on first use).
void HttpClient_Start(HttpClientRequest request, const HttpClientReceiver& receiver);
// Stops every request not finished yet; no notification of theirs arrives.
void HttpClient_CancelAll();

// Limits on what one response may bring: 256 MiB of body, 1 MiB of
// headers. Tests lower them.
struct HttpClientLimits {
    uint64_t maxBodyBytes;
    uint64_t maxHeaderBytes;
};
HttpClientLimits HttpClient_Limits();
void HttpClient_SetLimits(const HttpClientLimits& limits);
// A certificate bundle trusted in place of the system's (empty: the
// system's). For tests that serve TLS with a certificate of their own.
void HttpClient_SetCaBundle(const std::string& path);
