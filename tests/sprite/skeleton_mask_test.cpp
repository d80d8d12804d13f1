// A skeleton sprite as an instance's collision mask: the instance collides
// with the bounding-box polygon of the mask's pose (frame 0), placed at the
// instance with its scales and angle, whatever its own sprite. Points,
// segments, rectangles, a solid 4 x 4 block and another masked instance are
// tried at positions laid over each pose; an independent model
// (skeleton/collision_model.py) places the polygon from the skeleton file
// and decides each case, keeping only those clear of the outline.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "SkeletonModel.h"
#include "WalkerGame.h"
#include "harness/GameHarness.h"
#include "runner/LifeGame.h"
#include "support/GameScript.h"

namespace {

using skeletontest::At;
using skeletontest::Num;

struct Pose {
    int id;
    double x, y, sx, sy, angle;
};

// The masked instances: three targets and the one that moves onto them.
const Pose kTargets[] = {
    {100001, 40, 60, 1, 1, 0},
    {100002, 120, 70, 1.5, 0.5, 30},
    {100003, 200, 60, -1, 1.25, 135},
};
const Pose kMover = {100010, 250, 120, 0.75, 1, 60};

std::string PoseJson(const Pose& p)
{
    char text[160];
    std::snprintf(text, sizeof text, "{\"x\": %g, \"y\": %g, \"sx\": %g, \"sy\": %g, \"angle\": %g}", p.x, p.y, p.sx,
                  p.sy, p.angle);
    return text;
}

struct Probe {
    std::string kind;
    int target;  // index into kTargets
    double v[4];
};

// Probes laid over every target's box: points and 4 x 4 blocks on grids,
// segments and rectangles across it, the mover at a few places.
std::vector<Probe> LayProbes(const std::vector<std::vector<double>>& boxes)
{
    std::vector<Probe> probes;
    for (int t = 0; t < int(boxes.size()); ++t) {
        const double l = boxes[size_t(t)][0] - 4, top = boxes[size_t(t)][1] - 4;
        const double r = boxes[size_t(t)][2] + 4, b = boxes[size_t(t)][3] + 4;
        const double cx = int((l + r) / 2), cy = int((top + b) / 2);
        for (int i = 0; i <= 6; ++i)
            for (int j = 0; j <= 6; ++j) {
                const double x = int(l + (r - l) * i / 6), y = int(top + (b - top) * j / 6);
                probes.push_back({"point", t, {x + 0.5, y + 0.5}});
                if ((i + j) % 2 == 0) probes.push_back({"pixels", t, {x, y}});
            }
        for (int k = 1; k <= 3; ++k) {
            const double y = top + (b - top) * k / 4, x = l + (r - l) * k / 4;
            probes.push_back({"segment", t, {l - 6, y, r + 6, y}});
            probes.push_back({"segment", t, {x, top - 6, x, b + 6}});
            probes.push_back({"segment", t, {l - 6, y, cx, cy}});
        }
        probes.push_back({"segment", t, {l - 8, top - 8, r + 8, b + 8}});
        probes.push_back({"rect", t, {l - 3, top - 3, cx, cy}});
        probes.push_back({"rect", t, {cx, cy, r + 3, b + 3}});
        probes.push_back({"rect", t, {l - 6, cy - 2, r + 6, cy + 2}});
        probes.push_back({"rect", t, {r + 2, top, r + 9, b}});
        for (int k = 0; k <= 4; ++k) probes.push_back({"pose", t, {l + (r - l) * k / 4, cy}});
    }
    return probes;
}

std::string ProbeJson(const Probe& p)
{
    char text[256];
    const char* kind = p.kind.c_str();
    if (p.kind == "point") {
        std::snprintf(text, sizeof text, "{\"kind\": \"%s\", \"against\": %d, \"p\": [%g, %g]}", kind, p.target, p.v[0],
                      p.v[1]);
    } else if (p.kind == "pixels") {
        std::snprintf(text, sizeof text, "{\"kind\": \"%s\", \"against\": %d, \"c\": [%g, %g], \"w\": 4, \"h\": 4}", kind,
                      p.target, p.v[0], p.v[1]);
    } else if (p.kind == "pose") {
        // The mover stands at (v0, v1): its pose is request pose 3 + index.
        std::snprintf(text, sizeof text, "{\"kind\": \"%s\", \"against\": %d, \"pose\": -1}", kind, p.target);
    } else {
        std::snprintf(text, sizeof text, "{\"kind\": \"%s\", \"against\": %d, \"a\": [%g, %g], \"b\": [%g, %g]}", kind,
                      p.target, p.v[0], p.v[1], p.v[2], p.v[3]);
    }
    return text;
}

// The model's boxes of the targets, then its verdict per probe (hit, clear).
json_object* Model(const std::vector<Probe>& probes)
{
    std::string poses, list;
    size_t poseCount = std::size(kTargets);
    for (const Pose& p : kTargets) poses += (poses.empty() ? "" : ", ") + PoseJson(p);
    for (size_t i = 0; i < probes.size(); ++i) {
        std::string one = ProbeJson(probes[i]);
        if (probes[i].kind == "pose") {
            Pose at = kMover;
            at.x = probes[i].v[0], at.y = probes[i].v[1];
            poses += ", " + PoseJson(at);
            one.replace(one.find("-1}"), 3, std::to_string(poseCount++) + "}");
        }
        list += (list.empty() ? "" : ", ") + one;
    }
    return skeletontest::RunModelScript("collision_model.py", {"walker.json"},
                                        "{\"poses\": [" + poses + "], \"probes\": [" + list + "]}");
}

std::string Target(int t) { return std::to_string(kTargets[t].id); }

// "> case K R": R the instance the query found (or -4) or place_meeting's 0/1.
std::string Ask(size_t k, const Probe& p)
{
    testsupport::Script s;
    s.Text("> case " + std::to_string(k) + " ");
    if (p.kind == "point") {
        s.Num(0).Num(1).Num(kTargets[p.target].id).Num(p.v[1]).Num(p.v[0]).Call("collision_point", 5);
    } else if (p.kind == "segment") {
        s.Num(0).Num(1).Num(kTargets[p.target].id).Num(p.v[3]).Num(p.v[2]).Num(p.v[1]).Num(p.v[0]);
        s.Call("collision_line", 7);
    } else if (p.kind == "rect") {
        s.Num(0).Num(1).Num(kTargets[p.target].id).Num(p.v[3]).Num(p.v[2]).Num(p.v[1]).Num(p.v[0]);
        s.Call("collision_rectangle", 7);
    } else {
        s.Num(kTargets[p.target].id).Num(p.v[1]).Num(p.v[0]).Call("place_meeting", 3);
    }
    s.Call("string", 1).Op("add.v.v").Show();
    return s.Asm();
}

std::string Game(const std::string& code, const std::string& moverCode)
{
    std::string rooms = "rooms { room \"rm\" { size 320 200\n";
    for (const Pose& p : kTargets) {
        char line[200];
        std::snprintf(line, sizeof line, "instance { at %g %g; object 0; id %d; scale %g %g; angle %g; image_index 15 }\n",
                      p.x, p.y, p.id, p.sx, p.sy, p.angle);
        rooms += line;
    }
    char line[200];
    std::snprintf(line, sizeof line, "instance { at %g %g; object 2; id %d; scale %g %g; angle %g }\n", kMover.x,
                  kMover.y, kMover.id, kMover.sx, kMover.sy, kMover.angle);
    rooms += line;
    rooms += "instance { at 300 190; object 1; id 100020 }\n} }\n";
    return walkergame::Head("  sprite \"block\" { size 4 4; origin 2 2; frames 1; mask rect; collision precise }\n") +
           "code {\n" + lifetest::Entry("probe", code) + lifetest::Entry("mover", moverCode) + "}\n"
           "objects {\n"
           "  object \"masked\" { sprite -1; mask 0 }\n"
           "  object \"probe\" { sprite 1; event step 0 \"probe\" }\n"
           "  object \"mover\" { sprite -1; mask 0; event step 0 \"mover\" }\n"
           "}\n" + rooms;
}

TEST(SkeletonMask, TheMasksPolygonDecidesEveryQueryAsTheModelPlacesIt)
{
    json_object* boxesOnly = Model({});
    ASSERT_NE(boxesOnly, nullptr) << "the model did not run";
    std::vector<std::vector<double>> boxes;
    for (size_t t = 0; t < std::size(kTargets); ++t) {
        json_object* box = At(At(boxesOnly, "boxes"), t);
        boxes.push_back({Num(At(box, size_t(0))), Num(At(box, 1)), Num(At(box, 2)), Num(At(box, 3))});
    }
    json_object_put(boxesOnly);
    const std::vector<Probe> all = LayProbes(boxes);
    json_object* model = Model(all);
    ASSERT_NE(model, nullptr) << "the model did not run";

    std::string probeCode, moverCode;
    std::map<size_t, bool> expected;
    size_t hits = 0;
    for (size_t k = 0; k < all.size(); ++k) {
        json_object* verdict = At(At(model, "cases"), k);
        if (!json_object_get_boolean(At(verdict, "clear"))) continue;
        const bool hit = json_object_get_boolean(At(verdict, "hit"));
        expected[k] = hit;
        hits += hit;
        (all[k].kind == "pose" ? moverCode : probeCode) += Ask(k, all[k]);
    }
    json_object_put(model);
    // Enough clear cases of both answers for every kind of query.
    ASSERT_GE(expected.size(), size_t(120));
    ASSERT_GE(hits, size_t(40));
    ASSERT_GE(expected.size() - hits, size_t(40));

    // Without a mask the mover has no shape at all; with it again, its pose
    // is made anew and collides once more.
    const Probe& anyHit = [&]() -> const Probe& {
        for (const auto& [k, hit] : expected)
            if (hit && all[k].kind == "pose") return all[k];
        return all.front();
    }();
    ASSERT_EQ(anyHit.kind, "pose") << "no clear hit of the mover";
    testsupport::Script toggle;
    auto meet = [&](const char* label) {
        toggle.Text(std::string("> mover ") + label + " ").Num(kTargets[anyHit.target].id).Num(anyHit.v[1]);
        toggle.Num(anyHit.v[0]).Call("place_meeting", 3).Call("string", 1).Op("add.v.v").Show();
    };
    toggle.Num(-1).Op("pop.v.v self.mask_index");
    meet("without");
    toggle.Num(0).Op("pop.v.v self.mask_index");
    meet("again");
    moverCode += toggle.Asm();

    solvane::harness::RunOptions options;
    options.frames = 1;
    const auto run = solvane::harness::RunDescription(Game(probeCode, moverCode), options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    std::map<size_t, bool> got;
    std::vector<std::string> mover;
    for (const std::string& line : lifetest::Transcript(run)) {
        size_t k = 0;
        char result[64] = "";
        if (std::sscanf(line.c_str(), "case %zu %63[^\n]", &k, result) == 2) {
            const std::string r = result;
            got[k] = r == "1" || (r != "0" && r.find("-4") == std::string::npos);
        } else if (line.rfind("mover ", 0) == 0) {
            mover.push_back(line);
        }
    }
    for (const auto& [k, hit] : expected) {
        const Probe& p = all[k];
        ASSERT_TRUE(got.count(k)) << "case " << k << " gave no answer\n" << run.log;
        EXPECT_EQ(got[k], hit) << p.kind << " against " << Target(p.target) << " at " << p.v[0] << ", " << p.v[1]
                               << " .. " << p.v[2] << ", " << p.v[3];
    }
    EXPECT_EQ(mover, std::vector<std::string>({"mover without 0", "mover again 1"})) << run.log;
}

}  // namespace
