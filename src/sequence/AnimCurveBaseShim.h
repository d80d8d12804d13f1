// The curve classes' base is the sequence objects' CSequenceBaseClass.
#pragma once

#include "sequence/SequenceBase.h"
