// The collision R-tree: randomised boxes answered exactly as a scan of every
// box answers, through moves, removals with stale boxes and line searches;
// the node invariants after each phase; the quadratic split and the
// reinsertion of underfull nodes; and the node pool's recycling.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "object/CollisionTreeNodes.h"
#include "object/Instance.h"

namespace {

// Entries are instances of no object, made only to be placed in the tree
// (which keeps each one's leaf in it).
class Tags {
public:
    explicit Tags(size_t n)
    {
        m_instances.reserve(n);
        for (size_t i = 0; i < n; ++i)
            m_instances.push_back(std::make_unique<CInstance>(0.0f, 0.0f, kFirstId + int(i), -1, false));
    }
    CInstance* operator[](size_t i) { return m_instances[i].get(); }
    size_t Index(CInstance* tag) const { return size_t(tag->m_ID - kFirstId); }

private:
    static constexpr int kFirstId = 5000001;
    std::vector<std::unique_ptr<CInstance>> m_instances;
};

bool Overlaps(const RTreeRect& a, const RTreeRect& b)
{
    return !(a.minX > b.maxX || b.minX > a.maxX || a.minY > b.maxY || b.minY > a.maxY);
}

bool Contains(const RTreeRect& outer, const RTreeRect& inner)
{
    return outer.minX <= inner.minX && outer.minY <= inner.minY && outer.maxX >= inner.maxX &&
           outer.maxY >= inner.maxY;
}

using Entries = std::map<CInstance*, RTreeRect>;

// Checks the node invariants below node and collects its entries.
void CheckNode(const RTreeNode* node, bool isRoot, Entries& found)
{
    ASSERT_LE(node->count, kRTreeMaxBranches);
    if (!isRoot) {
        ASSERT_GE(node->count, kRTreeMinBranches);
    }
    ASSERT_GE(node->level, 0);
    for (int i = 0; i < node->count; ++i) {
        const RTreeBranch b = node->Branch(i);
        if (node->IsLeaf()) {
            ASSERT_TRUE(found.emplace(b.data, b.rect).second) << "an entry appears twice";
            continue;
        }
        ASSERT_NE(b.child, nullptr);
        ASSERT_EQ(b.child->level, node->level - 1);
        ASSERT_EQ(b.child->parent, node) << "a removal could not climb from this child";
        ASSERT_EQ(b.child->slotInParent, i);
        ASSERT_TRUE(Contains(b.rect, RTree::NodeCover(b.child))) << "a branch does not cover its child";
        CheckNode(b.child, false, found);
    }
}

void ExpectTreeHolds(const RTree& tree, const Entries& expected)
{
    Entries found;
    CheckNode(tree.m_root, true, found);
    ASSERT_EQ(found.size(), expected.size());
    for (const auto& [tag, rect] : expected) {
        auto it = found.find(tag);
        ASSERT_NE(it, found.end());
        EXPECT_EQ(it->second.minX, rect.minX);
        EXPECT_EQ(it->second.maxY, rect.maxY);
    }
}

bool Collect(CInstance* instance, void* context)
{
    static_cast<std::vector<CInstance*>*>(context)->push_back(instance);
    return true;
}

std::set<CInstance*> Query(RTree& tree, const RTreeRect& rect)
{
    std::vector<CInstance*> hits;
    int count = 0;
    EXPECT_EQ(tree.Search(tree.m_root, rect, count, Collect, &hits), 1);
    EXPECT_EQ(size_t(count), hits.size());
    std::set<CInstance*> unique(hits.begin(), hits.end());
    EXPECT_EQ(unique.size(), hits.size()) << "an entry reported twice";
    return unique;
}

std::set<CInstance*> Scan(const Entries& entries, const RTreeRect& rect)
{
    std::set<CInstance*> hits;
    for (const auto& [tag, box] : entries)
        if (Overlaps(box, rect)) hits.insert(tag);
    return hits;
}

bool CollectLine(CInstance* instance, void* context, float, float, float, float)
{
    static_cast<std::vector<CInstance*>*>(context)->push_back(instance);
    return true;
}

// What the line test says of one box alone, through a one-entry leaf.
bool LineMeets(RTree& tree, const RTreeRect& box, float x0, float y0, float dx, float dy)
{
    RTreeNode leaf{};
    leaf.level = 0;
    leaf.count = 1;
    leaf.SetRect(0, box);
    int hits = 0;
    tree.SearchLine(&leaf, x0, y0, dx, dy, hits, nullptr, nullptr);
    return hits == 1;
}

class RandomBoxes {
public:
    explicit RandomBoxes(uint32_t seed) : m_random(seed) {}
    RTreeRect Box()
    {
        const float x = Coord(), y = Coord();
        const float w = Size(), h = Size();
        return {x, y, x + w, y + h};
    }
    float Coord() { return float(std::uniform_int_distribution<int>(0, 4000)(m_random)) * 0.5f; }
    float Size() { return float(std::uniform_int_distribution<int>(0, 120)(m_random)) * 0.25f; }
    size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }

private:
    std::mt19937 m_random;
};

