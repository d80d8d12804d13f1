/*
 * Takes groups of sounds through the states unloaded, loading, loaded and unloading. LoadGroup
 * starts a thread that prepares the sounds and then raises loaderDone; Update sees the flag on the
 * game thread, marks the group loaded and queues its id. UnloadGroup merely asks the voices to
 * stop, and Update frees the buffers and queues the group data once none is active. Sounds point
 * at their group's m_gain, so a group has to detach them before it goes.
 */
#include "audio/qxal/AudioGroups.h"

#include <algorithm>

#include "audio/qxal/AudioMain.h"
#include "audio/qxal/AudioSounds.h"
#include "audio/voice/VoiceLibrary.h"
#include "audio/voice/VoicePlayback.h"

namespace qxal {

namespace {

const char* GroupStateName(qxal_agrp_state_t state)
{
    switch (state) {
    case QXAL_AGRP_UNLOADED: return "Unloaded";
    case QXAL_AGRP_LOADING: return "Loading...";
    case QXAL_AGRP_LOADED: return "Loaded";
    case QXAL_AGRP_UNLOADING: return "Unloading...";
    default: return "?";
    }
}

// What a loader thread works on: a copy of the member list made on the game
// thread, so that sounds created meanwhile never race with it.
struct GroupLoadJob {
    // Not owned: the group's destructor joins the loader, so the group outlives the job.
    CAudioGroup* group;
    std::vector<cAudio_Sound*> sounds;
};

// The thread owns the job and deletes it before raising the flag. The release store pairs with the
// acquire load in Update, so whoever sees true also sees the prepared sounds. The group is not
// touched after the store.
void RunGroupLoader(void* arg)
{
    auto* job = static_cast<GroupLoadJob*>(arg);
    for (cAudio_Sound* sound : job->sounds) Audio_PrepareSound(*sound);
    CAudioGroup* group = job->group;
    delete job;
    group->loaderDone.store(true, std::memory_order_release);
}

// Blocks until the thread has ended. Without a loader it does nothing, so callers need not check
// first.
void JoinGroupLoader(CAudioGroup& group)
{
    if (group.loader && group.loader->joinable()) group.loader->join();
    group.loader.reset();
}

// The loader must have been joined before this, as it may still be filling the buffers freed here.
void ReleaseGroupData(CAudioGroup& group)
{
    for (cAudio_Sound* sound : group.sounds) {
        Audio_FreeSoundBuffer(*sound);
        // Their blocks lie in the data handed back: a later load whose
        // file has no block for a sound must not prepare it from there.
        if (sound->fileStream) continue;
        sound->dataBlock = nullptr;
        sound->data = nullptr;
        sound->length = 0;
    }
    // The memory belongs to the front end, so it is queued for return and not freed.
    AudioGroups().unloadQueue.push_back(group.groupData);
    group.groupData = nullptr;
}

}  // namespace

CAudioGroup::CAudioGroup(int32_t groupId, const char* groupName, const char* groupPath)
    : id(groupId), name(groupName ? groupName : ""), path(groupPath ? groupPath : "")
{
}

CAudioGroup::~CAudioGroup()
{
    // The loader may still be preparing the sounds whose buffers go here.
    JoinGroupLoader(*this);
    if (groupData) ReleaseGroupData(*this);
    // A sound may since have been given another group's gain, so just the pointers to this one are
    // cleared. The sounds must still exist here, which is why QXAL_Quit clears the groups before
    // the sound tables.
    for (cAudio_Sound* sound : sounds)
        if (sound->groupGain == &m_gain) sound->groupGain = nullptr;
}

void CAudioGroup::AddSound(cAudio_Sound* sound)
{
    if (!sound) return;
    // A sound added during a load is missing from the loader's copy of the list, so it has to be
    // prepared here. In an unloaded group it waits for the next load.
    if (loadState == QXAL_AGRP_LOADING || loadState == QXAL_AGRP_LOADED) Audio_PrepareSound(*sound);
    sound->groupGain = &m_gain;
    sounds.push_back(sound);
}

void CAudioGroup::SetLoadState(qxal_agrp_state_t state)
{
    // Repeating a state has no effect, so one load cannot queue its id twice.
    if (state == loadState) return;
    loadState = state;
    log::_prelog(5, "Audio group %d -> %s\n", id, GroupStateName(state));
    if (state != QXAL_AGRP_LOADED) return;
    JoinGroupLoader(*this);
    AudioGroups().loadQueue.push_back(id);
}

void CAudioGroup::SetGain(float gain, int32_t milliseconds)
{
    // The comparison is false for a value that is not a number, which therefore becomes 0 as well.
    m_gain.Set(gain > 0.0f ? gain : 0.0f, milliseconds > 0 ? milliseconds : 0);
}

CAudioGroupMan::CAudioGroupMan() { groups.max_load_factor(1.0f); }

CAudioGroupMan::~CAudioGroupMan() { Clear(); }

CAudioGroup* CAudioGroupMan::CreateGroup(const char* name, const char* path)
{
    auto group = std::make_unique<CAudioGroup>(m_nextId, name, path);
    CAudioGroup* made = group.get();
    if (!groups.emplace(m_nextId, std::move(group)).second) return nullptr;
    // The id advances after a successful insert, so a failed one uses up no number.
    ++m_nextId;
    return made;
}

CAudioGroup* CAudioGroupMan::GetGroup(int32_t id)
{
    const auto found = groups.find(id);
    return found == groups.end() ? nullptr : found->second.get();
}

const char* CAudioGroupMan::GetGroupName(int32_t id)
{
    CAudioGroup* group = GetGroup(id);
    return group ? group->name.c_str() : "<undefined>";
}

const char* CAudioGroupMan::GetGroupPath(int32_t id)
{
    CAudioGroup* group = GetGroup(id);
    return group ? group->path.c_str() : "<undefined>";
}

bool CAudioGroupMan::LoadGroup(int32_t id, void* groupData)
{
    CAudioGroup* group = GetGroup(id);
    if (!group || group->sounds.empty() || group->loadState != QXAL_AGRP_UNLOADED) return false;
    group->SetLoadState(QXAL_AGRP_LOADING);
    group->groupData = groupData;
    // The flag still reads true from an earlier load; left so, Update would report this load
    // finished before its thread had done the work.
    group->loaderDone.store(false);
    JoinGroupLoader(*group);
    group->loader = std::make_unique<thread>(RunGroupLoader, new GroupLoadJob{group, group->sounds});
    return true;
}

bool CAudioGroupMan::UnloadGroup(int32_t id)
{
    if (id == 0) return false;
    CAudioGroup* group = GetGroup(id);
    if (!group || group->loadState != QXAL_AGRP_LOADED) return false;
    group->SetLoadState(QXAL_AGRP_UNLOADING);
    // The voices may sound on for a while, so the data has to stay until Update sees them all
    // inactive.
    Audio_StopGroupVoices(id);
    return true;
}

bool CAudioGroupMan::IsGroupLoaded(int32_t id)
{
    if (id == 0) return true;
    CAudioGroup* group = GetGroup(id);
    return group && group->loadState == QXAL_AGRP_LOADED;
}

double CAudioGroupMan::GetLoadProgress(int32_t id) { return IsGroupLoaded(id) ? 100.0 : 0.0; }

void CAudioGroupMan::Update()
{
    for (auto& [id, group] : groups) {
        group->m_gain.Update();
        // Group 0 has its gain ramped like the others, but its state is not driven from here.
        if (id == 0) continue;
        if (group->loadState == QXAL_AGRP_LOADING && group->loaderDone.load(std::memory_order_acquire)) {
            group->SetLoadState(QXAL_AGRP_LOADED);
        } else if (group->loadState == QXAL_AGRP_UNLOADING && Audio_AllGroupSoundsStopped(id)) {
            ReleaseGroupData(*group);
            group->SetLoadState(QXAL_AGRP_UNLOADED);
        }
    }
}

int32_t CAudioGroupMan::PopLoadQueue()
{
    if (loadQueue.empty()) return -1;
    const int32_t id = loadQueue.front();
    loadQueue.pop_front();
    return id;
}

void* CAudioGroupMan::PopUnloadQueue()
{
    if (unloadQueue.empty()) return nullptr;
    void* data = unloadQueue.front();
    unloadQueue.pop_front();
    return data;
}

void CAudioGroupMan::Clear()
{
    // Each destructor that still holds group data pushes it onto unloadQueue.
    groups.clear();
    // Loads finished for groups that are gone are news for nobody; the
    // images the groups gave back stay queued for their owner to free.
    loadQueue.clear();
    m_nextId = 0;
}

void CAudioGroupMan::WaitForLoaders()
{
    // The loaderDone flags stay set, so a later Update still completes these loads.
    for (auto& entry : groups) JoinGroupLoader(*entry.second);
}

std::vector<int32_t> CAudioGroupMan::GroupIds() const
{
    std::vector<int32_t> ids;
    for (const auto& entry : groups) ids.push_back(entry.first);
    return ids;
}

void Audio_StopGroupVoices(int32_t groupId)
{
    for (CNoise* voice : VoiceList()) {
        if (!voice->active) continue;
        const cAudio_Sound* sound = Audio_GetSound(voice->soundIndex);
        if (sound && sound->groupId == groupId) Audio_StopSoundNoise(voice, false);
    }
}

bool Audio_AllGroupSoundsStopped(int32_t groupId)
{
    for (const CNoise* voice : VoiceList()) {
        if (!voice->active) continue;
        const cAudio_Sound* sound = Audio_GetSound(voice->soundIndex);
        // A voice whose sound can no longer be found belongs to no group here and does not hold up
        // an unload.
        if (sound && sound->groupId == groupId) return false;
    }
    return true;
}

}  // namespace qxal
