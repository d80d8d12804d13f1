// Suspending audio while the application is in the background: capture, the
// output device and the audio library each pause and resume on their own.
// The host pauses them in that order and resumes them in the reverse one.
#pragma once

void Audio_InputPause();
void Audio_InputResume();
void Audio_DevicePause();
void Audio_DeviceResume();
void Audio_Suspend();
void Audio_Unsuspend();

// What the calls above left: true while paused or suspended.
bool Audio_InputPaused();
bool Audio_DevicePaused();
bool Audio_Suspended();
