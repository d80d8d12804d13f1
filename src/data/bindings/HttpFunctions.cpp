// http_get, http_get_file, http_post_string and http_request start requests
// on the HTTP transport and answer their id at once; the completion
// callbacks build the maps of the HTTP events (62). The connect time-out
// settings and the cross-origin pair (which has nothing to set here).
#include "data/bindings/HttpFunctions.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/Console.h"
#include "core/FileNames.h"
#include "core/LoadSave.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "data/AsyncRequests.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "data/DsAsyncMap.h"
#include "data/DsLock.h"
#include "data/DsMap.h"
#include "data/HttpSettings.h"
#include "net/HttpRequests.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

constexpr int kHttpEvent = 62;

bool IsWebUrl(const char* url)
{
    return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

// Tells whether the request itself succeeded, 0 or -1; the server's own code travels separately as
// "http_status".
int StatusOf(const HTTP_REQ_CONTEXT* request) { return request->m_result ? 0 : -1; }

// Entries come in threes: key, number, text. Where the text is null the number is the value. The
// leading count must match the number of triples, so change both together.
int SixEntryMap(const HTTP_REQ_CONTEXT* request, const char* result, int status)
{
    return CreateDsMap(6, "id", double(request->m_id), nullptr, "url", 0.0, request->m_pURL ? request->m_pURL : "",
                       "result", 0.0, result, "http_status", double(request->m_status), nullptr, "response_headers",
                       double(request->m_resultMap), nullptr, "status", double(status), nullptr);
}

int HttpRequestCallback(HTTP_REQ_CONTEXT* request, void*, int* map)
{
    // The text is built from this count, so the body needs no terminator of its own.
    const int32_t held = HttpResponseBytes(request);
    std::string text(reinterpret_cast<const char*>(request->m_pBuffer), size_t(held));
    // The text ends at its first NUL, as a C text does.
    *map = SixEntryMap(request, text.c_str(), StatusOf(request));
    return kHttpEvent;
}

// Completes a request that F_HttpRequest started with an empty buffer. That call raised the
// buffer's use count, and this one gives it back before storing the response.
int HttpBufferRequestCallback(HTTP_REQ_CONTEXT* request, void* user, int* map)
{
    // The buffer is named by its index: a buffer gone meanwhile takes nothing.
    IBuffer* buffer = GetIBuffer(int32_t(reinterpret_cast<intptr_t>(user)));
    // Stays -1 in the map's "result" when the buffer no longer exists.
    double position = -1;
    if (buffer) {
        // The request lets go of the buffer first: a buffer in use cannot
        // grow, and the response may be longer than it is.
        if (buffer->m_InUse < 1)
            DebugConsoleOutput("Decrementing buffer ref count to less than zero\n");
        else
            --buffer->m_InUse;
        const int32_t held = HttpResponseBytes(request);
        const int32_t end = IBuffer::CopyMemoryToBuffer(buffer, request->m_pBuffer, held, 0, held,
                                                        int32_t(buffer->Position()), true, false, false);
        // A negative end leaves the position where it was; the map then reports the position as
        // read back from the buffer.
        if (end >= 0) buffer->Seek(eBuffer_Start, end);
        position = double(buffer->Position());
    }
    *map = CreateDsMap(8, "id", double(request->m_id), nullptr, "url", 0.0, request->m_pURL ? request->m_pURL : "",
                       "result", position, nullptr, "http_status", double(request->m_status), nullptr,
                       "response_headers", double(request->m_resultMap), nullptr, "contentLength",
                       double(request->m_received), nullptr, "sizeDownloaded", double(request->m_received), nullptr,
                       "status", double(StatusOf(request)), nullptr);
    return kHttpEvent;
}

// Saves the response under the path copied by F_HttpGetFile. Here "status" follows the writing of
// the file, and "result" is the path instead of the response text.
int HttpGetFileCallback(HTTP_REQ_CONTEXT* request, void* user, int* map)
{
    auto* path = static_cast<char*>(user);
    const bool written = LoadSave::WriteFile(path, request->m_pBuffer, size_t(HttpResponseBytes(request)));
    *map = SixEntryMap(request, path, written ? 0 : -1);
    // Freed only after the map has been built from it, and then cleared so that the request keeps
    // no pointer to freed memory.
    MemoryManager::Free(path);
    request->m_pUserData = nullptr;
    return kHttpEvent;
}

// The path copy of a request that ends undelivered (the end of the run).
void HttpGetFileCleanup(HTTP_REQ_CONTEXT* request)
{
    MemoryManager::Free(request->m_pUserData);
    request->m_pUserData = nullptr;
}

void F_HttpGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The answer when the address is refused; it is replaced once the request is about to start.
    SetReal(&result, -1);
    const char* url = QXGetString(args, 0);
    if (!IsWebUrl(url)) return;
    SetReal(&result, AsyncRequestCounter());
    LoadSave::HTTP_Get(url, HttpRequestCallback, nullptr, nullptr, HttpConnectTimeout());
}

