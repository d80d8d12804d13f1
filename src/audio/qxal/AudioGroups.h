// Audio groups: named sets of sounds loaded and unloaded together, with a
// ramped gain, and the manager that numbers them from 0 (group 0, the game
// data's own sounds, always counts as loaded). A load prepares the
// group's sounds on a loader thread; the manager's queues hand finished
// loads and the group data no longer needed back to the front end.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/lib/Hooks.h"
#include "audio/lib/RampedParams.h"
#include "audio/qxal/QxalTypes.h"
#include "audio/voice/Voice.h"

namespace qxal {

class CAudioGroup {
public:
    CAudioGroup(int32_t id, const char* name, const char* path);
    ~CAudioGroup();
    CAudioGroup(const CAudioGroup&) = delete;
    CAudioGroup& operator=(const CAudioGroup&) = delete;

    // Prepares the sound at once when the group is loading or loaded.
    void AddSound(cAudio_Sound* sound);
    void SetLoadState(qxal_agrp_state_t state);
    float GetGain() const { return m_gain.Get(); }
    // Negative gains and times count as 0; time 0 sets at once.
    void SetGain(float gain, int32_t milliseconds);

    qxal_agrp_state_t loadState = QXAL_AGRP_UNLOADED;
    int32_t id;
    std::atomic<bool> loaderDone{false};
    void* groupData = nullptr;  // the front end's; handed back through the unload queue
    std::string name;
    std::string path;
    std::unique_ptr<thread> loader;
    std::vector<cAudio_Sound*> sounds;

private:
    friend class CAudioGroupMan;
    TimeRampedParamLinear m_gain{1.0f};
};

class CAudioGroupMan {
public:
    CAudioGroupMan();
    ~CAudioGroupMan();

    CAudioGroup* CreateGroup(const char* name, const char* path);
    CAudioGroup* GetGroup(int32_t id);
    // "<undefined>" for an unknown id.
    const char* GetGroupName(int32_t id);
    const char* GetGroupPath(int32_t id);
    bool LoadGroup(int32_t id, void* groupData);
    bool UnloadGroup(int32_t id);
    bool IsGroupLoaded(int32_t id);
    double GetLoadProgress(int32_t id);
    // Once per tick: gain ramps, finished loads and unloads.
    void Update();
    int32_t PopLoadQueue();
    void* PopUnloadQueue();
    // Deletes every group; ids count from 0 again.
    void Clear();
    // Group ids in map order.
    std::vector<int32_t> GroupIds() const;

    std::unordered_map<int32_t, std::unique_ptr<CAudioGroup>> groups;
    std::deque<int32_t> loadQueue;
    std::deque<void*> unloadQueue;

private:
    int32_t m_nextId = 0;
};

// Stops every active voice of the group's sounds gently.
void Audio_StopGroupVoices(int32_t groupId);
// True when no voice of the group's sounds is active.
bool Audio_AllGroupSoundsStopped(int32_t groupId);

}  // namespace qxal
