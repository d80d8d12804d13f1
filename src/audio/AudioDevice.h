// The audio output device as the audio front end drives it. The work that
// needs a device goes through a back end: a table of operations that the
// host chooses at start-up (the headless back end in audio/headless plays
// nothing).
#pragma once

struct AudioBackend {
    const char* name;
    // Opens the output device at game start; closes it at game end.
    void (*open)();
    void (*close)();
    // Once per frame: feeds the device and collects finished voices.
    void (*tick)();
    // Logs the device's state once the game runs.
    void (*reportStatus)();
};

// Chooses the back end every device call goes to; set by the host before
// the runner starts.
void Audio_SetBackend(const AudioBackend* backend);
const AudioBackend* Audio_GetBackend();

void Audio_Init();
// Between Audio_Init and Audio_Quit.
bool Audio_Initialised();
void Audio_Tick();
void Audio_Quit();
void Audio_EngineReportStatus();