void ExpectQueriesMatchScan(RTree& tree, const Entries& entries, RandomBoxes& random, int queries)
{
    for (int q = 0; q < queries; ++q) {
        RTreeRect rect = random.Box();
        rect.maxX += random.Size() * 4.0f;
        rect.maxY += random.Size() * 4.0f;
        ASSERT_EQ(Query(tree, rect), Scan(entries, rect)) << "query " << q;
    }
}

TEST(CollisionTree, AnswersAsAScanThroughInsertsMovesAndRemovals)
{
    constexpr size_t kCount = 4000;
    Tags tags(kCount + 1);  // the last is never inserted
    RTree tree;
    RandomBoxes random(20261214);
    Entries entries;
    for (size_t i = 0; i < kCount; ++i) {
        const RTreeRect box = random.Box();
        tree.Insert(box, tags[i]);
        entries[tags[i]] = box;
    }
    ExpectTreeHolds(tree, entries);
    ExpectQueriesMatchScan(tree, entries, random, 300);

    // Moves: out under the old box, in under the new one.
    for (int m = 0; m < 3000; ++m) {
        CInstance* tag = tags[random.Pick(kCount)];
        ASSERT_TRUE(tree.Remove(entries[tag], tag));
        const RTreeRect box = random.Box();
        tree.Insert(box, tag);
        entries[tag] = box;
    }
    ExpectTreeHolds(tree, entries);
    ExpectQueriesMatchScan(tree, entries, random, 300);

    // Removals, half of them given a box the entry no longer has: the whole
    // tree is searched instead.
    for (int r = 0; r < 3000 && !entries.empty(); ++r) {
        auto it = std::next(entries.begin(), long(random.Pick(entries.size())));
        const RTreeRect given = (r % 2) ? random.Box() : it->second;
        ASSERT_TRUE(tree.Remove(given, it->first)) << "removal " << r;
        entries.erase(it);
    }
    ExpectTreeHolds(tree, entries);
    ExpectQueriesMatchScan(tree, entries, random, 300);

    // An entry that is not there is reported as not found, the tree intact.
    EXPECT_FALSE(tree.Remove({0, 0, 5000, 5000}, tags[kCount]));
    ExpectTreeHolds(tree, entries);
    for (auto it = entries.begin(); it != entries.end();) {
        ASSERT_TRUE(tree.Remove(it->second, it->first));
        it = entries.erase(it);
    }
    EXPECT_TRUE(tree.m_root->IsLeaf());
    EXPECT_EQ(tree.m_root->count, 0);
}

