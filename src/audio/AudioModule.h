// The audio front end as the runner sees it: the device calls, which go to
// the host's audio back end, and the stand-ins for the rest.
#pragma once

#include "audio/AudioDevice.h"
#include "audio/StandIns.h"
