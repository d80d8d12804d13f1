// Damaged "SEQN" chunks: counts, offsets, key data and curves that lie
// outside the chunk, texts outside the file, unknown track types and
// runaway nesting fail the load with the reason; nothing of them is read.
#include <gtest/gtest.h>

#include <string>

#include "harness/GameHarness.h"

namespace {

// A track whose header is all zero but for its counts, in data statements.
std::string TrackHeader(const char* type, int overrides, int curves, int subTracks)
{
    // In order: the type's name, the track's name (none), three zero words, then the counts of
    // overrides, curves and sub-tracks. What those counts promise, and the keyframe data of the
    // track's type, must be appended by the caller, or left out where that is the damage.
    return std::string("string \"") + type + "\" none; u32 0 0 0; u32 " + std::to_string(overrides) + " " +
           std::to_string(curves) + " " + std::to_string(subTracks) + "; ";
}

// A sequence record up to its message count, name none.
const std::string kRecordHead = "u32 0 0; f32 30; u32 0; f32 10; u32 0 0; f32 1; u32 0 0; ";

TEST(SequenceChunkDamage, RefusedWithTheReasonBeforeAnythingIsRead)
{
    // Group tracks each holding the next, 70 deep.
    std::string deep = "chunk SEQN { u32 1 1; offset r; align 4; label r; " + kRecordHead + "u32 0; u32 1; ";
    // Each header claims one sub-track, so the reader takes the next header as its child. Seventy
    // levels pass the limit of 64, whatever the last header holds.
    for (int i = 0; i < 70; ++i) deep += TrackHeader("QBGroupTrack", 0, 0, 1);
    // The padding keeps bytes available behind the headers, so that the depth is what stops the
    // load and not the end of the chunk.
    deep += "zeros 64 }";
    // Each reason is searched for as a part of the log. Offsets appear there in unsigned decimal:
    // 0x7FFFFFF0 is 2147483632, 0xFFFFFF00 is 4294967040, and a count of -1 reads 4294967295.
    // Where the offset depends on how the file was laid out, the reason stops at "at offset". In
    // the cases that name sequence 1, slot 0 is empty, which is no error by itself. Each body is
    // sound up to the one value it damages, since the first problem found is the one reported.
    const struct {
        const char* what;
        std::string body;
        const char* reason;
    } cases[] = {
        {"no count", "chunk SEQN { u32 1 }", "The SEQN chunk is too short to hold its count"},
        {"count beyond the chunk", "chunk SEQN { u32 1; u32 3; u32 0 }", "The SEQN chunk claims 3 sequences beyond its end"},
        {"negative count", "chunk SEQN { u32 1; s32 -1 }", "The SEQN chunk claims 4294967295 sequences"},
        {"record outside the file", "chunk SEQN { u32 1 1; u32 0x7FFFFFF0 }",
         "Sequence 0: its name at offset 2147483632 lies outside the SEQN chunk"},
        {"record before the chunk", "chunk SEQN { u32 1 2; u32 0; u32 8 }",
         "Sequence 1: its name at offset 8 lies outside the SEQN chunk"},
        {"record cut short", "chunk SEQN { u32 1 1; offset r; align 4; label r; " + kRecordHead + " }",
         "Sequence 0: its message keyframe count at offset"},
        {"name outside the file", "chunk SEQN { u32 1 1; offset r; align 4; label r; u32 0xFFFFFF00; zeros 36 }",
         "Sequence 0: its name at offset 4294967040 lies outside the game file"},
        {"message count beyond the chunk", "chunk SEQN { u32 1 1; offset r; align 4; label r; " + kRecordHead + "u32 100000 }",
         "Sequence 0: its message keyframe count (100000) runs past the end of the SEQN chunk"},
        {"message text outside the file",
         "chunk SEQN { u32 1 1; offset r; align 4; label r; " + kRecordHead +
             "u32 1; f32 0 0; u32 0 0 1; u32 0 1; u32 0x7FFFFFFF; u32 0 0 0 }",
         "Sequence 0: its message at offset 2147483647 lies outside the game file"},
        {"track count beyond the chunk", "chunk SEQN { u32 1 1; offset r; align 4; label r; " + kRecordHead + "u32 0; u32 9 }",
         "Sequence 0: its track count (9) runs past the end of the SEQN chunk"},
        {"sub-track count beyond the chunk",
         "chunk SEQN { u32 1 1; offset r; align 4; label r; " + kRecordHead + "u32 0; u32 1; " +
             TrackHeader("QBGroupTrack", 0, 0, 5) + "}",
         "Sequence 0: its track's sub-track count (5) runs past the end of the SEQN chunk"},
        {"keyframe count beyond the chunk",
         "chunk SEQN { u32 1 1; offset r; align 4; label r; " + kRecordHead + "u32 0; u32 1; " +
             TrackHeader("QBGraphicTrack", 0, 0, 0) + "u32 3; u32 0 0 }",
         "Sequence 0: its track's keyframe count (3) runs past the end of the SEQN chunk"},
        {"key data cut short",
         "chunk SEQN { u32 1 1; offset r; align 4; label r; " + kRecordHead + "u32 0; u32 1; " +
             TrackHeader("QBAudioTrack", 0, 0, 0) + "u32 1; f32 0 1; u32 0 0 1; u32 0 5 }",
         "Sequence 0: its key data at offset"},
        {"key text outside the file",
         "chunk SEQN { u32 1 1; offset r; align 4; label r; " + kRecordHead + "u32 0; u32 1; " +
             TrackHeader("QBStringTrack", 0, 0, 0) + "u32 1; f32 0 1; u32 0 0 1; u32 0 0xFFFFFFF0; u32 0 0 }",
         "Sequence 0: its key's text at offset 4294967280 lies outside the game file"},
        {"key curve's points beyond the chunk",
         "chunk SEQN { u32 1 1; offset r; align 4; label r; " + kRecordHead + "u32 0; u32 1; " +
             TrackHeader("QBRealTrack", 0, 0, 0) +
             "u32 0; u32 1; f32 0 1; u32 0 0 1; u32 0; f32 1; u32 1; s32 -1; u32 0 1; u32 0 0 0 1000 }",
         "Sequence 0: its curve channel's point count (1000) runs past the end of the SEQN chunk"},
        {"track curve's channels beyond the chunk",
         "chunk SEQN { u32 1 1; offset r; align 4; label r; " + kRecordHead + "u32 0; u32 1; " +
             TrackHeader("QBGroupTrack", 0, 1, 0) + "string \"QBAnimCurve\"; u32 0 77 }",
         "Sequence 0: its curve's channel count (77) runs past the end of the SEQN chunk"},
        {"unknown track type", "sequences { sequence \"s\" { track group \"t\" { type_name \"QBNoSuchTrack\" } } }",
         "Sequence 0: a track's type \"QBNoSuchTrack\" is unknown"},
        {"track without a type name", "sequences { empty; sequence \"s\" { track group \"t\" { type_name none } } }",
         "Sequence 1: a track's type \"\" is unknown"},
        {"tracks nested without end", deep, "Sequence 0: its tracks nest deeper than 64"},
    };
    // The checks do not stop the loop, so one run reports every case that fails; the label and the
    // log tell which one it was.
    for (const auto& c : cases) {
        // Each case is a game of its own with nothing but a header and the damaged part, so no
        // room or object is there to cause a different error.
        const auto run = solvane::harness::RunDescription("header { version 17 }\n" + c.body, {});
        // Four things are asked of each case: a failing exit status, the general load error, the
        // particular reason, and no main loop. The reason matters most, as a load that failed for
        // some other cause would pass the first two.
        EXPECT_NE(run.exitStatus, 0) << c.what << "\n" << run.log;
        EXPECT_TRUE(run.Contains("Error on load")) << c.what << "\n" << run.log;
        EXPECT_TRUE(run.Contains(c.reason)) << c.what << "\n" << run.log;
        // The load has to fail before the first frame; an error raised later, while the game was
        // already running, would leave this line in the log.
        EXPECT_FALSE(run.Contains("Entering main loop.")) << c.what;
    }
}

}  // namespace
