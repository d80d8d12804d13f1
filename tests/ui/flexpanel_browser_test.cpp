// Layouts against a real browser: flex_browser.py makes 50 random flex trees
// and has headless Chromium lay them out as HTML with the flex panels'
// defaults in CSS; the same trees built from their flexpanel descriptions
// and laid out here must put every node within half a pixel of the
// browser's box. Skips, saying so, when Chromium is not installed.
//
// The CSS defaults are Yoga's: a column, position relative, border-box
// sizes, no shrinking, no automatic minimum size, lines packed at the
// start. Where Yoga itself departs from the browser the trees keep out of
// its way (flex_browser.py's make_node says how): it shrinks items in
// proportion to their basis with padding and border (the browser: without),
// takes a basis only from a parent of known main size, sizes a parent by its
// content as if it had to fit the space around it, lays out the one item of
// a line that both grows and shrinks from no basis, sizes a parent from its
// items' unclamped sizes, lets a maximum beat a larger minimum, places the
// items of wrapped lines by their border boxes (margins left out) and
// reversed lines from the outer edge, stretches the unaligned items of an
// empty line, and spreads the negative space of an overflowing line for
// space-around and space-evenly (FLEX_ALL=1 puts those two back).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "FlexPanelCalls.h"

namespace {

using namespace flextest;

struct Box {
    double left, top, width, height;
    bool hidden;
};
struct Tree {
    int index = 0;
    double width = 0, height = 0;
    std::string json;
    std::vector<Box> boxes;
};

// The trees and the browser's boxes, or the script's one line when it
// could not run (status in *status).
std::vector<Tree> BrowserTrees(int seed, int count, int* status, std::string* said)
{
    const std::string command = "python3 '" + std::string(SOLVANE_SOURCE_DIR) + "/tests/ui/flex_browser.py' " +
                                std::to_string(seed) + " " + std::to_string(count);
    std::vector<Tree> trees;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *status = -1;
        return trees;
    }
    std::string line;
    char buffer[8192];
    while (fgets(buffer, sizeof buffer, pipe)) {
        line += buffer;
        if (line.empty() || line.back() != '\n') continue;
        line.pop_back();
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "tree") {
            trees.emplace_back();
            words >> trees.back().index >> trees.back().width >> trees.back().height;
        } else if (word == "json" && !trees.empty()) {
            trees.back().json = line.substr(5);
        } else if (word == "box" && !trees.empty()) {
            Box b{};
            int hidden = 0;
            words >> b.left >> b.top >> b.width >> b.height >> hidden;
            b.hidden = hidden != 0;
            trees.back().boxes.push_back(b);
        } else if (word != "end") {
            *said += line + "\n";
        }
        line.clear();
    }
    const int raw = pclose(pipe);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return trees;
}

class FlexPanelBrowser : public FlexPanelCalls {
protected:
    // Every node of the tree in pre-order.
    void PreOrder(int32_t node, std::vector<int32_t>* out)
    {
        out->push_back(node);
        const int n = int(Number("flexpanel_node_get_num_children", {Node(node)}));
        for (int i = 0; i < n; ++i) PreOrder(HandleOf("flexpanel_node_get_child", {Node(node), Num(i)}), out);
    }
    double Member(const std::map<std::string, std::string>& s, const char* key)
    {
        auto it = s.find(key);
        if (it == s.end()) return -1e9;
        return std::strtod(it->second.c_str() + it->second.find(' ') + 1, nullptr);  // after the kind
    }
};

TEST_F(FlexPanelBrowser, FiftyRandomTreesMatchChromium)
{
    int status = 0;
    std::string said;
    // FLEX_SEED picks other trees.
    const char* seed = std::getenv("FLEX_SEED");
    const std::vector<Tree> trees = BrowserTrees(seed ? std::atoi(seed) : 70, 50, &status, &said);
    if (status == 3) GTEST_SKIP() << said;
    ASSERT_EQ(status, 0) << said;
    ASSERT_EQ(trees.size(), 50u) << said;
    // Chromium lays out in fractions of a pixel; Yoga's rounding to whole
    // pixels is turned off to compare like with like.
    Call("flexpanel_set_rounding_scale", {Num(0)});
    size_t nodes = 0;
    for (const Tree& tree : trees) {
        SCOPED_TRACE("tree " + std::to_string(tree.index) + ": " + tree.json);
        const int32_t root = Make(tree.json.c_str());
        ASSERT_TRUE(Errors().empty());
        Call("flexpanel_calculate_layout", {Node(root), Num(tree.width), Num(tree.height), Num(1)});
        std::vector<int32_t> order;
        PreOrder(root, &order);
        ASSERT_EQ(order.size(), tree.boxes.size());
        std::string wrong;
        int wrongCount = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            const Box& want = tree.boxes[i];
            const auto got = StructOf("flexpanel_node_layout_get_position", {Node(order[i]), Bool(false)});
            const double have[4] = {Member(got, "left"), Member(got, "top"), Member(got, "width"), Member(got, "height")};
            const double expect[4] = {want.left, want.top, want.width, want.height};
            // A node not displayed has no place in the browser, only its
            // empty size.
            bool same = true;
            for (int k = want.hidden ? 2 : 0; k < 4; ++k) same = same && std::fabs(have[k] - expect[k]) <= 0.5;
            if (!same && wrongCount++ < 3) {
                char line[256];
                std::snprintf(line, sizeof line, "  node %zu: %g,%g %gx%g, the browser %g,%g %gx%g\n", i, have[0], have[1],
                              have[2], have[3], expect[0], expect[1], expect[2], expect[3]);
                wrong += line;
            }
            ++nodes;
        }
        if (wrongCount) ADD_FAILURE() << wrongCount << " of " << order.size() << " nodes differ:\n" << wrong;
        Call("flexpanel_delete_node", {Node(root), Bool(true)});
    }
    Call("flexpanel_set_rounding_scale", {Num(1)});
    EXPECT_GT(nodes, 300u);
}

} // namespace
