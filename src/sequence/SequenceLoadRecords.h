// The "SEQN" chunk read into plain records, every count, offset and text
// checked against the chunk and the file first, so that building the
// sequence objects from them cannot run off the data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One channel record of a keyframe: its channel and the words after it as
// read, with the texts they point at copied.
struct SeqnChannelRecord {
    int32_t channel = 0;
    uint32_t words[6] = {};
    std::optional<std::string> text;                    // string and text keys; a moment's function
    std::vector<std::optional<std::string>> messages;   // message-event keys
    uint32_t curveAt = 0;                               // file offset of the key's own curve; 0: none
};

struct SeqnKeyframeRecord {
    float key = 0;
    float length = 0;
    bool stretch = false;
    bool disabled = false;
    std::vector<SeqnChannelRecord> channels;
};

struct SeqnOverrideRecord {
    int32_t kind = 0;
    int32_t link = -1;  // kind 0: the linked track's index
};

struct SeqnTrackRecord {
    int32_t type = 0;
    std::optional<std::string> name;
    int32_t builtin = 0;
    int32_t traits = 0;
    bool creation = false;
    std::vector<SeqnOverrideRecord> overrides;
    std::vector<uint32_t> curvesAt;  // file offsets of the owned curves' records
    std::vector<SeqnTrackRecord> tracks;  // in file order
    int32_t interpolation = 0;
    std::vector<SeqnKeyframeRecord> keys;
};

struct SeqnEventRecord {
    int32_t event = 0;
    std::string function;
};

struct SeqnSequenceRecord {
    std::optional<std::string> name;
    int32_t loopMode = 0;
    float playbackSpeed = 0;
    int32_t playbackSpeedType = 0;
    float length = 0;
    float xOrigin = 0;
    float yOrigin = 0;
    float volume = 0;
    uint32_t unused[2] = {};
    std::vector<SeqnKeyframeRecord> messages;
    std::vector<SeqnTrackRecord> tracks;  // in file order
    std::vector<SeqnEventRecord> events;  // named entries only
    std::vector<SeqnKeyframeRecord> moments;
};

// The track type named by a type name from its third character on; 0 for
// none.
int32_t SeqnTrackType(const char* typeName);

// Reads the chunk: one entry per slot, empty for offset 0. False, with the
// load error logged, when anything lies outside the chunk (records, counts,
// key data, curves) or the file (texts), or a track's type is unknown.
bool ReadSeqnRecords(const uint8_t* data, uint32_t length, std::vector<std::optional<SeqnSequenceRecord>>& out);
