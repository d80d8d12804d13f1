// Skeleton constraints pose bones as their rigs were made: IK turns one
// bone toward its target or bends two to reach it (bend side, mix,
// softness, stretch), transform constraints pull bones toward a target's
// world or local transform. Every expected position is worked out by hand
// from the rig's numbers (law of cosines, rotations of whole degrees), in
// the skeleton's own y-up space unless a case turns y down.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "sprite/skeleton/Animation.h"
#include "sprite/skeleton/SkeletonJson.h"

namespace {

constexpr float kNear = 1e-3f;

struct Rig {
    spAtlas* atlas = nullptr;
    spSkeletonJson* json = nullptr;
    spSkeletonData* data = nullptr;
    spSkeleton* skeleton = nullptr;
    ~Rig()
    {
        spSkeleton_dispose(skeleton);
        spSkeletonData_dispose(data);
        spSkeletonJson_dispose(json);
        spAtlas_dispose(atlas);
        spBone_setYDown(0);
    }
    spBone* Bone(const char* name) const { return spSkeleton_findBone(skeleton, name); }
    // Poses the setup pose with y up or down.
    void Pose(bool yDown = false)
    {
        spBone_setYDown(yDown ? 1 : 0);
        spSkeleton_setToSetupPose(skeleton);
        spSkeleton_updateWorldTransform(skeleton);
    }
};

std::unique_ptr<Rig> Load(const std::string& body, const char* version = "4.1.17")
{
    spBone_setYDown(0);
    auto rig = std::make_unique<Rig>();
    const std::string json = std::string("{ \"skeleton\": { \"spine\": \"") + version + "\" }, " + body + " }";
    // Bones only: no attachment needs an atlas region.
    rig->json = spSkeletonJson_create(rig->atlas);
    rig->data = spSkeletonJson_readSkeletonDataWithLength(rig->json, json.data(), int(json.size()));
    if (rig->data) rig->skeleton = spSkeleton_create(rig->data);
    return rig;
}

// A point of a bone's own space in the world.
void ExpectWorld(const spBone* bone, float lx, float ly, float x, float y, const std::string& what)
{
    ASSERT_NE(bone, nullptr) << what;
    EXPECT_NEAR(bone->a * lx + bone->b * ly + bone->worldX, x, kNear) << what << " x";
    EXPECT_NEAR(bone->c * lx + bone->d * ly + bone->worldY, y, kNear) << what << " y";
}

// An arm of two bones, 3 and 4 long, from the origin along x, a hand at its
// tip, and a target bone placed by the case; the IK fields come last.
std::string Arm(float tx, float ty, const std::string& ik)
{
    return "\"bones\": [ { \"name\": \"root\" }, { \"name\": \"upper\", \"parent\": \"root\", \"length\": 3 },"
           " { \"name\": \"lower\", \"parent\": \"upper\", \"x\": 3, \"length\": 4 },"
           " { \"name\": \"hand\", \"parent\": \"lower\", \"x\": 4 },"
           " { \"name\": \"target\", \"parent\": \"root\", \"x\": " + std::to_string(tx) + ", \"y\": " +
           std::to_string(ty) + " } ],"
           " \"ik\": [ { \"name\": \"arm\", \"bones\": [ \"upper\", \"lower\" ], \"target\": \"target\"" + ik + " } ]";
}

TEST(SkeletonConstraints, TwoBoneIkBendsTheArmToReachItsTarget)
{
    // A target 5 away makes a 3-4-5 triangle: the elbow is 3 from the
    // shoulder and 4 from the target, at x = (25 + 9 - 16) / 10 = 1.8,
    // y = ±2.4. Bending positive turns the lower bone +90 degrees from the
    // upper, which puts the elbow below the line (y up). Out of reach the
    // arm lies straight toward the target; stretching scales it to reach.
    // Half mixed, each bone turns half way: the upper to -26.565 degrees
    // (half of -atan2(4, 3)), the lower to 45. Softness 2 eases the last 2
    // of the 7 of reach: a target 6 away is reached to 5 + 1 - 1/8 = 5.875,
    // the elbow then at x = (5.875² + 9 - 16) / 11.75.
    const float softX = (5.875f * 5.875f + 9 - 16) / 11.75f;
    const struct {
        const char* what;
        float tx, ty;
        std::string ik;
        float elbowX, elbowY, tipX, tipY;
        bool yDown = false;
    } cases[] = {
        {"bend positive", 5, 0, "", 1.8f, -2.4f, 5, 0},
        // y down mirrors the skeleton's space: the elbow's y turns over.
        {"bend positive, y down", 5, 0, "", 1.8f, 2.4f, 5, 0, true},
        {"bend negative", 5, 0, ", \"bendPositive\": false", 1.8f, 2.4f, 5, 0},
        {"target above", 0, 5, ", \"bendPositive\": false", -2.4f, 1.8f, 0, 5},
        {"out of reach", 10, 0, "", 3, 0, 7, 0},
        {"out of reach, stretched", 10, 0, ", \"stretch\": true", 30.0f / 7, 0, 10, 0},
        {"half mixed", 5, 0, ", \"mix\": 0.5", 3 * std::cos(-0.4636476f), 3 * std::sin(-0.4636476f),
         3 * std::cos(-0.4636476f) + 4 * std::cos(0.3217505f), 3 * std::sin(-0.4636476f) + 4 * std::sin(0.3217505f)},
        {"soft", 6, 0, ", \"softness\": 2", softX, -std::sqrt(9 - softX * softX), 5.875f, 0},
        {"mix 0 leaves the pose", 5, 0, ", \"mix\": 0", 3, 0, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto rig = Load(Arm(c.tx, c.ty, c.ik));
        ASSERT_NE(rig->data, nullptr) << rig->json->error;
        rig->Pose(c.yDown);
        ExpectWorld(rig->Bone("upper"), 0, 0, 0, 0, "shoulder");
        ExpectWorld(rig->Bone("lower"), 0, 0, c.elbowX, c.elbowY, "elbow");
        ExpectWorld(rig->Bone("lower"), 4, 0, c.tipX, c.tipY, "tip");
        // The hand, a child of the lower bone, follows it after the solve.
        ExpectWorld(rig->Bone("hand"), 0, 0, c.tipX, c.tipY, "hand");
    }
}

TEST(SkeletonConstraints, ASkinsConstraintActsOnlyWhileTheSkinShows)
{
    // The arm's IK belongs to the "armed" skin: without it the arm lies
    // straight along x; with it the elbow bends to (1.8, -2.4).
    auto rig = Load(Arm(5, 0, ", \"skin\": true") +
                    ", \"skins\": [ { \"name\": \"default\" }, { \"name\": \"armed\", \"ik\": [ \"arm\" ] } ]");
    ASSERT_NE(rig->data, nullptr) << rig->json->error;
    rig->Pose();
    ExpectWorld(rig->Bone("lower"), 0, 0, 3, 0, "no skin");
    spSkeleton_setSkinByName(rig->skeleton, "armed");
    spSkeleton_updateWorldTransform(rig->skeleton);
    ExpectWorld(rig->Bone("lower"), 0, 0, 1.8f, -2.4f, "armed");
    spSkeleton_setSkinByName(rig->skeleton, "default");
    spSkeleton_updateWorldTransform(rig->skeleton);
    ExpectWorld(rig->Bone("lower"), 0, 0, 3, 0, "default skin");
}

TEST(SkeletonConstraints, OneBoneIkAimsInItsParentsSpaceWhicheverWayYRuns)
{
    // An aim bone 2 long at (1, 1) turns toward a target at (1, 5): 90
    // degrees in the skeleton's own terms, y up or down; stretched, it
    // scales to 4 / 2 and its tip meets the target. Under a root turned 90
    // degrees both points turn with it: the aim's local turn stays 90.
    const std::string bones = "\"bones\": [ { \"name\": \"root\", \"rotation\": ROOT }, "
                              "{ \"name\": \"aim\", \"parent\": \"root\", \"x\": 1, \"y\": 1, \"length\": 2 }, "
                              "{ \"name\": \"target\", \"parent\": \"root\", \"x\": 1, \"y\": 5 } ], "
                              "\"ik\": [ { \"name\": \"look\", \"bones\": [ \"aim\" ], \"target\": \"target\" STRETCH } ]";
    const struct {
        const char* what;
        const char* root;
        bool stretch, yDown;
        float tipX, tipY;
    } cases[] = {
        {"y up", "0", false, false, 1, 3},
        {"y up, stretched", "0", true, false, 1, 5},
        {"y down", "0", false, true, 1, -3},
        {"turned root, stretched", "90", true, false, -5, 1},
        {"turned root, y down", "90", false, true, -3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string body = bones;
        body.replace(body.find("ROOT"), 4, c.root);
        body.replace(body.find("STRETCH"), 7, c.stretch ? ", \"stretch\": true" : "");
        auto rig = Load(body);
        ASSERT_NE(rig->data, nullptr) << rig->json->error;
        rig->Pose(c.yDown);
        const spBone* aim = rig->Bone("aim");
        EXPECT_NEAR(aim->arotation, 90, kNear);
        EXPECT_NEAR(aim->ascaleX, c.stretch ? 2 : 1, kNear);
        ExpectWorld(aim, 2, 0, c.tipX, c.tipY, "tip");
    }
}

TEST(SkeletonConstraints, IkKeysMixTheConstraintAndHoldTheirSwitches)
{
    // The mix rises linearly from 0 to 1 over a second; the second key bends
    // the other way. Half way the arm is half mixed; at the end the elbow
    // sits above the line.
    auto rig = Load(Arm(5, 0, "") + ", \"animations\": { \"reach\": { \"ik\": { \"arm\": [ { \"mix\": 0 }, "
                                    "{ \"time\": 1, \"mix\": 1, \"bendPositive\": false } ] } } }");
    ASSERT_NE(rig->data, nullptr) << rig->json->error;
    spSkeleton* sk = rig->skeleton;
    const spAnimation* reach = spSkeletonData_findAnimation(rig->data, "reach");
    ASSERT_NE(reach, nullptr);
    spSkeleton_setToSetupPose(sk);
    spAnimation_apply(reach, sk, -1, 0.5f, 0, nullptr, 1, SP_MIX_BLEND_SETUP);
    EXPECT_NEAR(sk->ikConstraints[0]->mix, 0.5f, kNear);
    EXPECT_EQ(sk->ikConstraints[0]->bendDirection, 1);
    spSkeleton_updateWorldTransform(sk);
    ExpectWorld(rig->Bone("lower"), 0, 0, 3 * std::cos(-0.4636476f), 3 * std::sin(-0.4636476f), "half way");
    spAnimation_apply(reach, sk, 0.5f, 1, 0, nullptr, 1, SP_MIX_BLEND_SETUP);
    EXPECT_EQ(sk->ikConstraints[0]->bendDirection, -1);
    spSkeleton_updateWorldTransform(sk);
    ExpectWorld(rig->Bone("lower"), 0, 0, 1.8f, 2.4f, "at the end");
    // Back to the setup pose: the data's mix and bend.
    spSkeleton_setToSetupPose(sk);
    EXPECT_EQ(sk->ikConstraints[0]->mix, 1);
    EXPECT_EQ(sk->ikConstraints[0]->bendDirection, 1);
}

// A target bone at (10, 0) turned 30 degrees with x scale 2, and a bone at
// (2, 3) with a child 1 along it; the constraint's fields come last.
std::string Follower(const std::string& constraint)
{
    return "\"bones\": [ { \"name\": \"root\" },"
           " { \"name\": \"target\", \"parent\": \"root\", \"x\": 10, \"rotation\": 30, \"scaleX\": 2 },"
           " { \"name\": \"bone\", \"parent\": \"root\", \"x\": 2, \"y\": 3 },"
           " { \"name\": \"child\", \"parent\": \"bone\", \"x\": 1 } ],"
           " \"transform\": [ { \"name\": \"follow\", \"bones\": [ \"bone\" ], \"target\": \"target\"" + constraint +
           " } ]";
}

TEST(SkeletonConstraints, TransformConstraintsPullBonesTowardTheirTarget)
{
    // Expected: where the bone ends up, its x axis (angle and length) and
    // its child, 1 along that axis. The target's x axis is 2 long at 30
    // degrees, so its point (1, 0) lies at (10 + 2 cos 30, 2 sin 30).
    const float c30 = std::cos(30 * 3.14159265f / 180), s30 = 0.5f;
    const struct {
        const char* what;
        std::string fields;
        bool yDown;
        float x, y, degrees, scale;
    } cases[] = {
        {"world", "", false, 10, 0, 30, 2},
        {"world, y down", "", true, 10, 0, 30, 2},
        {"world, offsets", ", \"x\": 1, \"rotation\": 15, \"scaleX\": 0.5", false, 10 + 2 * c30, 2 * s30, 45, 2.5f},
        {"world, offsets, y down", ", \"x\": 1, \"rotation\": 15", true, 10 + 2 * c30, 2 * s30, 45, 2},
        {"world, half mixed", ", \"mixRotate\": 0.5, \"mixX\": 0.5, \"mixScaleX\": 0.5", false, 6, 1.5f, 15, 1.5f},
        {"world, x only", ", \"mixRotate\": 0, \"mixY\": 0, \"mixScaleX\": 0, \"mixShearY\": 0", false, 10, 3, 0, 1},
        {"world, relative", ", \"relative\": true", false, 12, 3, 30, 2},
        {"local", ", \"local\": true", false, 10, 0, 30, 2},
        {"local, relative", ", \"local\": true, \"relative\": true, \"x\": 1", false, 13, 3, 30, 2},
        {"local, half mixed", ", \"local\": true, \"mixRotate\": 0.5, \"mixX\": 0.5, \"mixY\": 0.5", false, 6, 1.5f, 15,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto rig = Load(Follower(c.fields));
        ASSERT_NE(rig->data, nullptr) << rig->json->error;
        rig->Pose(c.yDown);
        // y down mirrors every y and every angle of the skeleton's space.
        const float flip = c.yDown ? -1.0f : 1.0f;
        const float r = c.degrees * 3.14159265f / 180;
        ExpectWorld(rig->Bone("bone"), 0, 0, c.x, flip * c.y, "origin");
        ExpectWorld(rig->Bone("bone"), 1, 0, c.x + c.scale * std::cos(r), flip * (c.y + c.scale * std::sin(r)),
                    "x axis");
        ExpectWorld(rig->Bone("child"), 0, 0, c.x + c.scale * std::cos(r), flip * (c.y + c.scale * std::sin(r)),
                    "child");
        // The y axis keeps its length and stays a quarter turn from x.
        ExpectWorld(rig->Bone("bone"), 0, 1, c.x - std::sin(r), flip * (c.y + std::cos(r)), "y axis");
        // The applied values a game reads back say the same.
        EXPECT_NEAR(rig->Bone("bone")->arotation, c.degrees, kNear);
        EXPECT_NEAR(rig->Bone("bone")->ascaleX, c.scale, kNear);
    }
}

TEST(SkeletonConstraints, TransformKeysMixTheConstraint)
{
    // Keys of the newer form (mixY follows mixX) and of the older one
    // (one translate mix) both reach every mix; between keys they are
    // interpolated.
    for (const char* version : {"4.1.17", "3.8.99"}) {
        SCOPED_TRACE(version);
        const bool older = version[0] == '3';
        std::string body = Follower("") + ", \"animations\": { \"pull\": { \"transform\": { \"follow\": [ " +
                           (older ? "{ \"rotateMix\": 0, \"translateMix\": 0.2, \"scaleMix\": 0.4, \"shearMix\": 0.6 }, "
                                    "{ \"time\": 1, \"rotateMix\": 1, \"translateMix\": 1, \"scaleMix\": 1, \"shearMix\": 1 }"
                                  : "{ \"mixRotate\": 0, \"mixX\": 0.2, \"mixScaleX\": 0.4, \"mixShearY\": 0.6 }, "
                                    "{ \"time\": 1 }") +
                           " ] } } }";
        auto rig = Load(body, version);
        ASSERT_NE(rig->data, nullptr) << rig->json->error;
        spSkeleton* sk = rig->skeleton;
        spAnimation_apply(spSkeletonData_findAnimation(rig->data, "pull"), sk, -1, 0.5f, 0, nullptr, 1,
                          SP_MIX_BLEND_SETUP);
        const spTransformConstraint* t = sk->transformConstraints[0];
        const float got[6] = {t->mixRotate, t->mixX, t->mixY, t->mixScaleX, t->mixScaleY, t->mixShearY};
        const float want[6] = {0.5f, 0.6f, 0.6f, 0.7f, 0.7f, 0.8f};
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], want[k], kNear) << k;
    }
}

// Three bones 10 long chained from (0, 5) pointing up, and a slot on the
// root showing the path; the path and the constraint's fields are given.
std::string Rail(const std::string& path, const std::string& constraint)
{
    return "\"bones\": [ { \"name\": \"root\" },"
           " { \"name\": \"b0\", \"parent\": \"root\", \"y\": 5, \"rotation\": 90, \"length\": 10 },"
           " { \"name\": \"b1\", \"parent\": \"b0\", \"x\": 10, \"length\": 10 },"
           " { \"name\": \"b2\", \"parent\": \"b1\", \"x\": 10, \"length\": 10 } ],"
           " \"slots\": [ { \"name\": \"rail\", \"bone\": \"root\", \"attachment\": \"rail\" } ],"
           " \"skins\": [ { \"name\": \"default\", \"attachments\": { \"rail\": { \"rail\": { \"type\": \"path\", " +
           path + " } } } } ],"
           " \"path\": [ { \"name\": \"ride\", \"bones\": [ \"b0\", \"b1\", \"b2\" ], \"target\": \"rail\"" +
           constraint + " } ]";
}

// An L: from (0, 0) 30 along x, then 30 up; each control point a third of
// the way along its straight curve, so the curves run at constant speed.
const char* const kLPath = "\"vertexCount\": 9, \"lengths\": [ 30, 60 ], \"vertices\": "
                           "[ -10, 0, 0, 0, 10, 0, 20, 0, 30, 0, 30, 10, 30, 20, 30, 30, 30, 40 ]";

struct Place {
    float x, y, degrees, scale;
};

void ExpectPlaces(const Rig& rig, const Place (&places)[3], bool yDown)
{
    const float flip = yDown ? -1.0f : 1.0f;
    const char* names[] = {"b0", "b1", "b2"};
    for (int i = 0; i < 3; ++i) {
        const Place& p = places[i];
        const float r = p.degrees * 3.14159265f / 180;
        ExpectWorld(rig.Bone(names[i]), 0, 0, p.x, flip * p.y, std::string(names[i]) + " origin");
        ExpectWorld(rig.Bone(names[i]), 1, 0, p.x + p.scale * std::cos(r), flip * (p.y + p.scale * std::sin(r)),
                    std::string(names[i]) + " x axis");
    }
}

TEST(SkeletonConstraints, PathConstraintsPlaceBonesAlongThePath)
{
    // Along the L, distance d lies at (d, 0) heading 0 degrees up to 30,
    // then at (30, d - 30) heading 90. Bones are spaced by their length.
    const float diagonal = std::sqrt(50.0f) / 10;  // from (25, 0) to (30, 5), over 10
    const struct {
        const char* what;
        std::string path, fields;
        bool yDown;
        Place places[3];
    } cases[] = {
        {"from the start", kLPath, ", \"positionMode\": \"fixed\"", false, {{0, 0, 0, 1}, {10, 0, 0, 1}, {20, 0, 0, 1}}},
        {"round the corner", kLPath, ", \"positionMode\": \"fixed\", \"position\": 25", false,
         {{25, 0, 0, 1}, {30, 5, 90, 1}, {30, 15, 90, 1}}},
        {"round the corner, y down", kLPath, ", \"positionMode\": \"fixed\", \"position\": 25", true,
         {{25, 0, 0, 1}, {30, 5, 90, 1}, {30, 15, 90, 1}}},
        {"a quarter of the way", kLPath, ", \"position\": 0.25", false, {{15, 0, 0, 1}, {25, 0, 0, 1}, {30, 5, 90, 1}}},
        {"fixed spacing", kLPath, ", \"positionMode\": \"fixed\", \"position\": 2, \"spacingMode\": \"fixed\", \"spacing\": 4",
         false, {{2, 0, 0, 1}, {6, 0, 0, 1}, {10, 0, 0, 1}}},
        {"percent spacing", kLPath, ", \"spacingMode\": \"percent\", \"spacing\": 0.25", false,
         {{0, 0, 0, 1}, {15, 0, 0, 1}, {30, 0, 0, 1}}},
        {"chained", kLPath, ", \"positionMode\": \"fixed\", \"position\": 25, \"rotateMode\": \"chain\"", false,
         {{25, 0, 45, 1}, {30, 5, 90, 1}, {30, 15, 90, 1}}},
        {"chained and scaled", kLPath, ", \"positionMode\": \"fixed\", \"position\": 25, \"rotateMode\": \"chainScale\"",
         false, {{25, 0, 45, diagonal}, {30, 5, 90, 1}, {30, 15, 90, 1}}},
        {"past the end", kLPath, ", \"positionMode\": \"fixed\", \"position\": 55", false,
         {{30, 25, 90, 1}, {30, 35, 90, 1}, {30, 45, 90, 1}}},
        {"before the start", kLPath, ", \"positionMode\": \"fixed\", \"position\": -5", false,
         {{-5, 0, 0, 1}, {5, 0, 0, 1}, {15, 0, 0, 1}}},
        {"turned by an offset", kLPath, ", \"rotation\": 30", false, {{0, 0, 30, 1}, {10, 0, 30, 1}, {20, 0, 30, 1}}},
        {"turned by an offset, y down", kLPath, ", \"rotation\": 30", true,
         {{0, 0, 30, 1}, {10, 0, 30, 1}, {20, 0, 30, 1}}},
        // Half mixed, each bone goes half way from where its parent put it
        // (b0 at (0, 5), b1 at (0, 15), b2 at (0, 25), all heading 90).
        {"half mixed", kLPath, ", \"mixRotate\": 0.5, \"mixX\": 0.5", false,
         {{0, 2.5f, 45, 1}, {5, 7.5f, 45, 1}, {10, 12.5f, 45, 1}}},
        {"made lengths", std::string(kLPath) + ", \"constantSpeed\": false",
         ", \"positionMode\": \"fixed\", \"position\": 25", false, {{25, 0, 0, 1}, {30, 5, 90, 1}, {30, 15, 90, 1}}},
        // A closed square of side 30 from (0, 0): distance 105 is 15 down
        // its left side, heading -90; -15 is the same place.
        {"closed", "\"closed\": true, \"vertexCount\": 12, \"lengths\": [ 30, 60, 90, 120 ], \"vertices\": [ 0, 10, 0, 0, "
                   "10, 0, 20, 0, 30, 0, 30, 10, 30, 20, 30, 30, 20, 30, 10, 30, 0, 30, 0, 20 ]",
         ", \"positionMode\": \"fixed\", \"position\": 105", false, {{0, 15, -90, 1}, {0, 5, -90, 1}, {5, 0, 0, 1}}},
        {"closed, wrapped back", "\"closed\": true, \"vertexCount\": 12, \"lengths\": [ 30, 60, 90, 120 ], \"vertices\": "
                                 "[ 0, 10, 0, 0, 10, 0, 20, 0, 30, 0, 30, 10, 30, 20, 30, 30, 20, 30, 10, 30, 0, 30, 0, 20 ]",
         ", \"positionMode\": \"fixed\", \"position\": -15", false, {{0, 15, -90, 1}, {0, 5, -90, 1}, {5, 0, 0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto rig = Load(Rail(c.path, c.fields));
        ASSERT_NE(rig->data, nullptr) << rig->json->error;
        rig->Pose(c.yDown);
        ExpectPlaces(*rig, c.places, c.yDown);
    }
}

TEST(SkeletonConstraints, AConstantSpeedPathMeasuresByLengthElseByItsCurve)
{
    // One straight curve from (0, 0) to (30, 0) whose controls sit on its
    // ends: x(t) = 30 (3t² - 2t³), slow at both ends. By the curve's
    // parameter, 6 of the made length 30 is t = 0.2, x = 3.12. At constant
    // speed the curve is measured in tenths: 6 falls between x(0.2) = 3.12
    // and x(0.3) = 6.48, so t = 0.2 + 0.1 (6 - 3.12) / (6.48 - 3.12).
    auto x = [](float t) { return 30 * (3 * t * t - 2 * t * t * t); };
    for (const bool constant : {true, false}) {
        SCOPED_TRACE(constant);
        const std::string path = std::string("\"constantSpeed\": ") + (constant ? "true" : "false") +
                                 ", \"vertexCount\": 6, \"lengths\": [ 30 ], \"vertices\": "
                                 "[ 0, 0, 0, 0, 0, 0, 30, 0, 30, 0, 30, 0 ]";
        auto rig = Load(Rail(path, ", \"positionMode\": \"fixed\", \"position\": 6, \"spacingMode\": \"fixed\""));
        ASSERT_NE(rig->data, nullptr) << rig->json->error;
        rig->Pose();
        const float t = constant ? 0.2f + 0.1f * (6 - x(0.2f)) / (x(0.3f) - x(0.2f)) : 0.2f;
        ExpectWorld(rig->Bone("b0"), 0, 0, x(t), 0, "b0");
    }
}

TEST(SkeletonConstraints, PathKeysMoveAndMixTheConstraint)
{
    // Position keyed from 0 to 20 over a second (fixed mode), the rotate
    // mix from 1 down to 0: half way b0 stands at (10, 0), turned half way
    // from its own heading (90) to the path's (0).
    auto rig = Load(Rail(kLPath, ", \"positionMode\": \"fixed\"") +
                    ", \"animations\": { \"slide\": { \"path\": { \"ride\": {"
                    " \"position\": [ { \"value\": 0 }, { \"time\": 1, \"value\": 20 } ],"
                    " \"mix\": [ { \"mixRotate\": 1 }, { \"time\": 1, \"mixRotate\": 0 } ] } } } }");
    ASSERT_NE(rig->data, nullptr) << rig->json->error;
    spSkeleton* sk = rig->skeleton;
    spSkeleton_setToSetupPose(sk);
    spAnimation_apply(spSkeletonData_findAnimation(rig->data, "slide"), sk, -1, 0.5f, 0, nullptr, 1,
                      SP_MIX_BLEND_SETUP);
    EXPECT_NEAR(sk->pathConstraints[0]->position, 10, kNear);
    EXPECT_NEAR(sk->pathConstraints[0]->mixRotate, 0.5f, kNear);
    spSkeleton_updateWorldTransform(sk);
    ExpectWorld(rig->Bone("b0"), 0, 0, 10, 0, "b0");
    EXPECT_NEAR(rig->Bone("b0")->arotation, 45, kNear);
}

}  // namespace
