// The raw input file of the -record and -playback switches: a snapshot of
// the whole keyboard and mouse state after every step, 5138 bytes each,
// little-endian, with no header. Playing one back stands in for the live
// update of every step.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kRawSnapshotSize = 5138;

// Opens the file the switches name (playback wins over recording); an open
// file is closed first.
void IO_RawInput_Open();
void IO_RawInput_Close();
// Whether the step's input comes from the playback file (set by the switch,
// whether or not the file opened).
bool IO_RawInput_Playing();
bool IO_RawInput_Recording();

// Reads the next snapshot over the state; at the end of the file, or with
// no file open, the state stays as it is: the devices' positions too, which
// the window's events moved meanwhile. A snapshot that cannot be the
// runner's own ends playback there, as the end of the file does, and tells
// game code.
void IO_Playback_Update();
// Appends this step's snapshot and flushes it, so the file always ends
// with a whole snapshot.
void IO_Record();

// The snapshot of the current state, and a snapshot checked and applied
// (false, with nothing changed, when it is damaged). For tests and tools.
void IO_RawInput_Write(uint8_t out[kRawSnapshotSize]);
bool IO_RawInput_Apply(const uint8_t in[kRawSnapshotSize]);
