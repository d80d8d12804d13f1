// The names of other platforms' functions, registered so that games written
// for them load and run; each answers a fixed value and does nothing.
#pragma once

// window_handle, window_device and window_post_message: undefined.
void AddWindowStubFunctions();
// Consoles, online services, phone tiles, notifications, achievements,
// clickable areas and analytics: 0 or -1; extension_stubfunc_string: "".
void AddPlatformStubFunctions();
