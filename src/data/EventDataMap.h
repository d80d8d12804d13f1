// The map of details that the event being run carries (gesture events,
// sequence broadcasts, skeleton events), read by event_data: the code that
// raises such an event names the map around it and puts -1 back after.
#pragma once

// The map's index in the ds_map table; -1 outside such an event.
extern int g_EventDataMap;
