/*
 * Checks the arguments of the C calls on audio groups and passes them to the group manager, which
 * keeps the groups and their two queues. Answers come back through out, while the return value is
 * 0 or an error code; failures that carry a text go through QxalFail, which also records it as the
 * last error. Listing a group's assets and stopping its voices go by the groupId of each sound
 * instead of asking the manager.
 */
#include "audio/qxal/AudioGroupApi.h"

#include <algorithm>

#include "audio/qxal/AudioGroups.h"
#include "audio/qxal/AudioMain.h"
#include "audio/voice/VoiceLibrary.h"
#include "audio/voice/VoicePlayback.h"

namespace qxal {
namespace {

qxal_result_t NullGroupArgument() { return QxalFail(3, "A given parameter was nullptr\n"); }
qxal_result_t NoSuchGroup() { return QxalFail(5, "Index did not map to an existing audio group\n"); }

}  // namespace
}  // namespace qxal

using namespace qxal;

qxal_result_t QXAL_GroupCreate(const char* name, const char* path, int32_t* out)
{
    if (!out) return NullGroupArgument();
    CAudioGroup* group = AudioGroups().CreateGroup(name, path);
    if (!group) return QxalFail(1, "Failed to create audio group\n");
    // Sounds can be in the table before their group exists, so those that carry the new id are
    // attached here. Slots may be null.
    for (cAudio_Sound* sound : Qxal().sounds)
        if (sound && sound->groupId == group->id) group->AddSound(sound);
    *out = group->id;
    return 0;
}

qxal_result_t QXAL_GroupLoad(int32_t id, void* data)
{
    // A result of 0 means that loading has started, not that it is done: the id turns up in
    // QXAL_GroupPopLoadQueue later. A group without sounds, or one not in the unloaded state, is
    // refused.
    if (!AudioGroups().LoadGroup(id, data)) return QxalFail(4, "Failed to load audio group\n");
    return 0;
}

qxal_result_t QXAL_GroupUnload(int32_t id)
{
    // This too is just the start. The data comes back through QXAL_GroupPopUnloadQueue once a
    // later tick finds no voice of the group active.
    if (!AudioGroups().UnloadGroup(id)) return QxalFail(4, "Failed to unload audio group\n");
    return 0;
}

qxal_result_t QXAL_GroupGetLoadState(int32_t id, int32_t* out)
{
    if (!out) return NullGroupArgument();
    CAudioGroup* group = AudioGroups().GetGroup(id);
    if (!group) return NoSuchGroup();
    *out = group->loadState;
    return 0;
}

qxal_result_t QXAL_GroupGetLoadProgress(int32_t id, double* out)
{
    if (!out) return NullGroupArgument();
    *out = AudioGroups().GetLoadProgress(id);
    return 0;
}

qxal_result_t QXAL_GroupGetName(int32_t id, const char** out)
{
    // The pointer handed out is to the group's own string and lasts as long as the group does.
    if (!out) return NullGroupArgument();
    *out = AudioGroups().GetGroupName(id);
    return 0;
}

qxal_result_t QXAL_GroupGetPath(int32_t id, const char** out)
{
    if (!out) return NullGroupArgument();
    *out = AudioGroups().GetGroupPath(id);
    return 0;
}

qxal_result_t QXAL_GroupGetCount(int32_t* out)
{
    if (!out) return NullGroupArgument();
    *out = static_cast<int32_t>(AudioGroups().groups.size());
    return 0;
}

qxal_result_t QXAL_GroupGetNumAssets(int32_t id, int32_t* out)
{
    if (!out) return NullGroupArgument();
    CAudioGroup* group = AudioGroups().GetGroup(id);
    if (!group) return NoSuchGroup();
    *out = static_cast<int32_t>(group->sounds.size());
    return 0;
}

qxal_result_t QXAL_GroupGetAssetIds(int32_t id, int32_t* out)
{
    if (!out) return NullGroupArgument();
    // The caller sized out by the group's member count: no more are
    // written, whatever else the sound table says of the group.
    CAudioGroup* group = AudioGroups().GetGroup(id);
    // An unknown id leaves no room, so nothing is written and the call still returns 0.
    const size_t room = group ? group->sounds.size() : 0;
    size_t n = 0;
    const std::vector<cAudio_Sound*>& sounds = Qxal().sounds;
    // The slot number is the asset id. With room for 2 and matching sounds in slots 4, 7 and 9,
    // out receives 4 and 7.
    for (size_t i = 0; i < sounds.size() && n < room; ++i)
        if (sounds[i] && sounds[i]->groupId == id) out[n++] = static_cast<int32_t>(i);
    return 0;
}

qxal_result_t QXAL_GroupSetGain(int32_t id, float gain, int32_t milliseconds)
{
    CAudioGroup* group = AudioGroups().GetGroup(id);
    if (!group) return NoSuchGroup();
    // Below 0, or not a number, is silence.
    group->SetGain(gain >= 0.0f ? gain : 0.0f, milliseconds);
    return 0;
}

qxal_result_t QXAL_GroupGetGain(int32_t id, float* out)
{
    if (!out) return NullGroupArgument();
    CAudioGroup* group = AudioGroups().GetGroup(id);
    if (!group) return NoSuchGroup();
    *out = group->GetGain();
    return 0;
}

qxal_result_t QXAL_GroupStopAll(int32_t id)
{
    for (CNoise* voice : VoiceList()) {
        if (!voice->active) continue;
        const cAudio_Sound* sound = Audio_GetSound(voice->soundIndex);
        if (sound && sound->groupId == id) Audio_StopSoundNoise(voice, false);
    }
    return 0;
}

qxal_result_t QXAL_GroupPopLoadQueue(int32_t* out)
{
    if (!out) return NullGroupArgument();
    const int32_t id = AudioGroups().PopLoadQueue();
    // Ids count from 0, so a negative one can stand for an empty queue. No error text is set.
    if (id < 0) return 8;
    *out = id;
    return 0;
}

qxal_result_t QXAL_GroupPopUnloadQueue(void** out)
{
    if (!out) return NullGroupArgument();
    void* data = AudioGroups().PopUnloadQueue();
    if (!data) return 8;
    *out = data;
    return 0;
}
