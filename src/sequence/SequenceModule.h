// Sequences, curves, timelines, time sources and tags as the runner sees
// them: the animation curves (sequence/AnimCurve.h), the sequence assets
// (sequence/SequenceLoad.h), the sequence table and its instances' event
// methods (sequence/SequenceManager.h), the sequence events
// (sequence/SequenceEvents.h), the timelines (sequence/TimeLine.h), the time
// sources (sequence/TimeSourceModule.h) and the asset tags (sequence/Tags.h).
#pragma once

#include "sequence/AnimCurve.h"
#include "sequence/SequenceEvents.h"
#include "sequence/SequenceLoad.h"
#include "sequence/SequenceManager.h"
#include "sequence/Tags.h"
#include "sequence/TimeLine.h"
#include "sequence/TimeSourceModule.h"
