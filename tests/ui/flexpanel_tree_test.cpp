// Flex-panel nodes and trees through their script functions: handles that
// are never reused, deleting with and without the subtree, searching by name
// and hash, data structs, the rounding scale, and the refusals of bad nodes
// and bad insertions.
#include <cmath>

#include "FlexPanelCalls.h"
#include "core/VariableSlots.h"

namespace {

using namespace flextest;

// Makes, searches, changes, lays out and deletes trees through the script functions, with nothing
// added to the shared fixture. The tests keep handles as plain integers and wrap them with Node
// for a call; HandleOf gives a handle back, or -1 where there is no such node. OneError takes out
// the error of a refused call, so a later check for no errors covers only the calls made after it.
// The tests then ask for parents and child counts, to see that a refusal left the tree as it was.
class FlexPanelTree : public FlexPanelCalls {};

TEST_F(FlexPanelTree, HandlesRiseAndADeletedHandleStaysInvalid)
{
    const int32_t a = Make();
    const int32_t b = Make();
    EXPECT_EQ(b, a + 1);
    Call("flexpanel_delete_node", {Node(a)});
    EXPECT_TRUE(Errors().empty());
    const int32_t c = Make();
    EXPECT_EQ(c, b + 1) << "a deleted handle is never given again";
    Call("flexpanel_node_get_num_children", {Node(a)});
    // The number after "max is" is the count of handles ever given, not of living nodes: deleting
    // a did not lower it.
    EXPECT_EQ(OneError(), "flexpanel_node_get_num_children argument 1 invalid reference to (flexpanel) - requested " +
                              std::to_string(a) + " max is " + std::to_string(g_flexpanelCount));
    // The table grows by half its size, to at least ten entries, keeping
    // every live node.
    for (int i = 0; i < 12; ++i) Make();
    // The test makes fifteen nodes in all, more than the smallest table of ten entries holds. That
    // b still answers below shows that its entry survived.
    EXPECT_GE(g_flexpanelCapacity, g_flexpanelCount);
    EXPECT_EQ(Number("flexpanel_node_get_num_children", {Node(b)}), 0);
}

TEST_F(FlexPanelTree, BadNodeArgumentsAreRefused)
{
    const int32_t dead = Make();
    Call("flexpanel_delete_node", {Node(dead)});
    // No row below makes a node, so this text stays right for the whole loop. It is both the count
    // in the messages and the first handle not yet given.
    const std::string next = std::to_string(g_flexpanelCount);
    struct Case {
        RValue arg;
        std::string error;
    };
    // The first and last rows fail by their type, and the message names the type found. The others
    // have a fitting type but no living node: below the range, just past its end, and deleted.
    Case cases[] = {
        {Undef(), "flexpanel_node_get_name argument 1 incorrect type (undefined) expecting a flexpanel"},
        {Num(-1), "flexpanel_node_get_name argument 1 invalid reference to (flexpanel) - requested -1 max is " + next},
        {Num(double(g_flexpanelCount)),
         "flexpanel_node_get_name argument 1 invalid reference to (flexpanel) - requested " + next + " max is " + next},
        {Node(dead), "flexpanel_node_get_name argument 1 invalid reference to (flexpanel) - requested " +
                         std::to_string(dead) + " max is " + next},
        {testsupport::Ref(REF_SPRITE, 0), "flexpanel_node_get_name argument 1 incorrect type (sprite) expecting a flexpanel"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.error);
        Call("flexpanel_node_get_name", {c.arg});
        EXPECT_EQ(OneError(), c.error);
    }
    // A plain number is a handle.
    const int32_t live = Make("{\"name\":\"n\"}");
    RValue name = Call("flexpanel_node_get_name", {Num(live)});
    EXPECT_EQ(testsupport::Shown(name), "string n");
    RELEASE_RValue(&name);
}

TEST_F(FlexPanelTree, DeleteKeepsOrFreesTheSubtree)
{
    const int32_t root = Make("{\"nodes\":[{\"name\":\"a\"},{\"name\":\"b\",\"nodes\":[{}]}]}");
    // The handles are fetched while the root still lives, because the children cannot be looked up
    // through it once it is deleted.
    const int32_t a = HandleOf("flexpanel_node_get_child", {Node(root), Num(0)});
    const int32_t b = HandleOf("flexpanel_node_get_child", {Node(root), Num(1)});
    const int32_t bChild = HandleOf("flexpanel_node_get_child", {Node(b), Num(0)});
    // Stops here if a lookup gave -1, since the later calls would otherwise fail for reasons that
    // have nothing to do with deleting.
    ASSERT_GE(a, 0);
    ASSERT_GE(bChild, 0);
    Call("flexpanel_delete_node", {Node(root)});
    EXPECT_EQ(HandleOf("flexpanel_node_get_parent", {Node(a)}), -1) << "a child of a plain delete is a root";
    // A plain delete frees only the node named: b has lost its parent but keeps its own child.
    EXPECT_EQ(Number("flexpanel_node_get_num_children", {Node(b)}), 1);
    // The second argument asks for the subtree as well, so this takes bChild along with b.
    Call("flexpanel_delete_node", {Node(b), Bool(true)});
    EXPECT_TRUE(Errors().empty());
    for (int32_t gone : {b, bChild}) {
        Call("flexpanel_delete_node", {Node(gone)});
        // Deleting has a message of its own for a dead handle, other than the invalid reference
        // given by the functions that read a node.
        EXPECT_EQ(OneError(), "Flexpanel node has already been deleted");
    }
    Call("flexpanel_delete_node", {Undef()});
    EXPECT_EQ(OneError(), "Flexpanel node has already been deleted");
    // The handle a still works, so deleting its former parent and its former sibling did not touch
    // it.
    EXPECT_EQ(Number("flexpanel_node_get_num_children", {Node(a)}), 0);
}

TEST_F(FlexPanelTree, SearchesByNameAndHashFromTheNodeItself)
{
    const int32_t root = Make("{\"name\":\"x\",\"nodes\":[{\"name\":\"y\",\"nodes\":[{\"name\":\"x\"},{\"name\":\"z\"}]}]}");
    // Two nodes are named x. The search begins at the given node, so the root is found before the
    // one two levels down.
    EXPECT_EQ(HandleOf("flexpanel_node_get_child", {Node(root), Str("x")}), root);
    const int32_t y = HandleOf("flexpanel_node_get_child", {Node(root), Str("y")});
    const int32_t z = HandleOf("flexpanel_node_get_child", {Node(root), Str("z")});
    EXPECT_EQ(HandleOf("flexpanel_node_get_parent", {Node(z)}), y);
    // A number is an index among the direct children and not a name. The root has one child, so 5
    // and -1 find nothing, and neither raises an error that stops the call from giving -1.
    EXPECT_EQ(HandleOf("flexpanel_node_get_child", {Node(root), Num(5)}), -1);
    EXPECT_EQ(HandleOf("flexpanel_node_get_child", {Node(root), Num(-1)}), -1);
    EXPECT_EQ(HandleOf("flexpanel_node_get_child", {Node(root), Str("none")}), -1);
    // The hash of a name is the slot number that the variable table gives it, so the test takes it
    // from there. The search accepts that number or the name itself.
    const double zHash = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "z");
    EXPECT_EQ(HandleOf("flexpanel_node_get_child_hash", {Node(root), Num(zHash)}), z);
    EXPECT_EQ(HandleOf("flexpanel_node_get_child_hash", {Node(root), Str("z")}), z);
    // Renamed, the old hash no longer finds it.
    Call("flexpanel_node_set_name", {Node(z), Str("w")});
    EXPECT_EQ(HandleOf("flexpanel_node_get_child_hash", {Node(root), Num(zHash)}), -1);
    EXPECT_EQ(HandleOf("flexpanel_node_get_child", {Node(root), Str("w")}), z);
    // An unnamed node has hash 0.
    const int32_t unnamed = Make();
    EXPECT_EQ(HandleOf("flexpanel_node_get_child_hash", {Node(unnamed), Num(0)}), unnamed);
    RValue name = Call("flexpanel_node_get_name", {Node(unnamed)});
    // A node without a name gives undefined and not an empty string.
    EXPECT_EQ(name.Kind(), VALUE_UNDEFINED);
}

