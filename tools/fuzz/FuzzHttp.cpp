// HTTP responses fed through a loopback server: every request of the entry,
// and every redirect a response asks for, goes to 127.0.0.1 only, because
// the server is also the process's proxy for every address. Each connection
// gets the input's bytes and is closed, so no input can stall a request.
#include "fuzz/FuzzHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "core/Mutex.h"
#include "data/AsyncRequests.h"
#include "net/HttpClient.h"
#include "net/HttpHeaderText.h"
#include "net/HttpRequests.h"

namespace solvane::fuzz {

namespace {

class LoopbackServer {
public:
    LoopbackServer()
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_socket, 64) != 0)
            return;
        socklen_t length = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        std::thread([this] { Serve(); }).detach();
    }
    int Port() const { return m_port; }
    void SetReply(const uint8_t* data, size_t size)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_reply.assign(reinterpret_cast<const char*>(data), size);
    }

private:
    void Serve()
    {
        for (;;) {
            const int client = accept(m_socket, nullptr, nullptr);
            if (client < 0) continue;
            // The request is read (a little, with a bound) and not looked at.
            char buffer[4096];
            pollfd wait{client, POLLIN, 0};
            if (poll(&wait, 1, 200) > 0) (void)recv(client, buffer, sizeof buffer, 0);
            std::string reply;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                reply = m_reply;
            }
            size_t sent = 0;
            while (sent < reply.size()) {
                const ssize_t n = send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += size_t(n);
            }
            shutdown(client, SHUT_WR);
            close(client);
        }
    }

    int m_socket = -1;
    int m_port = 0;
    std::mutex m_lock;
    std::string m_reply;
};

LoopbackServer& Server()
{
    static LoopbackServer* server = [] {
        auto* s = new LoopbackServer();
        // Every address, redirects included, is reached through the server.
        const std::string proxy = "http://127.0.0.1:" + std::to_string(s->Port());
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            setenv(name, proxy.c_str(), 1);
        for (const char* name : {"no_proxy", "NO_PROXY"}) unsetenv(name);
        HttpClient_SetLimits({1u << 20, 64u << 10});
        return s;
    }();
    return *server;
}

int Finished(HTTP_REQ_CONTEXT* request, void* user, int*)
{
    // What the script functions read of a finished record.
    volatile uint32_t sum = uint32_t(request->m_status) + uint32_t(request->m_result);
    const int32_t held = HttpResponseBytes(request);
    for (int32_t i = 0; i < held; ++i) sum = sum + request->m_pBuffer[i];
    if (request->m_pURL) sum = sum + uint32_t(request->m_pURL[0]);
    static_cast<std::atomic<bool>*>(user)->store(true);
    return -1;
}

void NoEvent(int) {}

}  // namespace

void HttpResponse(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)HttpHeaders_Parse(text);
    HttpHeaderList lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        HttpHeaders_AddLine(lines, text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at + 1));
        at = end == std::string_view::npos ? text.size() : end + 1;
    }
    (void)HttpHeaders_Text(lines);

    Server().SetReply(data, size);
    std::atomic<bool> done{false};
    // The record HTTP_Get makes, with a small buffer in place of the 128 KB
    // one it fills per request (half this entry's time under the sanitizers):
    // a short body is copied into it and a longer one replaces it, as a body
    // beyond 128 KB does there.
    const char* url = "http://fuzz.invalid/x";
    auto* record = new HTTP_REQ_CONTEXT(url, 64, Finished, nullptr, &done, false);
    HTTPRequestHandler::getInstance().httpGet(url, record->m_id, 1000);
    // The frame's stage, until the request is delivered (a few seconds at
    // most: the server closes every connection).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        HttpMutex().Lock();
        ProcessAsyncRequests(NoEvent);
        HttpMutex().Unlock();
        if (!done) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!done) std::abort();
}

}  // namespace solvane::fuzz
