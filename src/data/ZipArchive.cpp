/*
 * Packs a list of source files into one zip archive, in steps that hand over to each other. Save
 * starts one asynchronous load per entry; the last load callback copies the loaded bytes out of
 * the buffer table and starts a worker; the worker compresses in memory; a main-thread job then
 * moves the result into a buffer and saves it asynchronously. Once a load has started, success and
 * failure both end in FinishSave, which raises the event. The steps share the object: m_pending
 * counts outstanding loads, and m_status stays 0 until a step sets it to -1.
 */
#include "data/ZipArchive.h"

#include <zip.h>

#include "core/CollectorHooks.h"
#include "core/Console.h"
#include "data/BufferAsync.h"
#include "data/BufferTable.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"

namespace {

// Takes the index by reference and leaves -1 behind, so a second call on the same field does
// nothing. FinishSave, Save and the destructor rely on this.
void DeleteBuffer(int32_t& index)
{
    if (index != -1) FreeIBuffer(index);
    index = -1;
}

// Raises the save's one event and puts the object back to idle.
void FinishSave(CZipArchive* archive)
{
    const char* none = nullptr;
    const int map = CreateDsMap(2, "id", double(archive->m_id), none, "status", double(archive->m_status.load()), none);
    CreateAsynEventWithDSMap(map, 72);
    // Nothing needs the buffers any more: deleted here, on the main thread,
    // rather than whenever the collector frees the object.
    for (CZipArchive::Entry& entry : archive->m_entries) DeleteBuffer(entry.buffer);
    DeleteBuffer(archive->m_archiveBuffer);
    archive->m_saving = false;
    // Last, because the global object set holds the object during a save: after this the collector
    // may free it, so callers return without touching it.
    RemoveGlobalObject(archive);
}

// The loads are over: the sources leave their buffers (copied for the
// worker when wanted, which must not reach into the buffer table).
void TakeEntryBuffers(CZipArchive* archive, bool copy)
{
    for (CZipArchive::Entry& entry : archive->m_entries) {
        // An entry whose load never started has index -1 and is passed over. For the others the
        // hold is released before the buffer is deleted, whether or not a copy was wanted.
        if (entry.buffer == -1) continue;
        IBuffer* buffer = GetIBuffer(entry.buffer);
        if (buffer && copy) entry.bytes.assign(buffer->Data(), buffer->Data() + buffer->UsedSize());
        ReleaseAsyncBufferHold(entry.buffer);
        DeleteBuffer(entry.buffer);
    }
}

// Builds the archive in memory; false when libzip refuses.
bool Compress(CZipArchive* archive)
{
    zip_error_t error;
    zip_error_init(&error);
    // The archive starts as an empty memory source. Opening takes that source over only on
    // success, so the failure path below still has to free it.
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* out = memory ? zip_open_from_source(memory, ZIP_TRUNCATE, &error) : nullptr;
    zip_error_fini(&error);
    if (!out) {
        if (memory) zip_source_free(memory);
        DebugConsoleOutput("Couldn't start creation of zip: %s\n", archive->m_outputPath.c_str());
        return false;
    }
    // Kept past the close, which writes the archive into it.
    zip_source_keep(memory);
    for (const CZipArchive::Entry& entry : archive->m_entries) {
        // The final 0 leaves the bytes in this code's ownership: libzip reads them when zip_close
        // runs, so entry.bytes must stay unchanged until then. A source that zip_file_add rejects
        // is not taken over and is freed here.
        zip_source_t* source = zip_source_buffer(out, entry.bytes.data(), entry.bytes.size(), 0);
        if (source && zip_file_add(out, entry.name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS) < 0)
            zip_source_free(source);
    }
    bool done = zip_close(out) == 0;
    // A failed zip_close leaves the archive allocated, so it has to be discarded.
    if (!done) zip_discard(out);
    zip_stat_t info;
    if (done && zip_source_stat(memory, &info) == 0 && zip_source_open(memory) == 0) {
        archive->m_archiveBytes.resize(info.size);
        done = zip_source_read(memory, archive->m_archiveBytes.data(), info.size) == zip_int64_t(info.size);
        zip_source_close(memory);
    } else {
        done = false;
    }
    zip_source_free(memory);
    if (!done) DebugConsoleOutput("Couldn't finish creation of zip: %s\n", archive->m_outputPath.c_str());
    return done;
}

// Runs when the archive's own save ends. It counts as good only with request status 1 and a buffer
// that still exists; otherwise the event carries -1. The hold is released only where there is
// still a buffer to release.
int ZipCompressBuffSaveCallback(HTTP_REQ_CONTEXT* base, void* user, int*)
{
    auto& request = *static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    auto* archive = static_cast<CZipArchive*>(user);
    const int32_t index = request.m_operations ? request.m_operations->bufferIndex : -1;
    const char* path = archive->m_outputPath.c_str();
    bool written = request.m_status == 1;
    if (!GetIBuffer(index)) {
        if (written) DebugConsoleOutput("File %s written, but buffer %d no longer exists\n", path, index);
        else DebugConsoleOutput("Couldn't write file: %s - buffer %d no longer exists\n", path, index);
        written = false;
    } else {
        ReleaseAsyncBufferHold(index);
        if (!written) DebugConsoleOutput("Couldn't write file: %s\n", path);
    }
    if (!written) archive->m_status = -1;
    FinishSave(archive);
    return -1;
}

// Main thread, after the worker: the archive goes out through a save.
void ZipCompressSaveFileJob(int64_t argument)
{
    auto* archive = reinterpret_cast<CZipArchive*>(argument);
    for (CZipArchive::Entry& entry : archive->m_entries) entry.bytes = {};
    IBuffer* buffer = GetIBuffer(archive->m_archiveBuffer);
    if (archive->m_status == 0 && !buffer) {
        DebugConsoleOutput("Couldn't save buffers for zip: %s\n", archive->m_outputPath.c_str());
        archive->m_status = -1;
    }
    if (archive->m_status == 0) {
        const int32_t size = int32_t(archive->m_archiveBytes.size());
        // The save's own hold must not stop it growing its buffer.
        --buffer->m_InUse;
        IBuffer::CopyMemoryToBuffer(buffer, archive->m_archiveBytes.data(), size, 0, size, 0, true, false, false);
        ++buffer->m_InUse;
        archive->m_archiveBytes = {};
        if (BufferSaveAsync(archive->m_archiveBuffer, archive->m_outputPath.c_str(), 0, -1,
                            ZipCompressBuffSaveCallback, 0, archive, false, nullptr, false) >= 0)
            return;
        // Reached when the save could not start: no callback will come, so the hold is released
        // and the event raised from here.
        archive->m_status = -1;
    }
    archive->m_archiveBytes = {};
    if (buffer) ReleaseAsyncBufferHold(archive->m_archiveBuffer);
    FinishSave(archive);
}

// Job worker: reads only the held entry buffers and writes only the object's
// bytes and status.
void ZipCompressJob(int64_t argument)
{
    auto* archive = reinterpret_cast<CZipArchive*>(argument);
    // A failure is only recorded: the main-thread job is queued either way, since it leads to the
    // event.
    if (!Compress(archive)) archive->m_status = -1;
    // The object itself goes with the run's objects when the run ends first.
    QueueMainThreadWork(ZipCompressSaveFileJob, nullptr, argument);
    AsyncWorkerDone();
}

int ZipSaveLoadCallback(HTTP_REQ_CONTEXT* base, void* user, int*)
{
    auto& request = *static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    auto* archive = static_cast<CZipArchive*>(user);
    const SAsyncBuffer* operation = request.m_operations;
    if (!operation) {
        DebugConsoleOutput("Couldn't load file <unknown> to add to zip\n");
        archive->m_status = -1;
    } else if (request.m_status != 1) {
        DebugConsoleOutput("Couldn't load file: %s to add to zip: %s\n", operation->fileName,
                           archive->m_outputPath.c_str());
        archive->m_status = -1;
    } else if (!GetIBuffer(operation->bufferIndex)) {
        DebugConsoleOutput("Couldn't load file: %s, as buffer %d no longer exists\n", operation->fileName,
                           operation->bufferIndex);
        archive->m_status = -1;
    }
    // fetch_sub returns the count before the decrement: with three loads the callbacks see 3, 2
    // and 1, and only the one that sees 1 goes on. A failed load counts down too, or the save
    // would wait forever.
    if (archive->m_pending.fetch_sub(1) != 1) return -1;
    TakeEntryBuffers(archive, archive->m_status == 0);
    if (archive->m_status == 0) {
        if (StartAsyncWorker(ZipCompressJob, reinterpret_cast<int64_t>(archive))) return -1;
        archive->m_status = -1;
    }
    for (CZipArchive::Entry& entry : archive->m_entries) entry.bytes = {};
    ReleaseAsyncBufferHold(archive->m_archiveBuffer);
    FinishSave(archive);
    return -1;
}

}  // namespace

