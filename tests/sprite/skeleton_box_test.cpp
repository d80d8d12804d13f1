// A skeleton sprite's box in each mode a game can give it: the full-image
// box around the regions and meshes of the setup pose, a manual box, and
// the pose's bounding-box polygon (bboxkind_spine); the size sprite_add
// gives a skeleton file; and the image index following a crossfade into an
// animation of another length. Boxes come from the posing model
// (skeleton/skeleton_model.py), polygon verdicts from the collision model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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

constexpr double kX = 32, kY = 60;  // where the walker stands

// Whether the walker's bounding-box polygon at (kX, kY) holds the point.
bool ModelPolygonHolds(double px, double py)
{
    char request[256];
    std::snprintf(request, sizeof request,
                  R"({"poses": [{"x": %g, "y": %g, "sx": 1, "sy": 1, "angle": 0}], )"
                  R"("probes": [{"kind": "point", "against": 0, "p": [%g, %g]}]})",
                  kX, kY, px, py);
    json_object* model = skeletontest::RunModelScript("collision_model.py", {"walker.json"}, request);
    const bool hit = model && json_object_get_boolean(At(At(At(model, "cases"), size_t(0)), "hit"));
    json_object_put(model);
    return hit;
}

std::string Fmt(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

TEST(SkeletonBox, EachBoxModeGivesTheBoxAndShapeTheModelFinds)
{
    const std::vector<double> box = walkergame::ModelSetupEdges();
    ASSERT_EQ(box.size(), size_t(4)) << "the posing model did not run";
    const double manual[4] = {-20, -50, 20, 0};
    // Points relative to the walker, each a pixel or more from every edge:
    // in the polygon below the full box, in all three, in the manual box
    // only (beside, then above the skeleton), outside all.
    const double points[][2] = {{0, -2}, {-3, -20}, {15, -45}, {0, -41.5}, {21.5, -10}};

    testsupport::Script s;
    auto mask = [&](int mode, const double* r, int kind) {
        s.Num(0).Num(kind).Num(r[3]).Num(r[2]).Num(r[1]).Num(r[0]).Num(mode).Num(0).Num(0);
        s.Call("sprite_collision_mask", 9).Drop();
    };
    auto report = [&](const std::string& label) {
        s.Text("> " + label + " box ");
        for (const char* side : {"left", "top", "right", "bottom"})
            s.Num(0).Call(std::string("sprite_get_bbox_") + side, 1).Call("string", 1).Op("add.v.v").Text(" ").Op("add.v.v");
        s.Show();
        for (const auto& p : points) {
            s.Text("> " + label + " point " + Fmt(p[0]) + " " + Fmt(p[1]) + " ");
            s.Num(0).Num(1).Num(100001).Num(kY + p[1]).Num(kX + p[0]).Call("collision_point", 5);
            s.Call("string", 1).Op("add.v.v").Show();
        }
    };
    const double none[4] = {0, 0, 0, 0};
    mask(1, none, 1);  // full image, rectangular
    report("full");
    mask(2, manual, 1);  // manual, rectangular
    report("manual");
    mask(1, none, 4);  // full image, the skeleton's polygon
    report("spine");

    const std::string game = walkergame::Head("") + "code {\n" + lifetest::Entry("probe", s.Asm()) +
                             "}\nobjects {\n  object \"w\" { sprite 0 }\n"
                             "  object \"c\" { sprite -1; event create 0 \"probe\" }\n}\n"
                             "rooms { room \"rm\" { size 64 64\ninstance { at 32 60; object 0; id 100001; "
                             "image_speed 0 }\ninstance { at 0 0; object 1; id 100002 }\n"
                             "creation_order 100001 100002\n} }\n";
    solvane::harness::RunOptions options;
    options.frames = 1;
    const auto run = solvane::harness::RunDescription(game, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;

    // Rectangular kinds hit inside the instance's box: the sprite box moved
    // to the instance, right and bottom edges inclusive.
    auto inBox = [](const double* r, const double* p) {
        return r[0] <= p[0] && p[0] < r[2] + 1 && r[1] <= p[1] && p[1] < r[3] + 1;
    };
    lifetest::Lines expected, boxes;
    auto expect = [&](const std::string& label, const double* r, bool polygon) {
        for (const auto& p : points) {
            const bool hit = polygon ? ModelPolygonHolds(kX + p[0], kY + p[1]) : inBox(r, p);
            expected.push_back(label + " point " + Fmt(p[0]) + " " + Fmt(p[1]) + " " +
                               (hit ? "ref instance 100001" : "ref instance -4"));
        }
    };
    expect("full", box.data(), false);
    expect("manual", manual, false);
    expect("spine", box.data(), true);
    lifetest::Lines got;
    std::vector<std::vector<double>> gotBoxes;
    for (const std::string& line : lifetest::Transcript(run)) {
        char label[16];
        double l, t, r, b;
        if (std::sscanf(line.c_str(), "%15s box %lf %lf %lf %lf", label, &l, &t, &r, &b) == 5) gotBoxes.push_back({l, t, r, b});
        else got.push_back(line);
    }
    EXPECT_EQ(got, expected) << run.log;
    // Edges are truncated toward zero; one lying on a whole number may come
    // out of single-precision sines either side of it.
    ASSERT_EQ(gotBoxes.size(), size_t(3)) << run.log;
    for (size_t mode = 0; mode < 3; ++mode)
        for (size_t e = 0; e < 4; ++e) {
            const double want = mode == 1 ? manual[e] : box[e];
            const double g = gotBoxes[mode][e];
            EXPECT_TRUE(g == std::trunc(want - 1e-3) || g == std::trunc(want + 1e-3))
                << "mode " << mode << " edge " << e << ": " << g << " for " << want;
        }
}

TEST(SkeletonBox, SpriteAddSizesASkeletonByItsSetupPose)
{
    const std::vector<double> box = walkergame::ModelSetupEdges();
    ASSERT_EQ(box.size(), size_t(4)) << "the posing model did not run";
    testsupport::Script s;
    s.Num(0).Num(0).Num(0).Num(0).Num(0).Text("walker.json").Call("sprite_add", 6).Op("pop.v.v self.added");
    s.Text("> size ").Op("push.v self.added").Call("sprite_get_width", 1).Call("string", 1).Op("add.v.v").Text(" ").Op("add.v.v");
    s.Op("push.v self.added").Call("sprite_get_height", 1).Call("string", 1).Op("add.v.v").Show();
    const std::string game = walkergame::Head("") + "code {\n" + lifetest::Entry("add", s.Asm()) +
                             "}\nobjects {\n  object \"c\" { sprite -1; event create 0 \"add\" }\n}\n"
                             "rooms { room \"rm\" { size 64 64\ninstance { at 0 0; object 0; id 100001 }\n"
                             "creation_order 100001\n} }\n";
    solvane::harness::RunOptions options;
    options.frames = 1;
    options.bundleFiles = {{"games/walker.json", skeletontest::ReadFixture("walker.json")},
                           {"games/walker.atlas", skeletontest::ReadFixture("walker.atlas")}};
    const auto run = solvane::harness::RunDescription(game, options);
    int width = 0, height = 0;
    const lifetest::Lines said = lifetest::Transcript(run);
    ASSERT_EQ(said.size(), size_t(1)) << run.log;
    ASSERT_EQ(std::sscanf(said[0].c_str(), "size %d %d", &width, &height), 2) << said[0];
    EXPECT_TRUE(walkergame::SizeFits(box, width, height)) << said[0];
}

TEST(SkeletonBox, TheImageIndexKeepsItsMomentWhenACrossfadeChangesTheAnimationsLength)
{
    // "run" lasts half as long as "walk": 15 frames against 30.
    std::string json = skeletontest::ReadFixture("walker.json");
    const std::string idle = "\"idle\": {";
    ASSERT_NE(json.find(idle), std::string::npos);
    json.replace(json.find(idle), idle.size(),
                 "\"run\": { \"bones\": { \"leg\": { \"rotate\": [ { \"value\": 0 }, { \"time\": 0.25, \"value\": 45 }, "
                 "{ \"time\": 0.5, \"value\": 0 } ] } } },\n" + idle);
    // Step 2 (walk posed at frame 15 by step 1's drawing): crossfade into
    // "run". Step 3: the track's frame, the pose having been drawn at the
    // rescaled index.
    testsupport::Script swap, read;
    swap.Text("> before ").Op("push.v self.image_index").Call("string", 1).Op("add.v.v").Show();
    swap.Num(0.2).Text("run").Text("walk").Call("skeleton_animation_mix", 3).Drop();
    swap.Text("> set ").Text("run").Call("skeleton_animation_set", 1).Call("string", 1).Op("add.v.v").Show();
    swap.Text("> after ").Op("push.v self.image_index").Call("string", 1).Op("add.v.v").Show();
    swap.Text("> frames ").Op("push.v self.image_number").Call("string", 1).Op("add.v.v").Show();
    read.Text("> track frame ").Num(0).Call("skeleton_animation_get_frame", 1).Call("string", 1).Op("add.v.v").Show();
    const std::string step = "push.v self.count; pushi 1; add.i.v; pop.v.v self.count\n" +
                             lifetest::WhenCount(2, swap.Asm(), "two") + lifetest::WhenCount(3, read.Asm(), "three");
    const std::string game = walkergame::Head("", json) + "code {\n" +
                             lifetest::Entry("init", "push.d 0; conv.d.v; pop.v.v self.count\n") + lifetest::Entry("step", step) +
                             "}\nobjects {\n  object \"w\" { sprite 0; event create 0 \"init\"; event step 0 \"step\" }\n}\n"
                             "rooms { room \"rm\" { size 64 64\ninstance { at 32 60; object 0; id 100001; "
                             "image_speed 0; image_index 15 }\ncreation_order 100001\n} }\n";
    solvane::harness::RunOptions options;
    options.frames = 3;
    const auto run = solvane::harness::RunDescription(game, options);
    // Half-way through walk is half-way through run: 15 of 30 becomes 7.5
    // of 15, and the pose is already there, so drawing it steps nothing.
    EXPECT_EQ(lifetest::Transcript(run), lifetest::Lines({"before 15", "set 1", "after 7.50", "frames 15",
                                                          "track frame 0"}))
        << run.log;
}

}  // namespace
