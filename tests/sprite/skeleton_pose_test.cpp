// Skeleton poses against an independent Python model: bone world transforms
// for every inherit mode (scale, shear, reflection, y-down), the world
// vertices of regions, weighted and plain meshes and bounding boxes through
// two animations and a crossfade; each timeline kind sampled at and between
// its keys (linear, stepped and curved); events fired over a window and
// across a loop.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SkeletonModel.h"
#include "sprite/skeleton/AnimationState.h"
#include "sprite/skeleton/SkeletonJson.h"

namespace {

using namespace skeletontest;

// An absolute bound, not a relative one. The compared coordinates lie around 100, where
// neighbouring floats are about 8e-6 apart, so 1e-3 leaves room for rounding piled up along a bone
// chain but not for a wrong curve or inherit rule.
constexpr double kTolerance = 1e-3;

// Owns the four objects, each made from the one before it, and releases them in reverse because a
// skeleton points into its data and the data's attachments into the atlas. The pointers start
// null, so a load that stops half-way still goes through the same destructor.
struct Loaded {
    spAtlas* atlas = nullptr;
    spSkeletonJson* json = nullptr;
    spSkeletonData* data = nullptr;
    spSkeleton* skeleton = nullptr;
    ~Loaded()
    {
        spSkeleton_dispose(skeleton);
        spSkeletonData_dispose(data);
        spSkeletonJson_dispose(json);
        spAtlas_dispose(atlas);
        // The switch is global to the process, not part of a skeleton. Resetting it here covers a
        // test that leaves early through an ASSERT as well.
        spBone_setYDown(0);
    }
};

std::unique_ptr<Loaded> LoadPoseSkeleton()
{
    // Games pose y-down and leave the switch so; the model works y-up unless
    // a test turns it.
    spBone_setYDown(0);
    // Held by a unique_ptr so that a failing ASSERT, which returns from the test, still runs the
    // destructor.
    auto l = std::make_unique<Loaded>();
    const std::string atlas = ReadFixture("pose.atlas"), json = ReadFixture("pose.json");
    l->atlas = spAtlas_create(atlas.data(), static_cast<int>(atlas.size()), "", nullptr);
    l->json = spSkeletonJson_create(l->atlas);
    // A refused file gives null here and leaves the reason in json->error. The skeleton then stays
    // null too, which is why each test asserts on data before it touches the skeleton.
    l->data = spSkeletonJson_readSkeletonDataWithLength(l->json, json.data(), static_cast<int>(json.size()));
    if (l->data) l->skeleton = spSkeleton_create(l->data);
    return l;
}

// Gives x, y pairs packed with a stride of 2. The slot's bones must already have world transforms,
// so this may only run after spSkeleton_updateWorldTransform. An empty slot, or an attachment
// without vertices, gives an empty list, which ExpectNumbers accepts only against a length of
// zero.
std::vector<float> WorldVertices(spSlot* slot)
{
    std::vector<float> out;
    spAttachment* a = slot->attachment;
    if (!a) return out;
    if (a->type == SP_ATTACHMENT_REGION) {
        // A region is a quad: four corners of two floats each.
        out.resize(8);
        spRegionAttachment_computeWorldVertices(static_cast<spRegionAttachment*>(a), slot, out.data(), 0, 2);
    } else if (auto* v = dynamic_cast<spVertexAttachment*>(a)) {
        // worldVerticesLength counts floats, not vertices, so it serves as it stands both as the
        // buffer size and as the count to compute. The cast lets meshes and bounding boxes share
        // this branch.
        out.resize(static_cast<size_t>(v->worldVerticesLength));
        spVertexAttachment_computeWorldVertices(v, slot, 0, v->worldVerticesLength, out.data(), 0, 2);
    }
    return out;
}

void ExpectNumbers(json_object* model, const std::vector<float>& got, const std::string& what)
{
    // The length check comes first because the loop indexes the model by the skeleton's count. A
    // failing ASSERT returns only from this helper; the caller goes on with its next comparison.
    ASSERT_EQ(json_object_array_length(model), got.size()) << what;
    for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], Num(At(model, k)), kTolerance) << what << " [" << k << "]";
}

