// Dialogs game code asks for. Headless, each is answered at once, one per
// frame in the order asked, with a line in the log, and the dialog event's
// map carries the request's id and the answer. An answer that comes for a
// request whose game has ended reaches nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ValueText.h"
#include "data/AsyncRequests.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "data/DsMap.h"
#include "harness/GameHarness.h"
#include "platform/headless/Host.h"
#include "platform/Dialogs.h"
#include "platform/PlatformDevice.h"

namespace {

using Asm = std::string;

Asm Str(const std::string& text) { return "push.s \"" + text + "\"; conv.s.v\n"; }
Asm Num(const std::string& n) { return "push.d " + n + "; conv.d.v\n"; }
Asm Call(const std::string& name, std::vector<Asm> args = {})
{
    Asm out;
    for (auto it = args.rbegin(); it != args.rend(); ++it) out += *it;
    return out + "call " + name + ", " + std::to_string(args.size()) + "\n";
}
Asm Say(const std::string& label, const Asm& value)
{
    return Str("> " + label + " ") + value + "call string, 1; add.v.v; call show_debug_message, 1; popnull.v\n";
}
Asm Found(const std::string& key) { return Call("ds_map_find_value", {"push.v self.async_load\n", Str(key)}); }

// Asks for five dialogs in its create event and prints each dialog event:
// its id counted from the first id, then status, result and value.
std::string DialogGame()
{
    const Asm create = Call("show_message_async", {Str("Hello there")}) + "pop.v.v global.first\n" +
                       Call("show_question_async", {Str("Continue?")}) + "popnull.v\n" +
                       Call("get_string_async", {Str("Your name"), Str("Ada")}) + "popnull.v\n" +
                       Call("get_integer_async", {Str("How many"), Num("2.5")}) + "popnull.v\n" +
                       Call("show_message", {Str("old")}) + "popnull.v\n" +
                       Say("kind", Call("typeof", {"push.v global.first\n"}));
    const Asm event = Say("dialog", Found("id") + "push.v global.first; sub.v.v\n") + Say("status", Found("status")) +
                      Say("result", Found("result")) + Say("value", Found("value"));
    return "header { version 17; room_order 0 }\ncode {\n"
           "entry \"create\" { asm {\n" + create + "exit\n} }\n"
           "entry \"dialog\" { asm {\n" + event + "exit\n} }\n"
           "}\nobjects { object \"o\" { event create 0 \"create\"; event other 63 \"dialog\" } }\n"
           "rooms { room \"only\" { instance { object 0; id 100001 }; creation_order 100001 } }\n";
}

std::vector<std::string> From(const solvane::harness::RunResult& run, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : run.lines)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

} // namespace

