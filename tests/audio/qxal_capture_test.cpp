// Audio capture through the library interface: the device list, inputs
// started, paused, resumed and stopped by handle with their refusals, and
// the samples of a capture device the test feeds read back exactly.
#include <deque>
#include <string>
#include <vector>

#include "VoiceFixture.h"
#include "audio/lib/Records.h"
#include "audio/qxal/AudioCapture.h"
#include "audio/qxal/AudioMain.h"
#include "audio/qxal/QxalModules.h"

using namespace qxal;

namespace {

// A capture device whose samples the test pushes; it keeps only what it
// holds while recording, as a device that is stopped hears nothing.
struct FedCaptureDevice : ALCdevice_struct {
    bool recording = false;
    std::deque<int16_t> waiting;
    std::string name;

    void startRecording() override { recording = true; }
    void stopRecording() override { recording = false; }
    int getRecordingData(void* buffer, int samples) override
    {
        auto* out = static_cast<int16_t*>(buffer);
        int n = 0;
        for (; n < samples && !waiting.empty(); ++n) {
            out[n] = waiting.front();
            waiting.pop_front();
        }
        return n;
    }
    int getRecordingDataLen() override { return static_cast<int>(waiting.size()); }
};

FedCaptureDevice* g_fedDevice = nullptr;
bool g_fedRefuses = false;

ALCdevice* OpenFedCapture(const char* name)
{
    if (g_fedRefuses) return nullptr;
    g_fedDevice = new FedCaptureDevice();
    g_fedDevice->name = name;
    return g_fedDevice;
}

class CaptureApi : public testing::Test {
protected:
    void SetUp() override
    {
        Audio_CloseCaptureDevices();
        QXAL_InputResume();  // forgets what an earlier test paused
        g_fedRefuses = false;
        g_fedDevice = nullptr;
        SetCaptureDeviceFactory(OpenFedCapture);
    }
    void TearDown() override
    {
        Audio_CloseCaptureDevices();
        SetCaptureDeviceFactory(nullptr);
    }
    qxal_result_t Expect(qxal_result_t result, const char* message)
    {
        EXPECT_STREQ(QXAL_GetErrorMsg(), message);
        return result;
    }

    voicetest::LibraryLog log;
};

TEST_F(CaptureApi, InputsStartPauseResumeAndStopByHandle)
{
    uint32_t count = 0;
    ASSERT_EQ(QXAL_InputEnumerateDevices(&count), 0);
    ASSERT_EQ(count, 1u);
    const char* name = nullptr;
    ASSERT_EQ(QXAL_InputGetInfo(0, &name), 0);
    EXPECT_STREQ(name, "default");

    int32_t handle = -1;
    ASSERT_EQ(QXAL_InputStart(0, &handle), 0);
    ASSERT_NE(g_fedDevice, nullptr);
    EXPECT_EQ(g_fedDevice->name, "default");
    EXPECT_TRUE(g_fedDevice->recording);
    int32_t slots = 0;
    EXPECT_EQ(QXAL_InputGetSlotCount(&slots), 0);
    EXPECT_EQ(slots, 1);
    int32_t again = -1;
    EXPECT_EQ(Expect(QXAL_InputStart(0, &again), "Audio input device is already active\n"), 4);
    EXPECT_EQ(again, -1);

    // Three samples arrive: six bytes wait; two samples are taken exactly.
    g_fedDevice->waiting = {1000, -2000, 32767};
    int32_t bytes = 0;
    ASSERT_EQ(QXAL_InputGetDataSize(handle, &bytes), 0);
    EXPECT_EQ(bytes, 6);
    int16_t got[4] = {7, 7, 7, 7};
    EXPECT_EQ(Expect(QXAL_InputGetData(handle, got, 3), "Requested audio input data size must be a multiple of 2\n"), 7);
    EXPECT_EQ(Expect(QXAL_InputGetData(handle, got, -2), "Requested audio input data size cannot be less than 0\n"),
              7);
    EXPECT_EQ(Expect(QXAL_InputGetData(handle, nullptr, 2), "A given parameter was nullptr\n"), 3);
    EXPECT_EQ(Expect(QXAL_InputGetData(handle + 100, got, 2), "Handle did not map to an active audio input\n"), 5);
    EXPECT_EQ(QXAL_InputGetData(handle, got, 0), 0);
    EXPECT_EQ(got[0], 7) << "size 0 copies nothing";
    ASSERT_EQ(QXAL_InputGetData(handle, got, 4), 0);
    EXPECT_EQ(got[0], 1000);
    EXPECT_EQ(got[1], -2000);
    EXPECT_EQ(got[2], 7);
    ASSERT_EQ(QXAL_InputGetDataSize(handle, &bytes), 0);
    EXPECT_EQ(bytes, 2);

    // Paused, the input keeps its handle but is not capturing: its data and
    // its stop are refused until it is resumed.
    log.Take();
    EXPECT_EQ(QXAL_InputPause(), 0);
    EXPECT_FALSE(g_fedDevice->recording);
    EXPECT_EQ(Expect(QXAL_InputGetDataSize(handle, &bytes), "Handle did not map to an active audio input\n"), 5);
    EXPECT_EQ(Expect(QXAL_InputStop(handle), "Failed to close audio input device\n"), 1);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"2 Error: Audio input device 'default' is not currently capturing\n"});
    EXPECT_EQ(QXAL_InputResume(), 0);
    EXPECT_TRUE(g_fedDevice->recording);
    EXPECT_EQ(QXAL_InputStop(handle), 0);
    EXPECT_EQ(QXAL_InputGetSlotCount(&slots), 0);
    EXPECT_EQ(slots, 0);

    // The handle comes back from the free handles; an unknown one names no
    // device.
    int32_t reused = -1;
    ASSERT_EQ(QXAL_InputStart(0, &reused), 0);
    EXPECT_EQ(reused, handle);
    EXPECT_EQ(QXAL_InputStop(reused + 50), 1);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"2 Error: Audio input device '' is not currently capturing\n"});
}

TEST_F(CaptureApi, DevicesThatAreMissingOrDoNotOpenAreRefused)
{
    int32_t handle = -1;
    g_fedRefuses = true;
    EXPECT_EQ(Expect(QXAL_InputStart(0, &handle), "Failed to open audio input device\n"), 1);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"2 Error: Unable to open audio input device 'default'\n"});
    int32_t slots = -1;
    EXPECT_EQ(QXAL_InputGetSlotCount(&slots), 0);
    EXPECT_EQ(slots, 0) << "the failed input leaves no slot behind";
    g_fedRefuses = false;
    ASSERT_EQ(QXAL_InputStart(0, &handle), 0);
    int32_t next = -1;
    EXPECT_EQ(QXAL_InputStop(handle), 0);
    ASSERT_EQ(QXAL_InputStart(0, &next), 0);
    EXPECT_EQ(next, handle);

    // With no capture device at all the list is empty.
    Audio_CloseCaptureDevices();
    SetCaptureDeviceFactory(nullptr);
    uint32_t count = 9;
    EXPECT_EQ(QXAL_InputEnumerateDevices(&count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Expect(QXAL_InputStart(0, &handle), "Index does not map to an existing audio input device\n"), 5);
    const char* name = nullptr;
    EXPECT_EQ(Expect(QXAL_InputGetInfo(0, &name), "Index did not map to an existing audio input device\n"), 5);
    EXPECT_EQ(Expect(QXAL_InputEnumerateDevices(nullptr), "A given parameter was nullptr\n"), 3);
}

}  // namespace
