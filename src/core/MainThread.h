// Which thread is the game's main thread: code that only that thread may
// run checks it.
#pragma once

// Marks the calling thread as the main thread (the runner's start-up does).
void MarkMainThread();
bool IsMainThread();
// Says on the debug console that text ran off the main thread.
void ErrorIfNotMainThread(const char* text);
