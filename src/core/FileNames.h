// Splitting file names and making directories. Both "/" and "\" separate
// path parts, and names are searched a UTF-8 character at a time. Every
// text answered is a new memory-manager block that the caller frees
// (MEM_FREE); a null path answers null.
#pragma once

// The part before the last separator, with that separator when keepSeparator
// is set; "" when there is no separator or nothing before it.
char* ExtractFilePath(const char* path, bool keepSeparator);
// The part after the last separator, or the whole path.
char* ExtractFileName(const char* path);
// From the last "." of the name part (after the last separator) to the end,
// dot included; "" when the name has no dot.
char* ExtractFileExt(const char* path);
// A copy of the whole path: there are no drive letters here.
char* ExtractFileDrive(const char* path);

// Makes the directory and every missing parent; true when it exists
// afterwards. Failures other than "already exists" print
// "Error creating directory %s: %s\n" on the debug console.
bool ForceDirectories(const char* path);
