// Mistakes in the rooms directive of a game description are reported at
// their line instead of writing a broken chunk.
#include <gtest/gtest.h>

#include <string>

#include "gamedata/description/Description.h"

namespace {

// Packs a set of small rooms blocks, each holding one mistake, and checks that packing fails with
// an error containing the expected line number and message.
TEST(RoomsDescription, MistakesAreReportedAtTheirLine)
{
    const struct {
        const char* body;
        const char* error;
    } cases[] = {
        {"room \"r\" {\n instance { at 1 2 } }", ":3: an instance needs its object"},
        {"room \"r\" {\n instance { object \"hero\" } }", ":3: an instance names its object by index"},
        {"room \"r\" { layer \"l\" { instances 1\n background { } } }", ":3: this layer's kind is already set on line 2"},
        {"room \"r\" { layer \"l\" {\n tilemap 0 2 2 { cells 1 2 3 } } }", ":3: a 2 x 2 tilemap needs 4 cells, found 3"},
        {"room \"r\" { size 1 2\n size 3 4 }", ":3: size is already given on line 2"},
        {"room \"r\" {\n bogus 1 }", ":3: unknown statement 'bogus' in a room"},
        {"room \"r\" {\n flags sideways }", ":3: unknown room flag 'sideways'"},
        {"room \"r\" {\n creation_code \"nope\" }", ":3: no code entry named 'nope'"},
        {"room \"r\" { view {\n port 1 2 3 } }", ":3: port takes 4 arguments, found 3"},
        {"room \"r\" { layer \"l\" {\n property shiny \"a\" \"b\" } }", ":3: expected a number, found 'shiny'"},
    };
    for (const auto& c : cases) {
        const auto r = solvane::gamedata::PackDescription(std::string("rooms {\n") + c.body + "\n}", "game");
        // A body that packs without error ends the whole test here, leaving later cases unrun,
        // while a wrong message below lets the loop continue.
        ASSERT_FALSE(r.ok()) << c.body;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.body << "\n" << r.error;
    }
}

} // namespace
