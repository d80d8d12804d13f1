/*
 * Finds, loads and prepares the game data file. RunnerLoadGame reads it whole into
 * g_pWADBaseAddress. GetResolution then walks its chunks a first time for what the rest depends
 * on, such as the header, the strings and the code table, and LoadGameData walks them again and
 * hands them to their modules. InitGraphics and PrepareGame make the loaded assets ready to run.
 * The word tables and feature names point into the file's buffer, so it has to stay in place until
 * FINALIZE_Runner_Form frees it and clears them. g_FileRefused carries a refusal from the first
 * walk to the second.
 */
#include "runner/GameData.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "audio/front/AudioModule.h"
#include "core/ByteOrder.h"
#include "core/ChunkWalker.h"
#include "core/Console.h"
#include "core/CoreModule.h"
#include "core/Error.h"
#include "core/FilePrePends.h"
#include "core/LoadSave.h"
#include "core/MemoryManager.h"
#include "core/ProcessExit.h"
#include "core/SavePaths.h"
#include "core/Timing.h"
#include "core/WorkingDirectory.h"
#include "data/IniFile.h"
#include "gfx/GraphicsModule.h"
#include "gfx/Primitives.h"
#include "object/ObjectModule.h"
#include "physics/particles/ParticleModule.h"
#include "physics/particles/ParticleAssets.h"
#include "platform/PlatformModule.h"
#include "room/RoomModule.h"
#include "room/RoomTable.h"
#include "runner/CodeChunks.h"
#include "runner/CommandLine.h"
#include "runner/DebugFile.h"
#include "runner/GameLife.h"
#include "runner/GameOptions.h"
#include "runner/HeaderChunk.h"
#include "runner/InitQBLFunctions.h"
#include "runner/PlatformOptions.h"
#include "sequence/SequenceModule.h"
#include "sprite/SpriteModule.h"
#include "ui/UILayers.h"
#include "vm/FunctionRegistrars.h"
#include "vm/VmModule.h"

namespace {

// Owned here. It is null when no options.ini was found, and IO_Setup and Platform_Setup are then
// called with null.
IniFile* g_pOptionsIni = nullptr;
bool g_FoundInBundle = false;
// Set when pass 1 refused the file; pass 2 then fails the load.
bool g_FileRefused = false;

// Feature names (FEAT): pointers into the file, null for offset 0.
uint32_t g_FeatureCount = 0;
// The array is owned here and freed with free; the names in it are not.
const char** g_pFeatureNames = nullptr;




// A table of u32 words: a count at data, then count words from data + 4.
// The count must fit inside the chunk.
bool ReadWordTable(const ChunkInfo& chunk, uint32_t& count, const uint32_t*& words)
{
    if (chunk.length < 4) return false;
    uint32_t n = ReadU32(chunk.data);
    // The check above keeps the subtraction from wrapping, and dividing avoids the overflow that n
    // * 4 could have. A chunk of 20 bytes has room for 4 entries.
    if (n > (chunk.length - 4) / 4) {
        DebugConsoleOutput("Chunk %s claims %u entries but holds only %u bytes\n",
                           ChunkTagText(chunk.tag).c_str(), n, chunk.length);
        return false;
    }
    // The results are written only on success, so a refused table leaves the caller's old values
    // alone. The words are not copied.
    count = n;
    words = reinterpret_cast<const uint32_t*>(chunk.data + 4);
    return true;
}

bool ReadFeatures(const ChunkInfo& chunk)
{
    uint32_t count;
    const uint32_t* offsets;
    if (!ReadWordTable(chunk, count, offsets)) return false;
    if (static_cast<int32_t>(count) < 0) return false;
    free(g_pFeatureNames);
    // At least one entry is asked for, because calloc may return null for a size of 0.
    g_pFeatureNames = static_cast<const char**>(calloc(count ? count : 1, sizeof(char*)));
    g_FeatureCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t off;
        // Copied bytewise because the table lies wherever the file puts it, which need not be on a
        // 4-byte boundary.
        memcpy(&off, &offsets[i], 4);
        g_pFeatureNames[i] = GameData_String(off);
    }
    return true;
}

// Saves belong to the game, not to the folder it was started from: two games
// started from one bundle must not share a save area. A name that cannot be
// one folder keeps the bundle's.
void UseGameNameForSaveArea(const std::string& projectName)
{
    // Separators are replaced first, so \"A/B\" becomes the single folder name \"A_B\".
    // LoadSave_SetGameName can still turn the result down.
    std::string name = projectName;
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    if (!LoadSave_SetGameName(name.c_str()))
        DebugConsoleOutput("The game name \"%s\" cannot name its save area; the bundle's name is used\n",
                           projectName.c_str());
}

