// Numbers of the library's OpenAL subset: errors, states, parameters and
// sample formats, with the channels and bytes each format carries.
#pragma once

#include <cstdint>

namespace qxal {

enum : int32_t {
    AL_NO_ERROR = 0,
    AL_INVALID_NAME = 0xA001,
    AL_INVALID_ENUM = 0xA002,
    AL_INVALID_VALUE = 0xA003,
    AL_INVALID_OPERATION = 0xA004,
    AL_OUT_OF_MEMORY = 0xA005,

    AL_INITIAL = 0x1011,
    AL_PLAYING = 0x1012,
    AL_PAUSED = 0x1013,
    AL_STOPPED = 0x1014,
    // These two states stand beside OpenAL's four source states and are not part of the standard
    // set, so code that handles the four alone will miss them.
    QXAL_WAITING = 0x101A,
    QXAL_FADING = 0x101B,

    AL_SOURCE_RELATIVE = 0x202,
    AL_CONE_INNER_ANGLE = 0x1001,
    AL_CONE_OUTER_ANGLE = 0x1002,
    AL_PITCH = 0x1003,
    AL_POSITION = 0x1004,
    AL_DIRECTION = 0x1005,
    AL_VELOCITY = 0x1006,
    AL_LOOPING = 0x1007,
    AL_BUFFER = 0x1009,
    AL_GAIN = 0x100A,
    AL_MIN_GAIN = 0x100D,
    AL_MAX_GAIN = 0x100E,
    AL_ORIENTATION = 0x100F,
    AL_SOURCE_STATE = 0x1010,
    AL_BUFFERS_QUEUED = 0x1015,
    AL_BUFFERS_PROCESSED = 0x1016,
    QXAL_LOOP_START = 0x1018,
    QXAL_LOOP_END = 0x1019,
    QXAL_PENDING_STATE = 0x101C,
    AL_REFERENCE_DISTANCE = 0x1020,
    AL_ROLLOFF_FACTOR = 0x1021,
    AL_CONE_OUTER_GAIN = 0x1022,
    AL_MAX_DISTANCE = 0x1023,
    // The three offsets express one play position in different units. For 16-bit stereo at 44100
    // Hz, 0.5 seconds is sample 22050 and byte 22050 x 4 = 88200.
    AL_SEC_OFFSET = 0x1024,
    AL_SAMPLE_OFFSET = 0x1025,
    AL_BYTE_OFFSET = 0x1026,
    AL_SOURCE_TYPE = 0x1027,
    AL_STATIC = 0x1028,
    AL_STREAMING = 0x1029,
    AL_UNDETERMINED = 0x1030,
    QXAL_BUS = 0x102A,
    QXAL_BUFFER_QUEUE = 0x102B,
    QXAL_MASTER = 0x102C,
    QXAL_BUFFER_NOTIFICATIONS = 0x102D,
    QXAL_DOPPLER_FACTOR = 0xC000,
    QXAL_DISTANCE_MODEL = 0xD000,
    QXAL_DIRECT = 0xE000,

    // The clamped models keep the distance between the reference and the maximum distance before
    // the gain is worked out.
    AL_INVERSE_DISTANCE = 0xD001,
    AL_INVERSE_DISTANCE_CLAMPED = 0xD002,
    AL_LINEAR_DISTANCE = 0xD003,
    AL_LINEAR_DISTANCE_CLAMPED = 0xD004,
    AL_EXPONENT_DISTANCE = 0xD005,
    AL_EXPONENT_DISTANCE_CLAMPED = 0xD006,

    AL_FORMAT_MONO8 = 0x1100,
    AL_FORMAT_MONO16 = 0x1101,
    AL_FORMAT_STEREO8 = 0x1102,
    AL_FORMAT_STEREO16 = 0x1103,
    AL_FORMAT_QUAD32 = 0x1206,
    // The layout name counts the low-frequency channel after the point: 5.1 has 6 channels, so a
    // 32-bit frame takes 6 x 4 = 24 bytes.
    AL_FORMAT_51CHN32 = 0x120C,
    AL_FORMAT_61CHN32 = 0x120F,
    AL_FORMAT_71CHN32 = 0x1212,
    AL_FORMAT_MONO_FLOAT32 = 0x10010,
    AL_FORMAT_STEREO_FLOAT32 = 0x10011,
    AL_FORMAT_MONO_DOUBLE = 0x10012,
    AL_FORMAT_STEREO_DOUBLE = 0x10013,

    // The device numbers are a separate set and may repeat a value from above: this one equals
    // AL_DIRECTION. The enum allows that, but one switch cannot have both as cases.
    ALC_DEVICE_SPECIFIER = 0x1005,
    ALC_CAPTURE_DEVICE_SPECIFIER = 0x310,
    ALC_CAPTURE_SAMPLES = 0x312,
};

// Channel ids: the columns of the panning table and the entries of a
// device's channel order.
enum : int32_t {
    // The ids run from 0 to 8 without a gap because they serve as table columns. Renumbering one
    // means reordering the tables that it indexes.
    kFrontLeft = 0,
    kFrontRight = 1,
    kFrontCentre = 2,
    kLfe = 3,
    kBackLeft = 4,
    kBackRight = 5,
    kBackCentre = 6,
    kSideLeft = 7,
    kSideRight = 8,
};

int channelsFromFormat(int32_t format);
int bytesFromFormat(int32_t format);

} // namespace qxal
