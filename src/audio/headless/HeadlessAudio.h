// The audio back end without a device: it accepts every call and plays nothing.
#pragma once

#include "audio/AudioDevice.h"

const AudioBackend* HeadlessAudioBackend();