void F_HttpPostString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    const char* url = QXGetString(args, 0);
    const char* text = QXGetString(args, 1);
    if (!IsWebUrl(url)) return;
    SetReal(&result, AsyncRequestCounter());
    LoadSave::HTTP_Post(url, text, HttpRequestCallback, nullptr, nullptr, HttpConnectTimeout());
}

// Works out the save path and creates its folders before the request starts, so that the callback
// only has to write the file.
void F_HttpGetFile(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    const char* url = QXGetString(args, 0);
    const char* name = QXGetString(args, 1);
    if (!IsWebUrl(url)) return;
    char path[1024];
    LoadSave::_GetSaveFileName(path, sizeof(path), name);
    if (std::strchr(path, '/') || std::strchr(path, '\\')) {
        std::string directory(path);
        // Cuts from the last separator on: "/save/a/b.txt" leaves "/save/a". For "/b.txt" nothing
        // is left, and no folder has to be made.
        directory.erase(directory.find_last_of("/\\"));
        if (!directory.empty()) ForceDirectories(directory.c_str());
    }
    SetReal(&result, AsyncRequestCounter());
    // The path array ends with this call while the request goes on, so the request gets its own
    // copy. HttpGetFileCallback frees it on delivery, HttpGetFileCleanup otherwise.
    LoadSave::HTTP_Get(url, HttpGetFileCallback, HttpGetFileCleanup, AsyncCopyText(path), HttpConnectTimeout());
}

// "name: value\r\n" for each entry of the header map; a Content-Length entry
// lowers the body's length limit and carries the limit.
std::string HeaderText(int32_t mapIndex, int64_t& limit)
{
    std::string text;
    // Held for both passes, so that the map stays the same between working out the limit and
    // writing the lines.
    DS_AutoMutex lock;
    CDS_Map* map = GetDsMap(mapIndex);
    if (!map) return text;
    // The first pass only settles the limit, which has to be final before the second pass writes
    // it out. An entry holds the header's name at 0 and its value at 1.
    for (RValue* key = map->FindFirst(); key; key = map->FindNext(key)) {
        RValue* entry = map->Find(key);
        if (!entry || entry[0].Kind() != VALUE_STRING) continue;
        if (strcasecmp(QXGetString(entry, 0), "Content-Length") != 0) continue;
        const int64_t value = std::atoi(QXGetString(entry, 1));
        // With a buffer of 100 bytes, a header of 40 lowers the limit to 40, while one of 500
        // leaves it at 100. A limit of -1 means none is set yet, so the first value is taken.
        if (limit < 0 || value < limit) limit = value;
    }
    for (RValue* key = map->FindFirst(); key; key = map->FindNext(key)) {
        RValue* entry = map->Find(key);
        if (!entry) continue;
        const std::string name = QXGetString(entry, 0);
        text += name;
        text += ": ";
        if (entry[0].Kind() == VALUE_STRING && name == "Content-Length")
            text += std::to_string(limit);
        else
            text += QXGetString(entry, 1);
        text += "\r\n";
    }
    return text;
}

