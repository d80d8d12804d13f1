// The collision tree's shape and the order of its search hits decide the
// order of collision pairs and events, which games observe. A fixed replay
// of inserts, moves, removals (some under stale boxes), box and line
// searches, with game-like boxes and a few odd ones (empty, signed zeros,
// infinite, NaN), is folded into one digest of every node, rectangle bit
// and hit; the digest below was taken from the tree as it stood before its
// internals were reworked for speed, and any change to shape or order
// shows up here.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "object/CollisionTreeNodes.h"
#include "object/Instance.h"

namespace {

constexpr uint64_t kExpectedDigest = 0x6a3711f6931cff7full;

class Digest {
public:
    void Add(uint64_t v)
    {
        for (int i = 0; i < 8; ++i) {
            m_hash ^= (v >> (8 * i)) & 0xffu;
            m_hash *= 1099511628211ull;
        }
    }
    void Add(float v) { Add(uint64_t(std::bit_cast<uint32_t>(v))); }
    void Add(const RTreeRect& r)
    {
        Add(r.minX);
        Add(r.minY);
        Add(r.maxX);
        Add(r.maxY);
    }
    uint64_t Value() const { return m_hash; }

private:
    uint64_t m_hash = 14695981039346656037ull;
};

struct Replay {
    static constexpr size_t kTags = 6000;
    static constexpr int kFirstId = 5000001;
    // Entries are instances of no object, made only to be placed in the
    // tree (which keeps each one's leaf in it).
    std::vector<std::unique_ptr<CInstance>> instances = Instances();
    std::vector<RTreeRect> boxes = std::vector<RTreeRect>(kTags);
    std::vector<bool> inTree = std::vector<bool>(kTags, false);
    std::vector<size_t> members;  // tags in the tree
    RTree tree;
    Digest digest;
    std::mt19937 random{20261215};

    static std::vector<std::unique_ptr<CInstance>> Instances()
    {
        std::vector<std::unique_ptr<CInstance>> made;
        for (size_t i = 0; i < kTags; ++i)
            made.push_back(std::make_unique<CInstance>(0.0f, 0.0f, kFirstId + int(i), -1, false));
        return made;
    }
    CInstance* Tag(size_t i) { return instances[i].get(); }
    uint64_t Index(CInstance* tag) const { return uint64_t(tag->m_ID - kFirstId); }
    uint32_t Next(uint32_t n) { return uint32_t(random() % n); }
    float Coord() { return float(Next(4000 * 8)) / 8.0f; }

    RTreeRect GameBox()
    {
        const float x = Coord(), y = Coord();
        return {x, y, x + 16.0f, y + 16.0f};
    }

    RTreeRect OddBox()
    {
        const float inf = std::numeric_limits<float>::infinity();
        switch (Next(6)) {
        case 0: return {-0.0f, -0.0f, 0.0f, 0.0f};
        case 1: return {0.0f, -0.0f, -0.0f, 16.0f};
        case 2: { const float x = Coord(); return {x, x, x, x}; }
        case 3: return {Coord(), -inf, Coord() + 4000.0f, Coord()};
        case 4: return {-100.0f, -100.0f, 4100.0f, 4100.0f};
        default: return {std::nanf(""), Coord(), Coord(), Coord()};
        }
    }

    void Walk(const RTreeNode* node)
    {
        digest.Add(uint64_t(node->level));
        digest.Add(uint64_t(node->count));
        for (int i = 0; i < node->count; ++i) {
            digest.Add(node->Rect(i));
            if (node->IsLeaf()) {
                digest.Add(Index(node->Data(i)));
            } else {
                ASSERT_EQ(node->Child(i)->parent, node);
                Walk(node->Child(i));
            }
        }
    }

    void Insert(size_t tag, const RTreeRect& box)
    {
        tree.Insert(box, Tag(tag));
        boxes[tag] = box;
        inTree[tag] = true;
        members.push_back(tag);
    }

    // Out of the tree, under its own box or a stale one. A tag the tree
    // could not find is never used again.
    bool Remove(size_t slot, bool stale)
    {
        const size_t tag = members[slot];
        const RTreeRect given = stale ? GameBox() : boxes[tag];
        const bool removed = tree.Remove(given, Tag(tag));
        digest.Add(uint64_t(removed));
        inTree[tag] = !removed;
        members[slot] = members.back();
        members.pop_back();
        return removed;
    }

