// Asynchronous buffer saves and loads from game code: a named group written
// into its directory and read back as one request with one event, saves that
// keep the bytes of the call, the "default" directory outside a group, the
// top of the save area for an empty group name, failed loads and writes
// reported in "status", and the group errors.
#include <gtest/gtest.h>

#include <algorithm>

#include "AsyncGame.h"

namespace {

using namespace asyncgame;
using Lines = std::vector<std::string>;

// Finds a file by the end of its path, as the keys start above the save directory. The 5 is the
// length of "save/": "top.bin" matches a path ending in "save/top.bin" but not one ending in
// "save/slot1/top.bin". The size check comes first because the subtraction would wrap for shorter
// paths.
std::string SaveFile(const GameRun& run, const std::string& name)
{
    for (const auto& [path, bytes] : run.files)
        if (path.size() >= name.size() + 5 && path.compare(path.size() - name.size() - 5, std::string::npos, "save/" + name) == 0)
            return bytes;
    // This marker keeps a missing file apart from one that exists but is empty.
    return "<none>";
}

// Offset 0 and size -1 cover the whole content, and base64 turns any bytes into one printable
// transcript line.
Asm Base64(const std::string& buffer) { return Call("buffer_base64_encode", {Var(buffer), Num(0), Num(-1)}); }

TEST(BufferAsyncGame, GroupsSaveAndLoadRoundTripWithOneEventEach)
{
    // The three load ids start at -2 so that the async event can compare them before any load is
    // made, without a match. The buffer holds "one" for x.bin and "onetwo" from then on, so offset
    // 3 with size 3 gives "two" for z.bin, and offset 0 with size 3 gives "one" for solo.bin. The
    // later poke puts 88, an "X", over the first byte, which must not show up in any file.
    const Asm create =
        Set("lg", Num(-2)) + Set("ls", Num(-2)) + Set("lm", Num(-2)) + TextBuffer("b", "one") +
        Do(Call("buffer_async_group_begin", {Str("slot1")})) +
        Say("in group", Call("buffer_save_async", {Var("b"), Str("x.bin"), Num(0), Num(-1)})) +
        Do(Call("buffer_write", {Var("b"), Num(13), Str("two")})) +
        Do(Call("buffer_save_async", {Var("b"), Str("y.bin"), Num(0), Num(-1)})) +
        Do(Call("buffer_save_async", {Var("b"), Str("z.bin"), Num(3), Num(3)})) +
        Set("g", Call("buffer_async_group_end")) +
        Set("s", Call("buffer_save_async", {Var("b"), Str("solo.bin"), Num(0), Num(3)})) +
        Do(Call("buffer_async_group_begin", {Str("")})) +
        Do(Call("buffer_save_async", {Var("b"), Str("top.bin"), Num(3), Num(-1)})) + Set("t", Call("buffer_async_group_end")) +
        // Changed after the calls: the files keep the bytes of the calls.
        Do(Call("buffer_poke", {Var("b"), Num(0), Num(1), Num(88)})) +
        Say("option", Call("buffer_async_group_option", {Str("showdialog"), Num(1)})) +
        Say("unknown option", Call("buffer_async_group_option", {Str("nonsense"), Num(1)}));
    // Each block handles one request, picked by comparing the event's id with the stored one. The
    // loads start inside the event of the saved group, so the slot1 files are already written when
    // they are read. Calls within a group answer -1; only the id from buffer_async_group_end
    // identifies the request.
    const Asm async =
        Set("rid", MapValue("id")) + Set("st", MapValue("status")) +
        When(Var("rid"), Var("g"),
             Say("group saved, status", Var("st")) + Say("error", MapValue("error")) +
                 Set("l1", Call("buffer_create", {Num(1), Num(1), Num(1)})) +
                 Set("l2", Call("buffer_create", {Num(1), Num(1), Num(1)})) +
                 Do(Call("buffer_async_group_begin", {Str("slot1")})) +
                 Do(Call("buffer_load_async", {Var("l1"), Str("y.bin"), Num(0), Num(-1)})) +
                 Do(Call("buffer_load_async", {Var("l2"), Str("z.bin"), Num(0), Num(-1)})) +
                 Set("lg", Call("buffer_async_group_end")) +
                 Set("l3", Call("buffer_create", {Num(1), Num(1), Num(1)})) +
                 Set("ls", Call("buffer_load_async", {Var("l3"), Str("solo.bin"), Num(0), Num(-1)})) +
                 Set("l4", Call("buffer_create", {Num(1), Num(1), Num(1)})) +
                 Set("lm", Call("buffer_load_async", {Var("l4"), Str("missing.bin"), Num(0), Num(-1)})) + Seen(), "l1") +
        When(Var("rid"), Var("s"), Say("solo saved, status", Var("st")) + Seen(), "l2") +
        When(Var("rid"), Var("t"), Say("top saved, status", Var("st")) + Seen(), "l3") +
        When(Var("rid"), Var("lg"),
             Say("group loaded, status", Var("st")) + Say("y", Base64("l1")) + Say("z", Base64("l2")) + Seen(), "l4") +
        When(Var("rid"), Var("ls"), Say("solo loaded, status", Var("st")) + Say("solo", Base64("l3")) + Seen(), "l5") +
        When(Var("rid"), Var("lm"),
             Say("missing loaded, status", Var("st")) + Say("size", Call("buffer_get_used_size", {Var("l4")})) + Seen(), "l6");
    // Six events are expected: three for the saves g, s and t, and three for the loads lg, ls and
    // lm. The 20000 frames are only an upper limit, as the game ends itself 20 frames after the
    // sixth event, and an extra event in that time would add a line to the transcript.
    const GameRun run = RunGame(Game(create, async, 6), 20000);
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.log;
    // Requests made in one frame are delivered together; their order is not the point here.
    Lines lines = run.Transcript();
    // Sorting makes the comparison independent of delivery order, so the expected lines below must
    // be kept in sorted order too.
    std::sort(lines.begin(), lines.end());
    // base64 of "onetwo", "two" and "one".
    EXPECT_EQ(lines, (Lines{"error 0", "group loaded, status 1", "group saved, status 1", "in group -1",
                            "missing loaded, status 0", "option 1", "size 0", "solo b25l", "solo loaded, status 1",
                            "solo saved, status 1", "top saved, status 1", "unknown option 0", "y b25ldHdv", "z dHdv"}))
        << run.result.log;
    // An unknown option is logged and answers 0, but it does not end the game, as the exit status
    // above shows.
    EXPECT_TRUE(run.result.Contains("unknown option nonsense passed to F_BUFFER_Async_Group_Option"));
    EXPECT_EQ(SaveFile(run, "slot1/x.bin"), "one");
    EXPECT_EQ(SaveFile(run, "slot1/y.bin"), "onetwo");
    EXPECT_EQ(SaveFile(run, "slot1/z.bin"), "two");
    // A save outside a group goes into "default", while the empty group name puts top.bin directly
    // into the save area.
    EXPECT_EQ(SaveFile(run, "default/solo.bin"), "one");
    EXPECT_EQ(SaveFile(run, "top.bin"), "two");
}

TEST(BufferAsyncGame, AFailedGroupWriteReportsStatusZero)
{
    // "f" is a file, so the group "f" has no directory to write into.
    const Asm create = TextBuffer("b", "data") + Do(Call("buffer_save", {Var("b"), Str("f")})) +
                       Do(Call("buffer_async_group_begin", {Str("f")})) +
                       Do(Call("buffer_save_async", {Var("b"), Str("x"), Num(0), Num(-1)})) +
                       Set("g", Call("buffer_async_group_end"));
    // The failed write still sends its event under the group's id, and only the status tells it
    // apart from a success.
    const Asm async = When(MapValue("id"), Var("g"), Say("status", MapValue("status")) + Seen(), "l1");
    const GameRun run = RunGame(Game(create, async, 1), 20000);
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.log;
    EXPECT_EQ(run.Transcript(), (Lines{"status 0"})) << run.result.log;
    // The attempt must leave the existing file as it was.
    EXPECT_EQ(SaveFile(run, "f"), "data");
}

TEST(BufferAsyncGame, GroupMisuseIsAScriptError)
{
    const Asm buffer = TextBuffer("b", "x");
    const Asm save = Do(Call("buffer_save_async", {Var("b"), Str("x"), Num(0), Num(-1)}));
    const Asm load = Do(Call("buffer_load_async", {Var("b"), Str("x"), Num(0), Num(-1)}));
    const Asm begin = Do(Call("buffer_async_group_begin", {Str("g")}));
    // Each row is a complete create event that must stop with the given error. The mixed save and
    // load rows have no group end, since the second call already fails. In the delete row the
    // pending load still holds the buffer. The row mixing shipped.bin with "x" does end its group,
    // because one file comes from the bundle and the other does not.
    const struct {
        Asm code;
        const char* error;
    } cases[] = {
        {begin + begin, "only one buffer group at a time"},
        {Do(Call("buffer_async_group_begin", {Str("a b")})), "Group name should not contain whitespace or slash characters."},
        {Do(Call("buffer_async_group_begin", {Str("a/b")})), "Group name should not contain whitespace or slash characters."},
        {Do(Call("buffer_async_group_end")), "no matching buffer_group_begin"},
        {begin + Do(Call("buffer_async_group_end")), "no content in group to save"},
        {buffer + begin + save + load, "mixing async save and loads in the same group"},
        {buffer + begin + load + save, "mixing async save and loads in the same group"},
        {Do(Call("buffer_save_async", {Num(5), Str("x"), Num(0), Num(-1)})), "Illegal Buffer Index 5"},
        {buffer + load + Do(Call("buffer_delete", {Var("b")})), "Cannot delete buffer, it's in use by 1 others"},
        {buffer + begin + Do(Call("buffer_load_async", {Var("b"), Str("shipped.bin"), Num(0), Num(-1)})) + load +
             Do(Call("buffer_async_group_end")),
         "Do not mix buffer loads from bundle and savedata in one group."},
        {Do(Call("buffer_async_group_begin", {Str("g")})) + Do(Call("zip_save", {Call("zip_create"), Str("a.zip")})),
         "zip_save() not supported within buffer_async_group_begin()/buffer_async_group_end() block"},
    };
    for (const auto& c : cases) {
        // The errors come from the create event, so two frames are enough and the async event
        // stays empty. The bundled file is given to every run, though only one row loads it.
        const GameRun run = RunGame(Game(c.code, ""), 2, {{"games/shipped.bin", "s"}});
        // These checks do not abort the test, so one failing row does not hide the rest.
        EXPECT_NE(run.result.exitStatus, 0) << c.error;
        EXPECT_TRUE(run.result.Contains(c.error)) << c.error << "\n" << run.result.log;
    }
}

TEST(BufferAsyncGame, ALoadGroupOfOneBundleFileLoadsIt)
{
    // A group that loads only from the bundle is allowed, unlike the mixed one above. The file is
    // found as plain shipped.bin, without a directory for the group "g".
    const Asm create = Set("l", Call("buffer_create", {Num(1), Num(1), Num(1)})) +
                       Do(Call("buffer_async_group_begin", {Str("g")})) +
                       Do(Call("buffer_load_async", {Var("l"), Str("shipped.bin"), Num(0), Num(-1)})) +
                       Set("g", Call("buffer_async_group_end"));
    const Asm async = When(MapValue("id"), Var("g"), Say("status", MapValue("status")) + Say("bytes", Base64("l")) + Seen(), "l1");
    const GameRun run = RunGame(Game(create, async, 1), 20000, {{"games/shipped.bin", "abc"}});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.log;
    // One event prints both lines, so their order is fixed and needs no sorting. "YWJj" is base64
    // for "abc", which shows that the buffer created with one byte grew to hold all three.
    EXPECT_EQ(run.Transcript(), (Lines{"status 1", "bytes YWJj"})) << run.result.log;
}

} // namespace
