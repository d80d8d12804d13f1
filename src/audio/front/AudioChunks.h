// The audio chunks of the game data file: "SOND" (the sound records), "AGRP"
// (the audio groups with their group files) and "AUDO" (group 0's audio
// data). They run while the file is loaded, before the library starts, and
// test only "-noaudio" (then they read nothing and answer true). Every
// count, offset, text and data block is checked against the chunk and the
// file before anything reaches the library: a damaged chunk is refused with
// the load error ("Error on load" and why) and the reader answers false.
#pragma once

#include <cstdint>

bool Audio_WADLoadAssets(const uint8_t* data, uint32_t length, const uint8_t* base);
bool Audio_WADLoadGroups(const uint8_t* data, uint32_t length, const uint8_t* base);
// base: the first byte the block offsets count from (the game data file).
bool Audio_WADLoadAudioDataForGroup(const uint8_t* data, uint32_t length, const uint8_t* base, int32_t group);

// A table of audio data blocks (u32 count, then one u32 offset per block,
// counted from base; 0: no block), as the "AUDO" chunk and the group files
// hold it. Each block is a u32 byte count and the bytes.
struct AudioBlockTable {
    const uint8_t* base;
    const uint8_t* offsets;  // the first offset
    uint32_t count;
    // The bytes from base that blocks must lie in: [first, end).
    uint64_t first, end;
    // The index of the first block whose offset or byte count leaves the
    // range; count when every block lies inside.
    uint32_t FirstOutside() const;
    // Hands each block (null for offset 0) to the library as group's data
    // and answers the first failure, unreported, so that the caller reports
    // it once its own state is settled. An empty slot that no sound of the
    // group names is no failure: there is nothing to attach.
    int32_t Attach(int32_t group) const;
    // Takes every index of the group's data back (null data).
    void Detach(int32_t group) const;
};