void LogBadChunk(const char* pass, const ChunkWalker& walker)
{
    DebugConsoleOutput("Game file is damaged (%s): %s\n", pass, walker.Error().c_str());
}

} // namespace

int RunnerLoadGame()
{
    StartupConsoleOutput("RunnerLoadGame: %s\n", g_Switches.game.c_str());
    const std::string given = g_Switches.game;
    if (given.empty()) {
        ShowMessage("No game to run: -game needs the path of a game data file");
        Runner_ExitProcess(1);
    }

    g_GameFileName = given;
    SetWorkingDirectory(g_GameFileName.c_str());
    char path[2048];
    // Three places are tried in order: the bundle, the path as it was given, and the save area.
    // The last is taken without a check, so a missing file shows up only when the read below
    // fails.
    g_FoundInBundle = LoadSave::BundleFileExists(given.c_str());
    if (g_FoundInBundle) {
        LoadSave::_GetBundleFileName(path, sizeof path, given.c_str());
    } else if (LoadSave::OpenError(given.c_str()) != ENOENT &&
               SavePaths::Normalise(nullptr, given.c_str(), path, sizeof path)) {
        // What the command line names, where it is: the bundle's lower-case
        // names miss a file whose name has capitals, and a directory or an
        // unreadable file there is reported as what it is, not as a file
        // missing from the save area.
        StartupConsoleOutput("not in bundle\n");
    } else {
        LoadSave::_GetSaveFileName(path, sizeof path, given.c_str());
        StartupConsoleOutput("not in bundle\n");
    }
    g_GameName = path;
    g_GameFileName = path;
    StartupConsoleOutput("RunnerLoadGame() - %s\n", path);
    StartupConsoleOutput("QXG Game launching. Game file: %s\n", path);

    // options.ini lives beside the game file.
    std::string options = g_GameFileName;
    // A backslash is looked for only when the path has no forward slash. With neither there is no
    // folder to look in, and options.ini is skipped.
    size_t slash = options.find_last_of('/');
    if (slash == std::string::npos) slash = options.find_last_of('\\');
    delete g_pOptionsIni;
    g_pOptionsIni = nullptr;
    if (slash != std::string::npos) {
        options = options.substr(0, slash + 1) + "options.ini";
        StartupConsoleOutput("Checking if INIFile exists at %s\n", options.c_str());
        if (LoadSave::BundleFileExists(options.c_str())) {
            StartupConsoleOutput("INIFile %s Exists, loading....\n", options.c_str());
            uint32_t length = 0;
            char* text = LoadSave::ReadBundleFile(options.c_str(), &length);
            // Read from the bundle only and never written back: no name.
            g_pOptionsIni = new IniFile();
            // A failed read leaves an empty IniFile rather than none, so later lookups still have
            // an object to ask.
            if (text) g_pOptionsIni->SetText(text, length);
            MemoryManager::Free(text);
        }
    }
    IO_Setup(g_pOptionsIni);
    Platform_Setup(g_pOptionsIni);

    // A buffer that is already set is kept and nothing is read, so a new game can be loaded only
    // after FINALIZE_Runner_Form has cleared it.
    if (!g_pWADBaseAddress) {
        int64_t start = Timing_Time();
        uint32_t length = 0;
        uint8_t* buffer = reinterpret_cast<uint8_t*>(LoadSave::_ReadFile(path, &length));
        if (buffer) {
            // The buffer now belongs to this global and is released by FINALIZE_Runner_Form with
            // MemoryManager::Free.
            g_pWADBaseAddress = buffer;
            g_WADLength = length;
            StartupConsoleOutput("Loaded File %s(%d)\n", path, static_cast<int>(length));
        } else {
            ReleaseConsoleOutput("FAILED to load File %s\n", path);
        }
        ReleaseConsoleOutput("Reading File %s took %d ms\n", path, static_cast<int>((Timing_Time() - start) / 1000));
    }
    if (g_pWADBaseAddress) DebugFile_Load(g_Switches.game.c_str());
    if (!g_pWADBaseAddress) {
        // Name the file the player gave, with what is wrong with it there;
        // the place it was last looked for says little on its own.
        int reason = LoadSave::OpenError(given.c_str());
        // 0 means the given path itself can be opened, so the resolved path is asked next. If that
        // opens too, the general text below stands.
        if (reason == 0) reason = LoadSave::OpenError(path);
        char why[128] = "it could not be read";
        if (reason != 0) snprintf(why, sizeof why, "%s", strerror(reason));
        char message[1024];
        snprintf(message, sizeof message, "Unable to find game!!: %s (%s)", given.c_str(), why);
        ShowMessage(message);
        Runner_ExitProcess(1);
    }
    return 0;
}

