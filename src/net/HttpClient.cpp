/*
 * Carries each request as a heap-held Transfer from the caller's queue to a detached worker
 * thread, which drives libcurl and turns the outcome into a Notice. Notices wait in a second queue
 * until the main thread's Drain calls the receivers. The first use makes the worker, which opens
 * libcurl before its thread starts. A generation number, copied into each transfer and notice,
 * lets CancelAll disown work that is already under way. Each queue has its own lock, and the two
 * locks are never held together.
 */
#include "net/HttpClient.h"

#include <strings.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "data/AsyncRequests.h"
#include "net/CurlLibrary.h"
#include "net/HttpHeaderText.h"

namespace {

// Following one redirect more than this makes libcurl end the transfer with an error, which Finish
// reports as a failure.
constexpr long kMaxRedirects = 20;

// Both limits are read again for each piece that arrives, so a change also applies to transfers
// already running.
std::atomic<uint64_t> s_maxBodyBytes{256ull << 20};
std::atomic<uint64_t> s_maxHeaderBytes{1ull << 20};
// Whether the worker exists: cancelling before any request starts nothing.
std::atomic<bool> s_workerMade{false};
// libcurl's functions, set when the worker is made; null when the library
// could not be opened, and then every request fails with the reason.
const CurlLibrary* s_curl = nullptr;
// The reason given by CurlLibrary_Open, which Start appends to the error of each request when
// s_curl is null.
const char* s_curlMissing = nullptr;

// One request with everything libcurl points into while it runs: the body, the header list, the
// error buffer and the transfer itself as callback data. It must therefore keep its address, which
// is why the queues hold it by unique_ptr and move only the pointer.
struct Transfer {
    HttpClientRequest request;
    HttpClientReceiver receiver;
    uint64_t generation = 0;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HttpClientResponse response;
    // Header bytes over the whole redirect chain. A new status line clears the stored headers but
    // not this count, so a long chain cannot escape the limit.
    uint64_t headerBytes = 0;
    // Why a limit or the memory ended the transfer, when one did.
    std::string stopReason;
    // libcurl writes its detailed error here. It stays empty when there is none, and Finish then
    // falls back to the general text for the code.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer()
    {
        // Only a worker with the library makes either.
        if (easy) s_curl->curl_easy_cleanup(easy);
        // Freed after the handle, which refers to the list without owning it.
        if (headerList) s_curl->curl_slist_free_all(headerList);
    }
};

// What the worker tells the main thread. A kBytes notice uses tag, bytes and contentLength and has
// a null response; the two ending kinds carry their result in response.
struct Notice {
    enum Kind { kBytes, kFinished, kFailed } kind;
    HttpClientReceiver receiver;
    uint64_t generation;
    int32_t tag;
    int64_t bytes;
    int64_t contentLength;
    std::unique_ptr<HttpClientResponse> response;
};

class Worker {
public:
    Worker()
    {
        s_curl = CurlLibrary_Open(&s_curlMissing);
        if (s_curl) {
            // The global set-up has to come before the other libcurl calls, and m_multi must be
            // set before the thread starts because Run reads it without a lock.
            s_curl->curl_global_init(CURL_GLOBAL_DEFAULT);
            m_multi = s_curl->curl_multi_init();
            std::thread([this] { Run(); }).detach();
        }
        s_workerMade = true;
    }

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Takes ownership from any thread. Without the library no thread exists to run the transfer,
    // so the failure is posted from here and still reaches the receiver through Drain.
    void Start(std::unique_ptr<Transfer> transfer)
    {
        // Read before the queue lock is taken: if a CancelAll slips in between, the transfer may
        // still run, but its notices carry the old generation and Drain skips them.
        transfer->generation = m_generation.load();
        if (!s_curl) {
            transfer->stopReason = std::string("The HTTP library could not be opened: ") + s_curlMissing;
            Fail(*transfer, 0);
            return;
        }
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_incoming.push_back(std::move(transfer));
        }
        // The wake-up is remembered by libcurl, so a request queued just before the worker enters
        // its poll does not wait out the poll's time.
        s_curl->curl_multi_wakeup(m_multi);
    }

