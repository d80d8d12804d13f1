// The window size a game data file's header asks for, read from the file on
// disk before the game is loaded: a host opens its first window (the launch
// screen's) at that size rather than at the display's.
#pragma once

// False when the file cannot be read or its header gives no window size
// (format versions before 8, a damaged file).
bool GameFile_PeekWindowSize(const char* path, int& width, int& height);
