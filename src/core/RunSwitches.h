// The flags and texts of the runner's command-line switches.
#pragma once

#include <string>
#include <vector>

// Flags and texts set by the command-line switches. Other modules read them
// directly; options.ini and the header chunk also write some of them.
struct RunnerSwitches {
    bool trace = false;               // "-trace": log each script called
    bool extensionsDisabled = false;  // "-ext"
    bool displayErrors = true;        // cleared by "-noerrors" (restored on load)
    bool noAudio = false;             // "-noaudio"
    bool inAWindow = false;           // "-inawindow"
    bool storeWorkshop = false;       // "-steam"
    bool manualClear = false;         // "-intel"
    bool networkDebug = false;        // "-networkdebug"
    bool broadcastEnabled = false;    // options.ini "iOS" BroadcastEnabled = "True"
    bool headless = false;            // "-headless"
    bool wallpaper = false;           // "-wallpaper"
    bool recording = false;           // "-record"
    bool playback = false;            // "-playback"
    bool debugOutput = false;         // "-debugoutput" (its file gets a copy of the log)
    bool outputDebug = false;         // "-outputdebugstring", debug_event "OutputDebugOn"
    bool breakOnError = false;        // debug_event "BreakOnError"
    int sleepMargin = 0;              // "-sleepmargin"
    int profileDumpInterval = 0;      // "-profiledump" second argument
    std::string game;                 // "-game"
    std::string exitGame;             // "-exit"
    std::string recordFile, playbackFile;
    std::string minidumpDir, dir, qxdebugPath, output, debugOutputFile;
    std::string profileDumpFile, monitor;
};

extern RunnerSwitches g_Switches;

// Every token read from the command line, switches and values alike
// (the runner's command-line reader fills it).
extern std::vector<std::string> g_CommandLineArgs;

// The argument list as the script functions read it; null outside
// 0 .. count - 1.
int GameFile_ParamCount();
const char* GameFile_ParamStr(int index);