TEST(CollisionTree, LineSearchLosesNothingToTheInnerNodes)
{
    constexpr size_t kCount = 3000;
    Tags tags(kCount);
    RTree tree;
    RandomBoxes random(7);
    Entries entries;
    for (size_t i = 0; i < kCount; ++i) {
        const RTreeRect box = random.Box();
        tree.Insert(box, tags[i]);
        entries[tags[i]] = box;
    }
    for (int q = 0; q < 300; ++q) {
        const float x0 = random.Coord(), y0 = random.Coord();
        // Every fourth segment is vertical.
        const float dx = (q % 4 == 0) ? 0.0f : random.Coord() * 0.25f;
        const float dy = random.Coord() * 0.25f - 250.0f;
        std::vector<CInstance*> hits;
        int count = 0;
        tree.SearchLine(tree.m_root, x0, y0, dx, dy, count, CollectLine, &hits);
        std::set<CInstance*> expected;
        for (const auto& [tag, box] : entries)
            if (LineMeets(tree, box, x0, y0, dx, dy)) expected.insert(tag);
        ASSERT_EQ(std::set<CInstance*>(hits.begin(), hits.end()), expected) << "segment " << q;
    }
}

TEST(CollisionTree, LineTestIncludesTheRightAndBottomPixel)
{
    RTree tree;
    const RTreeRect box{10, 10, 20, 20};
    struct Case {
        float x0, y0, dx, dy;
        bool meets;
    } cases[] = {
        {0, 15, 9.9f, 0, false},   // ends short of the left edge
        {0, 15, 10, 0, true},      // reaches it
        {20.5f, 0, 0, 30, true},   // vertical, inside the right pixel
        {21, 0, 0, 30, false},     // vertical, past it
        {0, 20.5f, 40, 0, true},   // horizontal through the bottom pixel
        {0, 21, 40, 0, false},
        {0, 0, 9, 30, false},      // diagonal passing left of the box
        {0, 30, 30, -30, true},    // diagonal through it
        {0, 0, 40, 5, false},      // clipped ends both above the top
    };
    for (const Case& c : cases)
        EXPECT_EQ(LineMeets(tree, box, c.x0, c.y0, c.dx, c.dy), c.meets)
            << "(" << c.x0 << ", " << c.y0 << ") + (" << c.dx << ", " << c.dy << ")";
}

std::set<size_t> LeafTags(const RTreeNode* leaf, const Tags& tags)
{
    std::set<size_t> out;
    for (int i = 0; i < leaf->count; ++i) out.insert(tags.Index(leaf->Data(i)));
    return out;
}

TEST(CollisionTree, SeventhBranchSplitsByTheQuadraticRule)
{
    Tags tags(7);
    RTree tree;
    // Two clusters far apart; the seeds are the two ends of the row.
    const RTreeRect boxes[7] = {{0, 0, 1, 1},       {2, 0, 3, 1},       {4, 0, 5, 1},      {100, 0, 101, 1},
                                {102, 0, 103, 1},   {104, 0, 105, 1},   {106, 0, 107, 1}};
    for (int i = 0; i < 6; ++i) tree.Insert(boxes[i], tags[i]);
    ASSERT_TRUE(tree.m_root->IsLeaf());
    tree.Insert(boxes[6], tags[6]);
    const RTreeNode* root = tree.m_root;
    ASSERT_EQ(root->level, 1);
    ASSERT_EQ(root->count, 2);
    EXPECT_EQ(LeafTags(root->Child(0), tags), (std::set<size_t>{0, 1, 2}));
    EXPECT_EQ(LeafTags(root->Child(1), tags), (std::set<size_t>{3, 4, 5, 6}));
    EXPECT_EQ(root->maxX[0], 5.0f);
    EXPECT_EQ(root->minX[1], 100.0f);
}

TEST(CollisionTree, SplitTiesGoToTheSmallerGroup)
{
    // Here two unassigned boxes grow the groups by the same difference; the
    // one preferring the group with fewer members is assigned first, which
    // decides where the rest go.
    Tags tags(7);
    RTree tree;
    const RTreeRect boxes[7] = {{11, 1, 13, 2}, {6, 2, 7, 3}, {4, 0, 5, 1}, {8, 1, 9, 2},
                                {6, 1, 7, 2},   {7, 1, 9, 2}, {5, 2, 7, 3}};
    for (int i = 0; i < 7; ++i) tree.Insert(boxes[i], tags[i]);
    const RTreeNode* root = tree.m_root;
    ASSERT_EQ(root->count, 2);
    EXPECT_EQ(LeafTags(root->Child(0), tags), (std::set<size_t>{0, 3, 4, 5}));
    EXPECT_EQ(LeafTags(root->Child(1), tags), (std::set<size_t>{1, 2, 6}));
}