    // Drops queued transfers and untaken notices at once and leaves the running ones to the
    // worker, because the multi handle belongs to its thread. Until the worker sees m_cancel it
    // can still post for them, and the raised generation marks those notices as stale.
    void CancelAll()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            ++m_generation;
            m_incoming.clear();
            m_cancel = true;
        }
        {
            std::lock_guard<std::mutex> hold(m_noticeLock);
            m_notices.clear();
        }
        if (s_curl) s_curl->curl_multi_wakeup(m_multi);
    }

    // The worker copies the path at its next pass, so it applies to transfers configured from then
    // on, not to running ones.
    void SetCaBundle(const std::string& path)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_caBundle = path;
    }

    void Post(Notice notice)
    {
        std::lock_guard<std::mutex> hold(m_noticeLock);
        // Bytes notices of one request that the main thread has not taken
        // yet become one: a fast download queues one notice, not thousands.
        if (notice.kind == Notice::kBytes && !m_notices.empty()) {
            // Merging only with the last notice keeps the order of events. Pieces of 16000 and
            // 4000 bytes of one request become one notice of 20000, with the newer content length.
            Notice& last = m_notices.back();
            if (last.kind == Notice::kBytes && last.tag == notice.tag && last.generation == notice.generation) {
                last.bytes += notice.bytes;
                last.contentLength = notice.contentLength;
                return;
            }
        }
        m_notices.push_back(std::move(notice));
        // At most one Drain is queued at a time. Drain clears the flag under the same lock that
        // empties the queue, so a notice posted later queues the next one.
        if (!m_drainQueued) {
            m_drainQueued = true;
            QueueMainThreadWork(&Worker::Drain, &Worker::Drop, 0);
        }
    }

    static Worker& Get();