CZipArchive::CZipArchive(int32_t level) : QXObjectBase(0, OBJECT_KIND_ZIP), m_level(level)
{
    TakeSlotAndGeneration();
    m_kind = OBJECT_KIND_ZIP;
}

CZipArchive::~CZipArchive()
{
    for (Entry& entry : m_entries) DeleteBuffer(entry.buffer);
    DeleteBuffer(m_archiveBuffer);
}

void CZipArchive::Free(bool keepMap)
{
    PreFree();
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CZipArchive::ThreadFree(bool keepMap, GCContext* context)
{
    FreeVars(this, keepMap, context);
    delete this;
}

int32_t CZipArchive::Save(const char* output)
{
    AddGlobalObject(this);
    m_outputPath = output;
    m_saving = true;
    m_status = 0;
    m_id = -1;
    DeleteBuffer(m_archiveBuffer);
    m_archiveBuffer = CreateBuffer(0, eBuffer_Format_Grow, 1);
    for (Entry& entry : m_entries) DeleteBuffer(entry.buffer);
    ++GetIBuffer(m_archiveBuffer)->m_InUse;
    // Set to the full count before the loop; a load that fails to start takes itself off again, so
    // three entries with one refusal leave 2 for the callbacks.
    m_pending = int32_t(m_entries.size());
    bool started = false;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        entry.buffer = CreateBuffer(0, eBuffer_Format_Grow, 1);
        const int32_t id = BufferLoadAsync(entry.buffer, entry.source.c_str(), 0, -1, ZipSaveLoadCallback, 0, this,
                                           false, nullptr, false);
        if (i == 0) m_id = id;
        if (id < 0) {
            --m_pending;
            DeleteBuffer(entry.buffer);
        } else {
            started = true;
        }
    }
    // Past this line no load started, as with an archive without entries. No callback will come,
    // so the flag, the hold and the global entry are undone here; the archive buffer stays until
    // the next Save or the destructor.
    if (started) return m_id;
    m_saving = false;
    ReleaseAsyncBufferHold(m_archiveBuffer);
    RemoveGlobalObject(this);
    return -1;
}
