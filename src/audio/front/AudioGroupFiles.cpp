#include "audio/front/AudioGroupFiles.h"

#include <memory>
#include <string>

#include "audio/front/AudioChunks.h"
#include "audio/front/AudioFront.h"
#include "audio/qxal/AudioGroupApi.h"
#include "core/ByteOrder.h"
#include "core/Console.h"
#include "core/LoadSave.h"
#include "core/MemoryManager.h"
#include "core/WadView.h"

namespace {

constexpr uint32_t kGroupFileTableStart = 16;
constexpr int32_t kGroupFileRead = 2;

// A group file read and waiting for the pass.
struct PendingGroupFile {
    PendingGroupFile* next = nullptr;
    const char* path = nullptr;  // the library's text
    int32_t state = 0;           // kGroupFileRead once the image is here
    uint8_t* image = nullptr;
    uint32_t length = 0;
    int32_t group = -1;
    bool handedOver = false;
};

PendingGroupFile* g_pendingGroupFiles = nullptr;

uint32_t GroupFileWord(const PendingGroupFile& f, uint32_t at)
{
    return FileRangeInside(f.length, at, 4) ? ReadU32(f.image + at) : 0;
}

// The image's block table when the whole file is sound: the tag, a length
// that is not 0, the table and every block inside the image.
bool GroupFileTable(const PendingGroupFile& f, AudioBlockTable& table)
{
    if (f.length < 20 || ReadU32(f.image + 8) != ReadU32(reinterpret_cast<const uint8_t*>("AUDO")) ||
        ReadU32(f.image + 12) == 0)
        return false;
    const uint32_t count = ReadU32(f.image + kGroupFileTableStart);
    if (!FileRangeInside(f.length, kGroupFileTableStart + 4, uint64_t(count) * 4)) return false;
    table = {f.image, f.image + kGroupFileTableStart + 4, count, 0, f.length};
    return table.FirstOutside() == count;
}

void HandOverGroupFile(PendingGroupFile& f)
{
    AudioBlockTable table;
    if (!GroupFileTable(f, table)) {
        ReleaseConsoleOutput("Format error loading %s, id=%08x, size=%08x\n", f.path ? f.path : "",
                             GroupFileWord(f, 8), GroupFileWord(f, 12));
        MemoryManager::Free(f.image);
        f.image = nullptr;
        return;
    }
    const int32_t attached = table.Attach(f.group);
    const int32_t loaded = QXAL_GroupLoad(f.group, f.image);
    if (loaded != 0) {
        // Refused: the sounds must not keep pointing into the image we free.
        table.Detach(f.group);
        MemoryManager::Free(f.image);
        f.image = nullptr;
    } else {
        // From here the image is the library's; the tick frees it after unloading.
        f.image = nullptr;
        f.handedOver = true;
    }
    // Reported once the record is settled: a script error unwinds from here.
    CheckQXAL(loaded != 0 ? loaded : attached);
}

const char* GroupStateText(int32_t state)
{
    switch (state) {
    case 1: return "currently loading";
    case 2: return "already loaded";
    case 3: return "currently unloading";
    default: return "in an unknown state";
    }
}

// The pass from the front of the list: every record read is handed over (or
// refused) and goes. True when the record of the group `watched` was handed
// over.
bool RunGroupFilePass(int32_t watched)
{
    bool handedOver = false;
    PendingGroupFile** link = &g_pendingGroupFiles;
    while (PendingGroupFile* f = *link) {
        if (f->state != kGroupFileRead) {
            link = &f->next;
            continue;
        }
        // Unlinked first: a script error from the report unwinds out of here.
        *link = f->next;
        const std::unique_ptr<PendingGroupFile> owned(f);
        HandOverGroupFile(*owned);
        if (owned->group == watched && owned->handedOver) handedOver = true;
    }
    return handedOver;
}

}  // namespace

void AudioGroupFiles_Pass() { RunGroupFilePass(-1); }

bool AudioGroupFiles_Load(int32_t group)
{
    int32_t count = 0;
    CheckQXAL(QXAL_GroupGetCount(&count));
    // Group 0 always comes from the game data file itself.
    if (group <= 0 || group >= count) return false;
    int32_t state = 0;
    if (CheckQXAL(QXAL_GroupGetLoadState(group, &state)) != 0) return false;
    if (state != 0) {
        const char* name = nullptr;
        CheckQXAL(QXAL_GroupGetName(group, &name));
        DebugConsoleOutput("audio_group_load() -> Group '%s' is %s\n", name ? name : "", GroupStateText(state));
        return false;
    }
    auto* f = new PendingGroupFile();
    f->group = group;
    CheckQXAL(QXAL_GroupGetPath(group, &f->path));
    f->image = reinterpret_cast<uint8_t*>(LoadSave::ReadBundleFile(f->path, &f->length));
    if (!f->image) {
        ReleaseConsoleOutput("Failed to load %s\n", f->path ? f->path : "");
        delete f;
        return false;
    }
    f->state = kGroupFileRead;
    f->next = g_pendingGroupFiles;
    g_pendingGroupFiles = f;
    // True only when the library took the file: a damaged one is refused.
    return RunGroupFilePass(group);
}

void AudioGroupFiles_Connect() { Audio_SetGroupFileHooks({AudioGroupFiles_Load, AudioGroupFiles_Pass}); }
