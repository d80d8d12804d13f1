// What game code reads of a rollback multiplayer game, kept here so that
// the built-in variables find it before and after the session layer fills
// it. The runner's own rollback frame numbers, which instance removal
// reads, live with the frame state (FrameState.h).
#pragma once

#include <cstdint>
#include <string>

class QXObjectBase;

struct RollbackState {
    bool sessionExists = false;          // a session is running
    bool gameRunning = false;            // the session reported the game as running
    int64_t currentFrame = 0;            // frame number of the game simulation
    int32_t lastConfirmedFrame = 0;      // the session's last confirmed frame
    int64_t eventId = 0;                 // id of the event being raised
    QXObjectBase* eventParam = nullptr;  // its parameter struct, or none
    std::string apiHost;                 // the service's API host (configuration)
};

extern RollbackState g_Rollback;
