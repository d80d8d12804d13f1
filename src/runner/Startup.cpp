/*
 * Carries a game from start-up to clean-up. iPad_Startup settles the command line and runs Init,
 * then BeginToEnd, which brings up window and graphics and ends in DoTheWork, where the game is
 * loaded and started. After that each iPad_Process runs the frame loop once. iOSCleanUpForRestart
 * ends the game, takes the subsystems down in Quit and leaves in g_CommandLine what the next
 * iPad_Startup will run. The larger stages catch QXQBLException themselves, so a failing step
 * skips the rest of its stage.
 */
#include "runner/Startup.h"

#include <clocale>
#include <cstdlib>
#include <ctime>

#include "audio/front/AudioModule.h"
#include "core/Console.h"
#include "core/CoreModule.h"
#include "core/Crc32.h"
#include "core/Error.h"
#include "core/FilePrePends.h"
#include "core/MemoryFigures.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/Timing.h"
#include "data/DataModule.h"
#include "data/bindings/FileTables.h"
#include "debug/Profiler.h"
#include "debug/DebugCollectors.h"
#include "debug/DebugViews.h"
#include "debug/link/DebugLink.h"
#include "debug/overlay/OverlayFrame.h"
#include "debug/link/DebugScripts.h"
#include "gfx/GraphicsModule.h"
#include "gfx/Window.h"
#include "lib/GifFunctions.h"
#include "lib/HighScores.h"
#include "lib/StandIns.h"
#include "lib/TamloFunctions.h"
#include "net/HttpRequests.h"
#include "net/SocketTable.h"
#include "net/WallpaperLink.h"
#include "object/ObjectModule.h"
#include "physics/PhysicsModule.h"
#include "physics/particles/ParticleModule.h"
#include "platform/ExtensionClasses.h"
#include "platform/Gestures.h"
#include "platform/PlatformModule.h"
#include "room/CameraManager.h"
#include "room/RoomModule.h"
#include "room/RoomObjectLink.h"
#include "runner/BuiltinVariables.h"
#include "runner/CommandLine.h"
#include "runner/ErrorReport.h"
#include "runner/FrameLoop.h"
#include "runner/GameData.h"
#include "runner/GameLife.h"
#include "runner/GameOptions.h"
#include "vm/VM.h"
#include "runner/PlatformOptions.h"
#include "runner/ModuleHooks.h"
#include "sequence/SequenceModule.h"
#include "sprite/SpriteModule.h"
#include "ui/FlexPanel.h"
#include "ui/UILayers.h"
#include "vm/VmModule.h"

std::string g_CommandLine;
bool FirstRun = true;
bool g_StartupSucceeded = false;

namespace {

// Nonzero while a tick is inside MainLoop_Process.
int g_ProcessReentry = 0;

} // namespace

// Stops the audio alone; the full teardown is Quit.
void Terminate() { Audio_Quit(); }

void iPad_Startup()
{
    ErrorReport_Install();
    pDebuggerOutputFunc = Debug_BufferOutput;
    // A start begins from the state a restart leaves, whatever ran before
    // it in this process.
    FrameLoop_Reset();
    DebugConsoleOutput("\n***************************************\n"
                       "*     Tamlo Games iPad Runner V0.1      *\n"
                       "***************************************\t \n");
    // Only the first start adds the default game, with the host's arguments behind it: "-x"
    // becomes -game "<prepend>games/game.ios" -x. Later starts take the line as it stands, which
    // lets the one RunGame wrote take effect.
    if (FirstRun) {
        g_CommandLine = std::string("-game \"") + GetFilePrePend() + "games/game.ios\"" +
                        (g_CommandLine.empty() ? "" : " " + g_CommandLine);
    }
    DebugConsoleOutput("CommandLine: %s\n", g_CommandLine.c_str());
    MemoryManager::Init();
    DebugConsoleOutput("MemoryManager allocated: %d\n", static_cast<int>(MemoryManager_LargeBlockFigures().total));
    // Cleared before loading, so a start that stops early on any path reads as failed.
    g_StartupSucceeded = false;
    ProcessCommandLine(g_CommandLine.c_str());
    if (Init() != 0) BeginToEnd();
}

void iPad_Process()
{
    // A tick that arrives while a frame is still running, for instance from inside it, is dropped.
    if (g_ProcessReentry != 0) return;
    g_ProcessReentry = 1;
    // The destructor lowers the count even when MainLoop_Process throws; otherwise all later ticks
    // would be refused.
    struct Leave {
        ~Leave() { --g_ProcessReentry; }
    } leave;
    MainLoop_Process();
}

