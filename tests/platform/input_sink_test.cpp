// The input recorder: a saved recording is a zlib stream that Python reads
// field by field as the recording format lays it out (the random state in
// front, one frame per step, nothing after the last frame), and playing it
// back restores the random numbers, replays each step's input and ends
// with the system event.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/Mutex.h"
#include "core/Random.h"
#include "core/RefString.h"
#include "core/RValue.h"
#include "data/AsyncRequests.h"
#include "data/DsAsyncMapEvents.h"
#include "data/DsMap.h"
#include "data/DsAsyncMap.h"
#include "platform/InputSink.h"
#include "platform/InputState.h"
#include "platform/InputString.h"
#include "platform/PlatformModule.h"
#include "support/CaptureConsole.h"
#include "support/TempFileAreas.h"

namespace {

// The lines a program prints; empty when python3 cannot run it.
std::vector<std::string> Python(const std::string& program)
{
    std::vector<std::string> lines;
    const std::string file = testing::TempDir() + "input_sink_oracle_" + std::to_string(getpid()) + ".py";
    std::ofstream(file) << program;
    FILE* pipe = popen(("python3 '" + file + "'").c_str(), "r");
    if (!pipe) return lines;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe)) {
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    pclose(pipe);
    std::remove(file.c_str());
    return lines;
}

void ClearInput()
{
    IO_Clear();
    std::memset(IO_ButtonDown, 0, sizeof IO_ButtonDown);
    std::memset(IO_ButtonPressed, 0, sizeof IO_ButtonPressed);
    std::memset(IO_ButtonReleased, 0, sizeof IO_ButtonReleased);
    std::memset(IO_LastButton, 0, sizeof IO_LastButton);
    std::memset(IO_CurrentButton, 0, sizeof IO_CurrentButton);
    MousePosX[0] = MousePosY[0] = 0;
}

class InputSink : public ::testing::Test, protected testsupport::TempFileAreas {
protected:
    void SetUp() override
    {
        Open("inputsink");
        pInputSink->Reset();
        ClearInput();
        m_saved = g_pDebugConsole;
        g_pDebugConsole = &m_console;
    }
    void TearDown() override
    {
        g_pDebugConsole = m_saved;
        pInputSink->Reset();
        ClearAsyncMapEvents();
        ClearInput();
        Close();
    }
    // The console's text since the last look.
    std::string Said()
    {
        std::string text = m_console.text;
        m_console.text.clear();
        return text;
    }

    CaptureConsole m_console;
    TConsole* m_saved = nullptr;
};

// Step one: the mouse at (11, -22) with button 1 going down, key 65 going
// down, "A" and "é" typed after "h". Step two: button 1 released, both
// characters erased.
void FirstStep()
{
    MousePosX[0] = 11, MousePosY[0] = -22;
    IO_ButtonDown[0] = IO_ButtonPressed[0] = 1;
    IO_LastButton[0] = IO_CurrentButton[0] = 1;
    IO_KeyDown[65] = IO_KeyPressed[65] = 1;
    IO_LastKey = IO_CurrentKey = 65;
    IO_LastChar = 0xE9;
    IO_String_Set("hA\xC3\xA9");
}
void SecondStep()
{
    IO_ButtonDown[0] = IO_ButtonPressed[0] = 0;
    IO_ButtonReleased[0] = 1;
    IO_CurrentButton[0] = 0;
    IO_KeyPressed[65] = 0;
    IO_String_Set("h");
}

} // namespace