bool GetResolution(uint8_t* base, uint32_t length)
{
    // Cleared for each new file, since LoadGameData refuses to load while it is set.
    g_FileRefused = false;
    ChunkWalker walker(base, length);
    if (!walker.HeaderOk()) {
        g_FileRefused = true;
        // A file whose length differs from the one its header declares gets its own message with
        // both numbers; other header faults are logged as damage.
        if (walker.SizeMismatch()) {
            ChunkLoadRefused("Error attempting to load wad file with unexpected size %u szFORM %u", length,
                             walker.DeclaredLength());
        } else {
            LogBadChunk("pass 1", walker);
        }
        return false;
    }
    ChunkInfo chunk;
    while (walker.Next(chunk)) {
        switch (chunk.tag) {
        case ChunkTag("STRG"):
            StartupConsoleOutput("ID_STRG\n");
            // A refused table does not stop the walk, so one run can report several faults. The
            // result is decided at the end.
            if (!ReadWordTable(chunk, g_StringCount, g_pStringOffsets)) g_FileRefused = true;
            break;
        case ChunkTag("VARI"):
            StartupConsoleOutput("VARI_Load()\n");
            VARI_Load(chunk.data, chunk.length, base);
            break;
        case ChunkTag("CODE"):
            StartupConsoleOutput("Code_Load()\n");
            g_CompiledToBytecode = true;
            if (!ReadWordTable(chunk, g_CodeCount, g_pCodeOffsets)) g_FileRefused = true;
            break;
        case ChunkTag("EXTN"):
            Extension_Load(chunk.data, chunk.length, base);
            Extension_PrePrepare();
            break;
        case ChunkTag("GEN7"):
        case ChunkTag("GEN8"):
        case ChunkTag("GENL"):
            StartupConsoleOutput("Get Header Information\n");
            // The steps after this use g_Header: the save area takes its name, the timer its
            // speed. They are skipped when the header cannot be read.
            if (!Header_ReadStartup(chunk.data, chunk.length, base)) {
                g_FileRefused = true;
                break;
            }
            // True from version 15 on.
            g_SubFunctionFormat = g_Header.version > 14;
            UseGameNameForSaveArea(g_Header.projectName);
            GameTimer_ApplyGameSpeed();
            StartupConsoleOutput("InitQBLFunctions\n");
            InitQBLFunctions();
            break;
        default:
            break;
        }
    }
    // Next returns false both at the end of the file and at a damaged chunk; only Failed tells the
    // two apart.
    if (walker.Failed()) {
        g_FileRefused = true;
        LogBadChunk("pass 1", walker);
    }
    return !g_FileRefused;
}

bool RunnerLoadWad()
{
    StartupConsoleOutput("LoadGameData()\n");
    return LoadGameData(g_pWADBaseAddress, g_WADLength);
}

