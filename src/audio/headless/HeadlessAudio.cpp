#include "audio/headless/HeadlessAudio.h"

#include "audio/lib/Records.h"

namespace {

// The library's null device, chosen rather than fallen back to: it mixes on
// its own thread and plays nothing.
qxal::ALCdevice* OpenHeadlessOutput() { return new qxal::ALCdevice_null(); }

void InstallHeadlessDevices() { qxal::SetOutputDeviceFactory(OpenHeadlessOutput); }
void RemoveHeadlessDevices() { qxal::SetOutputDeviceFactory(nullptr); }

constexpr AudioBackend kHeadless = {"headless", InstallHeadlessDevices, RemoveHeadlessDevices};

} // namespace

const AudioBackend* HeadlessAudioBackend() { return &kHeadless; }