// Sets up what needs no game data or window. It returns 1 even after a caught exception, in which
// case the steps behind the failing one have not run.
int Init()
{
    try {
        InstallModuleHooks();
        RomDisk::Init(g_RomDiskTable);
        Timing_Init();
        // The stamp is read from the clock, so it follows Timing_Init.
        SetElementReferenceStamp(static_cast<uint32_t>(Timing_Time()));
        InitFastCRC();
        INITIALIZE_PlatformSpecific();
        INITIALIZE_Support_File();
        INITIALIZE_Graphics_Draw();
        INITIALIZE_Code_Constant();
        // Character classes UTF-8, numbers always "C", dates the user's.
        setlocale(LC_CTYPE, "C.UTF-8");
        // Keeps the decimal point a '.' in C number parsing and printing; under a German locale
        // 1.5 would be written 1,5.
        setlocale(LC_NUMERIC, "C");
        setlocale(LC_TIME, "");
        INITIALIZE_Graphics_Window();
        INITIALIZE_Particle_Main();
        INITIALIZE_Run_Global();
        INITIALIZE_Time_Main();
        InitBuiltinVariables();
        INITIALIZE_Path();
        INITIALIZE_Score();
        INITIALIZE_Main();
        CCameraManager::SetupQBLFunctions();
    } catch (const QXQBLException& e) {
        QXCatchQBLException(e);
    }
    return 1;
}

// Needs Init to have run. Each step logs its name first, so the last line on the console tells how
// far a failed start came.
void BeginToEnd()
{
    try {
        MarkMainThread();
        StartupConsoleOutput("Create Error Form\n");
        Code_Error::Create();
        JobManager_Start();
        TextureLoadManager_Create();
        CREATE_RVALUE_MUTEX();
        // The game data comes before the window: GetResolution reads the WAD in memory, and the
        // window takes its size from g_Header.
        RunnerLoadGame();
        StartupConsoleOutput("Get Resolution\n");
        GetResolution(g_pWADBaseAddress, g_WADLength);
        StartupConsoleOutput("Create Window\n");
        CreateDesktopWindow(g_Header.windowWidth, g_Header.windowHeight);
        StartupConsoleOutput("Init Graphics\n");
        // Without graphics the start ends here: DoTheWork never runs and g_StartupSucceeded stays
        // false.
        if (!InitGraphics()) return;
        StartupConsoleOutput("IO Init\n");
        IO_Init();
        StartupConsoleOutput("Process Messages\n");
        ProcessMessages();
        StartupConsoleOutput("Splash!\n");
        DrawSplash();
        StartupConsoleOutput("Start Frame\n");
        GR_D3D_Start_Frame();
        StartupConsoleOutput("Part Create Textures\n");
        Part_CreateTextures();
        StartupConsoleOutput("Debug Init Remote Interface\n");
        Debug_InitRemoteInterface();
        StartupConsoleOutput("VM Init\n");
        VM::Init();
        if (g_Switches.wallpaper) {
            StartupConsoleOutput("Wallpaper Network\n");
            Wallpaper_InitNetworkManager();
        }
        // A server that already exists is kept. The ping address is set before a new one is
        // created, and the waiting flag is raised only if creation succeeds.
        if (g_Header.debugServicesOn && !pServer) {
            ReleaseConsoleOutput("Start debug server2\n");
            Debug_SetPingAddress(PlatformOptions_DebugHost().c_str(), PlatformOptions_DebugPort());
            if (DbgServer_CreateDbgServer()) {
                bSendDebuggerOutput = 0;
                g_WaitForDebugger = true;
                QXPowersaveEnable(false);
            }
        }
        StartupConsoleOutput("Create Load Form\n");
        StartupConsoleOutput("Do The Work\n");
        g_StartupSucceeded = DoTheWork() != 0;
        // Checked after DoTheWork, so the errors counted by then give one message with their
        // number and the last text.
        if (g_SpineErrorCount > 0) {
            QXError("Spine Errors Detected: %d errors found - last error:\n%s\n see console output for further "
                    "errors",
                    g_SpineErrorCount, g_SpineLastError);
        }
    } catch (const QXQBLException& e) {
        QXCatchQBLException(e);
    }
}

// Returns 1 only when the load, PrepareGame and Run_Start have all been passed; BeginToEnd stores
// the result in g_StartupSucceeded.
int DoTheWork()
{
    // Seeds the C library's rand from the clock, in whole seconds.
    srand(static_cast<unsigned>(time(nullptr)));
    InitFastCRC();
    if (!RunnerLoadWad()) {
        DebugConsoleOutput("Failed to load the game\n");
        return 0;
    }
    ReleaseConsoleOutput("Variable_Global_Init()\n");
    Variable_Global_Init();
    StartupConsoleOutput("PrepareGame()\n");
    if (!PrepareGame()) return 0;
    StartupConsoleOutput("Run_Start\n");
    Run_Start();
    Audio_EngineReportStatus();
    return 1;
}

