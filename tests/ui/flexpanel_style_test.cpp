// The style functions: each setter's unit rules, the margin and padding
// refusals, and indexes and enumeration numbers outside Yoga's ranges,
// which change nothing and read as NaN.
#include <cmath>

#include "FlexPanelCalls.h"

namespace {

using namespace flextest;
using Members = std::map<std::string, std::string>;

// Calls the style setters by their script names and reads the results back through the matching
// getters. The helpers turn a getter's struct into the same text pairs that V builds, so value and
// unit are compared together. Units, edges 0 to 8 and gutters 0 to 2 are Yoga's numbers. A setter
// may refuse a number with an error or ignore it silently, so the tests look both at the errors
// and at the value that is left.
class FlexPanelStyle : public FlexPanelCalls {
protected:
    Members Value(const char* getter, int32_t n) { return StructOf(getter, {Node(n)}); }
    // The edge is a double, as a script would pass it, so numbers far outside the range such as
    // 1e9 can be tried too.
    Members EdgeValue(const char* getter, int32_t n, double edge) { return StructOf(getter, {Node(n), Num(edge)}); }
    // V("40", 1) gives "number 40" and "number 1". The value stays text so that NaN can be
    // compared, which as a number is not equal even to itself.
    static Members V(const char* value, int unit) { return {{"value", std::string("number ") + value}, {"unit", "number " + std::to_string(unit)}}; }
};

// The rows run in order on one node, and several depend on the row before. A setter that ignores
// its call is seen by the older value still being there, so moving or removing a row can change
// what a later one proves.
TEST_F(FlexPanelStyle, SizeSettersFollowTheirUnitRules)
{
    const int32_t n = Make();
    struct Case {
        const char* setter;
        std::vector<RValue> args;  // after the node
        const char* getter;
        Members expected;
    };
    std::vector<Case> cases;
    cases.push_back({"flexpanel_node_style_set_width", {Num(40), Num(1)}, "flexpanel_node_style_get_width", V("40", 1)});
    // Unit 0 makes the width auto, unit 3, and does not leave it undefined; the 40 is dropped.
    cases.push_back({"flexpanel_node_style_set_width", {Num(40), Num(0)}, "flexpanel_node_style_get_width", V("NaN", 3)});
    cases.push_back({"flexpanel_node_style_set_height", {Num(25), Num(2)}, "flexpanel_node_style_get_height", V("25", 2)});
    cases.push_back({"flexpanel_node_style_set_flex_basis", {Num(9), Num(1)}, "flexpanel_node_style_get_flex_basis", V("9", 1)});
    // Flex basis ignores unit 0: the 9 points of the row before remain, and the 50 is not taken.
    cases.push_back({"flexpanel_node_style_set_flex_basis", {Num(50), Num(0)}, "flexpanel_node_style_get_flex_basis", V("9", 1)});
    // Auto needs no number, so an undefined value raises no error here.
    cases.push_back({"flexpanel_node_style_set_flex_basis", {Undef(), Num(3)}, "flexpanel_node_style_get_flex_basis", V("NaN", 3)});
    cases.push_back({"flexpanel_node_style_set_max_width", {Num(60), Num(2)}, "flexpanel_node_style_get_max_width", V("60", 2)});
    cases.push_back({"flexpanel_node_style_set_max_width", {Undef(), Undef()}, "flexpanel_node_style_get_max_width", V("NaN", 0)});
    // Sets 60 points again, so that the next row has something to clear with unit 0.
    cases.push_back({"flexpanel_node_style_set_max_width", {Num(60), Num(1)}, "flexpanel_node_style_get_max_width", V("60", 1)});
    cases.push_back({"flexpanel_node_style_set_max_width", {Num(60), Num(0)}, "flexpanel_node_style_get_max_width", V("NaN", 0)});
    cases.push_back({"flexpanel_node_style_set_min_width", {Num(6), Num(1)}, "flexpanel_node_style_get_min_width", V("6", 1)});
    // Minimum width ignores unit 0 and keeps its 6 points, but an undefined unit in the next row
    // clears it.
    cases.push_back({"flexpanel_node_style_set_min_width", {Num(7), Num(0)}, "flexpanel_node_style_get_min_width", V("6", 1)});
    cases.push_back({"flexpanel_node_style_set_min_width", {Undef(), Undef()}, "flexpanel_node_style_get_min_width", V("NaN", 0)});
    cases.push_back({"flexpanel_node_style_set_min_height", {Num(3), Num(1)}, "flexpanel_node_style_get_min_height", V("3", 1)});
    // Minimum height differs from minimum width: unit 0 clears it.
    cases.push_back({"flexpanel_node_style_set_min_height", {Num(3), Num(0)}, "flexpanel_node_style_get_min_height", V("NaN", 0)});
    cases.push_back({"flexpanel_node_style_set_max_height", {Num(30), Num(1)}, "flexpanel_node_style_get_max_height", V("30", 1)});
    cases.push_back({"flexpanel_node_style_set_max_height", {Num(1), Undef()}, "flexpanel_node_style_get_max_height", V("NaN", 0)});
    // These two rows have an edge before the value and leave out the unit. The empty getter name
    // skips the check in the loop, since Value passes no edge; they are checked after it.
    cases.push_back({"flexpanel_node_style_set_margin", {Num(0), Num(4)}, "", {}});
    cases.push_back({"flexpanel_node_style_set_position", {Num(0), Num(5), Num(1)}, "", {}});
    for (Case& c : cases) {
        // The row number is added because the same setter stands in several rows and its name
        // alone would not tell which one failed.
        SCOPED_TRACE(std::string(c.setter) + " " + std::to_string(&c - cases.data()));
        std::vector<RValue> args{Node(n)};
        for (RValue& v : c.args) args.push_back(v);
        Call(c.setter, std::move(args));
        EXPECT_TRUE(Errors().empty());
        // Tests the first character, so an empty name means that there is nothing to read back.
        if (*c.getter) {
            EXPECT_EQ(Value(c.getter, n), c.expected);
        }
    }
    EXPECT_EQ(EdgeValue("flexpanel_node_style_get_margin", n, 0), V("4", 1)) << "three arguments set points";
    EXPECT_EQ(EdgeValue("flexpanel_node_style_get_position", n, 0), V("5", 1));
    // With unit 3 the margin becomes auto and the given 0 is dropped, so the value reads as NaN.
    Call("flexpanel_node_style_set_margin", {Node(n), Num(1), Num(0), Num(3)});
    EXPECT_EQ(EdgeValue("flexpanel_node_style_get_margin", n, 1), V("NaN", 3));
    // The left position still holds 5 points from the table; an undefined unit clears it.
    Call("flexpanel_node_style_set_position", {Node(n), Num(0), Num(0), Undef()});
    EXPECT_EQ(EdgeValue("flexpanel_node_style_get_position", n, 0), V("NaN", 0));
    // Max height reads its value even for an undefined unit; its siblings do not.
    Call("flexpanel_node_style_set_max_height", {Node(n), Undef(), Undef()});
    // Reading the errors empties the list, so the check after the next call sees only what that
    // call raised.
    EXPECT_EQ(Errors().size(), 1u);
    Call("flexpanel_node_style_set_min_height", {Node(n), Undef(), Undef()});
    EXPECT_TRUE(Errors().empty());
}

TEST_F(FlexPanelStyle, MarginAndPaddingRefuseBadEdgesAndUnits)
{
    const int32_t n = Make();
    struct Case {
        const char* setter;
        double edge, unit;
        std::string error;
    };
    // The allowed units differ: margin takes 1 to 3, as the auto margin in the test before shows,
    // while padding stops at 2 and refuses auto. For the edge, 9 and -1 lie just outside 0 to 8.
    const Case cases[] = {
        {"flexpanel_node_style_set_margin", 9, 1, "flexpanel_node_style_set_margin() - invalid edge parameter value"},
        {"flexpanel_node_style_set_margin", -1, 1, "flexpanel_node_style_set_margin() - invalid edge parameter value"},
        {"flexpanel_node_style_set_margin", 0, 0, "flexpanel_node_style_set_margin() - invalid unit parameter value"},
        {"flexpanel_node_style_set_margin", 0, 4, "flexpanel_node_style_set_margin() - invalid unit parameter value"},
        {"flexpanel_node_style_set_padding", 9, 1, "flexpanel_node_style_set_padding() - invalid edge parameter value"},
        {"flexpanel_node_style_set_padding", -1, 2, "flexpanel_node_style_set_padding() - invalid edge parameter value"},
        {"flexpanel_node_style_set_padding", 2, 3, "flexpanel_node_style_set_padding() - invalid unit parameter value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error + " " + std::to_string(c.edge));
        // The 11 is set nowhere else, so a refused call that still wrote its value would show up
        // in the loop below.
        Call(c.setter, {Node(n), Num(c.edge), Num(11), Num(c.unit)});
        EXPECT_EQ(OneError(), c.error);
    }
    // Nothing was changed by the refused calls.
    for (int edge = 0; edge <= 8; ++edge) {
        EXPECT_EQ(EdgeValue("flexpanel_node_style_get_margin", n, edge), V("NaN", 0)) << edge;
        EXPECT_EQ(EdgeValue("flexpanel_node_style_get_padding", n, edge), V("NaN", 0)) << edge;
    }
    // Every edge and unit that is allowed is taken.
    for (int edge = 0; edge <= 8; ++edge) {
        // Each edge gets its own number, and the units alternate: edge 3 is set to 4 percent, edge
        // 4 to 5 points. A value stored under the wrong edge would therefore not match.
        Call("flexpanel_node_style_set_padding", {Node(n), Num(edge), Num(edge + 1), Num(edge % 2 ? 2 : 1)});
        EXPECT_EQ(EdgeValue("flexpanel_node_style_get_padding", n, edge), V(std::to_string(edge + 1).c_str(), edge % 2 ? 2 : 1));
    }
    EXPECT_TRUE(Errors().empty());
}

// Unlike the edges and units of margin and padding, the numbers refused here raise no error, so
// only the unchanged value shows that the call had no effect.
TEST_F(FlexPanelStyle, NumbersOutsideYogasRangesChangeNothing)
{
    const int32_t n = Make();
    struct Case {
        const char* setter;
        const char* getter;
        double outside;
        double kept;
    };
    // The last column is the value of a fresh node, such as 4, stretch, for alignItems. Most
    // numbers in the column before it lie one past the end of Yoga's range; -1 and 100 try the
    // other side and a larger distance.
    const Case enums[] = {
        {"flexpanel_node_style_set_align_content", "flexpanel_node_style_get_align_content", 9, 1},
        {"flexpanel_node_style_set_align_items", "flexpanel_node_style_get_align_items", -1, 4},
        {"flexpanel_node_style_set_align_self", "flexpanel_node_style_get_align_self", 100, 0},
        {"flexpanel_node_style_set_display", "flexpanel_node_style_get_display", 2, 0},
        {"flexpanel_node_style_set_flex_direction", "flexpanel_node_style_get_flex_direction", 4, 0},
        {"flexpanel_node_style_set_flex_wrap", "flexpanel_node_style_get_flex_wrap", 3, 0},
        {"flexpanel_node_style_set_justify_content", "flexpanel_node_style_get_justify_content", 6, 0},
        {"flexpanel_node_style_set_direction", "flexpanel_node_style_get_direction", 3, 0},
        {"flexpanel_node_style_set_position_type", "flexpanel_node_style_get_position_type", 3, 1},
    };
    for (const Case& c : enums) {
        SCOPED_TRACE(c.setter);
        Call(c.setter, {Node(n), Num(c.outside)});
        EXPECT_EQ(Number(c.getter, {Node(n)}), c.kept);
        // Picks 1 where the default is 0, and otherwise 0, so the new number always differs from
        // the default and a setter that does nothing would be caught.
        Call(c.setter, {Node(n), Num(c.kept == 0 ? 1 : 0)});
        EXPECT_EQ(Number(c.getter, {Node(n)}), c.kept == 0 ? 1 : 0) << "a number in range is taken";
    }
    // The gutters are 0 to 2, so both numbers lie one step outside. The getter refuses them too
    // and gives NaN.
    for (double gutter : {-1.0, 3.0}) {
        Call("flexpanel_node_style_set_gap", {Node(n), Num(gutter), Num(4)});
        EXPECT_TRUE(std::isnan(Number("flexpanel_node_style_get_gap", {Node(n), Num(gutter)})));
    }
    for (double edge : {-1.0, 9.0, 1e9}) {
        Call("flexpanel_node_style_set_border", {Node(n), Num(edge), Num(4)});
        EXPECT_TRUE(std::isnan(Number("flexpanel_node_style_get_border", {Node(n), Num(edge)})));
        Call("flexpanel_node_style_set_position", {Node(n), Num(edge), Num(4), Num(1)});
        EXPECT_EQ(EdgeValue("flexpanel_node_style_get_position", n, edge), V("NaN", 0));
        // No margin was set in this test; this asks only that the getter gives an undefined value
        // for an edge outside the range.
        EXPECT_EQ(EdgeValue("flexpanel_node_style_get_margin", n, edge), V("NaN", 0));
    }
    EXPECT_TRUE(Errors().empty());
    // These nine members are the in-range numbers set in the first loop: 1 for alignSelf is
    // flex-start, 0 for positionType is static. No gap, border or position member appears, so the
    // calls with bad edges and gutters left nothing behind.
    EXPECT_EQ(StructOfNode(n), (Members{{"alignContent", "string auto"},
                                        {"alignItems", "string auto"},
                                        {"alignSelf", "string flex-start"},
                                        {"display", "string none"},
                                        {"flexDirection", "string column-reverse"},
                                        {"flexWrap", "string wrap"},
                                        {"justifyContent", "string center"},
                                        {"direction", "string ltr"},
                                        {"positionType", "string static"}}));
    // Gap and border in range, and the plain number setters.
    Call("flexpanel_node_style_set_gap", {Node(n), Num(1), Num(6)});
    EXPECT_EQ(Number("flexpanel_node_style_get_gap", {Node(n), Num(1)}), 6);
    Call("flexpanel_node_style_set_border", {Node(n), Num(3), Num(2)});
    EXPECT_EQ(Number("flexpanel_node_style_get_border", {Node(n), Num(3)}), 2);
    // Unset numbers do not all read alike: aspect ratio and flex give NaN, while grow and shrink
    // give 0.
    EXPECT_TRUE(std::isnan(Number("flexpanel_node_style_get_aspect_ratio", {Node(n)})));
    EXPECT_TRUE(std::isnan(Number("flexpanel_node_style_get_flex", {Node(n)})));
    EXPECT_EQ(Number("flexpanel_node_style_get_flex_grow", {Node(n)}), 0);
    EXPECT_EQ(Number("flexpanel_node_style_get_flex_shrink", {Node(n)}), 0);
    Call("flexpanel_node_style_set_flex_grow", {Node(n), Num(2.5)});
    EXPECT_EQ(Number("flexpanel_node_style_get_flex_grow", {Node(n)}), 2.5);
}

// Yoga packs whole style numbers by casting them to 32-bit integers, which
// infinities and numbers past 2^31 do not survive: they are held to 1e9.
TEST_F(FlexPanelStyle, NumbersBeyondYogasRangeAreHeldToABillion)
{
    // The three members come in by different ways: text holding an infinity, a plain JSON number,
    // and a percentage text. Each of them must be held to the limit.
    const int32_t n = Make("{\"flexGrow\":\"inf\",\"width\":1e300,\"margin\":\"-1e40%\"}");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Number("flexpanel_node_style_get_flex_grow", {Node(n)}), 1e9);
    EXPECT_EQ(Value("flexpanel_node_style_get_width", n), V("1000000000", 1));
    // The limit works on both sides and keeps the sign and the unit: -1e40% becomes -1000000000
    // percent.
    EXPECT_EQ(EdgeValue("flexpanel_node_style_get_margin", n, 8), V("-1000000000", 2));
    // The setters hold their numbers as well, not only the reader of descriptions.
    Call("flexpanel_node_style_set_height", {Node(n), Num(-INFINITY), Num(1)});
    EXPECT_EQ(Value("flexpanel_node_style_get_height", n), V("-1000000000", 1));
    Call("flexpanel_node_style_set_border", {Node(n), Num(0), Num(3e9)});
    EXPECT_EQ(Number("flexpanel_node_style_get_border", {Node(n), Num(0)}), 1e9);
    // Lays out the node with these extreme numbers and no offered size. No result is expected from
    // it except that the layout ends without an error.
    Call("flexpanel_calculate_layout", {Node(n), Undef(), Undef(), Num(1)});
    EXPECT_TRUE(Errors().empty());
}

} // namespace
