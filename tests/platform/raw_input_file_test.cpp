// The raw input file of -record and -playback: a snapshot's bytes as
// Python's struct module reads the layout, snapshots the runner cannot
// have written refused with nothing changed, and a played file that ends
// or is damaged part way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Mutex.h"
#include "core/RefString.h"
#include "core/RunSwitches.h"
#include "data/AsyncRequests.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "data/DsMap.h"
#include "platform/InputState.h"
#include "platform/InputString.h"
#include "platform/PlatformModule.h"
#include "platform/RawInputFile.h"
#include "platform/TouchTracking.h"

namespace {

using Snapshot = std::vector<uint8_t>;

// The process id at the end of the name keeps test processes that run at the same time from
// overwriting each other's files.
std::string TempFile(const char* name) { return testing::TempDir() + name + std::to_string(getpid()); }

// Runs a Python program from a temporary file and returns what it printed, one entry per line. The
// result is empty when the pipe cannot be opened, so callers check the number of lines before they
// index into it.
std::vector<std::string> Python(const std::string& program)
{
    std::vector<std::string> lines;
    const std::string file = TempFile("raw_input_oracle.py");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python opens it.
    std::ofstream(file) << program;
    FILE* pipe = popen(("/usr/bin/python3 '" + file + "'").c_str(), "r");
    if (!pipe) return lines;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) {
        std::string line = buffer;
        // fgets keeps the line feed, which has to go before a line can equal its expected text.
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    pclose(pipe);
    std::remove(file.c_str());
    return lines;
}

// Takes the current input state as one snapshot. The tests compare whole snapshots to tell whether
// any recorded part of the state changed.
Snapshot Written()
{
    Snapshot s(kRawSnapshotSize);
    IO_RawInput_Write(s.data());
    return s;
}

// Brings the input state to a known start with no buttons and the pointer at 0, 0. The state is
// global, so without this one test's keys and buttons would show up in the next one's snapshots.
void Rest()
{
    IO_Clear();
    std::memset(IO_ButtonDown, 0, sizeof IO_ButtonDown);
    std::memset(IO_LastButton, 0, sizeof IO_LastButton);
    std::memset(IO_CurrentButton, 0, sizeof IO_CurrentButton);
    UpdateMousePos(0, 0, 0);
}

// A state with something in every part.
void Busy(int n)
{
    IO_LastChar = 0xE9;
    // The two bytes C3 A9 are one character in UTF-8, so the snapshot holds the numbers 104 and
    // 233 and then zeros.
    IO_String_Set("h\xC3\xA9");
    IO_LastKey = 300 + n;  // any number: game code may set it
    IO_CurrentKey = 65;
    IO_KeyDown[65] = IO_KeyPressed[65] = 1;
    IO_KeyReleased[66] = 1;
    IO_LastButton[3] = 5;
    IO_CurrentButton[3] = 2;
    // Button flags lie in rows of five per device, so device 3 with offset 1 is entry 16, the
    // index the Python program reads.
    IO_ButtonDown[3 * 5 + 1] = 1;
    IO_WheelUp[0] = 1;
    UpdateMousePos(0, -7 - n, 1234);
}

// Puts the shared input state, the switches and the event queue back around each test, so that a
// playback left on by a failed check does not feed the next test.
class RawInputFile : public ::testing::Test {
protected:
    void SetUp() override { Rest(); }
    void TearDown() override
    {
        g_Switches.playback = g_Switches.recording = false;
        g_Switches.playbackFile.clear();
        IO_RawInput_Close();
        ClearAsyncMapEvents();
        Rest();
    }
};

} // namespace

TEST_F(RawInputFile, SnapshotsFollowTheLayoutAndReadBack)
{
    Busy(0);
    const Snapshot bytes = Written();
    const std::string file = TempFile("raw_input_snapshot");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The "<" in the format means little-endian with no padding, so the offsets are plain sums:
    // the string starts at 4, the last key is at 4104, the current key at 4108, the key flags at
    // 4112, the buttons at 4880 and 4920, and the total is 5138.
    const auto lines = Python("import struct\n"
                              "f = '<I1025Iii256s256s256s10i10i50s50s50s10s10sii'\n"
                              "b = open(r'''" + file + "''', 'rb').read()\n"
                              "v = struct.unpack(f, b)\n"
                              "print(struct.calcsize(f), len(b))\n"
                              "s = v[1:1026]; print(v[0], s[:4], v[1026], v[1027])\n"
                              "down, rel, pr = v[1028], v[1029], v[1030]\n"
                              "print(down[65], pr[65], rel[66], sum(down) + sum(pr) + sum(rel))\n"
                              "print(v[1031:1041][3], v[1041:1051][3], v[1051][16], v[1054][0], v[1056], v[1057])\n");
    std::remove(file.c_str());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "5138 5138");
    EXPECT_EQ(lines[1], "233 (104, 233, 0, 0) 300 65");
    // The sum of 3 shows that no key flag is set besides the three that Busy sets.
    EXPECT_EQ(lines[2], "1 1 1 3");
    EXPECT_EQ(lines[3], "5 2 1 1 -7 1234");

    // The state is emptied first, so the equality below can only come from what the snapshot
    // brought in.
    Rest();
    ASSERT_TRUE(IO_RawInput_Apply(bytes.data()));
    EXPECT_EQ(Written(), bytes) << "applied, the state writes the same snapshot again";
    EXPECT_EQ(std::string(IO_String_Get()), "h\xC3\xA9");
    EXPECT_EQ(MousePosX[0], -7) << "the pointer reaches device 0";
}