private:
    static void Drain(int64_t)
    {
        Worker& worker = Get();
        std::deque<Notice> batch;
        {
            std::lock_guard<std::mutex> hold(worker.m_noticeLock);
            // The batch is taken out so that the receivers run without the lock. A receiver may
            // start another request, and when that fails at once Post takes this same lock.
            batch.swap(worker.m_notices);
            worker.m_drainQueued = false;
        }
        const uint64_t generation = worker.m_generation.load();
        for (Notice& notice : batch) {
            // A notice from before the last cancel is skipped; this catches what the worker posted
            // after CancelAll had emptied the queue.
            if (notice.generation != generation) continue;
            switch (notice.kind) {
            case Notice::kBytes:
                notice.receiver.didReceiveBytes(notice.tag, notice.bytes, notice.contentLength);
                break;
            case Notice::kFinished:
                notice.receiver.requestFinished(*notice.response);
                break;
            case Notice::kFailed:
                notice.receiver.requestFailed(*notice.response);
                break;
            }
        }
    }

    // The end of the run drops the queued work: the records the notices
    // were for are gone with it.
    static void Drop(int64_t)
    {
        Worker& worker = Get();
        std::lock_guard<std::mutex> hold(worker.m_noticeLock);
        worker.m_notices.clear();
        // Without this reset, Post would believe a Drain is still coming and never queue another.
        worker.m_drainQueued = false;
    }

    // The worker's endless loop: take the shared state, apply a cancel, begin new transfers, let
    // libcurl work, report what ended, then sleep until there is network activity or a wake-up.
    void Run()
    {
        for (;;) {
            std::deque<std::unique_ptr<Transfer>> incoming;
            std::string caBundle;
            bool cancel = false;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                // The cancel flag and the queue are taken under one lock. CancelAll empties the
                // queue as it sets the flag, so whatever is in it now was queued after the cancel
                // and must survive it.
                incoming.swap(m_incoming);
                cancel = m_cancel;
                m_cancel = false;
                caBundle = m_caBundle;
            }
            if (cancel) {
                // Each handle leaves the multi handle before clearing m_active destroys its
                // transfer, which cleans the handle up.
                for (auto& transfer : m_active) s_curl->curl_multi_remove_handle(m_multi, transfer->easy);
                m_active.clear();
            }
            for (auto& transfer : incoming) Begin(std::move(transfer), caBundle);
            int running = 0;
            s_curl->curl_multi_perform(m_multi, &running);
            int left = 0;
            while (CURLMsg* message = s_curl->curl_multi_info_read(m_multi, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                // Both values are passed by copy because the message is no longer valid once
                // Finish removes the handle.
                Finish(message->easy_handle, message->data.result);
            }
            // Sleeps for at most 1000 ms; socket activity or curl_multi_wakeup ends the wait
            // sooner.
            s_curl->curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
        }
    }

    // Passes the transfer on to m_active once libcurl has accepted it. On failure it posts the
    // reason with status 0, and the transfer is destroyed on return.
    void Begin(std::unique_ptr<Transfer> transfer, const std::string& caBundle)
    {
        transfer->response.tag = transfer->request.tag;
        transfer->easy = s_curl->curl_easy_init();
        if (!transfer->easy || !Configure(*transfer, caBundle)) {
            if (transfer->stopReason.empty()) transfer->stopReason = "The request could not be made";
            Fail(*transfer, 0);
            return;
        }
        if (s_curl->curl_multi_add_handle(m_multi, transfer->easy) != CURLM_OK) {
            transfer->stopReason = "The request could not be started";
            Fail(*transfer, 0);
            return;
        }
        m_active.push_back(std::move(transfer));
    }

    // Sets every option of the handle, and answers false when the URL is refused or a header
    // cannot be added. libcurl copies the string options, but not the POST body or the header
    // list, which stay in the transfer.
    bool Configure(Transfer& t, const std::string& caBundle)
    {
        CURL* easy = t.easy;
        const HttpClientRequest& r = t.request;
        s_curl->curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
        s_curl->curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorBuffer);
        s_curl->curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        if (s_curl->curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str()) != CURLE_OK) {
            t.stopReason = "Bad URL";
            return false;
        }
        // Only the web: a redirect to a file or another scheme is refused.
        s_curl->curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        s_curl->curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        s_curl->curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        s_curl->curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
        // Every encoding libcurl decodes is offered; bodies arrive decoded.
        s_curl->curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        // The time-out is the longest wait for the connection and for any
        // further byte: a server that stalls ends the request.
        const long seconds = r.timeoutSeconds < 1 ? 1 : long(r.timeoutSeconds);
        // Fractions are cut off, so 2.9 becomes 2, and anything below 1 becomes 1. Zero would
        // select libcurl's own connection time-out and switch the low-speed check off.
        s_curl->curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, seconds);
        s_curl->curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        s_curl->curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds);
        s_curl->curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 demands that the certificate's name matches the host.
        s_curl->curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caBundle.empty()) s_curl->curl_easy_setopt(easy, CURLOPT_CAINFO, caBundle.c_str());
        s_curl->curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Worker::OnBody);
        s_curl->curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
        s_curl->curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Worker::OnHeader);
        s_curl->curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);

        bool expect = false;
        for (const auto& [name, value] : r.headers) {
            const std::string line = name + ": " + value;
            if (strcasecmp(name.c_str(), "Expect") == 0) expect = true;
            curl_slist* next = s_curl->curl_slist_append(t.headerList, line.c_str());
            // On failure the list built so far still hangs on the transfer, whose destructor frees
            // it.
            if (!next) return false;
            t.headerList = next;
        }
        // No pause for a "100 Continue" before a large body.
        if (!expect) {
            // A header name with nothing after the colon tells libcurl to leave out the header it
            // would add itself.
            curl_slist* next = s_curl->curl_slist_append(t.headerList, "Expect:");
            if (!next) return false;
            t.headerList = next;
        }
        s_curl->curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headerList);

        const std::string& method = r.method;
        // An empty method is a GET even when a body is set; the body is then not sent.
        if (method.empty() || (method == "GET" && !r.hasBody)) {
            s_curl->curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            return true;
        }
        if (method == "HEAD" && !r.hasBody) {
            // NOBODY also tells libcurl not to wait for a body, which a HEAD response announces
            // but does not carry.
            s_curl->curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            return true;
        }
        if (r.hasBody || method == "POST") {
            static const char kNothing[] = "";
            s_curl->curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.hasBody ? r.body.size() : 0));
            // The pointer must not be null even for an empty body, or libcurl would ask a read
            // callback for the data. The size is set apart, so the body may hold NULs.
            s_curl->curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                             r.hasBody && !r.body.empty() ? reinterpret_cast<const char*>(r.body.data()) : kNothing);
        }
        // POSTFIELDS already implies POST, so a POST with a body needs no name. Others do: PUT
        // with a body would otherwise go out as POST, and DELETE without one as GET. A custom name
        // is also kept across redirects.
        if (method != "POST" || !r.hasBody) s_curl->curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        return true;
    }

    // Called by libcurl on the worker thread for each piece of the body. Answering fewer bytes
    // than were given ends the transfer with an error, and Finish then reports stopReason.
    static size_t OnBody(char* data, size_t size, size_t count, void* user)
    {
        auto* t = static_cast<Transfer*>(user);
        const size_t bytes = size * count;
        std::vector<uint8_t>& body = t->response.body;
        const uint64_t limit = s_maxBodyBytes.load();
        // Checked before the piece is stored, so the body never grows past the limit; a body of
        // exactly the limit passes.
        if (body.size() + bytes > limit) {
            t->stopReason = "The response body is larger than " + std::to_string(limit) + " bytes";
            return 0;
        }
        try {
            body.insert(body.end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + bytes);
        } catch (const std::bad_alloc&) {
            t->stopReason = "There is not enough memory for the response body";
            return 0;
        }
        if (t->request.reportProgress && bytes > 0) {
            // Stays -1 when the server announced no length.
            curl_off_t length = -1;
            s_curl->curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            Get().Post({Notice::kBytes, t->receiver, t->generation, t->request.tag, int64_t(bytes), int64_t(length),
                        nullptr});
        }
        return bytes;
    }

    // Called with one header line at a time, including the status line and the closing empty line,
    // all of which count towards the limit. As in OnBody, answering 0 ends the transfer.
    static size_t OnHeader(char* data, size_t size, size_t count, void* user)
    {
        auto* t = static_cast<Transfer*>(user);
        const size_t bytes = size * count;
        t->headerBytes += bytes;
        const uint64_t limit = s_maxHeaderBytes.load();
        if (t->headerBytes > limit) {
            t->stopReason = "The response headers are larger than " + std::to_string(limit) + " bytes";
            return 0;
        }
        try {
            HttpHeaders_AddLine(t->response.headers, std::string_view(data, bytes));
        } catch (const std::bad_alloc&) {
            t->stopReason = "There is not enough memory for the response headers";
            return 0;
        }
        return bytes;
    }

    // Takes the transfer back out of m_active and posts its outcome. The local pointer owns it
    // from then on, so the easy handle lives until the function returns.
    void Finish(CURL* easy, CURLcode code)
    {
        Transfer* found = nullptr;
        s_curl->curl_easy_getinfo(easy, CURLINFO_PRIVATE, &found);
        std::unique_ptr<Transfer> transfer;
        for (auto it = m_active.begin(); it != m_active.end(); ++it) {
            if (it->get() != found) continue;
            transfer = std::move(*it);
            m_active.erase(it);
            break;
        }
        s_curl->curl_multi_remove_handle(m_multi, easy);
        if (!transfer) return;
        long status = 0;
        s_curl->curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        long redirects = 0;
        s_curl->curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
        const char* effective = nullptr;
        // The text belongs to the easy handle, so it is copied into the response before the handle
        // is cleaned up.
        s_curl->curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
        // Without redirects the URL is reported as the game gave it.
        transfer->response.url = redirects > 0 && effective ? effective : transfer->request.url;
        if (code != CURLE_OK) {
            // A reason recorded by the callbacks wins, since libcurl itself would only report a
            // failed write.
            if (transfer->stopReason.empty())
                transfer->stopReason = transfer->errorBuffer[0] ? transfer->errorBuffer : s_curl->curl_easy_strerror(code);
            Fail(*transfer, int32_t(status));
            return;
        }
        transfer->response.status = int32_t(status);
        auto response = std::make_unique<HttpClientResponse>(std::move(transfer->response));
        // Braced values are evaluated from left to right, so the tag is read before the response
        // is moved away.
        Post({Notice::kFinished, transfer->receiver, transfer->generation, response->tag, 0, 0, std::move(response)});
    }

    // Builds a fresh response from what is known. Headers that did arrive are kept, but a partly
    // received body is not passed on.
    void Fail(Transfer& transfer, int32_t status)
    {
        auto response = std::make_unique<HttpClientResponse>();
        response->tag = transfer.request.tag;
        response->failed = true;
        response->error = transfer.stopReason;
        response->status = status;
        response->url = transfer.response.url.empty() ? transfer.request.url : transfer.response.url;
        response->headers = std::move(transfer.response.headers);
        Post({Notice::kFailed, transfer.receiver, transfer.generation, response->tag, 0, 0, std::move(response)});
    }

    CURLM* m_multi = nullptr;
    // Guards the three members below it; the generation is atomic because Start, Drain and
    // CancelAll reach it from different threads.
    std::mutex m_lock;
    std::deque<std::unique_ptr<Transfer>> m_incoming;
    std::string m_caBundle;
    bool m_cancel = false;
    std::atomic<uint64_t> m_generation{0};
    // Worker thread only.
    std::deque<std::unique_ptr<Transfer>> m_active;

    std::mutex m_noticeLock;
    std::deque<Notice> m_notices;
    bool m_drainQueued = false;
};

