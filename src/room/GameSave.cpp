/*
 * Saves the running game to a buffer or file and loads it back. Saving writes at once, but loading
 * is split: Command_LoadGame checks the whole save and queues it, and Check_LoadGameState later
 * reads it again and applies it. Reading fills a SavedGame without touching the running game, so a
 * save that fails to parse changes nothing. WriteGame and ReadGame must name the same fields in
 * the same order, since the data carries no field tags. The queue is a buffer index or an owned
 * file buffer, and accepting one kind of load leaves no load of the other kind waiting.
 */
#include "room/GameSave.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Console.h"
#include "core/FileAreaAccess.h"
#include "core/FrameState.h"
#include "core/GameFile.h"
#include "core/MemoryManager.h"
#include "core/RefString.h"
#include "core/RunGlobals.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "data/GlobalVariableBlock.h"
#include "data/SaveReader.h"
#include "debug/DebugCollectors.h"
#include "object/CollisionHooks.h"
#include "object/CollisionTree.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "platform/VirtualKeys.h"
#include "room/AppSurface.h"
#include "room/CameraManager.h"
#include "room/CameraSave.h"
#include "room/LayerManager.h"
#include "room/PersistentInstances.h"
#include "room/Room.h"
#include "room/RoomSave.h"
#include "room/RoomTable.h"
#include "room/RunningRooms.h"

