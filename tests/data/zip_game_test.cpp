// Zip archives from game code: an archive written from two files and
// unpacked again (at once, asynchronously from the save area and from the
// bundle), each request ending in exactly one event 72; hostile entry names
// and oversized entries refused with nothing written outside the
// destination; failed writes reported as failures.
#include <gtest/gtest.h>

#include <algorithm>

#include "AsyncGame.h"
#include "data/ZipReader.h"

namespace {

using namespace asyncgame;
using Lines = std::vector<std::string>;

// Every file of a run below the save area's folder, whatever it is called.
std::map<std::string, std::string> SaveFiles(const GameRun& run)
{
    std::map<std::string, std::string> out;
    for (const auto& [path, bytes] : run.files) {
        const size_t at = path.find("save/");
        // The key is the path after "save/", whose five characters the + 5 skips, so
        // "save/d/ok.txt" becomes "d/ok.txt". Bundle paths are left out even if they contain a
        // save folder.
        if (at != std::string::npos && path.rfind("bundle/", 0) != 0) out[path.substr(at + 5)] = bytes;
    }
    return out;
}

TEST(ZipGame, AnArchiveIsWrittenAndUnpackedWithOneEventPerRequest)
{
    // ua and ub get a value before any request is made, because the event code compares against
    // them when the save's event arrives, ahead of both asynchronous unzips. Level 12 is out of
    // range and is reported, yet the archive still takes files. Saving an archive without entries
    // answers -1 and starts no request.
    const Asm create =
        TextBuffer("a", "alpha") + TextBuffer("b", "beta") +
        Do(Call("buffer_save", {Var("a"), Str("a.txt")})) + Do(Call("buffer_save", {Var("b"), Str("b.txt")})) +
        Set("ua", Num(-2)) + Set("ub", Num(-2)) +
        Set("z", Call("zip_create", {Num(12)})) +
        Say("add", Call("zip_add_file", {Var("z"), Str("one.txt"), Str("a.txt")})) +
        Do(Call("zip_add_file", {Var("z"), Str("dir/two.txt"), Str("b.txt")})) +
        Set("save", Call("zip_save", {Var("z"), Str("out.zip")})) +
        Say("saving", "push.v self.save; push.d 0; conv.d.v; cmp.ge.v.v; conv.b.v\n") +
        Say("empty archive saves", Call("zip_save", {Call("zip_create"), Str("none.zip")}));
    // Each event is matched to its request by id. The unzips are started inside the save's event,
    // since that is when out.zip is known to be complete.
    const Asm async =
        Set("rid", MapValue("id")) + Set("st", MapValue("status")) +
        When(Var("rid"), Var("save"),
             Say("zip saved, status", Var("st")) + Say("unzipped entries", Call("zip_unzip", {Str("out.zip"), Str("sync")})) +
                 Set("ua", Call("zip_unzip_async", {Str("out.zip"), Str("async")})) +
                 Set("ub", Call("zip_unzip_async", {Str("packed.zip"), Str("bundled")})) + Seen(), "l1") +
        When(Var("rid"), Var("ua"), Say("async unzip from the save area, status", Var("st")) + Seen(), "l2") +
        When(Var("rid"), Var("ub"), Say("async unzip from the bundle, status", Var("st")) + Seen(), "l3");
    // The entry "empty/" is a folder with no data, there to show that such an entry does not make
    // the unzip fail.
    const std::string packed = MakeZip({{"p/q.txt", "from the bundle"}, {"empty/", ""}});
    const GameRun run = RunGame(Game(create, async, 3), 20000, {{"games/packed.zip", packed}});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.log;
    // The two asynchronous unzips finish in either order.
    Lines lines = run.Transcript();
    // The first five lines have a fixed order and stay as they are, so an error in that order
    // still shows. The size check keeps begin() + 5 valid when a failed run printed less.
    if (lines.size() > 5) std::sort(lines.begin() + 5, lines.end());
    EXPECT_EQ(lines, (Lines{"add 0", "saving 1", "empty archive saves -1", "zip saved, status 0", "unzipped entries 2",
                            "async unzip from the bundle, status 0", "async unzip from the save area, status 0"}))
        << run.result.log;
    EXPECT_TRUE(run.result.Contains("zip_create() - compression level must be between 0 and 9 but specified value was 12"));

    const auto files = SaveFiles(run);
    // Asserted because the next check uses files.at, which throws on a missing key.
    ASSERT_TRUE(files.count("out.zip")) << run.result.log;
    EXPECT_EQ(ReadZip(files.at("out.zip")), (std::map<std::string, std::string>{{"one.txt", "alpha"}, {"dir/two.txt", "beta"}}));
    for (const char* dir : {"sync", "async"}) {
        // A missing file is compared as an empty string, so it fails this check with the folder's
        // name instead of throwing.
        EXPECT_EQ(files.count(std::string(dir) + "/one.txt") ? files.at(std::string(dir) + "/one.txt") : "", "alpha") << dir;
        EXPECT_EQ(files.count(std::string(dir) + "/dir/two.txt") ? files.at(std::string(dir) + "/dir/two.txt") : "", "beta") << dir;
    }
    EXPECT_EQ(files.count("bundled/p/q.txt") ? files.at("bundled/p/q.txt") : "", "from the bundle");
    // The save of the empty archive was refused, so it must not leave a file either.
    EXPECT_FALSE(files.count("none.zip"));
}

TEST(ZipGame, SaveFailuresEndInOneEventWithStatusMinusOne)
{
    // A missing source; and an archive that cannot be written (its name is a
    // directory the unzip made).
    const Asm create =
        TextBuffer("a", "alpha") + Do(Call("buffer_save", {Var("a"), Str("a.txt")})) +
        Do(Call("zip_unzip", {Str("dirs.zip"), Str("")})) +
        Set("z", Call("zip_create")) + Do(Call("zip_add_file", {Var("z"), Str("x"), Str("missing.txt")})) +
        Do(Call("zip_add_file", {Var("z"), Str("y"), Str("a.txt")})) + Set("m", Call("zip_save", {Var("z"), Str("m.zip")})) +
        Set("w", Call("zip_create")) + Do(Call("zip_add_file", {Var("w"), Str("y"), Str("a.txt")})) +
        Set("d", Call("zip_save", {Var("w"), Str("taken")}));
    // Two requests, two branches. The archive m also holds a source that exists, so one missing
    // file is enough to fail the whole save.
    const Asm async = Set("rid", MapValue("id")) +
                      When(Var("rid"), Var("m"), Say("missing source, status", MapValue("status")) + Seen(), "l1") +
                      When(Var("rid"), Var("d"), Say("unwritable output, status", MapValue("status")) + Seen(), "l2");
    // Unpacking "taken/f" into the save area makes "taken" a directory, which is why the later
    // save to that name cannot write its file.
    const GameRun run = RunGame(Game(create, async, 2), 20000, {{"games/dirs.zip", MakeZip({{"taken/f", "x"}})}});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.log;
    Lines lines = run.Transcript();
    std::sort(lines.begin(), lines.end());
    // The full transcript is compared, so a second event for either request would add a line and
    // fail.
    EXPECT_EQ(lines, (Lines{"missing source, status -1", "unwritable output, status -1"})) << run.result.log;
    EXPECT_TRUE(run.result.Contains("Couldn't load file: missing.txt to add to zip: m.zip"));
    EXPECT_TRUE(run.result.Contains("Couldn't write file: taken"));
}

// Each case is a small game that makes one wrong call, and the run must stop with an error that
// begins with the name of the function called. The case that adds during a save does so directly
// after zip_save in the same script.
TEST(ZipGame, ZipErrorsNameTheirFunction)
{
    const struct {
        Asm code;
        const char* error;
    } cases[] = {
        {Do(Call("zip_add_file", {Num(3), Str("a"), Str("b")})), "zip_add_file() - first argument should be zip file object"},
        {Set("z", Call("zip_create")) + Do(Call("zip_add_file", {Var("z"), Num(1), Str("b")})),
         "zip_add_file() - second argument should be path to destination location in zip file"},
        {Set("z", Call("zip_create")) + Do(Call("zip_save", {Var("z")})),
         "zip_save() - wrong number of arguments passed to function"},
        {Set("z", Call("zip_create")) + TextBuffer("a", "x") + Do(Call("buffer_save", {Var("a"), Str("a")})) +
             Do(Call("zip_add_file", {Var("z"), Str("a"), Str("a")})) + Do(Call("zip_save", {Var("z"), Str("o.zip")})) +
             Do(Call("zip_add_file", {Var("z"), Str("b"), Str("a")})),
         "zip_add_file() - can't add new file as specified zip file is currently being saved"},
        {Do(Call("buffer_async_group_begin", {Str("g")})) + Do(Call("zip_unzip_async", {Str("a.zip"), Str("d")})),
         "zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() block"},
    };
    for (const auto& c : cases) {
        // No event code is given, because the error is raised while the creation code runs.
        const GameRun run = RunGame(Game(c.code, ""), 2);
        EXPECT_NE(run.result.exitStatus, 0) << c.error;
        EXPECT_TRUE(run.result.Contains(c.error)) << run.result.log;
    }
}

// The entries of one archive and whether each is written below "d".
const struct {
    // The name as stored in the archive. Backslashes count as separators here too, so "a\..\..\x"
    // is refused like its forward-slash form. "b/.." is refused as well, although it leads no
    // higher than the destination itself.
    const char* name;
    bool written;
} kEntries[] = {
    {"ok.txt", true},     {".hidden", true},     {"sub/ok.txt", true}, {"../x", false},
    {"/etc/x", false},    {"a\\..\\..\\x", false}, {"b/..", false},     {"..\\x", false},
    {"c/../../x", false}, {"..", false},          {"e\\..", false},
};

TEST(ZipGame, HostileEntriesAreRefusedAndNothingLandsOutsideTheDestination)
{
    std::vector<std::pair<std::string, std::string>> entries;
    // The content repeats the name, so bytes that land in another entry's file would be noticed.
    for (const auto& e : kEntries) entries.push_back({e.name, std::string("bytes of ") + e.name});
    const std::string hostile = MakeZip(entries);
    const Asm create = Set("ua", Num(-2)) + Say("entries", Call("zip_unzip", {Str("hostile.zip"), Str("d")})) +
                       Set("ua", Call("zip_unzip_async", {Str("hostile.zip"), Str("e")})) +
                       Set("ub", Call("zip_unzip_async", {Str("refused.zip"), Str("f")}));
    // The second archive holds nothing but a refused entry, which shows what status an unzip ends
    // with when it writes no file at all.
    const Asm async = Set("rid", MapValue("id")) +
                      When(Var("rid"), Var("ua"), Say("hostile, status", MapValue("status")) + Seen(), "l1") +
                      When(Var("rid"), Var("ub"), Say("all refused, status", MapValue("status")) + Seen(), "l2");
    const GameRun run = RunGame(Game(create, async, 2), 20000,
                            {{"games/hostile.zip", hostile}, {"games/refused.zip", MakeZip({{"../y", "y"}})}});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.log;
    Lines lines = run.Transcript();
    std::sort(lines.begin(), lines.end());
    // A refused entry is skipped, not treated as a failure. The synchronous call still counts all
    // 11 entries, though three are written, and both asynchronous requests end with status 0.
    EXPECT_EQ(lines, (Lines{"all refused, status 0", "entries 11", "hostile, status 0"})) << run.result.log;

    std::map<std::string, std::string> expected;
    for (const auto& e : kEntries) {
        if (e.written) {
            // "d" is filled by the synchronous unzip and "e" by the asynchronous one, and both
            // must keep the same entries.
            expected[std::string("d/") + e.name] = std::string("bytes of ") + e.name;
            expected[std::string("e/") + e.name] = std::string("bytes of ") + e.name;
        } else {
            EXPECT_TRUE(run.result.Contains(std::string("UNZIP: Suspicious zip entry file will be ignored: d/") + e.name))
                << e.name;
        }
    }
    // The whole run tree: the bundle as given, the save area only the good entries.
    std::map<std::string, std::string> outside;
    for (const auto& [path, bytes] : run.files)
        if (path.rfind("bundle/", 0) != 0) outside[path] = bytes;
    std::map<std::string, std::string> got = SaveFiles(run);
    EXPECT_EQ(got, expected);
    // got holds just the files below the save folder, while outside counts everything that is not
    // in the bundle. Three good entries in two destinations make six, and a file written anywhere
    // else would raise the count.
    EXPECT_EQ(outside.size(), expected.size()) << "files outside the save area";
}

TEST(ZipGame, EntriesPastTheUnpackLimitAreRefused)
{
    // The entry really holds 4096 bytes but claims 0xF0000000, about 4.0 billion, far over the
    // limit of 268435456. The refusal therefore rests on the claimed size.
    const std::string bomb = ClaimSize(MakeZip({{"big.bin", std::string(4096, '\0')}}), 0xF0000000u);
    const Asm create = Set("ua", Num(-2)) + Say("entries", Call("zip_unzip", {Str("bomb.zip"), Str("d")})) +
                       Set("ua", Call("zip_unzip_async", {Str("bomb.zip"), Str("e")}));
    const Asm async = When(MapValue("id"), Var("ua"), Say("bomb, status", MapValue("status")) + Seen(), "l1");
    const GameRun run = RunGame(Game(create, async, 1), 20000, {{"games/bomb.zip", bomb}});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.log;
    // The two forms report this differently: the synchronous call still answers the number of
    // entries, 1, while the asynchronous one ends with status -1.
    EXPECT_EQ(run.Transcript(), (Lines{"entries 1", "bomb, status -1"})) << run.result.log;
    EXPECT_TRUE(run.result.Contains("UNZIP: d/big.bin refused: the archive unpacks to more than 268435456 bytes"));
    EXPECT_TRUE(SaveFiles(run).empty());
}

TEST(ZipGame, AnUnzipWhoseWritesFailReportsFailure)
{
    // "d" is written as a file, so "d/x" cannot be.
    const Asm create = Set("ua", Num(-2)) + Set("ua", Call("zip_unzip_async", {Str("clash.zip"), Str("")})) +
                       Set("ub", Call("zip_unzip_async", {Str("nothere.zip"), Str("n")}));
    // Both failures must arrive as events with status -1, the archive that does not exist as well
    // as the one whose second entry collides with its first.
    const Asm async = When(MapValue("id"), Var("ua"), Say("clash, status", MapValue("status")) + Seen(), "l1") +
                      When(MapValue("id"), Var("ub"), Say("missing archive, status", MapValue("status")) + Seen(), "l2");
    // The order of the entries matters: "d" is unpacked first as a file, and "d/x" would then need
    // a folder of that name.
    const GameRun run = RunGame(Game(create, async, 2), 20000, {{"games/clash.zip", MakeZip({{"d", "1"}, {"d/x", "2"}})}});
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.log;
    Lines lines = run.Transcript();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (Lines{"clash, status -1", "missing archive, status -1"})) << run.result.log;
    // An empty destination appears in the message as "./".
    EXPECT_TRUE(run.result.Contains("Couldn't write file: ./d"));
    EXPECT_TRUE(run.result.Contains("Couldn't load zip file: nothere.zip"));
}

