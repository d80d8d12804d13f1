// Buffer saves and loads that finish in a later asynchronous stage, alone or
// collected into one named group that travels as one request and raises one
// event (subtype 72, {"id", "status", "error"}). A save copies its bytes at
// the call; a load holds its buffer (in-use count) until the event. Group
// files live in the group's directory of the save area ("default" for script
// operations made outside a group; none for an empty group name).
#pragma once

#include <cstdint>

#include "data/AsyncRequests.h"

// One queued file operation.
struct SAsyncBuffer {
    SAsyncBuffer* next = nullptr;
    int32_t bufferIndex = -1;
    char* fileName = nullptr;
    uint8_t* data = nullptr;  // the bytes to write (saves only)
    int32_t length = 0;       // save: bytes in data; load: file bytes to copy, -1 all
    int32_t offset = 0;       // save: start in the buffer; load: destination offset
    int64_t callbackData = 0;
    bool skip = false;
};

class ASYNC_SAVE_LOAD_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
public:
    ASYNC_SAVE_LOAD_REQ_CONTEXT(ResultCallback result, void* user);
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;

    // Carries out every operation, then marks the request finished.
    static void Process(HTTP_REQ_CONTEXT* request);

    SAsyncBuffer* m_operations = nullptr;
    char* m_groupName = nullptr;
    bool m_isSave = false;
    int32_t m_status = 1;  // 0 once any operation failed
    int32_t m_error = 0;
    bool m_fromGroupEnd = false;
    bool m_noGroupDirectory = true;
};

// Queue a save of the buffer range (size < 0: to the used end) or a load of
// size file bytes (-1 all) at offset. In group mode the operation joins the
// open group (-1) or is sent at once in the group "default"; otherwise it is
// sent alone under groupName, with no group directory when that is null or
// empty. The result callback (null: the standard event map) receives user.
// The request id, or -1 after a script error.
int32_t BufferSaveAsync(int32_t index, const char* name, int32_t offset, int32_t size,
                        HTTP_REQ_CONTEXT::ResultCallback callback, int64_t callbackData, void* user, bool groupMode,
                        const char* groupName, bool flag);
int32_t BufferLoadAsync(int32_t index, const char* name, int32_t offset, int32_t size,
                        HTTP_REQ_CONTEXT::ResultCallback callback, int64_t callbackData, void* user, bool groupMode,
                        const char* groupName, bool flag);
// Makes the request over the operations; takePending empties the group's
// pending lists (they belong to the request now).
int32_t KickAsyncBuffer(bool isSave, SAsyncBuffer* operations, const char* groupName, bool fromGroupEnd,
                        HTTP_REQ_CONTEXT::ResultCallback callback, void* user, bool takePending);
bool IsInBufferGroupOperation();
// The standard result: lowers the in-use counts a load raised and builds
// {"id", "status", "error"}; subtype 72.
int AsyncSaveLoadCreateUpdateMap(HTTP_REQ_CONTEXT* request, void* user, int* map);
// Lowers a buffer's in-use count, with the console lines for a bad index
// or a count that falls below zero.
void ReleaseAsyncBufferHold(int32_t index);

// The script side of groups: begin raises the script errors for a second
// group or a bad name; end sends the group's loads, else its saves, and
// answers the request id (-1 after a script error, the group then stays
// open).
void BufferGroupBegin(const char* name);
int32_t BufferGroupEnd();
// Closes any open group and drops its pending operations (end of the run).
void ResetBufferGroups();