TEST(Dialogs, HeadlessAnswersEachAtOnceInOrderWithALoggedLine)
{
    solvane::harness::RunOptions options;
    options.frames = 8;
    const solvane::harness::RunResult run = solvane::harness::RunDescription(DialogGame(), options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(From(run, "> kind"), std::vector<std::string>{"> kind number"}) << run.log;
    // Message OK; question no; input cancelled with its field as it was
    // (2.5 shown as 2.50); the blocking form's notice.
    EXPECT_EQ(From(run, "> "), (std::vector<std::string>{
                                   "> kind number",
                                   "> dialog 0", "> status 0", "> result undefined", "> value undefined",
                                   "> dialog 1", "> status 0", "> result 0", "> value 0",
                                   "> dialog 2", "> status 0", "> result Ada", "> value 0",
                                   "> dialog 3", "> status 0", "> result 2.50", "> value 2.50",
                                   "> dialog 4", "> status 0", "> result undefined", "> value undefined",
                               }))
        << run.log;
    const std::vector<std::string> logged = From(run, "Dialog ");
    ASSERT_EQ(logged.size(), 5u) << run.log;
    const auto says = [&](size_t i, const std::string& tail) {
        EXPECT_NE(logged[i].find(tail), std::string::npos) << logged[i];
    };
    says(0, ": no dialogs here, message answered OK: Hello there");
    says(1, ": no dialogs here, question answered no: Continue?");
    says(2, ": no dialogs here, input cancelled: Your name");
    says(3, ": no dialogs here, input cancelled: How many");
    says(4, ": no dialogs here, message answered OK: 'show_message' has been deprecated on this platform.");
}

namespace {

std::vector<DialogRequest>* g_shown = nullptr;
void Nothing() {}
void NothingInt(int, int) {}
void NothingText(const char*) {}
void NothingBool(bool) {}

// A back end that shows dialogs and answers them later, as a player would.
constexpr PlatformBackend kLater = {
    "dialogs later", NothingInt, Nothing, NothingText, NothingBool, Nothing, Nothing, NothingText,
    NothingInt, NothingInt, NothingBool, nullptr, nullptr,
    [](const DialogRequest& r) { g_shown->push_back(r); },
};

class DialogQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_shown = &shown;
        saved = Platform_GetBackend();
        Platform_SetBackend(&kLater);
        ClearAsyncRequests();
    }
    void TearDown() override
    {
        ClearAsyncRequests();
        Platform_SetBackend(saved);
        g_shown = nullptr;
    }
    // One asynchronous stage; each dialog event's map is kept as text.
    static void Stage()
    {
        ProcessAsyncRequests([](int subtype) {
            ++events[subtype];
            const CDS_Map* map = GetDsMap(g_AsyncLoadMap);
            std::string text;
            for (const char* key : {"id", "status", "result", "value", "username", "password"}) {
                RValue k;
                k.pRefString = RefString_Create(key);
                k.flags = 0;
                k.kind = VALUE_STRING;
                const RValue* entry = map ? map->Find(&k) : nullptr;
                if (entry) text += std::string(text.empty() ? "" : " ") + key + "=" + STRING_RValueText(&entry[1]);
                RELEASE_RValue(&k);
            }
            maps.push_back(text);
        });
    }
    static inline std::vector<std::string> maps;
    std::vector<DialogRequest> shown;
    const PlatformBackend* saved = nullptr;
    static inline int events[128] = {};
};

} // namespace

// The game ends (its requests are dropped) while a dialog is on screen: the
// player's answer afterwards reaches nothing, and the next game's dialog is
// the one shown next.
TEST_F(DialogQueue, AnAnswerAfterTheGameEndedReachesNothing)
{
    const int32_t first = InputQuery::QuestionAsync("t", "Still there?");
    InputQuery::ShowMessageASync("t", "behind it");
    Stage();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, first);
    EXPECT_EQ(shown[0].text, "Still there?");

    ClearAsyncRequests();  // the end of the game
    EXPECT_EQ(Dialog_PendingCount(), 0);
    EXPECT_FALSE(InputQuery::SetResult(first, 1, "1"));

    const int before = events[kDialogEventSubtype];
    const int32_t next = InputQuery::InputAsync("t", "Name", "");
    Stage();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].id, next);
    EXPECT_TRUE(InputQuery::SetResult(next, 1, "Ada"));
    EXPECT_FALSE(InputQuery::SetResult(next, 1, "again")) << "a request is answered once";
    Stage();
    EXPECT_EQ(events[kDialogEventSubtype], before + 1);
    EXPECT_EQ(Dialog_PendingCount(), 0);
}