TEST_F(FlexPanelTree, InsertAndRemoveKeepTheTreeATree)
{
    const int32_t parent = Make("{\"nodes\":[{},{}]}");
    const int32_t other = Make();
    const int32_t child = Make();
    // With two children the allowed indexes are 0 to 2, where 2 appends. So 3 and -1 are refused,
    // and the child stays free for the insertion that follows them.
    Call("flexpanel_node_insert_child", {Node(parent), Node(child), Num(3)});
    EXPECT_EQ(OneError(), "cannot insert child at index 3, only 2 children in this node");
    Call("flexpanel_node_insert_child", {Node(parent), Node(child), Num(-1)});
    EXPECT_EQ(OneError(), "cannot insert child at index -1, only 2 children in this node");
    Call("flexpanel_node_insert_child", {Node(parent), Node(child), Num(2)});
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(HandleOf("flexpanel_node_get_child", {Node(parent), Num(2)}), child);
    // A node has at most one parent: moving it takes a removal from the old parent first, as the
    // calls below do.
    Call("flexpanel_node_insert_child", {Node(other), Node(child), Num(0)});
    EXPECT_EQ(OneError(), "cannot insert child that is already added to another flexpanel node");
    // The child belongs to parent and not to other, so this is refused and the child stays where
    // it was.
    Call("flexpanel_node_remove_child", {Node(other), Node(child)});
    EXPECT_EQ(OneError(), "flexpanel_node_remove_child() called with child which is not a direct child of root");
    Call("flexpanel_node_remove_child", {Node(parent), Node(child)});
    Call("flexpanel_node_insert_child", {Node(other), Node(child), Num(0)});
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(HandleOf("flexpanel_node_get_parent", {Node(child)}), other);
    // A node never goes below itself: not into itself, not into a node of
    // its own subtree.
    Call("flexpanel_node_insert_child", {Node(other), Node(other), Num(0)});
    EXPECT_EQ(OneError(), "cannot insert a flexpanel node into itself or into one of its own children");
    // At this point child lies below other, so putting other into child would close a loop in
    // which neither node has a root above it.
    Call("flexpanel_node_insert_child", {Node(child), Node(other), Num(0)});
    EXPECT_EQ(OneError(), "cannot insert a flexpanel node into itself or into one of its own children");
    EXPECT_EQ(HandleOf("flexpanel_node_get_parent", {Node(other)}), -1);
    EXPECT_EQ(Number("flexpanel_node_get_num_children", {Node(child)}), 0);
    Call("flexpanel_node_remove_all_children", {Node(parent)});
    // Drops whatever the call raised without looking at it; only the empty list of children is
    // tested.
    Errors();
    EXPECT_EQ(Number("flexpanel_node_get_num_children", {Node(parent)}), 0);
}

