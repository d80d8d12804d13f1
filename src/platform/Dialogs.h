// Dialogs that game code asks for: a message, a yes/no question, a line of
// text or a login. Each request gets an id from the counter that every
// asynchronous request shares and waits in a queue; the platform shows the
// oldest one at a frame's asynchronous stage and the answer comes back by
// id, so an answer for a request that no longer exists (its game ended) is
// dropped. The finished request raises the dialog event (subtype 63) with
// a map that carries the id and the answer.
#pragma once

#include <cstdint>
#include <string>

enum DialogKind : int32_t { kDialogInput = 0, kDialogQuestion = 1, kDialogMessage = 2, kDialogLogin = 3 };

// What a back end shows. Message and question: caption as title, text as
// body. Input: prompt as label (text), defaultText in the field. Login:
// text is the user name and defaultText the password.
struct DialogRequest {
    int32_t id;
    DialogKind kind;
    std::string caption;
    std::string text;
    std::string defaultText;
};

// The asynchronous event subtype of a finished dialog.
constexpr int kDialogEventSubtype = 63;

namespace InputQuery {

// Each queues a request and returns its id.
int32_t ShowMessageASync(const char* caption, const char* text);
int32_t QuestionAsync(const char* caption, const char* text);
int32_t InputAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t LoginASync(const char* userName, const char* password);

// Answers the pending request with that id: message OK (0, "OK"), question
// yes (1, "1") or no (0, "0"), input (1 for OK, 0 for cancel; the field's
// text). False, changing nothing, when no pending request has the id.
bool SetResult(int32_t id, int32_t status, const char* text);
// Answers a login: the user name's byte length and user name + "#" +
// password; a cancel is (0, ""). The event's status is that length + 1,
// or 0 when it is 0.
bool SetUserNamePassword(int32_t id, int32_t userNameLength, const char* text);

} // namespace InputQuery

// How a platform without dialogs answers: at once, as if the player took
// the default (message OK, question no, input cancelled with the default
// text kept, login cancelled), with a line in the log.
void Dialog_AnswerWithoutShowing(const DialogRequest& request);

// The number of requests waiting for their answer or their event.
int Dialog_PendingCount();