TEST_F(InputSink, SavesARecordingPythonReadsAndPlaysItBack)
{
    InitRandom(4242);
    for (int i = 0; i < 5; ++i) QXRandom();
    RndState atStart;
    GetRndState(&atStart);
    IO_String_Set("h");

    pInputSink->StartRecording(kInputSinkDevice0 | kInputSinkKeyboard);
    uint32_t draws[3];
    for (uint32_t& d : draws) d = QXRandom();
    FirstStep();
    pInputSink->Update();
    SecondStep();
    pInputSink->Update();
    pInputSink->SaveRecording("input.rec");
    pInputSink->SaveRecording("again.rec");
    EXPECT_EQ(Said(), "Unable to find RecordBuffer, can't save recording\n");

    // Python reads the file by the format: header, then per frame device
    // 0's 21 words and the keyboard part.
    std::string state;
    for (uint32_t w : atStart.state) state += std::to_string(w) + ",";
    const std::vector<std::string> lines = Python(
        "import zlib, struct\n"
        "b = zlib.decompress(open(r'''" + m_root + "save/input.rec''', 'rb').read())\n"
        "v, seed, index = struct.unpack_from('<iII', b, 0)\n"
        "words = list(struct.unpack_from('<16I', b, 12))\n"
        "reserved, frames, flags = struct.unpack_from('<iii', b, 76)\n"
        "end = b.index(b'\\0', 88)\n"
        "print(v, seed, index, words == [" + state + "], reserved, frames, flags, repr(b[88:end]))\n"
        "p = end + 1\n"
        "for f in range(frames):\n"
        "    d = struct.unpack_from('<21i', b, p); p += 84\n"
        "    last, cur, ch, n = struct.unpack_from('<iiIi', b, p); p += 16\n"
        "    typed = list(struct.unpack_from('<%dI' % max(n, 0), b, p)); p += 4 * max(n, 0)\n"
        "    keys = struct.unpack_from('<768i', b, p); p += 3072\n"
        "    special = struct.unpack_from('<3i', b, p); p += 12\n"
        "    print(d[0], d[1], d[2], d[3], d[4:7], last, cur, ch, n, typed, keys[65*3:65*3+3], sum(keys), special)\n"
        "print('left', len(b) - p)\n");
    ASSERT_EQ(lines.size(), 4u) << "python3 could not read the recording";
    EXPECT_EQ(lines[0], "20833 " + std::to_string(atStart.seed) + " " + std::to_string(atStart.index) +
                            " True 0 2 5 b''");
    EXPECT_EQ(lines[1], "11 -22 1 1 (1, 0, 1) 65 65 233 2 [65, 233] (1, 0, 1) 2 (0, 0, 0)");
    EXPECT_EQ(lines[2], "11 -22 1 0 (0, 1, 0) 65 65 233 -2 [] (1, 0, 0) 1 (0, 0, 0)");
    EXPECT_EQ(lines[3], "left 0") << "nothing follows the last frame";

    // Played back over other input: the random numbers come again and each
    // step is replaced by its frame.
    InitRandom(1);
    ClearInput();
    IO_String_Set("x");
    Said();
    ASSERT_TRUE(pInputSink->LoadPlaybackBuffer("input.rec"));
    EXPECT_EQ(Said(), "Found input playback of 2 frames \n");
    for (uint32_t d : draws) EXPECT_EQ(QXRandom(), d);
    pInputSink->StartPlayback();
    pInputSink->Update();
    EXPECT_EQ(MousePosX[0], 11);
    EXPECT_EQ(MousePosY[0], -22);
    EXPECT_TRUE(IO_Button_Pressed(1, 0));
    EXPECT_TRUE(IO_Key_Pressed(65));
    EXPECT_EQ(IO_String_Curr, 3);
    EXPECT_EQ(IO_WorkingString[1], 'A');
    EXPECT_EQ(IO_WorkingString[2], 0xE9u);
    pInputSink->StartRecording(kInputSinkDevice0);
    EXPECT_EQ(Said(), "Input already playing back, can't record\n");
    pInputSink->Update();
    EXPECT_TRUE(IO_Button_Released(1, 0));
    EXPECT_FALSE(IO_Key_Pressed(65));
    EXPECT_TRUE(IO_Key_Down(65));
    EXPECT_EQ(IO_String_Curr, 1);
    EXPECT_TRUE(pInputSink->Playing());
    pInputSink->Update();
    EXPECT_FALSE(pInputSink->Playing()) << "it ends after the last frame";
    EXPECT_NE(Said().find("Ending playback as we have reached the end of the buffer"), std::string::npos);

    // The end is told to game code as a system event.
    static std::string told;
    told.clear();
    HttpMutex().Lock();
    ProcessAsyncMapEvents([](int subtype) {
        CDS_Map* map = GetDsMap(g_AsyncLoadMap);
        RValue key;
        key.pRefString = RefString_Create("event_type");
        key.flags = 0;
        key.kind = VALUE_STRING;
        const RValue* entry = map ? map->Find(&key) : nullptr;
        RELEASE_RValue(&key);
        told = std::to_string(subtype) + " " + (entry ? entry[1].pRefString->m_thing : "?");
    });
    HttpMutex().Unlock();
    EXPECT_EQ(told, "75 debug_input_playback_stopped");
}

TEST_F(InputSink, RefusesRecordingsItCannotPlay)
{
    std::ofstream(m_root + "save/garbage.rec") << "not a zlib stream";
    ASSERT_EQ(Python("import zlib, struct\n"
                     "open(r'''" + m_root + "save/old.rec''', 'wb').write(zlib.compress(struct.pack('<i', 7) + bytes(90)))\n"
                     // Whole, but its random state is all zeros: the one no run makes.
                     "open(r'''" + m_root + "save/frozen.rec''', 'wb').write(zlib.compress(struct.pack('<iII16Iiii', 20833, 1, 0, *([0] * 16), 0, 1, 0) + b'\\0' + bytes(8192)))\n"
                     "print('ok')\n"),
              std::vector<std::string>{"ok"});
    const struct {
        const char* name;
        const char* says;
    } cases[] = {
        {"none.rec", "Unable to load file unable to playback input none.rec\n"},
        {"garbage.rec", "Unable to load file unable to playback input garbage.rec\n"},
        {"old.rec", "Version mismatch in input playback 7 to 20833 \n"},
        {"frozen.rec", "Unable to load file unable to playback input frozen.rec\n"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(pInputSink->LoadPlaybackBuffer(c.name)) << c.name;
        const std::string said = Said();
        EXPECT_NE(said.find(c.says), std::string::npos) << c.name << ": " << said;
    }
}