// Chooses among three cases: a text body, a filled buffer as the body, or an empty buffer that
// takes the response. The first two complete through HttpRequestCallback, the last through
// HttpBufferRequestCallback.
void F_HttpRequest(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, -1);
    const char* url = QXGetString(args, 0);
    const char* method = QXGetString(args, 1);
    const int32_t headerMap = QXGetInt32(args, 2);
    const char* text = nullptr;
    int32_t bufferIndex = -1;
    IBuffer* buffer = nullptr;
    int64_t limit = -1;
    // Only a non-empty string is taken as text; any other value is read as a buffer reference.
    if (args[3].Kind() == VALUE_STRING && QXGetString(args, 3)[0] != '\0') {
        text = QXGetString(args, 3);
    } else {
        bufferIndex = QXGetRef(args, 3, kBufferRefType, nullptr, true, true);
        buffer = GetIBuffer(bufferIndex);
        // An empty buffer leaves the limit at -1, since it has no bytes to send.
        if (buffer && buffer->UsedSize() > 0) limit = buffer->UsedSize();
    }
    const std::string headers = HeaderText(headerMap, limit);
    if (!IsWebUrl(url)) return;

    const uint8_t* body = nullptr;
    // Stays -1 for a text body, whose length is not worked out here.
    int32_t length = -1;
    HTTP_REQ_CONTEXT::ResultCallback callback = HttpRequestCallback;
    void* user = nullptr;
    if (text) {
        body = reinterpret_cast<const uint8_t*>(text);
    } else if (buffer && buffer->UsedSize() > 0) {
        body = buffer->Data();
        // A Content-Length header may ask for fewer bytes, never more.
        length = int32_t(limit < 0 ? 0 : (limit > int64_t(buffer->UsedSize()) ? buffer->UsedSize() : limit));
        // A length of 0, as from a Content-Length of 0, sends no body at all.
        if (length == 0) body = nullptr;
    } else if (buffer) {
        // An empty buffer receives the response.
        ++buffer->m_InUse;
        // Goes with the use count raised just above: this callback is the one that lowers it
        // again, so the two must stay together.
        callback = HttpBufferRequestCallback;
        user = reinterpret_cast<void*>(intptr_t(bufferIndex));
    }
    SetReal(&result, AsyncRequestCounter());
    LoadSave::HTTP_Request(url, method, headers.c_str(), body, callback, nullptr, user, HttpConnectTimeout(), length,
                           false);
}

void F_HttpGetRequestCrossorigin(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    QXCreateString(&result, "");
}

// The argument is accepted and ignored, so scripts that call this still run.
void F_HttpSetRequestCrossorigin(RValue& result, CInstance*, CInstance*, int, RValue*) { SetUndefined(&result); }

void F_HttpGetConnectTimeout(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetInt32(&result, HttpConnectTimeout());
}

void F_HttpSetConnectTimeout(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetUndefined(&result);
    // Affects requests started from now on, since each start passes the value current at that
    // moment.
    SetHttpConnectTimeout(QXGetInt32(args, 0));
}

} // namespace

void AddHttpFunctions()
{
    // Each game starts with the default time-out.
    SetHttpConnectTimeout(60000);
    // The number is the argument count. The handlers read args by position without checking argc,
    // so it must cover the highest index used: http_request reads 0 to 3 and is registered with 4.
    Function_Add("http_post_string", F_HttpPostString, 2, true);
    Function_Add("http_get", F_HttpGet, 1, true);
    Function_Add("http_get_file", F_HttpGetFile, 2, true);
    Function_Add("http_request", F_HttpRequest, 4, true);
    Function_Add("http_get_request_crossorigin", F_HttpGetRequestCrossorigin, 0, true);
    Function_Add("http_set_request_crossorigin", F_HttpSetRequestCrossorigin, 1, true);
    Function_Add("http_get_connect_timeout", F_HttpGetConnectTimeout, 0, true);
    Function_Add("http_set_connect_timeout", F_HttpSetConnectTimeout, 1, true);
}