namespace {

// Records of a virtual key: two s16 and ten s32.
constexpr uint32_t kVirtualKeyBytes = 44;
// ReadGame compares the mark in front of the virtual keys with kSaveGameVersion, so the two
// constants have to be equal.
static_assert(kSaveGameVersion == VIRTUAL_KEY_SAVE_MARK);

// Holds everything parsed from a save until all of it has been accepted; ApplyGame then copies it
// into the running game.
struct SavedGame {
    int32_t gameId = 0, roomIndex = -1, pendingRoom = ROOM_NONE, transition = 0, score = 0;
    bool showScore = false, showScoreSet = false;
    std::string scoreCaption;
    int32_t lives = 0;
    bool showLives = false;
    std::string livesCaption;
    double health = 0;
    bool showHealth = false;
    std::string healthCaption;
    int32_t cursorSprite = -1, cursorFrame = 0;
    bool automaticDraw = true;
    SavedGlobals globals;
    std::vector<CameraSaveRecord> cameras;
    int32_t lastInstanceId = 0, lastTileId = 0;
    // One entry per slot of the running-room list; null for an empty slot.
    std::vector<std::unique_ptr<RoomSaveRecord>> rooms;
    std::vector<VirtualKey> virtualKeys;
};

// The queued load: a script's buffer by index, or a file's bytes.
int32_t g_QueuedBuffer = -1;
// While this is set, further loads are refused. A queued buffer index, by contrast, is replaced by
// the next load that passes its check.
std::unique_ptr<IBuffer> g_FileLoad;

const char* Caption(const RefString* caption) { return caption && caption->m_thing ? caption->m_thing : ""; }

// Writes from the buffer's current position, while loading reads from offset 0, so a save meant to
// be loaded from a buffer has to begin at its start.
void WriteGame(IBuffer* buffer)
{
    // The version comes first so that ReadGame can refuse another format before it interprets any
    // other field.
    buffer->WriteS32(kSaveGameVersion);
    buffer->WriteS32(g_Run.gameId);
    buffer->WriteS32(g_CurrentRoomIndex);
    buffer->WriteS32(g_PendingRoom);
    buffer->WriteS32(g_Run.transitionKind);
    buffer->WriteS32(g_Run.score);
    buffer->WriteS32(g_Run.showScore ? 1 : 0);
    buffer->WriteS32(g_Run.showScoreSet ? 1 : 0);
    buffer->Write(Caption(g_pCaptionScore));
    buffer->WriteS32(g_Run.lives);
    buffer->WriteS32(g_Run.showLives ? 1 : 0);
    buffer->Write(Caption(g_pCaptionLives));
    buffer->WriteF64(g_Run.health);
    buffer->WriteS32(g_Run.showHealth ? 1 : 0);
    buffer->Write(Caption(g_pCaptionHealth));
    buffer->WriteS32(g_Run.cursorSprite);
    buffer->WriteS32(g_Run.cursorFrame);
    buffer->WriteS32(g_AutomaticDraw ? 1 : 0);
    Variable_Global_Serialise(buffer);
    Camera_Serialize(buffer);
    // The running-room list: one slot per room index up to the last entered.
    int32_t slots = 0;
    // Finds the highest index that has a running copy: with copies of rooms 0 and 3 the count is
    // 4, and the presence flags below read 1, 0, 0, 1.
    for (int32_t i = 0; i < Room_Number(); ++i)
        if (RunningRoomCopy(i)) slots = i + 1;
    buffer->WriteS32(slots);
    buffer->WriteS32(g_room_maxid);
    buffer->WriteS32(g_room_maxtileid);
    for (int32_t i = 0; i < slots; ++i) {
        CRoom* room = RunningRoomCopy(i);
        buffer->WriteS32(room ? 1 : 0);
        if (room) room->Serialise(buffer);
    }
    VirtualKeys_Serialise(buffer);
}

// Accepts the special codes, or an index that is either a room of the game or has a copy in the
// save itself.
bool RoomCodeValid(int32_t code, const SavedGame& game)
{
    switch (code) {
    case ROOM_NONE:
    case ROOM_ENDGAME:
    case ROOM_RESTARTGAME:
    case ROOM_LOADGAME:
    case ROOM_ABORTGAME:
        return true;
    default:
        return code >= 0 && (Room_Exists(code) || (size_t(code) < game.rooms.size() && game.rooms[size_t(code)]));
    }
}

// Reads in WriteGame's order and checks r.Ok() after a run of reads rather than after each one.
// The values are judged before ApplyGame sees them, because that has no way to fail halfway.
bool ReadGame(SaveReader& r, SavedGame& game)
{
    const int32_t version = r.S32("version");
    // Tested before the comparison, so a buffer too short to hold a version is reported as such
    // and not as a wrong version.
    if (!r.Ok()) return false;
    if (version != kSaveGameVersion)
        return r.Fail("version " + std::to_string(version) + " is not " + std::to_string(kSaveGameVersion));
    game.gameId = r.S32("game id");
    game.roomIndex = r.S32("current room");
    game.pendingRoom = r.S32("new room");
    game.transition = r.S32("room transition");
    game.score = r.S32("score");
    game.showScore = r.Flag("score shown");
    game.showScoreSet = r.Flag("score set");
    game.scoreCaption = r.Text("score caption");
    game.lives = r.S32("lives");
    game.showLives = r.Flag("lives shown");
    game.livesCaption = r.Text("lives caption");
    game.health = r.F64("health");
    game.showHealth = r.Flag("health shown");
    game.healthCaption = r.Text("health caption");
    game.cursorSprite = r.S32("cursor sprite");
    game.cursorFrame = r.S32("cursor frame");
    game.automaticDraw = r.Flag("automatic drawing");
    if (!r.Ok() || !Variable_Global_Read(r, game.globals)) return false;
    if (!Camera_ReadBlock(r, game.cameras)) return false;

    // Four bytes is the least a slot takes: its presence flag, written as one s32.
    const int32_t slots = r.Count("room slot count", 4);
    // Checked before the resize, so a damaged count cannot ask for more slots than the game has
    // rooms.
    if (slots > Room_Number())
        return r.Fail("room slot count " + std::to_string(slots) + " is more than this game's " +
                      std::to_string(Room_Number()) + " rooms");
    game.lastInstanceId = r.S32("last instance id");
    game.lastTileId = r.S32("last tile id");
    game.rooms.resize(size_t(slots));
    for (int32_t i = 0; i < slots && r.Ok(); ++i) {
        // The entry stays null, which ApplyGame takes as a slot without a room.
        if (!r.Flag("room present")) continue;
        if (!Room_Exists(i)) return r.Fail("room " + std::to_string(i) + " is not a room of this game");
        game.rooms[size_t(i)] = std::make_unique<RoomSaveRecord>();
        ReadRoomRecord(r, *game.rooms[size_t(i)]);
    }

    const int32_t mark = r.S32("virtual key mark");
    // Judged only while the reads so far have succeeded, so a save that ends early is not reported
    // as a damaged key block.
    if (r.Ok() && mark != kSaveGameVersion) return r.Fail("virtual key block is damaged");
    const int32_t keys = r.Count("virtual key count", kVirtualKeyBytes);
    if (keys > VIRTUAL_KEY_RECORDS)
        return r.Fail("virtual key count " + std::to_string(keys) + " is more than " +
                      std::to_string(VIRTUAL_KEY_RECORDS));
    game.virtualKeys.resize(size_t(keys));
    for (VirtualKey& k : game.virtualKeys) {
        // The two 16-bit fields are read as one word with flags in the low half: 0xFFFE0003 gives
        // flags 3 and id -2.
        const uint32_t head = r.U32("virtual key flags");
        k.flags = uint16_t(head);
        k.id = int16_t(uint16_t(head >> 16));
        // The order here is the order in the save. Ten words after the four-byte head make the 44
        // bytes of kVirtualKeyBytes.
        int32_t* words[10] = {&k.left,  &k.top,         &k.right,       &k.bottom, &k.width,
                              &k.height, &k.reserved[0], &k.reserved[1], &k.key,    &k.button};
        for (int32_t* w : words) *w = r.S32("virtual key");
    }
    if (!r.Ok()) return false;

    // ApplyGame dereferences the current room's copy without a test, so a save lacking it has to
    // be refused here.
    if (game.roomIndex < 0 || size_t(game.roomIndex) >= game.rooms.size() || !game.rooms[size_t(game.roomIndex)])
        return r.Fail("current room " + std::to_string(game.roomIndex) + " has no saved copy");
    if (!RoomCodeValid(game.pendingRoom, game))
        return r.Fail("new room " + std::to_string(game.pendingRoom) + " is not a room of this game");
    return true;
}

// Takes the pointer by reference, so the global caption itself is replaced; its old string is
// released first.
void SetCaption(RefString*& caption, const std::string& text)
{
    if (caption) RefString_Release(caption);
    caption = RefString_Create(text.c_str());
}

// Expects a game that ReadGame accepted. Global state comes first, then the running room is
// emptied, the room copies are swapped slot by slot, and last the current room's instances are
// registered. Queued script buffers pass restoreObjects as true, files as false.
void ApplyGame(const SavedGame& game, bool restoreObjects)
{
    g_Run.gameId = game.gameId;
    g_CurrentRoomIndex = game.roomIndex;
    g_PendingRoom = game.pendingRoom;
    g_Run.transitionKind = game.transition;
    g_Run.score = game.score;
    g_Run.showScore = game.showScore;
    g_Run.showScoreSet = game.showScoreSet;
    SetCaption(g_pCaptionScore, game.scoreCaption);
    g_Run.lives = game.lives;
    g_Run.showLives = game.showLives;
    SetCaption(g_pCaptionLives, game.livesCaption);
    g_Run.health = game.health;
    g_Run.showHealth = game.showHealth;
    SetCaption(g_pCaptionHealth, game.healthCaption);
    g_Run.cursorSprite = game.cursorSprite;
    g_Run.cursorFrame = game.cursorFrame;
    g_AutomaticDraw = game.automaticDraw;
    // A different count of globals only warns; the load goes on with the values that were read.
    if (game.globals.countDiffers) DebugConsoleOutput("WARNING: Save game format has changed\n");
    Variable_Global_Apply(game.globals, restoreObjects);
    Camera_DeSerialize(game.cameras);
    VirtualKeys_Restore(game.virtualKeys.data(), int32_t(game.virtualKeys.size()));

    if (CRoom* running = g_RunningRoom) {
        GeneratePersistentLists(false);
        running->ClearInstances(true);
        running->ClearDeactiveInstances(true);
    }
    Room_Set_maxid(game.lastInstanceId);
    Room_Set_maxtileid(game.lastTileId);
    const size_t slots = game.rooms.size();
    // Runs past the saved slots for as long as the next index still has a running copy. With two
    // saved slots and copies of rooms 0, 1 and 2, room 2 is deleted and nothing takes its place.
    for (size_t i = 0; i < slots || RunningRoomCopy(int32_t(i)); ++i) {
        if (CRoom* old = RunningRoomCopy(int32_t(i))) {
            // The cameras just loaded are not the old room's to delete.
            for (CRoomView* view : old->m_views)
                if (view) view->m_cameraId = -1;
            // The slot and the running-room pointer let go of the old room before it is deleted,
            // so neither is left pointing at freed memory.
            RunningRoomSlot(int32_t(i)) = nullptr;
            if (g_RunningRoom == old) Run_Room_Set(nullptr);
            delete old;
        }
        if (i < slots && game.rooms[i]) {
            auto* room = new CRoom();
            RunningRoomSlot(int32_t(i)) = room;
            const bool current = int32_t(i) == game.roomIndex;
            // The current room is already in its slot and set as running when DeSerialise works on
            // it; the other rooms are only in their slots.
            if (current) Run_Room_Set(room);
            room->DeSerialise(*game.rooms[i], current);
        }
    }
    RunningRooms_Reset(slots);

    CRoom* room = RunningRoomCopy(game.roomIndex);
    Run_Room_Set(room);
    // The drawing region (and with it the application surface) takes the
    // loaded room's size, which may differ from the room left.
    Draw_Room_SetSize();
    CLayerManager::RestoreUILayers(room);
    RestorePersistentInstances();
    PersistentHold_Reset(true);
    // Registers the active instances that the id table does not know yet. Those found there are
    // skipped, so they are not entered a second time in the table, the collision data or a layer.
    for (CInstance* i = room->m_active.m_pFirst; i; i = i->m_pNext) {
        if (CInstance::ms_ID2Instance.Find(i->m_ID)) continue;
        CInstance::ms_ID2Instance.Insert(i->m_ID, i);
        CollisionInsert(i);
        CLayerManager::AddInstance(room, i);
    }
    // Comes after the loop, so that the instances just inserted are present when the tree is
    // rebuilt.
    RebuildTree(true);
    CameraManager().BuildRoomCameraList();
}

// Names from game code stay inside the save area: no absolute path, no
// drive, no ".." part (either separator).
bool SaveNameInsideSaveArea(const char* name, const char* what)
{
    // The cast matters because isalpha is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    const bool drive = name && isalpha(uint8_t(name[0])) && name[1] == ':';
    // A null or empty name ends up false here, and the loop below then never reads through p.
    bool inside = name && name[0] && name[0] != '/' && name[0] != '\\' && !drive;
    for (const char* p = name; inside && *p;) {
        const char* end = p;
        while (*end && *end != '/' && *end != '\\') ++end;
        // Only a part of exactly two dots is refused: "saves/../a" fails on its second part, while
        // "a..b" is a single part of four characters and passes.
        if (end - p == 2 && p[0] == '.' && p[1] == '.') inside = false;
        // Steps over one separator, so two in a row give an empty part, which is accepted.
        p = *end ? end + 1 : end;
    }
    if (!inside)
        DebugConsoleOutput("ERROR: %s refused \"%s\": a saved game's name must stay inside the save area "
                           "(no absolute path, no \"..\")\n",
                           what, name ? name : "");
    return inside;
}

} // namespace