// Comes before Quit, which cleans the profiler whose figures are dumped here.
void EndOfGame()
{
    try {
        IO_Quit();
        Profiler.ProfileDump();
    } catch (const QXQBLException& e) {
        QXCatchQBLException(e);
    }
}

// Takes the subsystems down in a fixed order, users before what they use. One try block covers the
// whole list, so an exception in one step skips all steps after it, including the resets for the
// next game at the end.
void Quit()
{
    // An uncaught error ends the game from inside its code: the activations
    // still on the stack free their locals as they unwind. The collection
    // and the objects kept for reuse then wait for the Quit that follows the
    // unwind (an in-process host's), or for the process's end.
    const bool codeRunning = pCurrentExec != nullptr;
    try {
        CleanGestures();
        QuitTamloFunctions();
        // The debug server and its ping socket go before the socket table.
        DebugScripts_Reset();
        DebugViews_Reset();
        DebugLink_Reset();
        QuitNetworkingFunctions();
        Wallpaper::FreeNetworkManager();
        HttpTransport_Quit();
        FINALIZE_Sequence_Main();
        FINALIZE_Score();
        FINALIZE_Code_Constant();
        FINALIZE_Code_Function();
        FINALIZE_Code_Main();
        FINALIZE_Code_Variable();
        FINALIZE_Motion_Grid();
        FINALIZE_Motion_Potential();
        FINALIZE_Room_Main();
        FINALIZE_Instance_Class();
        FINALIZE_Run_Main();
        FINALIZE_Object_Lists();
        FINALIZE_Particle_Main();
        Physics_EndGame();
        FINALIZE_Sprite_Class();
        FINALIZE_Sprite_Main();
        FINALIZE_Support_File();
        FINALIZE_VertexBuffers();
        EffectDefs_Clear();
        FINALIZE_VertexFormats();
        Shader_FreeAll();
        DebugOverlay_Finalise();
        FINALIZE_Graphics_Display();
        FINALIZE_Tileset();
        FINALIZE_Graphics_Texture();
        FINALIZE_Script_Main();
        FINALIZE_Variable_Main();
        FINALIZE_Font_Main();
        FINALIZE_Graphics_Text();
        FINALIZE_Function_File();
        FINALIZE_Timeline_Main();
        FINALIZE_Time_Main();
        FINALIZE_Runner_Form();
        UILayers_Unload();
        FINALIZE_Yoga();
        Profiler.Clean();
        Audio_Quit();
        // The device goes after the sprites, shaders and textures released above, and the window
        // after the device.
        GR_D3D_End();
        qxDestroyWindow();
        FINALIZE_PlatformSpecific();
        VM_Quit();
        // Unsaved GIFs write into buffers: both go together.
        Gif_FreeAll();
        FreeAllBuffers();
        FreeAllDataStructures();
        Extension_Unbind();
        ExtensionClasses_Free();
        Extension_Free();
        FreeAllObjects();
        // One collection runs before FINALIZE_Object_Main and one after it, so what that step lets
        // go of can still be collected before ResetGC.
        if (!codeRunning) DoFullGC();
        FINALIZE_Object_Main();
        if (!codeRunning) DoFullGC();
        ResetGC();
        // Objects kept for reuse go too: the next game starts from none.
        if (!codeRunning) QXObjectBase::FreeAll();
        FrameLoop_Reset();
        // No more frames join workers that end after idling; the next game
        // keeps the manager.
        JobManager_ReapStoppedWorkers();
        g_ErrorAborted = false;
        // The next game names its own save area once its header is read.
        LoadSave_SetGameName(nullptr);
        // The next start marks its own thread; until then no thread is the
        // game's.
        UnmarkMainThread();
    } catch (const QXQBLException& e) {
        QXCatchQBLException(e);
    }
}

// Turns a game named in g_Switches.exitGame into the next command line: games/b.ios becomes -game
// "games/b.ios", and the old arguments are dropped. With no name the old line stays, so the next
// start runs the same game again.
void RunGame()
{
    if (g_Switches.exitGame.empty()) return;
    g_ErrorAborted = false;
    g_CommandLine = "-game \"" + g_Switches.exitGame + "\"";
    // Cleared once copied, so the next game's end does not start it again.
    g_Switches.exitGame.clear();
    LoadSave_MarkPrePendsStale();
}

// Run_EndGame comes first, while the subsystems that Quit takes down are still up. RunGame starts
// nothing itself: it only prepares the command line, and the game begins with the host's next
// iPad_Startup.
void iOSCleanUpForRestart()
{
    Run_EndGame();
    EndOfGame();
    Quit();
    RunGame();
    FINALIZE_Run_Global();
}
