/*
 * Opens capture devices by their place in the enumerated name list and lets the caller poll their
 * samples through integer handles. QXAL_InputStart opens a device or restarts one already held,
 * the data calls accept only a handle that is capturing, and QXAL_InputStop deletes the device and
 * recycles the handle. Pausing keeps the device objects and notes the handles for QXAL_InputResume
 * to start again. All of this shares one CaptureState, in which an input can be held without
 * capturing.
 */
#include "audio/qxal/AudioCapture.h"

#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/lib/Hooks.h"
#include "audio/lib/Records.h"
#include "audio/qxal/AudioMain.h"
#include "audio/qxal/QxalModules.h"

namespace qxal {
namespace {

// Together with the frame count below this asks for two seconds of buffering: 32000 frames at
// 16000 Hz, or 64000 bytes of 16-bit mono.
constexpr uint32_t kCaptureRate = 16000;
constexpr int32_t kCaptureFrames = 32000;

// The name is what ties an input to a device, since list positions can change between
// enumerations. A device that is set while capturing is false means the input is paused.
struct CaptureInput {
    std::string name;
    ALCdevice* device = nullptr;
    bool capturing = false;
};

// Handles released by a stop wait in freeHandles and are reused oldest first; nextHandle grows
// only when none is waiting.
struct CaptureState {
    std::vector<std::string> deviceNames;
    std::unordered_map<int32_t, CaptureInput> inputs;
    std::deque<int32_t> freeHandles;
    int32_t nextHandle = 0;
    std::vector<int32_t> paused;
};

CaptureState& Capture()
{
    static CaptureState state;
    return state;
}

// Refreshes the device-name list; answers its length.
uint32_t enumerateCaptureDevices()
{
    // The list is a run of null-terminated names ended by an empty one: "A\0B\0\0" gives two
    // entries.
    const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    std::vector<std::string>& names = Capture().deviceNames;
    if (!list) {
        names.clear();
        return 0;
    }
    std::vector<std::string> found;
    for (const char* p = list; *p; p += std::strlen(p) + 1) found.emplace_back(p);
    // The stored strings are replaced only when the list differs, because QXAL_InputGetInfo hands
    // out pointers into them. Such a pointer lasts until an enumeration finds a change.
    if (found != names) names = std::move(found);
    return static_cast<uint32_t>(names.size());
}

// The input closed for good: the device object goes with it.
void DiscardCaptureDevice(CaptureInput& input)
{
    if (!input.device) return;
    // A paused input has already been through this call, so it is closed here only if still
    // capturing.
    if (input.capturing) alcCaptureCloseDevice(input.device);
    input.capturing = false;
    delete input.device;
    input.device = nullptr;
}

// Null for an unknown handle and for a paused input alike. The pointer is good until that input is
// erased.
CaptureInput* CapturingInput(int32_t handle)
{
    auto it = Capture().inputs.find(handle);
    return it != Capture().inputs.end() && it->second.capturing ? &it->second : nullptr;
}

}  // namespace

// nextHandle keeps its value, so a handle left in the paused list cannot match an input opened
// later, and a resume skips it.
void Audio_CloseCaptureDevices()
{
    for (auto& [handle, input] : Capture().inputs) DiscardCaptureDevice(input);
    Capture().inputs.clear();
    Capture().freeHandles.clear();
}

}  // namespace qxal

using namespace qxal;

qxal_result_t QXAL_InputEnumerateDevices(uint32_t* out)
{
    if (!out) return QxalFail(3, "A given parameter was nullptr\n");
    *out = enumerateCaptureDevices();
    return 0;
}

// Counts the inputs held, paused ones included.
qxal_result_t QXAL_InputGetSlotCount(int32_t* out)
{
    if (!out) return QxalFail(3, "A given parameter was nullptr\n");
    *out = static_cast<int32_t>(Capture().inputs.size());
    return 0;
}

qxal_result_t QXAL_InputGetInfo(int32_t deviceIndex, const char** out)
{
    if (!out) return QxalFail(3, "A given parameter was nullptr\n");
    // Enumerated afresh, so the index is judged against the devices present now and not an earlier
    // list.
    const uint32_t count = enumerateCaptureDevices();
    if (deviceIndex < 0 || static_cast<uint32_t>(deviceIndex) >= count)
        return QxalFail(5, "Index did not map to an existing audio input device\n");
    *out = Capture().deviceNames[static_cast<size_t>(deviceIndex)].c_str();
    return 0;
}

