/*
 * Starts with no event map named, which -1 stands for.
 */
#include "data/EventDataMap.h"

int g_EventDataMap = -1;
