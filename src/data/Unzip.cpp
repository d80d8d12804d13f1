/*
 * Unpacks zip archives to files, either within the call or in the background. Both ways use
 * ForEachEntry, which filters, limits and decompresses the entries and hands each one to a
 * callback. In the background, a load callback copies the archive into an UnzipJob, a worker
 * unpacks it, and the main thread starts one save per entry. The job pointer travels through these
 * stages as a user pointer or an integer argument. Whichever share of the work finishes last posts
 * the result event and deletes the job.
 */
#include "data/Unzip.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/Error.h"
#include "core/FileAreaAccess.h"
#include "core/MemoryManager.h"
#include "data/BufferAsync.h"
#include "data/BufferTable.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "data/ZipReader.h"

namespace {

struct UnzipEntry {
    std::string path;
    std::vector<uint8_t> bytes;
};

// One stage at a time owns the job, until the saves share it through pending. The status starts at
// 0 and any failing stage sets it to -1; nothing sets it back, so one failed entry marks the whole
// job.
struct UnzipJob {
    int32_t id = -1;
    std::string archive;
    std::string destination;
    std::vector<uint8_t> bytes;  // the archive, once loaded
    // Counts the saves not yet finished, plus one held by UnzipSaveFilesJob while it starts them.
    std::atomic<int32_t> pending{0};
    std::atomic<int32_t> status{0};
    std::vector<UnzipEntry> entries;
};

// An empty destination is the top of the save area.
std::string Destination(const char* destination)
{
    return destination && destination[0] ? destination : ".";
}

// Walks the archive's entries that may be written, in order, handing each
// with its path and bytes to write; answers the entry count (-1 when the
// archive does not open). Refusals are logged; a failed entry sets *failed.
template <typename Write>
int64_t ForEachEntry(const void* bytes, size_t length, const std::string& base, bool* failed, Write write)
{
    ZipReader reader(bytes, length);
    if (!reader.IsOpen()) return -1;
    const int64_t count = reader.Count();
    uint64_t total = 0;
    for (int64_t i = 0; i < count; ++i) {
        const char* name = reader.Name(i);
        std::string full = base + "/" + (name ? name : "");
        // The cut comes before the path check, so the path checked is exactly the path written.
        if (full.size() > 1023) full.resize(1023);
        // A refused path is skipped without setting *failed, unlike an entry that is damaged or
        // too large.
        if (!name || !isValidPath(base.c_str(), full.c_str())) {
            DebugConsoleOutput("UNZIP: Suspicious zip entry file will be ignored: %s\n", full.c_str());
            continue;
        }
        uint64_t size = 0;
        if (!reader.Size(i, &size)) {
            *failed = true;
            continue;
        }
        // Directory entries have no bytes and are skipped here, as are empty files, which are
        // therefore not created.
        if (size == 0) continue;
        // The total never exceeds the limit, so this subtraction cannot wrap, whereas total + size
        // could. If the limit were 100 with 70 used, a size of 31 would be refused and 30
        // accepted. Later, smaller entries can still fit after a refusal.
        if (size > kUnzipLimit - total) {
            DebugConsoleOutput("UNZIP: %s refused: the archive unpacks to more than %llu bytes\n", full.c_str(),
                               static_cast<unsigned long long>(kUnzipLimit));
            *failed = true;
            continue;
        }
        // Counted before the read, so a damaged entry still uses up its share of the limit.
        total += size;
        std::vector<uint8_t> data;
        // A damaged entry is not written at all: half a file is worse than none.
        if (!reader.Read(i, size, data)) {
            *failed = true;
            continue;
        }
        write(std::move(full), std::move(data));
    }
    return count;
}

// Ends the job: the map takes the id and status first, then the job is deleted. Callers must not
// touch it afterwards.
void QueueResult(UnzipJob* job)
{
    const char* none = nullptr;
    const int map = CreateDsMap(2, "id", double(job->id), none, "status", double(job->status.load()), none);
    CreateAsynEventWithDSMap(map, 72);
    delete job;
}

int UnzipAsyncBuffSaveCallback(HTTP_REQ_CONTEXT* base, void* user, int*)
{
    auto& request = *static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    auto* job = static_cast<UnzipJob*>(user);
    if (request.m_status != 1) {
        DebugConsoleOutput("Couldn't write file: %s\n", request.m_operations ? request.m_operations->fileName : "");
        job->status = -1;
    }
    // fetch_sub returns the count before the decrement, so exactly one caller sees 1 and posts the
    // event. The status is set before this, because another holder may delete the job once this
    // share is given up.
    if (job->pending.fetch_sub(1) == 1) QueueResult(job);
    return -1;
}

// Deletes the job without posting an event.
void DropJob(int64_t argument) { delete reinterpret_cast<UnzipJob*>(argument); }

// Main thread: one asynchronous save per entry. The bytes are copied by the
// save, so each entry's buffer goes at once.
void UnzipSaveFilesJob(int64_t argument)
{
    auto* job = reinterpret_cast<UnzipJob*>(argument);
    // Moving the entries into a local vector leaves the loop independent of job->entries.
    std::vector<UnzipEntry> entries = std::move(job->entries);
    // A job with nothing to save still ends with its event.
    job->pending = int32_t(entries.size()) + 1;
    for (UnzipEntry& entry : entries) {
        const int32_t index =
            AllocateIBuffer(entry.bytes.data(), int32_t(entry.bytes.size()), false, eBuffer_Format_Fixed, 1);
        const int32_t id = BufferSaveAsync(index, entry.path.c_str(), 0, -1, UnzipAsyncBuffSaveCallback, 0, job,
                                           false, nullptr, false);
        FreeIBuffer(index);
        if (id < 0) {
            job->status = -1;
            // This save did not start, so its share is returned here. The count cannot reach zero,
            // since the starter's own share is still held.
            job->pending.fetch_sub(1);
        }
    }
    // Gives up the starter's share. With two entries pending begins at 3, so even if both saves
    // finish during the loop it stops at 1 and the job remains valid until this line.
    if (job->pending.fetch_sub(1) == 1) QueueResult(job);
}

// Job worker: touches only the job.
void UnzipDecompressJob(int64_t argument)
{
    auto* job = reinterpret_cast<UnzipJob*>(argument);
    bool failed = false;
    const int64_t count = ForEachEntry(job->bytes.data(), job->bytes.size(), job->destination, &failed,
                                       [job](std::string&& path, std::vector<uint8_t>&& bytes) {
                                           job->entries.push_back({std::move(path), std::move(bytes)});
                                       });
    // An archive that does not open still goes on to the main thread, where its empty entry list
    // leads straight to the event with status -1.
    if (count < 0) {
        DebugConsoleOutput("Unable to open %s for decompression\n", job->archive.c_str());
        failed = true;
    }
    if (failed) job->status = -1;
    job->bytes.clear();
    // clear alone would keep the capacity, so this asks for the archive's memory back before the
    // saves begin.
    job->bytes.shrink_to_fit();
    // From here the job belongs to the main thread and may already be deleted, so nothing below
    // may use it.
    QueueMainThreadWork(UnzipSaveFilesJob, DropJob, argument);
    AsyncWorkerDone();
}

int UnzipAsyncBuffLoadCallback(HTTP_REQ_CONTEXT* base, void* user, int*)
{
    auto& request = *static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    auto* job = static_cast<UnzipJob*>(user);
    const int32_t index = request.m_operations ? request.m_operations->bufferIndex : -1;
    IBuffer* buffer = GetIBuffer(index);
    bool loaded = request.m_status == 1 && buffer;
    // The worker gets its own copy: it must not reach into the buffer table.
    if (loaded) job->bytes.assign(buffer->Data(), buffer->Data() + buffer->UsedSize());
    // The hold and the buffer are released whether or not the load worked, and only after the
    // bytes have been copied out.
    ReleaseAsyncBufferHold(index);
    FreeIBuffer(index);
    // Once the worker has started it owns the job, and this callback leaves it alone. If the
    // worker cannot start, the job is still owned here and ends through the failure path below.
    if (loaded && !StartAsyncWorker(UnzipDecompressJob, reinterpret_cast<int64_t>(job))) loaded = false;
    if (!loaded) {
        DebugConsoleOutput("Couldn't load zip file: %s\n", job->archive.c_str());
        job->status = -1;
        QueueResult(job);
    }
    return -1;
}

}  // namespace