// Answers match their kind: a login answer does not finish a question, nor
// the reverse; a login splits at the user name's length.
TEST_F(DialogQueue, AnswersOnlyFinishTheirOwnKind)
{
    const int32_t question = InputQuery::QuestionAsync("t", "q");
    const int32_t login = InputQuery::LoginASync("u", "p");
    EXPECT_FALSE(InputQuery::SetUserNamePassword(question, 1, "a#b"));
    EXPECT_FALSE(InputQuery::SetResult(login, 1, "x"));
    EXPECT_TRUE(InputQuery::SetResult(question, 1, "1"));
    EXPECT_TRUE(InputQuery::SetUserNamePassword(login, 3, "a#b#secret"));
    maps.clear();
    Stage();
    Stage();
    EXPECT_EQ(Dialog_PendingCount(), 0);
    EXPECT_EQ(maps, (std::vector<std::string>{
                        "id=" + std::to_string(question) + " status=1 result=1 value=1",
                        "id=" + std::to_string(login) + " status=4 username=a#b password=secret",
                    }));
}

// A login's status is the user name's length + 1, and 0 when the user name
// is empty, even with a password typed; a cancel gives 0 with both empty.
// The back end answers as a player's OK gives (user name + "#" + password,
// the user name's length) or a cancel (0, "").
TEST_F(DialogQueue, ALoginsStatusIsTheUserNamesLengthPlusOne)
{
    const struct Case {
        int32_t length;
        const char* answer;
        const char* map;
    } cases[] = {
        {3, "bob#pw", "status=4 username=bob password=pw"},
        {0, "#pw", "status=0 username= password=pw"},
        {0, "", "status=0 username= password="},
        {6, "\xC3\xA9l\xC3\xA9" "a#x", "status=7 username=\xC3\xA9l\xC3\xA9" "a password=x"},
    };
    for (const Case& c : cases) {
        const int32_t login = InputQuery::LoginASync("u", "p");
        Stage();
        ASSERT_TRUE(InputQuery::SetUserNamePassword(login, c.length, c.answer)) << c.answer;
        maps.clear();
        Stage();
        EXPECT_EQ(maps, std::vector<std::string>{"id=" + std::to_string(login) + " " + c.map}) << c.answer;
    }
}

// The player answers after the game has gone to another room: the instance
// that asked is gone with its room, and the dialog event reaches the
// instances that exist then (here one of the new room), not the freed one.
TEST_F(DialogQueue, AnAnswerAfterARoomChangeReachesTheInstancesOfTheNewRoom)
{
    const Asm ask = Call("show_question_async", {Str("Stay?")}) + "popnull.v\n" + "pushi 7; pop.v.i self.mine\n" +
                    Call("room_goto_next") + "popnull.v\n";
    const Asm asker = Say("asker got", "push.v self.mine\n");
    const Asm listener = Say("listener got", Found("status")) + Call("game_end") + "popnull.v\n";
    const std::string game = "header { version 17; room_order 0 1 }\ncode {\n"
                             "entry \"ask\" { asm {\n" + ask + "exit\n} }\n"
                             "entry \"asker\" { asm {\n" + asker + "exit\n} }\n"
                             "entry \"listener\" { asm {\n" + listener + "exit\n} }\n"
                             "}\nobjects { object \"asking\" { event create 0 \"ask\"; event other 63 \"asker\" }\n"
                             "object \"listening\" { event other 63 \"listener\" } }\n"
                             "rooms { room \"first\" { instance { object 0; id 100001 }; creation_order 100001 }\n"
                             "room \"second\" { instance { object 1; id 100002 }; creation_order 100002 } }\n";
    solvane::harness::RunOptions options;
    options.frames = 30;
    int64_t answeredAt = -1;
    options.beforeTick = [&](int64_t frame, HeadlessHost&) {
        Platform_SetBackend(&kLater);  // in place of the host's, which answers at once
        if (frame == 10 && shown.size() == 1) {
            EXPECT_TRUE(InputQuery::SetResult(shown[0].id, 1, "1"));
            answeredAt = frame;
        }
    };
    const solvane::harness::RunResult run = solvane::harness::RunDescription(game, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(answeredAt, 10) << "the question was shown once before frame 10\n" << run.log;
    EXPECT_EQ(From(run, "> "), std::vector<std::string>{"> listener got 1"}) << run.log;
}
