#include "audio/headless/HeadlessAudio.h"

namespace {

void Open() {}
void Close() {}
void Tick() {}
void ReportStatus() {}

constexpr AudioBackend kHeadless = {"headless", Open, Close, Tick, ReportStatus};

} // namespace

const AudioBackend* HeadlessAudioBackend() { return &kHeadless; }