// Compares everything the model gives for one pose with the skeleton.
void ExpectPose(json_object* model, spSkeleton* skeleton, const std::string& label)
{
    json_object* local = At(model, "local");
    json_object* world = At(model, "world");
    for (size_t i = 0; i < skeleton->bones.size(); ++i) {
        const spBone* b = skeleton->bones[i];
        const std::string what = label + " bone " + b->data->name;
        // The model's lists are matched purely by position, so the order of these values, and of
        // the bones themselves, is a contract with the Python script.
        ExpectNumbers(At(local, i), {b->x, b->y, b->rotation, b->scaleX, b->scaleY, b->shearX, b->shearY}, what + " local");
        // Matrix first, then translation. Comparing a to d separately shows shear and reflection
        // errors that a comparison of positions alone could miss.
        ExpectNumbers(At(world, i), {b->a, b->b, b->c, b->d, b->worldX, b->worldY}, what + " world");
    }
    json_object* slots = At(model, "slots");
    for (size_t i = 0; i < skeleton->slots.size(); ++i) {
        spSlot* s = skeleton->slots[i];
        json_object* m = At(slots, i);
        const std::string what = label + " slot " + s->data->name;
        ExpectNumbers(At(m, "light"), {s->color.r, s->color.g, s->color.b, s->color.a}, what + " colour");
        ExpectNumbers(At(m, "dark"), {s->darkColor.r, s->darkColor.g, s->darkColor.b}, what + " dark colour");
        json_object* name = At(m, "attachment");
        // json-c hands back a JSON null as a null pointer, so both sides turn "no attachment" into
        // the same word before they are compared.
        EXPECT_EQ(s->attachment ? s->attachment->name : std::string("(none)"),
                  name ? json_object_get_string(name) : "(none)")
            << what;
        // The length is compared as well, so offsets left behind by an earlier pose show up even
        // where the model expects none.
        ExpectNumbers(At(m, "deform"), s->deform, what + " deform");
        ExpectNumbers(At(m, "vertices"), WorldVertices(s), what + " vertices");
    }
    json_object* order = At(model, "drawOrder");
    ASSERT_EQ(json_object_array_length(order), skeleton->drawOrder.size());
    // Each entry is the setup index of the slot drawn at that place: 0, 2, 1 means that slot 2 is
    // drawn second.
    for (size_t k = 0; k < skeleton->drawOrder.size(); ++k)
        EXPECT_EQ(skeleton->drawOrder[k]->data->index, json_object_get_int(At(order, k))) << label << " draw order " << k;
}