TEST_F(RawInputFile, SnapshotsTheRunnerCannotWriteAreRefused)
{
    // Valid states of every kind pass.
    for (int n = 0; n < 4; ++n) {
        Busy(n);
        const Snapshot good = Written();
        Rest();
        EXPECT_TRUE(IO_RawInput_Apply(good.data())) << n;
    }
    Busy(0);
    const Snapshot good = Written();
    // Both helpers take the snapshot by value and return the altered copy, so good stays intact
    // and each case differs from it in one place only.
    auto word = [](Snapshot s, size_t at, uint32_t v) {
        std::memcpy(&s[at], &v, 4);
        return s;
    };
    auto byte = [](Snapshot s, size_t at, uint8_t v) {
        s[at] = v;
        return s;
    };
    // Offsets follow the layout: 4 + 4 * 1024 is the last of the 1025 string entries, which must
    // be zero as the terminator, and 4880 + 4 * 9 is the last button of device 9.
    const struct {
        const char* what;
        Snapshot bytes;
    } cases[] = {
        {"a character beyond Unicode", word(good, 0, 0x110000)},
        {"a string character beyond Unicode", word(good, 4 + 4 * 7, 0xFFFFFFFF)},
        {"an unterminated string", word(good, 4 + 4 * 1024, 'x')},
        {"a current key out of range", word(good, 4108, 256)},
        {"a negative current key", word(good, 4108, uint32_t(-1))},
        {"a key flag of 2", byte(good, 4112 + 9, 2)},
        {"a last button of 6", word(good, 4880 + 4 * 9, 6)},
        {"a negative current button", word(good, 4920, uint32_t(-2))},
        {"a wheel flag of 255", byte(good, 5127, 255)},
    };
    Rest();
    // The reference is the state at rest, while the refused snapshots carry a busy one. A snapshot
    // applied in part before its bad value was found, such as the wheel flag near the end, would
    // therefore show as a difference.
    const Snapshot before = Written();
    for (const auto& c : cases) {
        EXPECT_FALSE(IO_RawInput_Apply(c.bytes.data())) << c.what;
        EXPECT_EQ(Written(), before) << c.what << ": nothing changed";
    }
}

TEST_F(RawInputFile, PlaybackStopsAtTheEndOrAtDamage)
{
    // The first snapshot holds key 65 and the second only key 70, so the keys that are down
    // afterwards tell which snapshot was applied last.
    Busy(1);
    const Snapshot first = Written();
    Rest();
    IO_KeyDown[70] = 1;
    const Snapshot second = Written();
    Snapshot damaged = second;
    damaged[4108] = 0xFF, damaged[4109] = 0xFF;  // current key 65535
    const struct {
        const char* what;
        std::vector<Snapshot> snapshots;
        // With 100 bytes cut, 15314 of 15414 remain: two whole snapshots and 5038 bytes of the
        // third, which are not enough to apply.
        size_t cut;  // bytes dropped from the end
        bool event;
    } files[] = {
        {"ends", {first, second}, 0, false},
        {"cut short", {first, second, first}, 100, false},
        {"damaged", {first, second, damaged, first}, 0, true},
    };
    for (const auto& f : files) {
        const std::string name = TempFile("raw_input_play");
        {
            std::ofstream out(name, std::ios::binary);
            for (const Snapshot& s : f.snapshots) out.write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size()));
        }
        if (f.cut) std::filesystem::resize_file(name, f.snapshots.size() * kRawSnapshotSize - f.cut);
        Rest();
        // The switch and the file name must be set before the file is opened.
        g_Switches.playback = true;
        g_Switches.playbackFile = name;
        IO_RawInput_Open();
        // Five steps go past the two good snapshots in each file, so the last ones run after
        // playback has stopped.
        for (int step = 0; step < 5; ++step) IO_Start_Step();
        // Held keys stay held after the last whole snapshot; pressed ones
        // last one step.
        EXPECT_TRUE(IO_Key_Down(70)) << f.what;
        // The damaged file has a good snapshot with key 65 after the bad one. Key 65 being up
        // shows that playback does not pick up again behind the damage.
        EXPECT_FALSE(IO_Key_Down(65)) << f.what;
        EXPECT_FALSE(IO_Key_Pressed(65)) << f.what;
        // The variable is static because the handler below captures nothing and can still reach a
        // static. It is set back for each file, since its initial value applies only once.
        static bool stopped;
        stopped = false;
        HttpMutex().Lock();
        ProcessAsyncMapEvents([](int subtype) {
            CDS_Map* map = GetDsMap(g_AsyncLoadMap);
            RValue key;
            // The lookup key is a string value with its own reference, which is released once Find
            // has returned.
            key.pRefString = RefString_Create("event_type");
            key.flags = 0;
            key.kind = VALUE_STRING;
            const RValue* entry = map ? map->Find(&key) : nullptr;
            RELEASE_RValue(&key);
            // Find's result points at the pair's key, and the value follows it at entry[1].
            stopped = subtype == 75 && entry && std::string(entry[1].pRefString->m_thing) == "debug_input_playback_stopped";
        });
        HttpMutex().Unlock();
        // Only damage raises the event. A file that ends, even part way through a snapshot, stops
        // quietly.
        EXPECT_EQ(stopped, f.event) << f.what;
        IO_RawInput_Close();
        std::remove(name.c_str());
    }
}