TEST(ZipPaths, AnEntryMustStayBelowItsBase)
{
    // The base matches whatever its case, and either slash separates. "..b" is an ordinary name
    // that merely starts with dots. "destx/a" shares the letters of the base but is another
    // folder, and the bare "dest" names no entry below it. A second slash after the base, as in
    // "dest//etc/x", is refused too.
    const struct {
        const char* full;
        bool valid;
    } cases[] = {
        {"dest/a", true},         {"DEST/a", true},        {"dest\\a", true},      {"dest/.a/..b", true},
        {"dest", false},          {"destx/a", false},     {"other/a", false},
        {"dest/../a", false},     {"dest/a/../../b", false}, {"dest/..\\a", false}, {"dest/a\\..\\..\\b", false},
        {"dest/b/..", false},     {"dest//etc/x", false},  {"dest/\\x", false},    {"dest/..", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidPath("dest", c.full), c.valid) << c.full;
}

// An entry is read whole across many reads; one that claims far more than
// its archive holds is found short holding memory for the bytes that came,
// not for the claim.
TEST(ZipEntries, AnEntryIsReadWholeOrHoldsOnlyTheBytesThatCame)
{
    std::string big(300000, '\0');
    uint32_t state = 12345;
    // A fixed seed gives the same bytes on each run. Taking the top byte of the state makes them
    // look random, so they hardly compress and the archive stays large enough to need many reads.
    // The unsigned arithmetic wraps by definition.
    for (char& c : big) c = char((state = state * 1103515245u + 12345u) >> 24);
    const std::string archive = MakeZip({{"big.bin", big}, {"small.txt", "small"}});
    ZipReader reader(archive.data(), archive.size());
    ASSERT_TRUE(reader.IsOpen());
    std::vector<uint8_t> out;
    // The same vector takes both reads, so the five bytes of the second entry must replace the
    // 300000 of the first and not follow them.
    for (const auto& [index, bytes] : {std::pair<int64_t, std::string>{0, big}, {1, "small"}}) {
        uint64_t size = 0;
        ASSERT_TRUE(reader.Size(index, &size));
        ASSERT_EQ(size, bytes.size());
        ASSERT_TRUE(reader.Read(index, size, out));
        EXPECT_EQ(std::string(out.begin(), out.end()), bytes) << index;
    }

    // The claim is 200000000 bytes against the 4096 the entry really has.
    const uint32_t claim = 200u * 1000u * 1000u;
    const std::string damaged = ClaimSize(MakeZip({{"big.bin", std::string(4096, 'x')}}), claim);
    ZipReader claiming(damaged.data(), damaged.size());
    ASSERT_TRUE(claiming.IsOpen());
    std::vector<uint8_t> got;
    EXPECT_FALSE(claiming.Read(0, claim, got));
    // Capacity is checked, not size, since it shows the memory reserved. It must stay below
    // 1048576 bytes, so the reader cannot have set aside the claimed size in advance.
    EXPECT_LT(got.capacity(), size_t(1) << 20);
}

} // namespace
