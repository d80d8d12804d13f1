// The flexpanel struct: descriptions given as JSON text and as structs
// build the same nodes, the written struct holds exactly the members whose
// values differ from the defaults, spelled as the reader takes them, and
// bad descriptions fail with their messages.
#include <algorithm>

#include <json-c/json.h>

#include "FlexPanelCalls.h"
#include "ui/FlexPanelStruct.h"
#include "ui/UILayerContainer.h"

namespace {

using namespace flextest;
using Members = std::map<std::string, std::string>;

// Checks the way from a description to a flex-panel node and back to a struct, and what happens
// when the description is wrong. RoundTrip makes a node from JSON, writes its struct, makes a
// second node from that struct and requires both nodes to write the same members, which it returns
// for comparison with a table. Other tests read the values through the style getters or hand a
// description to a node that already exists. Reading the errors also takes them out, so each check
// sees only what was raised since the last one.
class FlexPanelStruct : public FlexPanelCalls {
protected:
    // The struct a description gives, and the struct that struct gives again.
    Members RoundTrip(const char* json)
    {
        const int32_t first = Make(json);
        // The written struct is kept as a value because it is used twice: its members are the
        // result, and the struct itself is the description of the second node.
        RValue written = Call("flexpanel_node_get_struct", {Node(first)});
        const Members members = MembersOf(written.pObj);
        RValue again = Call("flexpanel_create_node", {written});
        // The handle is the low 32 bits of the returned reference; the mask drops what lies above
        // them.
        Track(int32_t(again.v64 & 0xFFFFFFFF));
        // The second struct is compared with the first and not with the JSON, because the first
        // writing may change the spelling: 33.333% becomes 33.33%, and only from there on must the
        // text stay the same.
        EXPECT_EQ(StructOfNode(int32_t(again.v64 & 0xFFFFFFFF)), members) << json << " read back from its struct";
        return members;
    }
};

TEST_F(FlexPanelStruct, WritesOnlyWhatDiffersFromTheDefaults)
{
    struct Case {
        const char* json;
        Members written;
    };
    // The right side is the whole struct, so an extra member fails a row just as a missing one
    // does. Other spellings come back under one name: rowGap as gapRow, borderWidth as border, and
    // marginInline as marginLeft and marginRight. An unknown name such as "middle" leaves the
    // default and writes nothing, while the text "x" as a height counts as 0 and is written.
    const Case cases[] = {
        {"{}", {}},
        {"{\"width\":\"50%\"}", {{"width", "string 50%"}}},
        {"{\"width\":\"33.333%\"}", {{"width", "string 33.33%"}}},
        {"{\"width\":\"auto\",\"flexBasis\":\"auto\"}", {}},
        {"{\"minWidth\":\"auto\"}", {{"minWidth", "number 0"}}},
        {"{\"width\":\"12px\",\"height\":\"x\"}", {{"width", "number 12"}, {"height", "number 0"}}},
        {"{\"alignItems\":\"baseline\",\"alignSelf\":5,\"justifyContent\":\"middle\"}", {}},
        {"{\"flexWrap\":\"initial\",\"alignContent\":\"initial\"}", {{"alignContent", "string stretch"}}},
        {"{\"marginInline\":4}", {{"marginLeft", "number 4"}, {"marginRight", "number 4"}}},
        {"{\"position\":\"absolute\",\"left\":\"10%\",\"bottom\":2}",
         {{"positionType", "string absolute"}, {"left", "string 10%"}, {"bottom", "number 2"}}},
        {"{\"rowGap\":3,\"gapColumn\":1,\"gap\":7}", {{"gapRow", "number 3"}, {"gapColumn", "number 1"}, {"gap", "number 7"}}},
        {"{\"borderWidth\":2,\"borderTop\":1,\"paddingHorizontal\":\"25%\",\"marginEnd\":-3}",
         {{"border", "number 2"}, {"borderTop", "number 1"}, {"paddingHorizontal", "string 25%"}, {"marginEnd", "number -3"}}},
        {"{\"name\":\"hud\",\"flexDirection\":\"row-reverse\",\"justifyContent\":\"space-evenly\","
         "\"alignItems\":\"center\",\"alignSelf\":\"flex-end\",\"display\":\"none\",\"direction\":\"rtl\","
         "\"flexGrow\":2,\"flexShrink\":1,\"flex\":3,\"aspectRatio\":1.5,\"flexBasis\":40,\"flexWrap\":\"wrap-reverse\","
         "\"maxHeight\":90,\"minHeight\":\"5%\",\"maxWidth\":\"100%\",\"height\":8}",
         {{"name", "string hud"},           {"flexDirection", "string row-reverse"},
          {"justifyContent", "string space-evenly"}, {"alignItems", "string center"},
          {"alignSelf", "string flex-end"}, {"display", "string none"},
          {"direction", "string rtl"},      {"flexGrow", "number 2"},
          {"flexShrink", "number 1"},         {"flex", "number 3"},
          {"aspectRatio", "number 1.50"},     {"flexBasis", "number 40"},
          {"flexWrap", "string wrap-reverse"}, {"maxHeight", "number 90"},
          {"minHeight", "string 5%"},       {"maxWidth", "string 100%"},
          {"height", "number 8"}}},
        {"{\"clipContent\":true}", {{"clipContent", "bool 1"}, {"layerElements", "array [  ]"}}},
        {"{\"nodes\":[{},{\"name\":\"b\"}]}", {{"nodes", "array [ {  },{ name : \"b\" } ]"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(RoundTrip(c.json), c.written);
        EXPECT_TRUE(Errors().empty());
    }
}

// Looks at the values through the getters instead of the written struct. The units are Yoga's
// numbers: 0 undefined, 1 points, 2 percent, 3 auto.
TEST_F(FlexPanelStruct, ReadValuesReachYoga)
{
    const int32_t n = Make("{\"width\":\"33.333%\",\"height\":\"auto\",\"minWidth\":\"auto\",\"margin\":\"7%\"}");
    EXPECT_EQ(StructOf("flexpanel_node_style_get_width", {Node(n)}),
              (Members{{"value", "number 33.33"}, {"unit", "number 2"}}));
    // Auto carries no number, so the value is NaN and only the unit tells it from an unset one.
    EXPECT_EQ(StructOf("flexpanel_node_style_get_height", {Node(n)}),
              (Members{{"value", "number NaN"}, {"unit", "number 3"}}));
    // A minimum width of auto is stored as 0 points, which is why it is written as the number 0 in
    // the table above while an auto width is not written.
    EXPECT_EQ(StructOf("flexpanel_node_style_get_min_width", {Node(n)}),
              (Members{{"value", "number 0"}, {"unit", "number 1"}}));
    // Edge 8 is Yoga's edge for all sides, the one a plain "margin" key sets.
    EXPECT_EQ(StructOf("flexpanel_node_style_get_margin", {Node(n), Num(8)}),
              (Members{{"value", "number 7"}, {"unit", "number 2"}}));
    // An edge position of all edges writes as "position", which reads back
    // as a position type name and so changes nothing.
    Call("flexpanel_node_style_set_position", {Node(n), Num(8), Num(5), Num(1)});
    Members written = StructOfNode(n);
    EXPECT_EQ(written["position"], "number 5");
}

TEST_F(FlexPanelStruct, BadDescriptionsFailWithTheirMessages)
{
    json_tokener_error parseError = json_tokener_success;
    // The same broken text is given to json-c directly, only for its error code, so that the
    // expected message below follows the library's own wording.
    json_object* none = json_tokener_parse_verbose("{", &parseError);
    EXPECT_EQ(none, nullptr);
    struct Case {
        const char* json;
        std::string error;
    };
    // The unknown keys stand at different depths: foo in the outer struct, bar two levels down.
    // The last two rows are valid JSON but no struct, and they raise no error at all.
    const Case cases[] = {
        {"{\"data\":3}", "flexpanel data must be a struct"},
        {"{\"nodes\":3}", "'nodes' property in flexpanel data must be an array"},
        {"{\"layerElements\":{}}", "'layerElements' property in flexpanel data must be an array"},
        {"{\"foo\":1,\"nodes\":[{\"width\":10}]}", "unknown flexpanel style key foo"},
        {"{\"nodes\":[{},{\"nodes\":[{\"bar\":true}]}]}", "unknown flexpanel style key bar"},
        {"{\"hadOverflow\":false}", "unknown flexpanel style key hadOverflow"},
        {"{", std::string("json parsing error - ") + json_tokener_error_desc(parseError)},
        {"[1,2]", ""},
        {"5", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const int32_t n = Make(c.json);
        if (c.error.empty())
            EXPECT_TRUE(Errors().empty());
        else
            EXPECT_EQ(OneError(), c.error);
        // A bad description does not stop the node from being made, so the caller gets a usable
        // handle even after an error.
        EXPECT_GE(n, 0) << "the node exists all the same";
    }
    // The tree is built before the unknown key is reported.
    const int32_t withChild = Make("{\"foo\":1,\"nodes\":[{\"width\":10}]}");
    // Takes the expected error out of the list before the child is looked up.
    Errors();
    const int32_t child = HandleOf("flexpanel_node_get_child", {Node(withChild), Num(0)});
    EXPECT_EQ(StructOfNode(child), (Members{{"width", "number 10"}}));
    // The message outlives both the reading of the errors and the calls made since, and the same
    // text with a line end was also printed.
    EXPECT_EQ(std::string(g_FLEXPANEL_InitError), "unknown flexpanel style key foo");
    EXPECT_NE(std::find(m_lines.begin(), m_lines.end(), "unknown flexpanel style key foo\n"), m_lines.end());
}

TEST_F(FlexPanelStruct, AStructHoldingItselfIsRefusedBeforeAnyNodeIsMade)
{
    RValue self;
    QXObjectBase* object = JS_NewPlainStruct(&self);
    RValue list = testsupport::ArrayOf({self});
    // This closes the loop: the struct holds the array and the array holds the struct, so a reader
    // without a depth limit would never come to an end.
    object->Add("nodes", list, 0);
    RELEASE_RValue(&list);
    const int32_t n = Make();
    // The count is also the next handle to be given. Deleting a node does not lower it, so the
    // node made from the looping struct gets the handle stored in before.
    const int32_t before = g_flexpanelCount;
    Call("flexpanel_delete_node", {Node(n)});
    RValue made = Call("flexpanel_create_node", {self});
    RELEASE_RValue(&made);
    Track(before);
    EXPECT_EQ(OneError(), "flexpanel data is nested more than " + std::to_string(kFlexPanelMaxDepth) + " nodes deep");
    // Had children been made on the way down to the limit, the count would have risen by more than
    // one.
    EXPECT_EQ(g_flexpanelCount, before + 1) << "only the node itself";
    // A deep but acceptable tree is built whole.
    std::string deep;
    for (int i = 0; i < 10; ++i) deep += "{\"nodes\":[";
    deep += "{}";
    for (int i = 0; i < 10; ++i) deep += "]}";
    const int32_t top = Make(deep.c_str());
    EXPECT_TRUE(Errors().empty());
    // Ten nested levels and the empty struct in the middle make eleven nodes, with the handles top
    // to top + 10, so the next free one is top + 11.
    EXPECT_EQ(g_flexpanelCount, top + 11);
}

TEST_F(FlexPanelStruct, NodesReplaceTheChildrenAndPanelsComeWithClipOrElements)
{
    const int32_t n = Make("{\"nodes\":[{},{},{}]}");
    std::vector<int32_t> old;
    // The old children's handles are taken first, because after the replacement they can no longer
    // be reached from the node.
    for (int i = 0; i < 3; ++i) old.push_back(HandleOf("flexpanel_node_get_child", {Node(n), Num(i)}));
    RValue json = Str("{\"nodes\":[{},{}],\"display\":\"none\",\"layerElements\":[]}");
    // The first node made by the call below gets this handle, which is how the new children are
    // told from the old ones.
    const int32_t before = g_flexpanelCount;
    FLEXPANEL_Handle_Struct(FLEXPANEL_Node(n), &json);
    RELEASE_RValue(&json);
    Track(before);
    EXPECT_EQ(Number("flexpanel_node_get_num_children", {Node(n)}), 2);
    EXPECT_EQ(HandleOf("flexpanel_node_get_child", {Node(n), Num(0)}), before);
    for (int32_t h : old) EXPECT_EQ(HandleOf("flexpanel_node_get_parent", {Node(h)}), -1) << "detached, alive";
    // The layerElements key is enough to give the node a panel, even with an empty array.
    qb::uilayer::UILayerContainer* panel = FLEXPANEL_Get_UILayer_Container(FLEXPANEL_Node(n));
    ASSERT_NE(panel, nullptr);
    // Hidden: its room elements are hidden whenever they are made or shown.
    EXPECT_EQ(Number("flexpanel_node_style_get_display", {Node(n)}), 1);
    // The description has no clipContent key, so clipping stays off although the panel was made.
    EXPECT_FALSE(panel->get_clip_content());
    // Style display flex shows the panel again; a node without a panel only
    // changes its style.
    Call("flexpanel_node_style_set_display", {Node(n), Num(0)});
    EXPECT_EQ(Number("flexpanel_node_style_get_display", {Node(n)}), 0);
    // The same pointer shows that changing the display style keeps the panel and does not make a
    // new one.
    EXPECT_EQ(FLEXPANEL_Get_UILayer_Container(FLEXPANEL_Node(n)), panel);
    Call("flexpanel_node_style_set_display", {Node(old[0]), Num(1)});
    EXPECT_EQ(Number("flexpanel_node_style_get_display", {Node(old[0])}), 1);
    EXPECT_EQ(FLEXPANEL_Get_UILayer_Container(FLEXPANEL_Node(old[0])), nullptr);
    EXPECT_TRUE(Errors().empty());
}

} // namespace
