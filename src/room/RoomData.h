// The room records of the game data file's ROOM chunk as they lie in the
// loaded image. Records may start at any byte, so the structs are packed:
// the compiler then reads their fields without assuming alignment.
#pragma once

#include <cstdint>

struct __attribute__((packed)) QXRoom {
    uint32_t name;            // text offset, required
    uint32_t caption;         // text offset, 0 for none
    int32_t width;
    int32_t height;
    int32_t speed;
    int32_t persistent;
    uint32_t unused24;
    uint32_t unused28;
    int32_t creationCode;     // code index, -1 for none
    uint32_t flags;           // bit 0 views, bit 1 clear view background, bit 2 keep display buffer, 16-31 version
    uint32_t backgrounds;     // old-style background list: a count that must be 0
    uint32_t views;           // count, then offsets of QXRoomView
    uint32_t instances;       // count, then offsets of QXRoomInstance; zeroed by the loader when empty
    uint32_t tiles;           // old-style tile list: a count that must be 0
    uint32_t creationOrder;   // version 4 and up: count, then instance ids
    int32_t physicsWorld;     // header version 6 and up
    uint32_t unused64[4];
    float gravityX;
    float gravityY;
    float pixToMeters;
    uint32_t layers;          // version 2 and up: QXRoomLayers
    uint32_t sequences;       // version 3 and up: the sequence module's list
};
static_assert(sizeof(QXRoom) == 100, "room record layout");

// Record version: the flags word shifted right by 16 with its sign.
inline int32_t QXRoom_Version(uint32_t flags) { return static_cast<int32_t>(flags) >> 16; }

constexpr uint32_t kRoomFlagEnableViews = 1u << 0;
constexpr uint32_t kRoomFlagClearViewBackground = 1u << 1;
constexpr uint32_t kRoomFlagKeepDisplayBuffer = 1u << 2;

struct __attribute__((packed)) QXRoomView {
    int32_t enabled;
    int32_t xview, yview, wview, hview;
    int32_t xport, yport, wport, hport;
    int32_t hborder, vborder;
    int32_t hspeed, vspeed;
    int32_t object;
};
static_assert(sizeof(QXRoomView) == 56, "view record layout");

// One instance of a room: in the loaded image, or in a block of a room made
// at run time. After loading, the two code fields hold numbers of entries of
// the code-object list, no longer code indices.
struct __attribute__((packed)) QXRoomInstance {
    int32_t x;
    int32_t y;
    int32_t object;          // negative: no instance
    int32_t id;
    int32_t creationCode;
    float xscale;
    float yscale;
    float imageSpeed;
    int32_t imageIndex;
    uint32_t colour;         // blend in the low 24 bits, alpha x 255 in the top byte
    float angle;
    int32_t preCreateCode;
};
static_assert(sizeof(QXRoomInstance) == 48, "instance record layout");

// A room's instance records: a count and that many record pointers; the
// records lie in the game data or in the same block after the pointers.
struct QXRoomInstanceList {
    int64_t m_count;
    QXRoomInstance* m_records[1];
};

// A new list of count slots (the pointers zeroed) with room for `records`
// records after the pointers, all in one block.
QXRoomInstanceList* RoomInstanceList_Alloc(int64_t count, int64_t records);
// The first record slot of a block made with room for records.
QXRoomInstance* RoomInstanceList_RecordArea(QXRoomInstanceList* list);
// A copy of list in one block: the same count, each present record copied.
QXRoomInstanceList* RoomInstanceList_Copy(const QXRoomInstanceList* list);
void RoomInstanceList_Free(QXRoomInstanceList* list);
