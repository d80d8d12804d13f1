// The audio library's flat interface, as the front end's files call it.
#pragma once

#include "audio/qxal/AudioBuffers.h"
#include "audio/qxal/AudioCapture.h"
#include "audio/qxal/AudioGroupApi.h"
#include "audio/qxal/AudioListener.h"
#include "audio/qxal/AudioMain.h"
#include "audio/qxal/AudioQueues.h"
#include "audio/qxal/AudioSounds.h"
#include "audio/qxal/AudioStreams.h"
#include "audio/qxal/AudioVoices.h"
#include "audio/qxal/BusApi.h"
#include "audio/qxal/EffectApi.h"
#include "audio/qxal/QxalTypes.h"
#include "audio/qxal/SyncGroupApi.h"
#include "audio/lib/Hooks.h"