// Returns the archive's entry count, including entries that were skipped or failed, or 0 when the
// archive cannot be read or opened. The paths of unpacked entries go into names as fixed slots of
// stride bytes, at most capacity of them.
int32_t Command_Unzip(const char* archive, const char* destination, int32_t capacity, int32_t stride, char* names)
{
    uint32_t length = 0;
    char* bytes = archive ? BufferFile_Read(archive, &length) : nullptr;
    bool failed = false;
    int32_t recorded = 0;
    const int64_t count =
        bytes ? ForEachEntry(bytes, length, Destination(destination), &failed,
                             [&](std::string&& path, std::vector<uint8_t>&& data) {
                                 if (names && stride > 0 && recorded < capacity) {
                                     // With a stride of 16, the third path starts at names + 32
                                     // and keeps at most 15 characters. strncpy adds no terminator
                                     // when it cuts a path, so the last byte is set by hand.
                                     char* slot = names + int64_t(recorded) * stride;
                                     strncpy(slot, path.c_str(), size_t(stride - 1));
                                     slot[stride - 1] = '\0';
                                 }
                                 ++recorded;
                                 if (!BufferFile_Write(path.c_str(), data.data(), data.size()))
                                     DebugConsoleOutput("UNZIP: Failed to write compressed file entry :o\n");
                             })
              : -1;
    MemoryManager::Free(bytes);
    if (count < 0) {
        DebugConsoleOutput("Unable to open %s for decompression\n", archive ? archive : "");
        return 0;
    }
    return int32_t(count);
}

int32_t Command_Unzip_Async(const char* archive, const char* destination)
{
    if (IsInBufferGroupOperation()) {
        QXError("zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
        return -1;
    }
    auto* job = new UnzipJob();
    job->archive = archive ? archive : "";
    job->destination = Destination(destination);
    // The load fills this empty, growable buffer. UnzipAsyncBuffLoadCallback frees it, or the
    // branch below does when the load cannot start.
    const int32_t index = CreateBuffer(0, eBuffer_Format_Grow, 1);
    const int32_t id = BufferLoadAsync(index, job->archive.c_str(), 0, -1, UnzipAsyncBuffLoadCallback, 0, job, false,
                                       nullptr, false);
    if (id < 0) {
        FreeIBuffer(index);
        delete job;
        return -1;
    }
    // Known from the start, so even a failed load reports the id game code holds.
    job->id = id;
    return id;
}
