// Sequences, curves, timelines, time sources and tags as the runner sees
// them: the animation curves (sequence/AnimCurve.h), the sequence assets
// (sequence/SequenceLoad.h), the timelines (sequence/TimeLine.h), the time
// sources (sequence/TimeSourceModule.h) and the stand-ins (sequence/StandIns.h).
#pragma once

#include "sequence/AnimCurve.h"
#include "sequence/SequenceLoad.h"
#include "sequence/StandIns.h"
#include "sequence/TimeLine.h"
#include "sequence/TimeSourceModule.h"