bool LoadGameData(uint8_t* base, uint32_t length)
{
    DebugConsoleOutput("initialise everything! %p, %u\n", static_cast<void*>(base), length);
    // The modules are set up before base is checked, so they are in their initial state even when
    // there is no file to load.
    Sprite_Init();
    Tileset_Init();
    Path_Init();
    Script_Init();
    Font_Init();
    TimeLine_Init();
    Object_Init();
    Room_Init();
    Option_Init();
    CameraManager_Clean();
    CreateDefaultCamera();

    GC_SetLoadingGeneration(true);
    CreateGlobalObject();

    if (!base) return false;
    // Pass 1 already reported why the file was refused.
    if (g_FileRefused) return false;

    // A failing chunk only clears this and the walk goes on, so the log shows the other chunks too
    // and they are still loaded.
    bool result = true;
    Code_BeginLoad();
    ChunkWalker walker(base, length);
    ChunkInfo chunk;
    while (walker.Next(chunk)) {
        StartupConsoleOutput("Process Chunk: %s   %u  (%4.2fMB)\n", ChunkTagText(chunk.tag).c_str(), chunk.length,
                             chunk.length / 1048576.0);
        // The loaders never see an empty chunk, and an unknown tag without data does not fail the
        // load.
        if (chunk.length == 0) continue;
        const uint8_t* d = chunk.data;
        const uint32_t n = chunk.length;
        switch (chunk.tag) {
        case ChunkTag("ACRV"):
            if (!AnimCurve_Load(d, n, base)) result = false;
            break;
        case ChunkTag("AGRP"):
            if (!Audio_WADLoadGroups(d, n, base)) result = false;
            break;
        case ChunkTag("AUDO"):
            if (!Audio_WADLoadAudioDataForGroup(d, n, base, 0)) result = false;
            break;
        case ChunkTag("BGND"):
            if (!Tileset_Load(d, n, base)) result = false;
            break;
        case ChunkTag("CODE"):
            // The first walk only noted where the code entries are; here the chunk itself is
            // processed.
            if (!Code_Patch(d, n, base)) result = false;
            break;
        // Listed so that they do not reach the default case, which fails the load. STRG, VARI and
        // EXTN were read in the first walk.
        case ChunkTag("DAFL"):
        case ChunkTag("EXTN"):
        case ChunkTag("HELP"):
        case ChunkTag("PSPS"):
        case ChunkTag("RASP"):
        case ChunkTag("STAT"):
        case ChunkTag("STRG"):
        case ChunkTag("VARI"):
            break;
        case ChunkTag("EMBI"):
            EmbeddedImages_Load(d, n, base);
            // Has to follow the load above, since it sets up the images that were just read.
            Part_SetupEmbeddedImages();
            break;
        case ChunkTag("FEAT"):
            if (!ReadFeatures(chunk)) result = false;
            break;
        case ChunkTag("FEDS"):
            if (!EffectDefs_Load(d, n, base)) result = false;
            break;
        // No result is checked for the loaders called like this one, so they cannot fail the load
        // from here.
        case ChunkTag("FONT"): Font_Load(d, n, base); break;
        case ChunkTag("FUNC"): FUNC_Load(d, n, base); break;
        case ChunkTag("GEN8"):
            if (!Header_Load(d, n, base)) {
                // Leaves before the id limits and the room order are set, as both belong to the
                // header that was not accepted.
                result = false;
                break;
            }
            Room_Set_maxid(static_cast<int32_t>(g_HeaderDetails.maxInstanceId));
            Room_Set_maxtileid(static_cast<int32_t>(g_HeaderDetails.maxTileId));
            // The room order is stored in the header chunk, so the same data goes to a second
            // reader.
            if (!Room_LoadOrder(d, n)) result = false;
            break;
        case ChunkTag("GLOB"):
            if (!ReadWordTable(chunk, g_GlobalInitCount, g_pGlobalInitCodes)) result = false;
            break;
        case ChunkTag("QBEN"):
            if (!ReadWordTable(chunk, g_GameEndCount, g_pGameEndCodes)) result = false;
            break;
        case ChunkTag("LANG"): CLangMan::Language_Load(d, n, base); break;
        case ChunkTag("NINE"): DebugConsoleOutput("Nine-slice resource type not handled yet\n"); break;
        case ChunkTag("OBJT"):
            if (!Object_Load(d, n, base)) result = false;
            break;
        case ChunkTag("OPTN"): Option_Load(d, n, base); break;
        case ChunkTag("PATH"):
            if (!Path_Load(d, n, base)) result = false;
            break;
        case ChunkTag("PSEM"):
            if (!ParticleSystem_Emitters_Load(d, n, base)) result = false;
            break;
        case ChunkTag("PSYS"):
            if (!ParticleSystems_Load(d, n, base)) result = false;
            break;
        case ChunkTag("ROOM"):
            if (!Room_Load(d, n, base)) result = false;
            break;
        case ChunkTag("SCPT"): Script_Load(d, n, base); break;
        case ChunkTag("SEQN"):
            if (!Sequence_Load(d, n, base)) result = false;
            break;
        case ChunkTag("SHDR"):
            if (!Shader_Load(d, n, base)) result = false;
            break;
        case ChunkTag("SOND"):
            if (!Audio_WADLoadAssets(d, n, base)) result = false;
            break;
        case ChunkTag("SPRT"):
            if (!Sprite_Load(d, n, base)) result = false;
            break;
        case ChunkTag("TAGS"):
            if (!Tags_Load(d, n, base)) result = false;
            break;
        case ChunkTag("TGIN"): TextureGroupInfo_Load(d, n, base); break;
        case ChunkTag("TMLN"):
            if (!TimeLine_Load(d, n, base)) result = false;
            break;
        // Only the position is kept. It points into the file's buffer and is cleared when that is
        // freed.
        case ChunkTag("TPAG"): g_pTPAGChunk = d; break;
        case ChunkTag("TXTR"):
            if (!Texture_Load(d, n, base)) result = false;
            break;
        case ChunkTag("UILR"):
            if (!UILayers_Load(d, n, base)) result = false;
            break;
        default: {
            // The tag is logged as a number as well, which still identifies it when its bytes are
            // not printable.
            int32_t asNumber;
            memcpy(&asNumber, &chunk.tag, 4);
            DebugConsoleOutput("unknown Chunk %s:%d\n", ChunkTagText(chunk.tag).c_str(), asNumber);
            result = false;
            break;
        }
        }
    }
    if (walker.Failed()) {
        LogBadChunk("pass 2", walker);
        result = false;
    }
    // Done after the walk because chunks come in file order, and the check needs all of them to
    // have been handed out.
    if (!Code_CheckWords()) result = false;
    SetupFallbackTexture();
    Font_Setup_SDF_Shader();
    GC_SetLoadingGeneration(false);
    return result;
}

