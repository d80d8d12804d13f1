// The draw events of a frame in a packed game, in the order the room
// drawing runs them: pre-draw once; draw begin, draw and draw end per
// visible view; post-draw; then GUI begin, draw GUI and GUI end. Each event
// prints its kind and the view being drawn.
#include <gtest/gtest.h>

#include <string>

#include "LifeGame.h"
#include "room/GuiState.h"

namespace {

using lifetest::Entry;
using lifetest::Lines;
using lifetest::SayValue;

struct DrawEvent {
    int subtype;
    const char* kind;
};

constexpr DrawEvent kEvents[] = {{76, "pre-draw"}, {72, "draw begin"}, {0, "draw"},    {73, "draw end"},
                                 {77, "post-draw"}, {74, "gui begin"}, {64, "gui"},    {75, "gui end"}};

// Two instances of one object, 100001 on a deeper layer than 100002 (so
// drawn first); `roomSettings` gives the views.
std::string Game(const std::string& roomSettings)
{
    std::string code = "code {\n", events;
    for (const DrawEvent& e : kEvents) {
        const std::string name = std::string("ev") + std::to_string(e.subtype);
        code += Entry(name, SayValue(std::string(e.kind) + " view ", "pushbuiltin view_current"));
        events += "event draw " + std::to_string(e.subtype) + " \"" + name + "\"; ";
    }
    code += "}\n";
    return "header { version 17; room_order 0 }\n" + code + "objects { object \"o\" { " + events +
           "} }\n"
           "rooms { room \"rm\" { size 64 48\n" +
           roomSettings +
           "  instance { at 4 4; object 0; id 100001 }\n"
           "  instance { at 8 8; object 0; id 100002 }\n"
           "  creation_order 100001 100002\n"
           "  layer \"Back\" { id 1; depth 100; instances 100001 }\n"
           "  layer \"Front\" { id 2; depth 0; instances 100002 }\n"
           "} }\n";
}

// The lines printed during the second frame (the room is running by then).
Lines SecondFrame(const solvane::harness::RunResult& run)
{
    const Lines all = lifetest::Transcript(run);
    Lines out;
    bool inside = false;
    for (const std::string& line : all) {
        if (line.rfind("frame ", 0) == 0) {
            inside = line == "frame 2";
            continue;
        }
        if (inside) out.push_back(line);
    }
    return out;
}

// Both instances' lines for each event kind in turn, in layer order.
Lines Expected(const std::vector<std::pair<const char*, int>>& steps)
{
    Lines out;
    for (const auto& [kind, view] : steps)
        for (const char* id : {"100001", "100002"})
            out.push_back(std::string(id) + " " + kind + " view " + std::to_string(view));
    return out;
}

TEST(RoomDrawEvents, OrderWithViewsOffAndOn)
{
    const std::string views =
        "  flags views\n"
        "  view { visible on; view 0 0 32 48; port 0 0 32 48 }\n"
        "  view { visible off; view 0 0 32 48; port 0 0 32 48 }\n"
        "  view { visible on; view 32 0 32 48; port 32 0 32 48 }\n";
    struct Case {
        const char* what;
        std::string settings;
        Lines expected;
    } cases[] = {
        {"views off", "",
         Expected({{"pre-draw", 0}, {"draw begin", 0}, {"draw", 0}, {"draw end", 0}, {"post-draw", 0},
                   {"gui begin", 0}, {"gui", 0}, {"gui end", 0}})},
        {"views 0 and 2 visible", views,
         Expected({{"pre-draw", 0}, {"draw begin", 0}, {"draw", 0}, {"draw end", 0}, {"draw begin", 2}, {"draw", 2},
                   {"draw end", 2}, {"post-draw", 0}, {"gui begin", 0}, {"gui", 0}, {"gui end", 0}})},
        // Views on, none visible: nothing of the room is drawn.
        {"views on, none visible", "  flags views\n  view { visible off; port 0 0 32 48 }\n",
         Expected({{"pre-draw", 0}, {"post-draw", 0}, {"gui begin", 0}, {"gui", 0}, {"gui end", 0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = lifetest::Run(Game(c.settings), 3);
        EXPECT_EQ(run.exitStatus, 0) << run.log;
        EXPECT_EQ(SecondFrame(run), c.expected) << run.log;
    }
}

TEST(RoomDrawEvents, NoVisibleViewKeepsThePortScalePositive)
{
    float scaleX = 0, scaleY = 0;
    const auto run = lifetest::Run(Game("  flags views\n  view { visible off; port 0 0 32 48 }\n"), 3, {},
                                   [&](int64_t) { scaleX = DisplayScaleX, scaleY = DisplayScaleY; });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(scaleX, 1.0f);
    EXPECT_EQ(scaleY, 1.0f);
}

} // namespace
