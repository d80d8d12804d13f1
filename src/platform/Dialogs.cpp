#include "platform/Dialogs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Console.h"
#include "core/Mutex.h"
#include "data/AsyncRequests.h"
#include "data/DsAsyncMap.h"
#include "data/DsLock.h"
#include "data/DsMap.h"
#include "platform/PlatformDevice.h"

namespace {

class DIALOG_REQ_CONTEXT;

// Oldest first; the front is the one on show or next to show. Guarded by
// HttpMutex, like the request list.
std::vector<DIALOG_REQ_CONTEXT*>& Queue()
{
    static auto* queue = new std::vector<DIALOG_REQ_CONTEXT*>;
    return *queue;
}

class MutexLock {
public:
    MutexLock() { HttpMutex().Lock(); }
    ~MutexLock() { HttpMutex().Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;
};

int DialogFinished(HTTP_REQ_CONTEXT* request, void*, int* map);
void ShowWhenFirst(HTTP_REQ_CONTEXT* request);

class DIALOG_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
public:
    DIALOG_REQ_CONTEXT(DialogKind kind, const char* caption, const char* text, const char* defaultText)
        : HTTP_REQ_CONTEXT(nullptr, 0, DialogFinished, nullptr, nullptr, true)
    {
        m_pFrameCallback = ShowWhenFirst;
        m_request = {m_id, kind, caption ? caption : "", text ? text : "", defaultText ? defaultText : ""};
        Queue().push_back(this);
    }
    // Whatever deletes the request (its event, or the end of the run) takes
    // it out of the queue, so no answer can reach it afterwards.
    ~DIALOG_REQ_CONTEXT() override
    {
        MutexLock hold;
        auto& queue = Queue();
        queue.erase(std::remove(queue.begin(), queue.end(), this), queue.end());
    }

    DialogRequest m_request;
    std::string m_answer;
    int32_t m_userNameLength = 0;
    bool m_shown = false;
    bool m_answered = false;
};

DIALOG_REQ_CONTEXT* Pending(int32_t id)
{
    for (DIALOG_REQ_CONTEXT* d : Queue())
        if (d->m_id == id && !d->m_answered) return d;
    return nullptr;
}

void Finish(DIALOG_REQ_CONTEXT* d, int32_t status, const char* text)
{
    d->m_status = status;
    d->m_answer = text ? text : "";
    d->m_answered = true;
    d->m_state = HTTP_REQ_CONTEXT::kFinished;
}

// The asynchronous stage runs this for every pending dialog; only the
// oldest one is shown, and only once. A back end that shows dialogs may
// answer before it returns (a modal box) or later, by id.
void ShowWhenFirst(HTTP_REQ_CONTEXT* request)
{
    auto* d = static_cast<DIALOG_REQ_CONTEXT*>(request);
    if (d->m_shown || Queue().empty() || Queue().front() != d) return;
    d->m_shown = true;
    // A copy: the answer may delete nothing, but the back end must not see
    // the record change under it.
    const DialogRequest shown = d->m_request;
    const PlatformBackend* backend = Platform_GetBackend();
    if (backend && backend->showDialog) backend->showDialog(shown);
    else Dialog_AnswerWithoutShowing(shown);
}

int DialogFinished(HTTP_REQ_CONTEXT* request, void*, int* map)
{
    auto* d = static_cast<DIALOG_REQ_CONTEXT*>(request);
    {
        DS_AutoMutex lock;
        CDS_Map* m = GetDsMap(d->m_resultMap);
        if (m) {
            const char* answer = d->m_answer.c_str();
            m->Add("id", d->m_id, nullptr);
            switch (d->m_request.kind) {
            case kDialogMessage:
                m->Add("status", d->m_status, nullptr);
                break;
            case kDialogQuestion:
            case kDialogInput:
                m->Add("status", d->m_status, nullptr);
                m->Add("result", 0, answer);
                m->Add("value", atof(answer), nullptr);
                break;
            case kDialogLogin: {
                const size_t n = std::min(size_t(std::max(d->m_userNameLength, 0)), d->m_answer.size());
                const std::string user = d->m_answer.substr(0, n);
                const std::string password = n < d->m_answer.size() ? d->m_answer.substr(n + 1) : "";
                m->Add("username", 0, user.c_str());
                m->Add("password", 0, password.c_str());
                m->Add("status", d->m_status, nullptr);
                break;
            }
            }
        }
    }
    {
        MutexLock hold;
        auto& queue = Queue();
        queue.erase(std::remove(queue.begin(), queue.end(), d), queue.end());
    }
    *map = d->m_resultMap;
    return kDialogEventSubtype;
}

int32_t Add(DialogKind kind, const char* caption, const char* text, const char* defaultText)
{
    MutexLock hold;
    return (new DIALOG_REQ_CONTEXT(kind, caption, text, defaultText))->m_id;
}

} // namespace

namespace InputQuery {

int32_t ShowMessageASync(const char* caption, const char* text) { return Add(kDialogMessage, caption, text, nullptr); }
int32_t QuestionAsync(const char* caption, const char* text) { return Add(kDialogQuestion, caption, text, nullptr); }
int32_t InputAsync(const char* caption, const char* prompt, const char* defaultText)
{
    return Add(kDialogInput, caption, prompt, defaultText);
}
int32_t LoginASync(const char* userName, const char* password) { return Add(kDialogLogin, "", userName, password); }

bool SetResult(int32_t id, int32_t status, const char* text)
{
    MutexLock hold;
    DIALOG_REQ_CONTEXT* d = Pending(id);
    if (!d || d->m_request.kind == kDialogLogin) return false;
    Finish(d, status, text);
    return true;
}

bool SetUserNamePassword(int32_t id, int32_t userNameLength, const char* text)
{
    MutexLock hold;
    DIALOG_REQ_CONTEXT* d = Pending(id);
    if (!d || d->m_request.kind != kDialogLogin) return false;
    d->m_userNameLength = userNameLength;
    // The status counts the "#" after the user name too; an empty user
    // name, like a cancel, gives 0.
    Finish(d, userNameLength != 0 ? userNameLength + 1 : 0, text);
    return true;
}

} // namespace InputQuery

void Dialog_AnswerWithoutShowing(const DialogRequest& r)
{
    switch (r.kind) {
    case kDialogMessage:
        DebugConsoleOutput("Dialog %d: no dialogs here, message answered OK: %s\n", r.id, r.text.c_str());
        InputQuery::SetResult(r.id, 0, "OK");
        break;
    case kDialogQuestion:
        DebugConsoleOutput("Dialog %d: no dialogs here, question answered no: %s\n", r.id, r.text.c_str());
        InputQuery::SetResult(r.id, 0, "0");
        break;
    case kDialogInput:
        DebugConsoleOutput("Dialog %d: no dialogs here, input cancelled: %s\n", r.id, r.text.c_str());
        InputQuery::SetResult(r.id, 0, r.defaultText.c_str());
        break;
    case kDialogLogin:
        DebugConsoleOutput("Dialog %d: no dialogs here, login cancelled\n", r.id);
        InputQuery::SetUserNamePassword(r.id, 0, "");
        break;
    }
}

int Dialog_PendingCount()
{
    MutexLock hold;
    return int(Queue().size());
}
