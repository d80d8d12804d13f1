/*
 * Answers a table labelled "platform" with no entries: null and 0.
 */
#include "platform/StandIns.h"

StandInTable PlatformStandIns() { return {"platform", nullptr, 0}; }
