// The machines the runner knows by their identifier (the system's machine
// name): each one's screen density and device type. The gesture distances
// in inches and os_device come from here.
#pragma once

#include <cstdint>

struct MachineRow {
    const char* model;
    int32_t dpi;
    int32_t deviceType;
};

// The row whose identifier equals model exactly, or null.
const MachineRow* Machine_Find(const char* model);

// The device type of a model (1 when the table does not name it), and its
// density: the row's, or for an unnamed model 326 when the device type is
// odd and 163 when it is even.
int32_t Machine_DeviceType(const char* model);
int32_t Machine_Dpi(const char* model, int32_t deviceType);