    void Search(const RTreeRect& query)
    {
        std::vector<CInstance*> hits;
        int count = 0;
        const int result = tree.Search(tree.m_root, query, count, [](CInstance* hit, void* context) {
            static_cast<std::vector<CInstance*>*>(context)->push_back(hit);
            return true;
        }, &hits);
        digest.Add(uint64_t(result));
        digest.Add(uint64_t(count));
        for (CInstance* hit : hits) digest.Add(Index(hit));
    }

    void SearchLine(float x0, float y0, float dx, float dy)
    {
        struct Hit {
            uint64_t tag;
            float x0, y0, x1, y1;
        };
        struct Context {
            Replay* replay;
            std::vector<Hit> hits;
        } context{this, {}};
        int count = 0;
        const int result = tree.SearchLine(tree.m_root, x0, y0, dx, dy, count,
                                           [](CInstance* hit, void* raw, float a, float b, float c, float d) {
                                               auto* ctx = static_cast<Context*>(raw);
                                               ctx->hits.push_back({ctx->replay->Index(hit), a, b, c, d});
                                               return true;
                                           },
                                           &context);
        digest.Add(uint64_t(result));
        digest.Add(uint64_t(count));
        for (const Hit& h : context.hits) {
            digest.Add(h.tag);
            digest.Add(RTreeRect{h.x0, h.y0, h.x1, h.y1});
        }
    }

    size_t FreeTag()
    {
        size_t tag = Next(kTags);
        while (inTree[tag]) tag = (tag + 1) % kTags;
        return tag;
    }

    uint64_t Run()
    {
        for (size_t i = 0; i < 4000; ++i) Insert(i, GameBox());
        Walk(tree.m_root);
        for (int op = 0; op < 20000; ++op) {
            const uint32_t kind = Next(100);
            if (kind < 45 && !members.empty()) {
                // A move: small steps mostly, now and then a jump.
                const size_t slot = Next(uint32_t(members.size()));
                const size_t tag = members[slot];
                RTreeRect box = boxes[tag];
                const bool removed = Remove(slot, Next(20) == 0);
                if (Next(10) == 0 || !std::isfinite(box.minX + box.minY + box.maxX + box.maxY)) {
                    box = GameBox();
                } else {
                    const float dx = float(int(Next(49)) - 24) / 8.0f, dy = float(int(Next(49)) - 24) / 8.0f;
                    box = {box.minX + dx, box.minY + dy, box.maxX + dx, box.maxY + dy};
                }
                Insert(removed ? tag : FreeTag(), box);
            } else if (kind < 70) {
                RTreeRect query = GameBox();
                query.maxX += float(Next(200));
                query.maxY += float(Next(200));
                Search(query);
            } else if (kind < 78) {
                const float dx = Next(4) == 0 ? 0.0f : Coord() / 4.0f;
                SearchLine(Coord(), Coord(), dx, Coord() / 4.0f - 500.0f);
            } else if (kind < 89) {
                // Removals thin the tree out while it is large, so that
                // underfull nodes are reinserted and the root shrinks.
                if (members.size() > (op < 10000 ? 600u : 3000u)) Remove(Next(uint32_t(members.size())), Next(8) == 0);
            } else if (members.size() < kTags) {
                const size_t tag = FreeTag();
                // Odd boxes only in the second half: covers made of plain
                // coordinates are kept apart from the others.
                Insert(tag, op >= 10000 && Next(25) == 0 ? OddBox() : GameBox());
            }
            if (op % 1000 == 999) Walk(tree.m_root);
        }
        // Empty it out.
        while (!members.empty()) Remove(members.size() - 1, false);
        Walk(tree.m_root);
        return digest.Value();
    }
};

TEST(CollisionTreeReplay, ShapeAndHitOrderStayAsRecorded)
{
    Replay replay;
    const uint64_t digest = replay.Run();
    EXPECT_EQ(digest, kExpectedDigest) << std::hex << "digest 0x" << digest;
}

} // namespace
