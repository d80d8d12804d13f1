/*
 * Turns buffer saves and loads into requests that do their file work later. BufferSaveAsync and
 * BufferLoadAsync check the buffer, build an operation and pass it to Queue, which sends it
 * through KickAsyncBuffer or leaves it on a pending list until BufferGroupEnd. The request then
 * owns its operations: Process does the file work, the result callback builds the event map, and
 * the destructor frees the list. The group name and the pending lists are shared, unlocked state,
 * so the calls that queue and group belong on the main thread.
 */
#include "data/BufferAsync.h"

#include <cstring>
#include <string>

#include "core/Console.h"
#include "core/Error.h"
#include "core/FileAreaAccess.h"
#include "core/MemoryManager.h"
#include "data/BufferTable.h"
#include "data/DsAsyncMap.h"

namespace {

// The open group (null: none) and the operations it collects; main thread.
char* s_groupName = nullptr;
// At most one of these two lists holds operations at a time, because CheckedBuffer refuses the
// other kind in group mode.
SAsyncBuffer* s_pendingSaves = nullptr;
SAsyncBuffer* s_pendingLoads = nullptr;

// Walks the links rather than the nodes, so an empty list needs no special case. Adding at the
// tail keeps the operations in the order they were queued.
void Append(SAsyncBuffer*& list, SAsyncBuffer* operation)
{
    SAsyncBuffer** link = &list;
    while (*link) link = &(*link)->next;
    *link = operation;
}

// The list head is passed by value, so a caller that keeps its own pointer must clear it. Pass
// releaseHolds only for loads whose result callback will not run; otherwise the in-use count would
// drop twice.
void FreeOperations(SAsyncBuffer* list, bool releaseHolds)
{
    while (SAsyncBuffer* operation = list) {
        // The next link is read first, since the operation is deleted below.
        list = operation->next;
        if (releaseHolds) ReleaseAsyncBufferHold(operation->bufferIndex);
        MemoryManager::Free(operation->fileName);
        MemoryManager::Free(operation->data);
        delete operation;
    }
}

// Keeps the buffer's index, not its pointer, so ProcessLoads has to look the buffer up again. The
// file name is copied because the operation outlives the call.
SAsyncBuffer* NewOperation(int32_t index, const char* name, int64_t callbackData)
{
    auto* operation = new SAsyncBuffer();
    operation->bufferIndex = index;
    operation->fileName = AsyncCopyText(name ? name : "");
    operation->callbackData = callbackData;
    return operation;
}

// The operation's file below the group directory, or alone.
std::string GroupPath(const ASYNC_SAVE_LOAD_REQ_CONTEXT& request, const char* name)
{
    if (request.m_noGroupDirectory || !request.m_groupName || !request.m_groupName[0]) return name;
    return std::string(request.m_groupName) + "/" + name;
}

void ProcessSaves(ASYNC_SAVE_LOAD_REQ_CONTEXT& request)
{
    for (SAsyncBuffer* operation = request.m_operations; operation; operation = operation->next) {
        const std::string path = GroupPath(request, operation->fileName);
        // One failed write marks the whole request as failed, but the remaining files are still
        // written.
        if (!BufferFile_Write(path.c_str(), operation->data, size_t(operation->length))) request.m_status = 0;
    }
}

void ProcessLoads(ASYNC_SAVE_LOAD_REQ_CONTEXT& request)
{
    for (SAsyncBuffer* operation = request.m_operations; operation; operation = operation->next) {
        if (operation->skip) continue;
        const std::string path = GroupPath(request, operation->fileName);
        uint32_t length = 0;
        char* bytes = BufferFile_Read(path.c_str(), &length);
        // A grouped load tries the group directory first and then the bare name: "a.bin" in group
        // "default" is looked for as "default/a.bin", then as "a.bin". When both paths are equal
        // the second read is skipped.
        if (!bytes && path != operation->fileName) bytes = BufferFile_Read(operation->fileName, &length);
        if (!bytes) {
            // One unreadable file sets the shared status to 0, and the loop goes on with the other
            // loads.
            request.m_status = 0;
            continue;
        }
        if (IBuffer* buffer = GetIBuffer(operation->bufferIndex)) {
            // The load's own hold must not stop it growing the buffer; any
            // other holder's still does.
            --buffer->m_InUse;
            IBuffer::CopyMemoryToBuffer(buffer, reinterpret_cast<const uint8_t*>(bytes), int32_t(length), 0,
                                        operation->length, operation->offset, true, false, false);
            ++buffer->m_InUse;
        }
        MemoryManager::Free(bytes);
    }
}

}  // namespace