// Parses the whole save from offset 0 into a SavedGame that is then thrown away, and returns the
// reason for refusal, empty when the save is good. The buffer's position is put back, so a
// script's own reading or writing carries on where it was.
std::string GameSave_Check(IBuffer* buffer)
{
    const uint32_t at = buffer->Position();
    buffer->Seek(eBuffer_Start, 0);
    SaveReader reader(buffer);
    SavedGame game;
    ReadGame(reader, game);
    buffer->Seek(eBuffer_Start, int32_t(at));
    return reader.Why();
}

// Saves into a script's buffer; it returns false only when the index names no buffer.
bool Command_SaveGame(int32_t bufferIndex)
{
    IBuffer* buffer = GetIBuffer(bufferIndex);
    if (!buffer) return false;
    WriteGame(buffer);
    if (g_Header.debugServicesOn) Debug_AddTag(2, "Save game");
    return true;
}

bool Command_SaveGame(const char* name)
{
    if (!SaveNameInsideSaveArea(name, "game_save")) return false;
    auto buffer = std::make_unique<IBuffer>(131072, eBuffer_Format_Grow, 1);
    WriteGame(buffer.get());
    if (g_Header.debugServicesOn) Debug_AddTag(2, "Save game");
    // The position after writing is the length of the save, so the unused rest of the 131072 bytes
    // first reserved stays out of the file.
    if (BufferFile_Write(name, buffer->Data(), buffer->Position())) return true;
    DebugConsoleOutput("ERROR: game_save could not write \"%s\"; the previous file is kept\n", name);
    return false;
}

