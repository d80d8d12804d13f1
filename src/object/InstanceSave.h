// An instance's record in a saved game: its built-in state, alarms, path and
// timeline state, layer and variables, field by field with no header. A
// record is read whole and checked (SaveReader) before any instance is
// built from it, so a damaged saved game changes nothing.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/RValue.h"
#include "object/Instance.h"

class SaveReader;

struct InstanceSaveRecord {
    InstanceSaveRecord() = default;
    InstanceSaveRecord(InstanceSaveRecord&& other) noexcept;
    InstanceSaveRecord& operator=(InstanceSaveRecord&&) = delete;
    InstanceSaveRecord(const InstanceSaveRecord&) = delete;
    ~InstanceSaveRecord();

    int32_t id = 0;
    uint32_t flags = 0;
    int32_t objectIndex = 0;
    int32_t spriteIndex = -1;
    float imageIndex = 0, imageSpeed = 0, imageScaleX = 0, imageScaleY = 0, imageAngle = 0, imageAlpha = 0;
    uint32_t imageBlend = 0;
    int32_t maskIndex = -1;
    float depth = 0, x = 0, y = 0, xstart = 0, ystart = 0, xprevious = 0, yprevious = 0;
    float direction = 0, speed = 0, friction = 0, gravityDirection = 0, gravity = 0, hspeed = 0, vspeed = 0;
    float bboxLeft = 0, bboxRight = 0, bboxTop = 0, bboxBottom = 0;
    bool persistent = false;
    bool visible = false;
    int32_t alarms[kAlarmCount] = {};
    bool hasPathAndTimeline = false;
    CPathAndTimeline pathAndTimeline;
    int32_t layerId = -1;
    // Slot and value of each variable; owned.
    std::vector<std::pair<int32_t, RValue>> variables;
};

// Reads one record; refuses object indices that name no object, sprite and
// mask indices that name no sprite, and variable slots below 0.
bool ReadInstanceRecord(SaveReader& reader, InstanceSaveRecord& out);