TEST(CollisionTree, InsertionTiesGoToTheSmallerThenTheFirstBranch)
{
    struct Case {
        RTreeRect first, second, inserted;
        int expected;  // the leaf that takes the entry
    } cases[] = {
        {{0, 0, 100, 100}, {40, 40, 60, 60}, {45, 45, 50, 50}, 1},  // no growth either way: smaller area
        {{40, 40, 60, 60}, {0, 0, 100, 100}, {45, 45, 50, 50}, 0},
        {{0, 0, 10, 10}, {0, 0, 10, 10}, {2, 2, 3, 3}, 0},          // same area: lower index
        {{0, 0, 10, 10}, {20, 0, 30, 10}, {18, 0, 19, 10}, 1},     // least growth wins over area
    };
    for (const Case& c : cases) {
        Tags tags(5);
        RTree tree;
        RTreeNode* leaves[2];
        const RTreeRect covers[2] = {c.first, c.second};
        for (int l = 0; l < 2; ++l) {
            leaves[l] = tree.m_pool.Take();
            leaves[l]->level = 0;
            leaves[l]->count = 2;
            leaves[l]->SetBranch(0, {covers[l], nullptr, tags[size_t(l * 2)]});
            leaves[l]->SetBranch(1, {covers[l], nullptr, tags[size_t(l * 2 + 1)]});
        }
        RTreeNode* root = tree.m_root;
        root->level = 1;
        root->count = 2;
        root->SetBranch(0, {c.first, leaves[0], nullptr});
        root->SetBranch(1, {c.second, leaves[1], nullptr});
        tree.Insert(c.inserted, tags[4]);
        EXPECT_EQ(LeafTags(leaves[c.expected], tags).count(4), 1u) << "case expecting leaf " << c.expected;
    }
}

TEST(CollisionTree, UnderfullLeafIsReinsertedAndTheRootShrinks)
{
    Tags tags(7);
    RTree tree;
    const RTreeRect boxes[7] = {{0, 0, 1, 1},     {2, 0, 3, 1},     {4, 0, 5, 1},    {100, 0, 101, 1},
                                {102, 0, 103, 1}, {104, 0, 105, 1}, {106, 0, 107, 1}};
    for (int i = 0; i < 7; ++i) tree.Insert(boxes[i], tags[i]);
    ASSERT_EQ(tree.m_root->level, 1);
    // The left leaf keeps one entry after two removals: that entry moves to
    // the other leaf, the emptied leaf is recycled and the root, left with
    // one branch, gives way to its child.
    ASSERT_TRUE(tree.Remove(boxes[0], tags[0]));
    ASSERT_EQ(tree.m_root->level, 1);
    ASSERT_TRUE(tree.Remove(boxes[1], tags[1]));
    ASSERT_TRUE(tree.m_root->IsLeaf());
    EXPECT_EQ(LeafTags(tree.m_root, tags), (std::set<size_t>{2, 3, 4, 5, 6}));
}

