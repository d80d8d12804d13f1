// Device records: speaker layouts, the panning table, the null device's
// mixing thread and the device calls of the interface.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/lib/DeviceListener.h"
#include "audio/lib/RampedParams.h"
#include "audio/lib/Records.h"

namespace qxal {
namespace {

// While no factory is set, alcOpenDevice goes straight to the null device and alcCaptureOpenDevice
// returns null.
OutputDeviceFactory g_outputFactory = nullptr;
CaptureDeviceFactory g_captureFactory = nullptr;

// A speaker's index in a panning row and its direction: 0 is straight ahead, negative is left,
// positive is right.
struct Speaker {
    int32_t channel;
    float degrees;
};

// The first panning entries take part in panning and must be in ascending order of angle, because
// initPanning searches neighbouring pairs. The entries after them count as channels only: 5.1 has
// a count of 6 but pans over 5, leaving out the low-frequency speaker at the end.
struct Layout {
    const Speaker* speakers;
    int count;
    int panning;
};

constexpr Speaker kMonoSpeakers[] = {{kFrontCentre, 0}};
constexpr Speaker kStereoSpeakers[] = {{kFrontLeft, -90}, {kFrontRight, 90}};
constexpr Speaker kQuadSpeakers[] = {{kBackLeft, -135}, {kFrontLeft, -45}, {kFrontRight, 45}, {kBackRight, 135}};
constexpr Speaker k51Speakers[] = {{kBackLeft, -110}, {kFrontLeft, -30}, {kFrontCentre, 0},
                                   {kFrontRight, 30}, {kBackRight, 110}, {kLfe, 0}};
constexpr Speaker k61Speakers[] = {{kSideLeft, -90}, {kFrontLeft, -30}, {kFrontCentre, 0}, {kFrontRight, 30},
                                   {kSideRight, 90}, {kBackCentre, 180}, {kLfe, 0}};
constexpr Speaker k71Speakers[] = {{kBackLeft, -150}, {kSideLeft, -90},  {kFrontLeft, -30}, {kFrontCentre, 0},
                                   {kFrontRight, 30}, {kSideRight, 90}, {kBackRight, 150}, {kLfe, 0}};

bool LayoutFor(int32_t format, Layout& out)
{
    switch (format) {
    case 0x1100: case 0x1101: case 0x10010: out = {kMonoSpeakers, 1, 1}; return true;
    case 0x1102: case 0x1103: case 0x10011: out = {kStereoSpeakers, 2, 2}; return true;
    case 0x1204: case 0x1205: case 0x1206: out = {kQuadSpeakers, 4, 4}; return true;
    case 0x120A: case 0x120B: case 0x120C: out = {k51Speakers, 6, 5}; return true;
    case 0x120D: case 0x120E: case 0x120F: out = {k61Speakers, 7, 6}; return true;
    case 0x1210: case 0x1211: case 0x1212: out = {k71Speakers, 8, 7}; return true;
    default: return false;
    }
}

constexpr float kPi = 3.14159265358979323846f;

// Turns a table position into an angle from -pi up to, but not including, pi. Each quarter of 128
// positions follows an arctangent rather than equal steps: 0 is ahead, 64 is atan(64/64) or 45
// degrees, 128 is right, 256 is behind at -180 and 384 is left. The denominators run from 128 down
// to 1, so there is no division by zero.
float PositionAngle(int p)
{
    auto arc = [](int num, int den) {
        return static_cast<float>(std::atan(static_cast<double>(static_cast<float>(num) / static_cast<float>(den))));
    };
    if (p < 128) return arc(p, 128 - p);
    if (p < 256) return kPi / 2 + arc(p - 128, 256 - p);
    if (p < 384) return arc(p - 256, 384 - p) - kPi;
    return arc(p - 384, 512 - p) - kPi / 2;
}

} // namespace

int channelsFromFormat(int32_t format)
{
    switch (format) {
    case 0x1100: case 0x1101: case 0x10010: case 0x10012: return 1;
    case 0x1102: case 0x1103: case 0x10011: case 0x10013: return 2;
    case 0x1204: case 0x1205: case 0x1206: case 0x10004: case 0x10005: return 4;
    case 0x120A: case 0x120B: case 0x120C: return 6;
    case 0x120D: case 0x120E: case 0x120F: return 7;
    case 0x1210: case 0x1211: case 0x1212: return 8;
    default: return 0;
    }
}

// Multiplied by channelsFromFormat this gives the frame size: 0x120B is 6 channels of 2 bytes, 12
// in all. Both functions return 0 for an unknown format.
int bytesFromFormat(int32_t format)
{
    switch (format) {
    case 0x1100: case 0x1102: case 0x1204: case 0x120A: case 0x120D: case 0x1210: case 0x10004: return 1;
    case 0x1101: case 0x1103: case 0x1205: case 0x120B: case 0x120E: case 0x1211: case 0x10005: return 2;
    case 0x1206: case 0x120C: case 0x120F: case 0x1212: case 0x10010: case 0x10011: return 4;
    case 0x10012: case 0x10013: return 8;
    default: return 0;
    }
}

ALCdevice_struct::ALCdevice_struct() : resync(!DeviceListener::DeviceIsInitial()) {}

// Fills one row of channel gains for each of the 512 directions. The format must be set
// beforehand, since it selects the layout.
void ALCdevice_struct::initPanning()
{
    // Every row is cleared first because the loop below writes only the one or two speakers
    // nearest the direction.
    for (float* gains : panning) std::fill(gains, gains + 9, 0.0f);
    // A format without a speaker layout pans nothing: the table stays silent.
    Layout layout{};
    if (!LayoutFor(format, layout)) {
        ReorderChannels();
        return;
    }
    float angles[9] = {};
    speakerCount = layout.count;
    for (int n = 0; n < layout.count; ++n) {
        // This order lasts only for mono and stereo; ReorderChannels replaces it for the larger
        // layouts.
        channelOrder[n] = layout.speakers[n].channel;
        angles[n] = layout.speakers[n].degrees * kPi / 180.0f;
    }
    for (int p = 0; p < 512; ++p) {
        float* gains = panning[p];
        float theta = PositionAngle(p);
        if (layout.panning == 1) {
            gains[kFrontCentre] = 1.0f;
            continue;
        }
        bool placed = false;
        for (int s = 0; s + 1 < layout.panning; ++s) {
            if (angles[s] <= theta && theta < angles[s + 1]) {
                // The cosine and sine pair keeps the summed power at 1 between two speakers. In
                // stereo, straight ahead is 90 of the 180 degrees from left to right, so alpha is
                // 45 degrees and both gains are about 0.707.
                float alpha = (kPi / 2) * (theta - angles[s]) / (angles[s + 1] - angles[s]);
                gains[layout.speakers[s].channel] = std::cos(alpha);
                gains[layout.speakers[s + 1].channel] = std::sin(alpha);
                placed = true;
                break;
            }
        }
        // The direction lies in the gap behind, between the last speaker and the first. In quad,
        // -180 degrees becomes 180, which is 45 of the 90 degrees from back right at 135 round to
        // back left, so both get about 0.707.
        if (!placed) {
            int last = layout.panning - 1;
            if (theta < angles[0]) theta += 2 * kPi;
            float alpha = (kPi / 2) * (theta - angles[last]) / (2 * kPi + angles[0] - angles[last]);
            gains[layout.speakers[last].channel] = std::cos(alpha);
            gains[layout.speakers[0].channel] = std::sin(alpha);
        }
    }
    ReorderChannels();
}

// Sets the order by channel index instead of by angle. For four channels the slots hold 0, 1, 4,
// 5; one or two channels keep what initPanning stored.
void ALCdevice_struct::ReorderChannels()
{
    static constexpr int32_t kQuad[] = {0, 1, 4, 5};
    static constexpr int32_t k51[] = {0, 1, 2, 3, 4, 5};
    static constexpr int32_t k61[] = {0, 1, 2, 3, 6, 7, 8};
    static constexpr int32_t k71[] = {0, 1, 2, 3, 4, 5, 7, 8};
    auto set = [this](const int32_t* order, int n) { std::copy(order, order + n, channelOrder); };
    switch (channelsFromFormat(format)) {
    case 4: set(kQuad, 4); break;
    case 6: set(k51, 6); break;
    case 7: set(k61, 7); break;
    case 8: set(k71, 8); break;
    default: break;
    }
}

// Moves the sources on by the time missed since the last mix, less the block about to be made. It
// happens once per request, and the call for the step may sleep.
void ALCdevice_struct::Resync(uint32_t frames)
{
    if (!resync) return;
    int32_t step = DeviceListener::GetContextSyncStep(frames, frequency);
    if (step > 0) aluAdvanceSource(this, static_cast<uint32_t>(step));
    resync = false;
}

ALCdevice_null::~ALCdevice_null()
{
    // The mixing thread writes into mixBuffer, so it has to end before the memory is freed.
    stopPlayback();
    Allocator().free(mixBuffer);
}

void ALCdevice_null::startPlayback()
{
    // A second start while the thread exists does nothing. The stop flag is reset before the
    // thread is made, or its loop could end at once.
    if (mixThread.joinable()) return;
    stop.store(false);
    mixThread = thread(ThreadFunc, this);
}

void ALCdevice_null::stopPlayback()
{
    {
        // The thread tests the flag under this same lock before it waits, so the wake cannot slip
        // in between test and wait. The lock is given up before the join because the thread needs
        // it to get out of its wait.
        lock_guard lock(wakeLock);
        stop.store(true);
        wakeLock.wake();
    }
    mixThread.join();
}

void ALCdevice_null::ThreadFunc(void* self)
{
    auto* device = static_cast<ALCdevice_null*>(self);
    size_t bytes = static_cast<size_t>(device->Channels()) * device->BytesPerSample() * device->updateSize;
    // The buffer is kept across a stop and restart, and is allocated only the first time.
    if (!device->mixBuffer) device->mixBuffer = Allocator().alloc(bytes);
    int64_t start = NowNanoseconds();
    int64_t blockNs = static_cast<int64_t>(device->updateSize) * 1000000 / device->frequency * 1000;
    while (!device->stop.load()) {
        // Frames due since start. As start moves forward with each mixed block, this counts only
        // frames not yet mixed.
        uint64_t due = static_cast<uint64_t>(static_cast<double>(NowNanoseconds() - start) / 1e9 * device->frequency);
        if (due < device->updateSize) {
            // Asleep until the block is due (a millisecond when rounding
            // leaves that already past).
            const int64_t now = NowNanoseconds(), frequency = device->frequency;
            // Rounded up so that the thread does not wake just before the block is due: 1024
            // frames at 48000 Hz gives 21333334 ns, not 21333333.
            int64_t wakeNs = frequency ? start + (int64_t(device->updateSize) * 1000000000 + frequency - 1) / frequency : 0;
            if (wakeNs <= now) wakeNs = now + 1000000;
            lock_guard lock(device->wakeLock);
            if (!device->stop.load()) device->wakeLock.wait(wakeNs - now);
            continue;
        }
        // After a late wake several blocks are made in a row. With 2500 frames due and blocks of
        // 1024, two are mixed and the other 452 wait for the next pass.
        while (due >= device->updateSize) {
            aluMixData(device, device->mixBuffer, device->updateSize, true);
            aluAdvanceSource(device, device->updateSize);
            due -= device->updateSize;
            start += blockNs;
        }
    }
}

void SetOutputDeviceFactory(OutputDeviceFactory factory) { g_outputFactory = factory; }
void SetCaptureDeviceFactory(CaptureDeviceFactory factory) { g_captureFactory = factory; }

// Tries the device from the factory, then falls back to the silent null device. The name is
// ignored. The setup steps return nothing, so each is followed by a look at the library-wide
// error, and the first failure skips the rest.
ALCdevice* alcOpenDevice(const char*)
{
    if (g_outputFactory) {
        // Discards an older unread error, which would otherwise be taken for a failure of the new
        // device.
        alGetError();
        ALCdevice* device = g_outputFactory();
        bool ok = device && alGetError() == AL_NO_ERROR;
        if (ok) {
            device->openPlayback("null");
            ok = alGetError() == AL_NO_ERROR;
        }
        if (ok) {
            device->initPanning();
            ok = alGetError() == AL_NO_ERROR;
        }
        if (ok) {
            device->resetPlayback();
            ok = alGetError() == AL_NO_ERROR;
        }
        if (ok) {
            device->startPlayback();
            ok = alGetError() == AL_NO_ERROR;
        }
        if (ok) return device;
        delete device;
    }
    log::_prelog(3, "Warning: Could not initialize audio output device. Falling back to dummy device.\n");
    log::_prelog(3, "Note: No audio will be heard.\n");
    auto* device = new ALCdevice_null();
    // Same order as above: the panning table depends on the format, and the thread starts last
    // because it reads the finished settings.
    device->openPlayback("null");
    device->initPanning();
    device->resetPlayback();
    device->startPlayback();
    return device;
}

// The device must not be null. Contexts are not told, so one that still points to it needs another
// device through alcSetContextsDevice first.
bool alcCloseDevice(ALCdevice* device)
{
    device->stopPlayback();
    device->closePlayback();
    delete device;
    return true;
}

// Only the name reaches the factory; the other three arguments are ignored.
ALCdevice* alcCaptureOpenDevice(const char* name, uint32_t, int32_t, int32_t)
{
    return g_captureFactory ? g_captureFactory(name) : nullptr;
}

bool alcCaptureCloseDevice(ALCdevice* device)
{
    if (!device) return false;
    device->stopRecording();
    return true;
}

void alcCaptureStart(ALCdevice* device)
{
    if (device) device->startRecording();
}

void alcCaptureSamples(ALCdevice* device, void* buffer, int samples)
{
    if (device) device->getRecordingData(buffer, samples);
}

void alcGetIntegerv(ALCdevice* device, int32_t parameter, int32_t size, int32_t* values)
{
    if (parameter != ALC_CAPTURE_SAMPLES) {
        log::_prelog(1, "QXOpenAl qxalcGetIntegerv currently does not support parameter %d\n", parameter);
        return;
    }
    // Writes a single value, and leaves the array untouched when there is no room or no device.
    if (size > 0 && values && device) values[0] = device->getRecordingDataLen();
}

const char* alcGetString(ALCdevice* device, int32_t parameter)
{
    if (parameter == ALC_DEVICE_SPECIFIER) return device ? "QXOpenAL Device" : nullptr;
    if (parameter == ALC_CAPTURE_DEVICE_SPECIFIER) {
        // The list of names ends with an empty one; none without a
        // capture device to offer.
        if (!device) return g_captureFactory ? "default\0" : nullptr;
        log::_prelog(1, "QXOpenAl qxalcGetString currently does not support getting the name of a device\n");
        return nullptr;
    }
    log::_prelog(1, "QXOpenAl qxalcGetString currently does not support parameter %d\n", parameter);
    return nullptr;
}

} // namespace qxal
