// Audio-group files: a group other than 0 keeps its audio data in a file of
// the bundle, read when game code loads the group. The file ("AUDO" at byte
// 8, the data's length at 12, the block table from 16) is checked whole,
// every block inside the file, before the library gets it.
#pragma once

#include <cstdint>

// The work of Audio_GroupLoad after its guard: reads the group's file and
// hands it over. True only when the library took it.
bool AudioGroupFiles_Load(int32_t group);
// The pass over the group files read and waiting (the tick runs it too).
void AudioGroupFiles_Pass();
// Hands the two above to the front end (done when the groups are read).
void AudioGroupFiles_Connect();