Worker& Worker::Get()
{
    // Lives as long as the process, its thread with it (a process that forks
    // or exits never waits for the network).
    static Worker* worker = new Worker();
    return *worker;
}

} // namespace

void HttpClient_Start(HttpClientRequest request, const HttpClientReceiver& receiver)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->receiver = receiver;
    Worker::Get().Start(std::move(transfer));
}

void HttpClient_CancelAll()
{
    if (s_workerMade) Worker::Get().CancelAll();
}

HttpClientLimits HttpClient_Limits() { return {s_maxBodyBytes.load(), s_maxHeaderBytes.load()}; }

void HttpClient_SetLimits(const HttpClientLimits& limits)
{
    // A record counts its bytes in 32 bits.
    constexpr uint64_t kMost = 0x7fff0000;
    // The cap is 2147418112, a little under the largest signed 32-bit number, 2147483647. A higher
    // body limit is lowered to it silently; the header limit has no cap.
    s_maxBodyBytes = limits.maxBodyBytes < kMost ? limits.maxBodyBytes : kMost;
    s_maxHeaderBytes = limits.maxHeaderBytes;
}

// Makes the worker when there is none yet, and so opens libcurl, even before any request.
void HttpClient_SetCaBundle(const std::string& path) { Worker::Get().SetCaBundle(path); }