bool InitGraphics()
{
    StartupConsoleOutput("GR_D3D_Init()\n");
    // The textures below need the graphics device, so nothing else is tried when it cannot be
    // created.
    if (!GR_D3D_Init(g_Header.windowWidth, g_Header.windowHeight, g_Header.windowFlags)) return false;
    StartupConsoleOutput("Tileset_InitTextures()\n");
    Tileset_InitTextures();
    StartupConsoleOutput("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    Graphics_EndInit();
    return true;
}

bool PrepareGame()
{
    ReleaseConsoleOutput("Audio_Init()\n");
    Audio_Init();
    GamepadInitM();
    ReleaseConsoleOutput("Game_Prepare()\n");
    Game_Prepare();
    ReleaseConsoleOutput("Script_Prepare() \n");
    // Each preparation that can fail shows its own message and ends the sequence, so the later
    // ones never run on top of a failed one.
    if (!Script_Prepare()) {
        ShowMessage("Failed to compile the scripts.");
        return false;
    }
    ReleaseConsoleOutput("TimeLine_Prepare() \n");
    if (!TimeLine_Prepare()) {
        ShowMessage("Failed to compile the actions in the time lines.");
        return false;
    }
    ReleaseConsoleOutput("Object_Prepare() \n");
    if (!Object_Prepare()) {
        ShowMessage("Failed to compile the actions in the objects.");
        return false;
    }
    ReleaseConsoleOutput("Room_Prepare() \n");
    Room_Prepare();
    if (!Sequence_Prepare()) {
        ShowMessage("Failed to prepare Sequences");
        return false;
    }
    RenderStateManager_SaveStates();
    GR_Draw_Reset_Colour(g_InitialDrawColour);
    ReleaseConsoleOutput("Finished PrepareGame() \n");
    return true;
}

void FINALIZE_Runner_Form()
{
    Path_Quit();
    TimeLine_Quit();
    Tags_Quit();
    AnimCurve_Quit();
    ParticleAssets_Free();
    // Freed only after the modules above have let go of their data. From here on the pointers into
    // the file are dangling until they are cleared below.
    MemoryManager::Free(g_pWADBaseAddress);
    g_pWADBaseAddress = nullptr;
    g_WADLength = 0;
    free(g_pFeatureNames);
    g_pFeatureNames = nullptr;
    g_FeatureCount = 0;
    delete g_pOptionsIni;
    g_pOptionsIni = nullptr;
    g_StringCount = 0;
    // This table and the other word tables are only cleared, not freed, because they were part of
    // the buffer. Each count goes to 0 with its pointer so that no loop runs over a null table.
    g_pStringOffsets = nullptr;
    g_CodeCount = 0;
    g_pCodeOffsets = nullptr;
    g_CompiledToBytecode = false;
    g_GlobalInitCount = 0;
    g_pGlobalInitCodes = nullptr;
    g_GameEndCount = 0;
    g_pGameEndCodes = nullptr;
    g_pTPAGChunk = nullptr;
    g_FileRefused = false;
    // The header and the flags go back to their defaults, so nothing of this game reaches the next
    // one loaded.
    g_Header = GameHeader{};
    g_HeaderDetails = HeaderDetails{};
    g_SubFunctionFormat = false;
    DebugFile_Free();
    CodeChunks_Free();
}

// Uses the speed from the header, so it has an effect only after Header_ReadStartup; GetResolution
// calls it right after that.
void GameTimer_ApplyGameSpeed() { g_GameTimer.SetFrameRate(g_Header.gameSpeed); }