// Works in two passes over the same steps. The first adds up the times and writes one request, so
// the script runs once for all the poses; the second replays the steps on a real animation state
// and compares after each one.
TEST(SkeletonPose, TwoAnimationsAndTheirCrossfadeMatchTheModel)
{
    auto l = LoadPoseSkeleton();
    ASSERT_NE(l->data, nullptr) << l->json->error;
    spSkeleton* sk = l->skeleton;
    sk->scaleX = 1.25f, sk->scaleY = 0.8f, sk->x = 100, sk->y = 50;
    // Must follow LoadPoseSkeleton, which turns the switch off. Posing y-down negates the vertical
    // scale, hence the -0.8 in the request against the 0.8 set on the skeleton.
    spBone_setYDown(1);
    spAnimationStateData* stateData = spAnimationStateData_create(l->data);
    // The 0.2 here and the divisor in the mix formula below have to change together.
    spAnimationStateData_setMixByName(stateData, "walk", "run", 0.2f);
    spAnimationState* state = spAnimationState_create(stateData);
    spAnimationState_setAnimationByName(state, 0, "walk", 1);

    // Walk alone (past its loop), a crossfade of 0.2 s into run, run alone.
    const float walkSteps[] = {0, 0.13f, 0.18f, 0.19f, 0.16f, 0.21f, 0.18f, 0.32f};
    // The running sums are 0.03, 0.08, 0.12, 0.17, 0.19 and 0.23, giving mixes of 0.15, 0.4, 0.6,
    // 0.85, 0.95 and, clamped, 1. The last step thus lands just past the end of the fade.
    const float mixSteps[] = {0.03f, 0.05f, 0.04f, 0.05f, 0.02f, 0.04f};
    const float runSteps[] = {0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.12f};
    std::ostringstream request;
    request << "{\"sx\":1.25,\"sy\":-0.8,\"x\":100,\"y\":50,\"poses\":[";
    struct Step {
        float dt;
        int phase;  // 0 walk, 1 mixing, 2 run
    };
    std::vector<Step> steps;
    for (float dt : walkSteps) steps.push_back({dt, 0});
    for (float dt : mixSteps) steps.push_back({dt, 1});
    for (float dt : runSteps) steps.push_back({dt, 2});
    double walkTime = 0, runTime = 0;
    bool first = true;
    for (const Step& step : steps) {
        if (step.phase == 0) walkTime += step.dt;
        else {
            // Walk keeps advancing while it fades out. Once run stands alone its time no longer
            // matters, since the mix is sent as 1, so it is left where it was.
            walkTime += step.phase == 1 ? step.dt : 0;
            runTime += step.dt;
        }
        if (!first) request << ",";
        first = false;
        if (step.phase == 0) {
            request << "{\"anim\":\"walk\",\"time\":" << walkTime << ",\"loop\":true}";
        } else {
            double mix = std::min(1.0, runTime / 0.2);
            request << "{\"from\":\"walk\",\"fromTime\":" << walkTime << ",\"to\":\"run\",\"toTime\":" << runTime
                    << ",\"mix\":" << (step.phase == 2 ? 1.0 : mix) << "}";
        }
    }
    request << "]}";
    json_object* model = RunModel(request.str());
    ASSERT_NE(model, nullptr) << "the model did not run";
    json_object* poses = At(model, "poses");
    // Checked before the replay, which indexes the poses by step.
    ASSERT_EQ(json_object_array_length(poses), steps.size());

    for (size_t k = 0; k < steps.size(); ++k) {
        // Run is started before the update of the first mixing step, so that step's 0.03 s already
        // counts for both animations, just as the first pass added it to both times.
        if (k == std::size(walkSteps)) spAnimationState_setAnimationByName(state, 0, "run", 1);
        // The order matters: update moves the times on, apply writes the local pose from them, and
        // the world transforms are then built from that local pose.
        spAnimationState_update(state, steps[k].dt);
        spAnimationState_apply(state, sk);
        spSkeleton_updateWorldTransform(sk);
        ExpectPose(At(poses, k), sk, "pose " + std::to_string(k));
    }
    json_object_put(model);
    spAnimationState_dispose(state);
    spAnimationStateData_dispose(stateData);
}

// Key sets of every timeline kind, sampled before, at and between keys and
// after the last.
TEST(SkeletonPose, TimelineKeySetsMatchTheModelAtAndBetweenKeys)
{
    auto l = LoadPoseSkeleton();
    ASSERT_NE(l->data, nullptr) << l->json->error;
    const struct {
        const char* animation;
        std::vector<float> times;
    } kCases[] = {
        // rotate linear/stepped/curved, translate and shear curves per value,
        // scale stepped then linear through a sign change, single-value kinds
        {"t_bones", {0, 0.1f, 0.2f, 0.3f, 0.45f, 0.5f, 0.6f, 0.7f, 0.72f, 0.8f, 0.9f, 1, 1.3f}},
        // rgba curves, rgb stepped, alpha late start, two-colour, attachment
        // keys (one clearing), draw order keys (back to setup between)
        {"t_slots", {0, 0.1f, 0.25f, 0.3f, 0.45f, 0.5f, 0.6f, 0.75f, 0.8f, 0.95f, 1, 1.2f}},
        // plain mesh deform (partial offsets, curve, stepped) and weighted
        {"t_deform", {0, 0.05f, 0.1f, 0.2f, 0.35f, 0.5f, 0.6f, 0.7f, 0.9f, 1}},
    };
    std::ostringstream request;
    request << "{\"sx\":1,\"sy\":1,\"x\":0,\"y\":0,\"poses\":[";
    bool first = true;
    for (const auto& c : kCases)
        for (float t : c.times) {
            // The stream writes six significant digits, so 0.1f reaches the model as 0.1 and not
            // as the float's longer expansion. The difference is far below kTolerance.
            request << (first ? "" : ",") << "{\"anim\":\"" << c.animation << "\",\"time\":" << t << "}";
            first = false;
        }
    request << "]}";
    json_object* model = RunModel(request.str());
    ASSERT_NE(model, nullptr) << "the model did not run";
    json_object* poses = At(model, "poses");
    // Runs on across both loops without a reset, because the request listed the poses of all
    // animations in this same nesting.
    size_t k = 0;
    for (const auto& c : kCases) {
        spAnimation* animation = spSkeletonData_findAnimation(l->data, c.animation);
        ASSERT_NE(animation, nullptr) << c.animation;
        for (float t : c.times) {
            // Each sample starts from the setup pose, so a value that the animation does not key
            // at this time cannot be left over from the sample before.
            spSkeleton_setToSetupPose(l->skeleton);
            // Full weight, no event list and no looping: a time past the last key, such as 1.3, is
            // not wrapped back to the start.
            spAnimation_apply(animation, l->skeleton, -1, t, 0, nullptr, 1, SP_MIX_BLEND_SETUP);
            spSkeleton_updateWorldTransform(l->skeleton);
            ExpectPose(At(poses, k++), l->skeleton, std::string(c.animation) + " at " + std::to_string(t));
        }
    }
    json_object_put(model);
}

