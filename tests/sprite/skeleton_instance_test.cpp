// Poses of a skeleton sprite: engine frames mapped onto track time (small
// steps forward and back, wraps across the end in the current direction,
// frames kept within the animation), and keyed events delivered to the
// instance being posed once each, also across a loop and when a frame is
// posed twice; the Python model says which events each step fires.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "SkeletonModel.h"
#include "sprite/SkeletonInstance.h"
#include "sprite/SkeletonSprite.h"
#include "sprite/Sprite.h"
#include "sprite/skeleton/AnimationState.h"
#include "sprite/skeleton/SkeletonJson.h"

namespace {

using namespace skeletontest;

struct PoseData {
    spAtlas* atlas = nullptr;
    spSkeletonJson* json = nullptr;
    spSkeletonData* data = nullptr;
    CSprite sprite;  // 30 frames a second
    PoseData()
    {
        const std::string a = ReadFixture("pose.atlas"), j = ReadFixture("pose.json");
        atlas = spAtlas_create(a.data(), int(a.size()), "", nullptr);
        json = spSkeletonJson_create(atlas);
        data = spSkeletonJson_readSkeletonDataWithLength(json, j.data(), int(j.size()));
        sprite.m_playbackSpeed = 30;
        sprite.m_playbackSpeedType = 0;
    }
    ~PoseData()
    {
        spSkeletonData_dispose(data);
        spSkeletonJson_dispose(json);
        spAtlas_dispose(atlas);
    }
};

float TrackTime(const CSkeletonInstance& pose) { return spAnimationState_getCurrent(pose.State(), 0)->trackTime; }

TEST(SkeletonInstance, FramesMoveTrackTimeTheShortWayAndWrap)
{
    PoseData d;
    ASSERT_NE(d.data, nullptr) << d.json->error;
    // "walk" lasts 1 s: 30 frames. Each case poses a path of frames and
    // checks the last step: frames advanced (track time x 30), the stored
    // frame and the direction.
    const struct {
        std::vector<float> path;
        float advanced, frame;
        int direction;
    } kCases[] = {
        {{0, 14, 28, 2}, 4, 2, 0},      // on past the end while moving forward
        {{0, 2, 28}, 26, 28, 0},        // from rest a long step forward, no direction
        {{0, 10, 5}, -5, 5, -1},        // a short step back from rest
        {{0, 12, 8, 4, 10}, -24, 10, 1},  // moving back, a later frame wraps back past the start
        {{0, 10, 45}, 35, 15, 0},       // frames beyond the animation are kept within it
        {{0, 10, -5}, -15, 25, 0},
    };
    for (const auto& c : kCases) {
        std::ostringstream label;
        for (float f : c.path) label << f << " ";
        SCOPED_TRACE("path " + label.str());
        CSkeletonInstance pose(nullptr);
        pose.SetupSkeletonData(d.data);
        ASSERT_FALSE(pose.SelectAnimation("walk", true, nullptr));
        float before = 0;
        for (float f : c.path) {
            before = TrackTime(pose);
            EXPECT_TRUE(pose.SetAnimationTransform(f, 1, 1, 0, nullptr, &d.sprite));
        }
        // Stepping back wraps a looping track's time into the animation.
        float advanced = (TrackTime(pose) - before) * 30;
        if (c.advanced < 0 && TrackTime(pose) > before) advanced -= 30;
        EXPECT_NEAR(advanced, c.advanced, 1e-3);
        EXPECT_FLOAT_EQ(pose.Frame(), c.frame);
        EXPECT_EQ(pose.Direction(), c.direction);
        // The stored frame again changes nothing.
        EXPECT_FALSE(pose.SetAnimationTransform(pose.Frame(), 1, 1, 0, nullptr, &d.sprite));
    }
}

struct Delivered {
    int track;
    std::string name, text;
    int integer;
    float number;
};
std::vector<Delivered> g_delivered;

void Deliver(CInstance*, int track, const spEvent* e)
{
    g_delivered.push_back({track, e->data->name, e->stringValue, e->intValue, e->floatValue});
}

TEST(SkeletonInstance, KeyedEventsReachTheInstanceOncePerPassAcrossLoops)
{
    PoseData d;
    ASSERT_NE(d.data, nullptr) << d.json->error;
    SkeletonInstanceHooks hooks;
    hooks.keyedEvent = Deliver;
    Skeleton_SetInstanceHooks(hooks);
    int someone = 0;
    CSkeletonInstance::ms_drawInstance = reinterpret_cast<CInstance*>(&someone);
    g_delivered.clear();

    CSkeletonInstance pose(nullptr);
    pose.SetupSkeletonData(d.data);
    pose.SelectAnimation("t_events", true, nullptr);
    // "t_events" lasts 0.9 s (27 frames); 4 frames a step over two loops
    // (no step lands on a key or the loop's end), each frame posed twice.
    std::ostringstream request;
    request << "{\"sx\":1,\"sy\":1,\"x\":0,\"y\":0,\"events\":[";
    double last = -1;
    std::vector<size_t> counts;
    for (int frame = 0; frame <= 60; frame += 4) {
        const double time = frame / 30.0;
        request << (frame ? "," : "") << "{\"anim\":\"t_events\",\"last\":" << last << ",\"time\":" << time
                << ",\"loop\":true}";
        last = time;
        for (int twice = 0; twice < 2; ++twice) pose.SetAnimationTransform(float(frame), 1, 1, 0, nullptr, &d.sprite);
        counts.push_back(g_delivered.size());
    }
    request << "]}";
    CSkeletonInstance::ms_drawInstance = nullptr;
    Skeleton_SetInstanceHooks({});

    json_object* model = RunModel(request.str());
    ASSERT_NE(model, nullptr) << "the model did not run";
    json_object* windows = At(model, "events");
    size_t at = 0, expected = 0;
    for (size_t step = 0; step < counts.size(); ++step) {
        json_object* fired = At(windows, step);
        const size_t n = json_object_array_length(fired);
        expected += n;
        ASSERT_EQ(counts[step], expected) << "step " << step;
        for (size_t k = 0; k < n; ++k, ++at) {
            json_object* e = At(fired, k);
            EXPECT_EQ(g_delivered[at].name, json_object_get_string(At(e, size_t{0}))) << "step " << step;
            EXPECT_EQ(g_delivered[at].integer, json_object_get_int(At(e, 1))) << "step " << step;
            EXPECT_NEAR(g_delivered[at].number, Num(At(e, 2)), 1e-6) << "step " << step;
            EXPECT_EQ(g_delivered[at].text, json_object_get_string(At(e, 3))) << "step " << step;
            EXPECT_EQ(g_delivered[at].track, 0);
        }
    }
    // Two loops and a bit: every key at least twice.
    EXPECT_GE(g_delivered.size(), 8u);
    json_object_put(model);
}

}  // namespace