// A null result selects the standard event map, so a request has a callback either way.
ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(ResultCallback result, void* user)
    : HTTP_REQ_CONTEXT(nullptr, 0, result ? result : AsyncSaveLoadCreateUpdateMap, nullptr, user, false)
{
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT()
{
    // The holds are left alone here because the result callback lowers them; doing it again would
    // take each count down twice.
    FreeOperations(m_operations, false);
    MemoryManager::Free(m_groupName);
}

void ASYNC_SAVE_LOAD_REQ_CONTEXT::Process(HTTP_REQ_CONTEXT* base)
{
    auto& request = *static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    // A finished request returns at once, so a repeated call does not read or write the files
    // again.
    if (request.m_state == kFinished) return;
    if (request.m_isSave) ProcessSaves(request);
    else ProcessLoads(request);
    request.m_state = kFinished;
}

void ReleaseAsyncBufferHold(int32_t index)
{
    // The range is checked before GetIBuffer is asked, and both failures only write a console
    // line.
    if (index < 0 || index >= g_BufferCapacity) {
        DebugConsoleOutput("Attempting to dec buffer ref count on buffer with invalid index %d\n", index);
        return;
    }
    IBuffer* buffer = GetIBuffer(index);
    if (!buffer) {
        DebugConsoleOutput("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", index);
        return;
    }
    if (buffer->m_InUse < 1) DebugConsoleOutput("Decrementing buffer ref count to less than zero\n");
    --buffer->m_InUse;
}

int AsyncSaveLoadCreateUpdateMap(HTTP_REQ_CONTEXT* base, void*, int* map)
{
    // The cast is unchecked, so this callback may be given only to requests made as
    // ASYNC_SAVE_LOAD_REQ_CONTEXT. For loads this is where the hold taken in BufferLoadAsync ends;
    // saves took none.
    auto& request = *static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    if (!request.m_isSave)
        for (SAsyncBuffer* operation = request.m_operations; operation; operation = operation->next)
            ReleaseAsyncBufferHold(operation->bufferIndex);
    const char* none = nullptr;
    *map = CreateDsMap(3, "id", double(request.m_id), none, "status", double(request.m_status), none, "error",
                       double(request.m_error), none);
    return 72;
}

int32_t KickAsyncBuffer(bool isSave, SAsyncBuffer* operations, const char* groupName, bool fromGroupEnd,
                        HTTP_REQ_CONTEXT::ResultCallback callback, void* user, bool takePending)
{
    // The pending heads are cleared before the bundle check, because a refusal frees the
    // operations and would otherwise leave the heads pointing at deleted memory.
    if (takePending) {
        s_pendingSaves = nullptr;
        s_pendingLoads = nullptr;
    }
    if (!isSave) {
        int32_t count = 0;
        for (SAsyncBuffer* operation = operations; operation; operation = operation->next) ++count;
        bool bundle = false;
        // A single load may name a bundled file. With two or more, the first bundled file found
        // refuses the whole list and ends the search, so the count logged below is only 0 or 1.
        if (count >= 2)
            for (SAsyncBuffer* operation = operations; operation && !bundle; operation = operation->next) {
                DebugConsoleOutput("LOAD: checking file %s\n", operation->fileName);
                bundle = BufferFile_InBundle(operation->fileName);
            }
        DebugConsoleOutput("LOAD: numFiles %d, numBundleFiles %d\n", count, bundle ? 1 : 0);
        if (bundle) {
            // Nothing else refers to these loads: their buffers are free again.
            FreeOperations(operations, true);
            QXError("Do not mix buffer loads from bundle and savedata in one group.");
            return -1;
        }
    }
    auto* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT(callback, user);
    request->m_operations = operations;
    // The request needs its own copy: its destructor frees this name, and BufferGroupEnd frees the
    // one it passes in as soon as this call returns.
    request->m_groupName = AsyncCopyText(groupName);
    request->m_isSave = isSave;
    request->m_fromGroupEnd = fromGroupEnd;
    request->m_noGroupDirectory = !groupName || !groupName[0];
    // Made last: the stage may run the request as soon as it is complete.
    request->m_pFrameCallback = ASYNC_SAVE_LOAD_REQ_CONTEXT::Process;
    return request->m_id;
}

namespace {

// The buffer of a new operation, or null after the script error; mixing: the
// open group already holds the other kind.
IBuffer* CheckedBuffer(int32_t index, bool mixing)
{
    if (mixing) {
        QXError("mixing async save and loads in the same group");
        return nullptr;
    }
    IBuffer* buffer = GetIBuffer(index);
    if (!buffer) QXError("Illegal Buffer Index %d", index);
    return buffer;
}

// Sends the operation alone, or in group mode adds it to the pending list
// and sends that unless a group is open.
int32_t Queue(bool isSave, SAsyncBuffer* operation, HTTP_REQ_CONTEXT::ResultCallback callback, void* user,
              bool groupMode, const char* groupName)
{
    // Operations sent alone leave the pending lists untouched, even while a group is open.
    if (!groupMode) return KickAsyncBuffer(isSave, operation, groupName, false, callback, user, false);
    SAsyncBuffer*& pending = isSave ? s_pendingSaves : s_pendingLoads;
    Append(pending, operation);
    // Here -1 means queued, not failed. The callback and user are not stored with the operation;
    // BufferGroupEnd sends the group with the standard result instead.
    if (s_groupName) return -1;
    // With no group open the list holds just this operation, and takePending empties it again for
    // the next call.
    return KickAsyncBuffer(isSave, pending, groupName ? groupName : "default", false, callback, user, true);
}

}  // namespace

int32_t BufferSaveAsync(int32_t index, const char* name, int32_t offset, int32_t size,
                        HTTP_REQ_CONTEXT::ResultCallback callback, int64_t callbackData, void* user, bool groupMode,
                        const char* groupName, bool flag)
{
    (void)flag;
    IBuffer* buffer = CheckedBuffer(index, groupMode && s_pendingLoads);
    if (!buffer) return -1;
    const int64_t used = buffer->UsedSize();
    // The range is clamped to the used bytes. With 10 used, offset 4 and size 20 give start 4 and
    // count 6; offset 15 gives start 10 and count 0, which still queues a save of no bytes. The
    // sums are 64-bit, so a large size cannot overflow.
    const int64_t start = offset < 0 ? 0 : (offset > used ? used : offset);
    const int64_t count = (size < 0 || start + size > used) ? used - start : size;
    SAsyncBuffer* operation = NewOperation(index, name, callbackData);
    // The bytes as they are now: later changes to the buffer stay out of the file.
    operation->data = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(count) + 1, __FILE__, __LINE__, false));
    if (count > 0) memcpy(operation->data, buffer->Data() + start, size_t(count));
    operation->length = int32_t(count);
    operation->offset = int32_t(start);
    return Queue(true, operation, callback, user, groupMode, groupName);
}