TEST(SkeletonPose, EventsFireOnceInTheirWindowAndAcrossTheLoop)
{
    auto l = LoadPoseSkeleton();
    ASSERT_NE(l->data, nullptr) << l->json->error;
    spAnimation* animation = spSkeletonData_findAnimation(l->data, "t_events");
    ASSERT_NE(animation, nullptr);
    // Neighbouring windows share their ends, such as 0 to 0.2 and 0.2 to 0.25, so an event keyed
    // on a border must show up in just one of them. A last time of -1 puts a key at time 0 inside
    // the first window.
    const struct {
        float last, time;
        bool loop;
    } kWindows[] = {{-1, 0, false}, {0, 0.2f, false}, {0.2f, 0.25f, false}, {0.25f, 0.8f, false},
                    {0.8f, 0.95f, false}, {0.5f, 1.05f, true}, {0.85f, 0.95f, true}, {1.6f, 2.0f, true}};
    std::ostringstream request;
    request << "{\"sx\":1,\"sy\":1,\"x\":0,\"y\":0,\"events\":[";
    for (size_t i = 0; i < std::size(kWindows); ++i)
        request << (i ? "," : "") << "{\"anim\":\"t_events\",\"last\":" << kWindows[i].last
                << ",\"time\":" << kWindows[i].time << ",\"loop\":" << (kWindows[i].loop ? "true" : "false") << "}";
    request << "]}";
    json_object* model = RunModel(request.str());
    ASSERT_NE(model, nullptr) << "the model did not run";
    json_object* windows = At(model, "events");
    for (size_t i = 0; i < std::size(kWindows); ++i) {
        // A fresh list per window, so the count below covers that window alone.
        std::vector<spEvent*> fired;
        spAnimation_apply(animation, l->skeleton, kWindows[i].last, kWindows[i].time, kWindows[i].loop, &fired, 1,
                          SP_MIX_BLEND_SETUP);
        json_object* expected = At(windows, i);
        const std::string what = "window " + std::to_string(i);
        ASSERT_EQ(fired.size(), json_object_array_length(expected)) << what;
        for (size_t k = 0; k < fired.size(); ++k) {
            json_object* e = At(expected, k);
            // The index is typed because a bare 0 could also be taken as a null key string by the
            // other form of At.
            EXPECT_EQ(fired[k]->data->name, json_object_get_string(At(e, size_t{0}))) << what;
            EXPECT_EQ(fired[k]->intValue, json_object_get_int(At(e, 1))) << what;
            // No bone arithmetic goes into an event's values, so the bound is much tighter than
            // kTolerance.
            EXPECT_NEAR(fired[k]->floatValue, Num(At(e, 2)), 1e-6) << what;
            EXPECT_EQ(fired[k]->stringValue, json_object_get_string(At(e, 3))) << what;
        }
    }
    json_object_put(model);
}

}  // namespace
