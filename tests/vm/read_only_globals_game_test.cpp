// The read-only built-in globals that tell the time, the frame rate, the
// running event and the application surface, each read by game code and
// judged against what the game or the test sees otherwise: the C library's
// calendar around the run, the test's monotonic clock around each line, the
// frames the game itself counted, the object and event whose code runs,
// and the surface the surface functions report as the draw target.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness/GameHarness.h"
#include "vm/InterpreterFixture.h"

namespace {

constexpr int kSpeed = 60;
constexpr int kFrames = 150;  // two and a half seconds at that speed

std::string Text(const std::string& text) { return "push.s \"" + text + "\"; conv.s.v"; }
std::string Var(const std::string& name) { return "push.v " + name; }

// Game code that shows the values the pieces push, each as its text.
std::string Show(std::initializer_list<std::string> pieces)
{
    std::string code = "  " + Text("");
    for (const std::string& piece : pieces) code += "; " + piece + "; call string, 1; add.v.v";
    return code + "; call show_debug_message, 1; popnull.v\n";
}

// "ev EVENT object_index event_object event_action event_type event_number"
std::string ShowEvent(const char* event)
{
    return Show({Text(std::string("ev ") + event + " "), Var("self.object_index"), Text(" "), Var("builtin.event_object"),
                 Text(" "), Var("builtin.event_action"), Text(" "), Var("builtin.event_type"), Text(" "),
                 Var("builtin.event_number")});
}

std::string Game()
{
    std::string calendar = Show({Text("cal "), Var("builtin.current_year"), Text(" "), Var("builtin.current_month"),
                                 Text(" "), Var("builtin.current_day"), Text(" "), Var("builtin.current_weekday"),
                                 Text(" "), Var("builtin.current_hour"), Text(" "), Var("builtin.current_minute"),
                                 Text(" "), Var("builtin.current_second"), Text(" "), "call date_get_timezone, 0"});
    return "header { version 17; room_order 0; max_instance_id 100100 }\n"
           "global_init { code \"init\" }\n"
           "code {\n"
           "entry \"init\" { asm {\n" + calendar + "  exit\n} }\n"
           "entry \"base_create\" { asm {\n" + ShowEvent("create") + "  exit\n} }\n"
           "entry \"child_step\" { asm {\n" + ShowEvent("step") +
           Show({Text("t "), Var("builtin.current_time"), Text(" "), Var("builtin.fps")}) + "  exit\n} }\n"
           "entry \"child_draw\" { asm {\n" + ShowEvent("draw") +
           Show({Text("surf "), Var("builtin.application_surface"), Text(" "), "call surface_get_target, 0", Text(" "),
                 Var("builtin.application_surface") + "; call surface_exists, 1"}) +
           "  exit\n} }\n"
           "}\n"
           "objects {\n"
           "  object \"obj_base\" { event create 0 \"base_create\" }\n"
           "  object \"obj_child\" { parent \"obj_base\"; event step 0 \"child_step\"; event draw 0 \"child_draw\" }\n"
           "}\n"
           "rooms { room \"rm\" { size 64 48; speed " + std::to_string(kSpeed) + "\n"
           "  instance { object 0; id 100001 }; instance { object 1; id 100002 }\n"
           "  creation_order 100001 100002\n"
           "  layer \"Things\" { id 1; depth 0; instances 100001 100002 }\n"
           "} }\n";
}

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

struct Line {
    std::string text;
    double at;  // the test's clock when the line was written, ms
};

TEST(ReadOnlyGlobalsGame, EachReadsWhatTheGameSeesOtherwise)
{
    std::vector<Line> lines;
    double runStart = 0;
    time_t before = 0, after = 0;
    vmtest::RunOnScriptThread([&] {
        solvane::harness::RunOptions options;
        options.frames = kFrames;
        options.paced = true;
        options.onLine = [&](const std::string& line) {
            std::string text = line;
            while (!text.empty() && text.back() == '\n') text.pop_back();
            lines.push_back({text, NowMs()});
        };
        before = std::time(nullptr);
        runStart = NowMs();
        const solvane::harness::RunResult run = solvane::harness::RunDescription(Game().c_str(), options);
        after = std::time(nullptr);
        ASSERT_EQ(run.exitStatus, 0) << run.log;
    });

    std::vector<std::string> events;  // the distinct "ev" lines, in order
    std::vector<const Line*> stepMarks, times, surfaces;
    const Line* calendar = nullptr;
    for (const Line& line : lines) {
        if (line.text.rfind("ev ", 0) == 0) {
            if (line.text.rfind("ev step", 0) == 0) stepMarks.push_back(&line);
            if (std::find(events.begin(), events.end(), line.text) == events.end()) events.push_back(line.text);
        } else if (line.text.rfind("t ", 0) == 0) {
            times.push_back(&line);
        } else if (line.text.rfind("surf ", 0) == 0) {
            surfaces.push_back(&line);
        } else if (line.text.rfind("cal ", 0) == 0) {
            calendar = &line;
        }
    }

    // event_object is the object whose event runs, the parent for an
    // inherited one; event_action the only action of each event; next to
    // object_index, event_type and event_number.
    const std::vector<std::string> expectedEvents = {
        "ev create ref object obj_base ref object obj_base 0 0 0",   // the parent's own create
        "ev create ref object obj_child ref object obj_base 0 0 0",  // the child runs the inherited create
        "ev step ref object obj_child ref object obj_child 0 3 0",
        "ev draw ref object obj_child ref object obj_child 0 8 0",
    };
    EXPECT_EQ(events, expectedEvents);

    // The calendar fields are those of one moment of the run, in the zone
    // the date functions report (0: local time).
    ASSERT_NE(calendar, nullptr);
    const std::vector<std::string> cal = Words(calendar->text);
    ASSERT_EQ(cal.size(), 9u) << calendar->text;
    bool matched = false;
    for (time_t t = before; t <= after && !matched; ++t) {
        std::tm fields{};
        if (cal[8] == "0")
            localtime_r(&t, &fields);
        else
            gmtime_r(&t, &fields);
        const std::vector<std::string> expected = {
            std::to_string(fields.tm_year + 1900), std::to_string(fields.tm_mon + 1), std::to_string(fields.tm_mday),
            std::to_string(fields.tm_wday),        std::to_string(fields.tm_hour),    std::to_string(fields.tm_min),
            std::to_string(fields.tm_sec)};
        matched = std::vector<std::string>(cal.begin() + 1, cal.begin() + 8) == expected;
    }
    EXPECT_TRUE(matched) << calendar->text << " is no moment between the run's start and end";

    // current_time: milliseconds of the clock that starts with the run,
    // read between the step's first line and its second.
    ASSERT_EQ(times.size(), stepMarks.size());
    ASSERT_GE(times.size(), size_t(kFrames - 5));
    std::vector<double> current, fps;
    for (const Line* line : times) {
        const std::vector<std::string> w = Words(line->text);
        ASSERT_EQ(w.size(), 3u) << line->text;
        current.push_back(std::stod(w[1]));
        fps.push_back(std::stod(w[2]));
    }
    EXPECT_GE(current.front(), 0);
    EXPECT_LE(current.front(), times.front()->at - runStart + 1);
    int outside = 0;
    for (size_t i = 0; i < current.size(); ++i)
        for (size_t j = i + 1; j < current.size(); ++j) {
            const double elapsed = current[j] - current[i];
            if (elapsed < stepMarks[j]->at - times[i]->at - 1 || elapsed > times[j]->at - stepMarks[i]->at + 1) {
                if (outside++ == 0)
                    ADD_FAILURE() << "current_time " << current[i] << " then " << current[j] << " while the test's clock moved "
                                  << stepMarks[j]->at - times[i]->at << " to " << times[j]->at - stepMarks[i]->at << " ms";
            }
        }
    EXPECT_EQ(outside, 0);

    // fps: 0 through the first whole second, then the frames counted in the
    // previous whole second of the same clock. The first frame of each
    // second may have started in the one before, so it is left out, and a
    // count may be off by one at either end.
    std::map<int, int> framesInSecond;
    for (double c : current) ++framesInSecond[int(c) / 1000];
    ASSERT_GE(framesInSecond.size(), 3u);
    const int firstSecond = framesInSecond.begin()->first;
    for (size_t k = 0; k < current.size(); ++k) {
        const int second = int(current[k]) / 1000;
        if (second == firstSecond) {
            EXPECT_EQ(fps[k], 0) << "frame " << k << " at " << current[k] << " ms";
            continue;
        }
        if (k > 0 && int(current[k - 1]) / 1000 != second) continue;
        const auto previous = framesInSecond.find(second - 1);
        const int counted = previous == framesInSecond.end() ? 0 : previous->second;
        EXPECT_NEAR(fps[k], counted, 2) << "frame " << k << " at " << current[k] << " ms";
    }
    EXPECT_GT(fps.back(), 0);
    EXPECT_LE(fps.back(), kSpeed + 1);

    // application_surface is the surface the draw events draw on.
    ASSERT_FALSE(surfaces.empty());
    for (const Line* line : surfaces) {
        const std::vector<std::string> w = Words(line->text);
        ASSERT_EQ(w.size(), 6u) << line->text;
        EXPECT_EQ(w[1] + " " + w[2], "ref surface") << line->text;
        EXPECT_EQ(w[3], w[4]) << line->text;
        EXPECT_EQ(w[5], "1") << line->text;
        EXPECT_GE(std::stoi(w[3]), 0) << line->text;
    }
}

} // namespace
