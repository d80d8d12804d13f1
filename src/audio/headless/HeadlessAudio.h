// The audio back end without a device: it installs no device factory, so the
// library opens its null device, which mixes on a thread of its own and
// plays nothing (tests capture its mix).
#pragma once

#include "audio/front/AudioFront.h"

const AudioBackend* HeadlessAudioBackend();
