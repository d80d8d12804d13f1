// Unpacking a zip archive into a directory of the save area, at once or
// through asynchronous loads and saves. Names are game file names: the
// archive is read from the save area, else the bundle; entries are written
// below the destination. Entries that would leave it are refused, as are
// entries past what an archive may unpack to (kUnzipLimit).
#pragma once

#include <cstdint>

// Unpacks now; the number of entries in the archive (0 when it cannot be
// opened). With names, the path of entry i (i < capacity) is written at
// names + i * stride, at most stride - 1 characters.
int32_t Command_Unzip(const char* archive, const char* destination, int32_t capacity, int32_t stride, char* names);
// Loads the archive in the next asynchronous stage, unpacks it on a job
// worker and saves the entries in the stage after; then raises exactly one
// event 72 {"id", "status" (0, or -1 when anything failed)}. The id of the
// load, or -1 (a script error inside a buffer group).
int32_t Command_Unzip_Async(const char* archive, const char* destination);
