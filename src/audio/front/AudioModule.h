// The audio front end as the runner sees it: its life and frame calls, and
// the readers of the audio chunks.
#pragma once

#include "audio/front/AudioChunks.h"
#include "audio/front/AudioFront.h"