qxal_result_t QXAL_InputStart(int32_t deviceIndex, int32_t* out)
{
    if (!out) return QxalFail(3, "A given parameter was nullptr\n");
    const uint32_t count = enumerateCaptureDevices();
    if (deviceIndex < 0 || static_cast<uint32_t>(deviceIndex) >= count)
        return QxalFail(5, "Index does not map to an existing audio input device\n");
    CaptureState& state = Capture();
    const std::string& name = state.deviceNames[static_cast<size_t>(deviceIndex)];
    int32_t handle = -1;
    // One device has at most one input, so starting it again finds the existing handle. That is
    // how a paused input can be restarted without QXAL_InputResume.
    for (auto& [h, input] : state.inputs)
        if (input.name == name) handle = h;
    if (handle < 0) {
        if (!state.freeHandles.empty()) {
            handle = state.freeHandles.front();
            state.freeHandles.pop_front();
        } else {
            handle = state.nextHandle++;
        }
        CaptureInput& input = state.inputs[handle];
        input.name = name;
        input.device = alcCaptureOpenDevice(name.c_str(), kCaptureRate, AL_FORMAT_MONO16, kCaptureFrames);
        if (!input.device) {
            log::_prelog(2, "Error: Unable to open audio input device '%s'\n", name.c_str());
            state.inputs.erase(handle);
            // The handle was never given to the caller, so it goes straight back for reuse.
            state.freeHandles.push_back(handle);
            return QxalFail(1, "Failed to open audio input device\n");
        }
    }
    CaptureInput& input = state.inputs[handle];
    if (input.capturing) return QxalFail(4, "Audio input device is already active\n");
    if (!input.device) {
        log::_prelog(2, "Error: Unable to capture from audio input device '%s'\n", input.name.c_str());
        return QxalFail(1, "Failed to start audio input device\n");
    }
    alcCaptureStart(input.device);
    input.capturing = true;
    *out = handle;
    return 0;
}

qxal_result_t QXAL_InputStop(int32_t handle)
{
    CaptureState& state = Capture();
    auto it = state.inputs.find(handle);
    if (it == state.inputs.end() || !it->second.capturing) {
        const char* name = it == state.inputs.end() ? "" : it->second.name.c_str();
        log::_prelog(2, "Error: Audio input device '%s' is not currently capturing\n", name);
        return QxalFail(1, "Failed to close audio input device\n");
    }
    DiscardCaptureDevice(it->second);
    // Queued at the back, so a handle just stopped is reused after those released earlier.
    state.freeHandles.push_back(handle);
    state.inputs.erase(it);
    return 0;
}

qxal_result_t QXAL_InputPause()
{
    CaptureState& state = Capture();
    for (auto& [handle, input] : state.inputs) {
        if (!input.capturing) continue;
        // The device pointer is kept, unlike in DiscardCaptureDevice, because resuming starts this
        // same object again.
        alcCaptureCloseDevice(input.device);
        input.capturing = false;
        state.paused.push_back(handle);
    }
    return 0;
}

qxal_result_t QXAL_InputResume()
{
    CaptureState& state = Capture();
    for (int32_t handle : state.paused) {
        auto it = state.inputs.find(handle);
        // An input may have been stopped or restarted since the pause; either way there is nothing
        // to resume. This also makes a handle listed twice harmless.
        if (it == state.inputs.end() || it->second.capturing) continue;
        if (!it->second.device) {
            log::_prelog(2, "Error: Unable to capture from audio input device '%s'\n", it->second.name.c_str());
            continue;
        }
        alcCaptureStart(it->second.device);
        it->second.capturing = true;
    }
    state.paused.clear();
    return 0;
}

qxal_result_t QXAL_InputGetDataSize(int32_t handle, int32_t* out)
{
    if (!out) return QxalFail(3, "A given parameter was nullptr\n");
    CaptureInput* input = CapturingInput(handle);
    if (!input) return QxalFail(5, "Handle did not map to an active audio input\n");
    int32_t frames = 0;
    // The device counts samples, while the caller is told bytes: 800 waiting samples are reported
    // as 1600.
    alcGetIntegerv(input->device, ALC_CAPTURE_SAMPLES, 1, &frames);
    *out = frames * 2;
    return 0;
}

qxal_result_t QXAL_InputGetData(int32_t handle, void* data, int32_t size)
{
    if (!data) return QxalFail(3, "A given parameter was nullptr\n");
    if (size < 0) return QxalFail(7, "Requested audio input data size cannot be less than 0\n");
    // A sample is two bytes, so an odd size would ask for half of one.
    if (size % 2 != 0) return QxalFail(7, "Requested audio input data size must be a multiple of 2\n");
    CaptureInput* input = CapturingInput(handle);
    if (!input) return QxalFail(5, "Handle did not map to an active audio input\n");
    // Converted back from bytes to samples; a size of 0 succeeds without asking the device.
    if (size > 0) alcCaptureSamples(input->device, data, size / 2);
    return 0;
}
