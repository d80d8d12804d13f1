#pragma once

// Tunes the C library's heap for a process that runs frames: blocks of up
// to 32 MB come from the heap and up to 64 MB of freed memory stays with
// the process. The software rasteriser and the frame's vertex streams
// allocate and free megabytes every frame; with the library's defaults
// each frame mapped them afresh and faulted every page in again (the main
// thread of a 50,000-sprite frame took 130 ms instead of 33 ms).
// Safe to call more than once.
void ProcessHeap_KeepFreedMemory();