TEST_F(FlexPanelTree, DataIsOneStructUntilAStructReplacesIt)
{
    const int32_t n = Make();
    // The struct is made without anyone having set it, and the second call must give the same
    // object, so a script can store members in it and find them again.
    QXObjectBase* first = m_calls.CallObject("flexpanel_node_get_data", {Node(n)});
    QXObjectBase* again = m_calls.CallObject("flexpanel_node_get_data", {Node(n)});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, again);
    // A number is no struct: the call is ignored without an error, and the first struct stays.
    Call("flexpanel_node_set_data", {Node(n), Num(5)});
    EXPECT_EQ(m_calls.CallObject("flexpanel_node_get_data", {Node(n)}), first);
    RValue other;
    QXObjectBase* replacement = JS_NewPlainStruct(&other);
    replacement->Add("k", 7, 0);
    Call("flexpanel_node_set_data", {Node(n), other});
    // The pointers are compared, so the node must hand back the very struct it was given and not a
    // copy.
    EXPECT_EQ(m_calls.CallObject("flexpanel_node_get_data", {Node(n)}), replacement);
    EXPECT_EQ(StructOfNode(n)["data"], "struct { k : 7 }");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(FlexPanelTree, RoundingScaleMustBeFiniteAndNotNegative)
{
    EXPECT_EQ(Number("flexpanel_get_rounding_scale", {}), 1);
    for (double bad : {-1.0, std::nan(""), double(INFINITY)}) {
        Call("flexpanel_set_rounding_scale", {Num(bad)});
        EXPECT_EQ(OneError(), "rounding scale factor must be a finite non-negative number") << bad;
    }
    // Zero is allowed, and negative zero passes as well because it does not compare as less than
    // zero.
    for (double good : {0.0, -0.0, 2.0}) {
        Call("flexpanel_set_rounding_scale", {Num(good)});
        EXPECT_TRUE(Errors().empty()) << good;
        EXPECT_EQ(Number("flexpanel_get_rounding_scale", {}), good);
    }
    // The scale is set without naming a node, so the 2 left by the loop is put back to the 1 that
    // the test found at its start.
    Call("flexpanel_set_rounding_scale", {Num(1)});
}