bool Command_LoadGame(int32_t bufferIndex)
{
    if (g_FileLoad) {
        DebugConsoleOutput("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    IBuffer* buffer = GetIBuffer(bufferIndex);
    if (!buffer) {
        DebugConsoleOutput("WARNING: No buffer available for %d\n", bufferIndex);
        return false;
    }
    // Checking now lets the caller learn of a bad save at once, although nothing is applied until
    // Check_LoadGameState runs.
    const std::string why = GameSave_Check(buffer);
    if (!why.empty()) {
        DebugConsoleOutput("WARNING: Game load failed, %s\n", why.c_str());
        return false;
    }
    // Only the index is kept, so the script can still change or delete the buffer before the load
    // takes place.
    g_QueuedBuffer = bufferIndex;
    if (g_Header.debugServicesOn) Debug_AddTag(2, "Load game");
    return true;
}

bool Command_LoadGame(const char* name)
{
    if (!name) {
        DebugConsoleOutput("WARNING: Game load failed, null filename passed\n");
        return false;
    }
    if (!SaveNameInsideSaveArea(name, "game_load")) return false;
    uint32_t length = 0;
    char* bytes = BufferFile_Read(name, &length);
    if (!bytes) {
        DebugConsoleOutput("WARNING: Game load failed, %s not found\n", name);
        return false;
    }
    auto buffer = std::make_unique<IBuffer>(bytes, size_t(length));
    // The block from BufferFile_Read is this function's to free, and this point lies ahead of
    // every later return.
    MemoryManager::Free(bytes);
    if (g_FileLoad) {
        DebugConsoleOutput("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    const std::string why = GameSave_Check(buffer.get());
    if (!why.empty()) {
        DebugConsoleOutput("WARNING: Game load failed, %s\n", why.c_str());
        return false;
    }
    g_FileLoad = std::move(buffer);
    // Drops a buffer queued earlier, so the file is the one load left waiting.
    g_QueuedBuffer = -1;
    if (g_Header.debugServicesOn) Debug_AddTag(2, "Load game");
    return true;
}

void Check_LoadGameState()
{
    if (!g_FileLoad && g_QueuedBuffer < 0) return;
    // The queue is emptied before anything is read, so a load that fails here is not tried again
    // on the next call. The local pointer keeps the file's bytes alive until the function returns.
    std::unique_ptr<IBuffer> file = std::move(g_FileLoad);
    const int32_t index = g_QueuedBuffer;
    g_QueuedBuffer = -1;
    // The index is looked up afresh, since the script's buffer may have gone since it was queued.
    IBuffer* buffer = file ? file.get() : GetIBuffer(index);
    if (!buffer) {
        DebugConsoleOutput("WARNING: No buffer available for %d\n", index);
        return;
    }
    buffer->Seek(eBuffer_Start, 0);
    SaveReader reader(buffer);
    SavedGame game;
    // Parsed again rather than kept from the earlier check, because a script's buffer may hold
    // other bytes by now.
    if (!ReadGame(reader, game)) {
        DebugConsoleOutput("WARNING: Game load failed, %s\n", reader.Why().c_str());
        return;
    }
    ApplyGame(game, !file);
}

// Forgets a waiting load. A queued file's buffer is freed, while a script's buffer is left alone
// because only its index was held.
void GameSave_Reset()
{
    g_FileLoad.reset();
    g_QueuedBuffer = -1;
}
