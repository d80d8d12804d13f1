// The application's life as the window system reports it: losing and
// regaining the player's attention, going to the background and coming
// back, and ending. Each turns into what the game and audio must do then.
#pragma once

// The game sees the system's pause in its next step.
void AppLife_WillResignActive();
// Queues one system asynchronous event whose map has "event_type" "onResume".
void AppLife_DidBecomeActive();
// Pauses capture, then the output device, then the audio library.
void AppLife_DidEnterBackground();
// Resumes the audio library, then the output device, then capture.
void AppLife_WillEnterForeground();
void AppLife_WillTerminate();

// What a host's window reports; both hosts hand it over as it comes.
enum class AppEvent { FocusLost, FocusGained, Minimised, Restored };
// A restore that follows no minimise (a maximised window put back) is not
// a return from the background, and a second minimise is not a new one.
void AppLife_Handle(AppEvent event);
// Forgets a minimise left over from an earlier window.
void AppLife_Reset();
