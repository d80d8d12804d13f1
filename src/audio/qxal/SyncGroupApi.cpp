/*
 * Lets outside callers drive the engine's sync groups by number. Each call after creation looks
 * the group up again through FindSyncGroup, so no pointer is kept between calls and a freed number
 * is caught as code 5. Out-pointers are checked before any lookup, and a failed call leaves them
 * unwritten.
 */
#include "audio/qxal/SyncGroupApi.h"

#include "audio/qxal/AudioVoices.h"
#include "audio/qxal/QxalEntryChecks.h"
#include "audio/voice/Engine.h"
#include "audio/voice/SyncGroup.h"

namespace qxal {
namespace {

// HasInst comes first so that the engine is not asked for a group before it exists; that case and
// an unknown id both end as null.
SyncGroup* FindSyncGroup(int32_t id) { return Engine::HasInst() ? Engine::GetSyncGroup(id) : nullptr; }
qxal_result_t NoSuchSyncGroup() { return QxalFail(5, "Index did not map to an existing audio sync group\n"); }

}  // namespace
}  // namespace qxal

using namespace qxal;

// Without an engine the result is still 0 but the id is -1, so a caller must look at the id too.
qxal_result_t QXAL_SyncGroupCreate(bool loop, int32_t* out)
{
    if (!out) return QxalFail(3, "A given parameter was nullptr\n");
    *out = Engine::HasInst() ? Engine::CreateSyncGroup(loop) : -1;
    return 0;
}

qxal_result_t QXAL_SyncGroupFree(int32_t id)
{
    if (!FindSyncGroup(id)) return NoSuchSyncGroup();
    Engine::DestroySyncGroup(id);
    return 0;
}

qxal_result_t QXAL_SyncGroupAddSound(int32_t id, int32_t assetId, int32_t* out)
{
    if (!out) return QxalFail(3, "A given parameter was nullptr\n");
    cAudio_Sound* sound = Audio_GetSound(assetId);
    if (!sound) return QxalFail(5, "Index did not map to an existing audio asset\n");
    // The asset is checked before the sync group, so when both are bad the asset's error is the
    // one reported.
    if (!QxalSoundGroupLoaded(sound)) return QxalFail(4, "Audio group for asset has not been loaded\n");
    SyncGroup* group = FindSyncGroup(id);
    if (!group) return NoSuchSyncGroup();
    group->Add(sound, assetId);
    *out = group->GetSize() - 1;
    return 0;
}

qxal_result_t QXAL_SyncGroupPlay(int32_t id)
{
    SyncGroup* group = FindSyncGroup(id);
    if (!group) return NoSuchSyncGroup();
    // Passes the checking function itself, not a result of calling it.
    group->Play(Audio_PropsInvalid);
    return 0;
}

qxal_result_t QXAL_SyncGroupStop(int32_t id)
{
    SyncGroup* group = FindSyncGroup(id);
    if (!group) return NoSuchSyncGroup();
    group->Stop();
    return 0;
}

qxal_result_t QXAL_SyncGroupPause(int32_t id)
{
    SyncGroup* group = FindSyncGroup(id);
    if (!group) return NoSuchSyncGroup();
    group->Pause();
    return 0;
}

qxal_result_t QXAL_SyncGroupResume(int32_t id)
{
    SyncGroup* group = FindSyncGroup(id);
    if (!group) return NoSuchSyncGroup();
    group->Resume();
    return 0;
}

qxal_result_t QXAL_SyncGroupGetPlaybackPosition(int32_t id, float* out)
{
    if (!out) return QxalFail(3, "A given parameter was nullptr\n");
    SyncGroup* group = FindSyncGroup(id);
    if (!group) return NoSuchSyncGroup();
    *out = group->GetPlaybackPosition();
    return 0;
}

qxal_result_t QXAL_SyncGroupIsPlaying(int32_t id, uint8_t* out)
{
    if (!out) return QxalFail(3, "A given parameter was nullptr\n");
    SyncGroup* group = FindSyncGroup(id);
    if (!group) return NoSuchSyncGroup();
    // Read once, so both comparisons see the same state. A paused group counts as playing too;
    // QXAL_SyncGroupIsPaused tells the two apart.
    const int32_t state = group->GetState();
    *out = state == SyncGroup::Playing || state == SyncGroup::Paused ? 1 : 0;
    return 0;
}

qxal_result_t QXAL_SyncGroupIsPaused(int32_t id, uint8_t* out)
{
    if (!out) return QxalFail(3, "A given parameter was nullptr\n");
    SyncGroup* group = FindSyncGroup(id);
    if (!group) return NoSuchSyncGroup();
    *out = group->GetState() == SyncGroup::Paused ? 1 : 0;
    return 0;
}