int32_t BufferLoadAsync(int32_t index, const char* name, int32_t offset, int32_t size,
                        HTTP_REQ_CONTEXT::ResultCallback callback, int64_t callbackData, void* user, bool groupMode,
                        const char* groupName, bool flag)
{
    (void)flag;
    IBuffer* buffer = CheckedBuffer(index, groupMode && s_pendingSaves);
    // Every refusal comes before the hold is raised, so a failed check leaves the in-use count
    // unchanged.
    if (!buffer) return -1;
    // Held until the event, so buffer_delete refuses it meanwhile.
    ++buffer->m_InUse;
    SAsyncBuffer* operation = NewOperation(index, name, callbackData);
    operation->length = size;
    operation->offset = offset;
    return Queue(false, operation, callback, user, groupMode, groupName);
}

bool IsInBufferGroupOperation() { return s_groupName != nullptr; }

void BufferGroupBegin(const char* name)
{
    // A non-null s_groupName is what marks a group as open, whatever text it holds.
    if (s_groupName) return QXError("only one buffer group at a time");
    // GroupPath puts the name in front of a "/", so a slash inside it would add directory levels.
    if (name && strpbrk(name, " \t\r\n\\/")) return QXError("Group name should not contain whitespace or slash characters.");
    s_groupName = AsyncCopyText(name ? name : "");
}

int32_t BufferGroupEnd()
{
    if (!s_groupName) {
        QXError("no matching buffer_group_begin");
        return -1;
    }
    // An empty group is refused before anything is closed, so the script can still add operations
    // and end it again.
    if (!s_pendingLoads && !s_pendingSaves) {
        QXError("no content in group to save");
        return -1;
    }
    // The group closes before its request is made: a group refused for
    // mixing bundle and save-area loads must not stay open for good.
    struct Closed {
        char* name;
        ~Closed() { MemoryManager::Free(name); }
    } closed{s_groupName};
    s_groupName = nullptr;
    // Testing the loads first loses no saves, as the two lists are never filled together. The name
    // stays valid during the call because closed frees it only when this function is left.
    if (s_pendingLoads) return KickAsyncBuffer(false, s_pendingLoads, closed.name, true, nullptr, nullptr, true);
    return KickAsyncBuffer(true, s_pendingSaves, closed.name, true, nullptr, nullptr, true);
}

void ResetBufferGroups()
{
    FreeOperations(s_pendingSaves, false);
    FreeOperations(s_pendingLoads, false);
    // The heads are cleared once their operations are freed, so the next run starts with empty
    // lists and no open group.
    s_pendingSaves = nullptr;
    s_pendingLoads = nullptr;
    MemoryManager::Free(s_groupName);
    s_groupName = nullptr;
}