// A row of three children laid out by hand: widths 50, 30 and the rest
// grown, each with a margin of 5, inside a root with padding 10.
TEST_F(FlexPanelTree, LayoutPositionsAreRelativeUnlessAskedOtherwise)
{
    const int32_t root = Make(
        "{\"flexDirection\":\"row\",\"padding\":10,\"nodes\":["
        "{\"width\":50,\"height\":20,\"margin\":5},"
        "{\"width\":30,\"margin\":5,\"nodes\":[{\"name\":\"inner\",\"top\":3,\"height\":4}]},"
        "{\"flexGrow\":1,\"margin\":5}]}");
    // The arguments are the root, the width 200, the height 100 and the direction, where 1 is left
    // to right in Yoga.
    Call("flexpanel_calculate_layout", {Node(root), Num(200), Num(100), Num(1)});
    ASSERT_TRUE(Errors().empty());
    const int32_t second = HandleOf("flexpanel_node_get_child", {Node(root), Num(1)});
    const int32_t third = HandleOf("flexpanel_node_get_child", {Node(root), Num(2)});
    const int32_t inner = HandleOf("flexpanel_node_get_child", {Node(root), Str("inner")});
    // The optional second argument decides what the position is relative to; it is left out by
    // default, so that case can be tested too.
    auto pos = [&](int32_t h, std::vector<RValue> more = {}) {
        std::vector<RValue> args{Node(h)};
        for (RValue& v : more) args.push_back(v);
        return StructOf("flexpanel_node_layout_get_position", std::move(args));
    };
    // 10 + 5 + 50 + 5 + 5 = 75; stretch height 100 - 2*10 - 2*5 = 70.
    std::map<std::string, std::string> s = pos(second);
    EXPECT_EQ(s["left"], "number 75");
    EXPECT_EQ(s["top"], "number 15");
    EXPECT_EQ(s["width"], "number 30");
    EXPECT_EQ(s["height"], "number 70");
    // Right and bottom only have to be present; no numbers are expected of them.
    EXPECT_EQ(s.count("right"), 1u);
    EXPECT_EQ(s.count("bottom"), 1u);
    EXPECT_EQ(s["marginLeft"], "number 5");
    EXPECT_EQ(s["paddingTop"], "number 0");
    EXPECT_EQ(s["direction"], "number 1");
    EXPECT_EQ(s["hadOverflow"], "bool 0");
    // The number of members is fixed as well, so one that is added or lost fails here even if none
    // of the checks above names it.
    EXPECT_EQ(s.size(), 16u);
    // The grown child takes what is left.
    s = pos(third);
    EXPECT_EQ(s["left"], "number 115");  // 75 + 30 + 5 + 5
    EXPECT_EQ(s["width"], "number 70");  // 200 - 115 - 5 - 10
    EXPECT_EQ(pos(inner)["top"], "number 3");
    // Leaving the argument out, passing undefined and passing true all mean relative to the
    // parent, so the 3 from the description comes back each time.
    EXPECT_EQ(pos(inner, {Undef()})["top"], "number 3");
    EXPECT_EQ(pos(inner, {Bool(true)})["top"], "number 3");
    // With false the parent's own offset is added: the top is 15 + 3 = 18, and the left is the
    // parent's 75, since inner has no left offset.
    s = pos(inner, {Bool(false)});
    EXPECT_EQ(s["top"], "number 18");
    EXPECT_EQ(s["left"], "number 75");
    // Unconstrained, the root fits its content: 20 + 60 + 40 + 10 wide,
    // 20 + the first child's 30 high.
    Call("flexpanel_calculate_layout", {Node(root), Undef(), Undef(), Num(0)});
    s = pos(root);
    // With no offered width there is nothing left to grow into, so the third child is 0 wide and
    // adds only its two margins of 5.
    EXPECT_EQ(s["width"], "number 130");
    EXPECT_EQ(s["height"], "number 50");
}

} // namespace