TEST(CollisionTree, RemovalUnderABoxMissingThePathFindsNothing)
{
    Tags tags(7);
    RTree tree;
    const RTreeRect boxes[7] = {{0, 0, 1, 1},     {2, 0, 3, 1},     {4, 0, 5, 1},    {100, 0, 101, 1},
                                {102, 0, 103, 1}, {104, 0, 105, 1}, {106, 0, 107, 1}};
    Entries entries;
    for (int i = 0; i < 7; ++i) {
        tree.Insert(boxes[i], tags[size_t(i)]);
        entries[tags[size_t(i)]] = boxes[i];
    }
    ASSERT_EQ(tree.m_root->level, 1);
    // Under the other leaf's box the entry is not reached; the tree stays whole.
    EXPECT_EQ(tree.RemoveRect({100, 0, 107, 1}, tags[0], &tree.m_root), 1);
    ExpectTreeHolds(tree, entries);
    // Any box meeting its leaf's branch finds it, whatever the entry's own box.
    EXPECT_EQ(tree.RemoveRect({4, 1, 4, 1}, tags[0], &tree.m_root), 0);
    entries.erase(tags[0]);
    ExpectTreeHolds(tree, entries);
}

// Each entry keeps the leaf it was last given: another tree, or a tree
// made after the one holding it was deleted, must not follow that link.
TEST(CollisionTree, AnEntryOfAnotherOrADeletedTreeIsNotFound)
{
    Tags tags(1);
    const RTreeRect box{10, 10, 20, 20};
    auto first = std::make_unique<RTree>();
    first->Insert(box, tags[0]);
    RTree second;
    EXPECT_FALSE(second.Remove(box, tags[0]));
    first.reset();
    EXPECT_FALSE(second.Remove(box, tags[0]));
    RTree third;
    EXPECT_FALSE(third.Remove(box, tags[0]));
    third.Insert(box, tags[0]);
    EXPECT_TRUE(third.Remove(box, tags[0]));
    EXPECT_EQ(third.m_root->count, 0);
}

// A callback that removes an entry of the leaf being searched: the search
// goes on with the leaf as it is now.
TEST(CollisionTree, SearchTakesTheLeafAsACallbackLeftIt)
{
    struct Case {
        size_t removed;                // removed when the first entry is met
        std::vector<size_t> reported;  // in order
    } cases[] = {
        {1, {0, 2}},  // the last entry moves into the removed one's slot
        {2, {0, 1}},  // the leaf ends before the removed one
    };
    for (const Case& c : cases) {
        Tags tags(3);
        RTree tree;
        for (size_t i = 0; i < 3; ++i) tree.Insert({float(i), 0, float(i) + 1, 1}, tags[i]);
        struct Context {
            RTree* tree;
            Tags* tags;
            size_t removed;
            std::vector<size_t> reported;
        } context{&tree, &tags, c.removed, {}};
        int hits = 0;
        tree.Search(tree.m_root, {0, 0, 3, 1}, hits, [](CInstance* entry, void* raw) {
            auto* ctx = static_cast<Context*>(raw);
            ctx->reported.push_back(ctx->tags->Index(entry));
            if (ctx->reported.size() == 1) {
                CInstance* gone = (*ctx->tags)[ctx->removed];
                EXPECT_TRUE(ctx->tree->Remove({float(ctx->removed), 0, float(ctx->removed) + 1, 1}, gone));
            }
            return true;
        }, &context);
        EXPECT_EQ(context.reported, c.reported) << "removing entry " << c.removed;
    }
}

TEST(CollisionTree, PoolRecyclesNodesInsteadOfAllocating)
{
    constexpr size_t kCount = 20000;
    Tags tags(kCount);
    RTree tree;
    RandomBoxes random(99);
    std::vector<RTreeRect> boxes(kCount);
    for (size_t i = 0; i < kCount; ++i) tree.Insert(boxes[i] = random.Box(), tags[i]);
    const int blocks = tree.m_pool.BlockCount();
    EXPECT_GT(blocks, 1);
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < kCount; ++i) {
            ASSERT_TRUE(tree.Remove(boxes[i], tags[i]));
            tree.Insert(boxes[i] = random.Box(), tags[i]);
        }
    }
    for (size_t i = 0; i < kCount; ++i) ASSERT_TRUE(tree.Remove(boxes[i], tags[i]));
    for (size_t i = 0; i < kCount; ++i) tree.Insert(boxes[i], tags[i]);
    EXPECT_LE(tree.m_pool.BlockCount(), blocks + 1);
}

} // namespace
