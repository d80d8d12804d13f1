/*
 * Supplies a constant back end record with its name and two null entries.
 */
#include "audio/headless/HeadlessAudio.h"

namespace {

constexpr AudioBackend kHeadless = {"headless", nullptr, nullptr};

} // namespace

const AudioBackend* HeadlessAudioBackend() { return &kHeadless; }
