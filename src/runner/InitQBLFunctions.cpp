/*
 * Runs the registrars of the built-in functions one after another in a single straight line, with
 * no condition and no result to check. A progress word goes to the console before most calls, so
 * the last word printed tells which group was being registered if start-up stops here. A new
 * registrar put in the middle shifts the ones after it.
 */
#include "runner/InitQBLFunctions.h"

#include "core/Console.h"
#include "vm/FunctionRegistrars.h"

void InitQBLFunctions()
{
    StartupConsoleOutput("Game..");
    InitGameFunctions();
    StartupConsoleOutput("Math..");
    InitMathFunctions();
    StartupConsoleOutput("Graphic..");
    InitGraphicFunctions();
    StartupConsoleOutput("File..");
    InitFileFunctions();
    StartupConsoleOutput("Resource..");
    InitResourceFunctions();
    StartupConsoleOutput("Interaction..");
    InitInteractionFunctions();
    StartupConsoleOutput("3D..");
    Init3DFunctions();
    StartupConsoleOutput("Particle..");
    InitParticlesFunctions();
    StartupConsoleOutput("Misc..");
    InitMiscFunctions();
    StartupConsoleOutput("Time..");
    InitTimeFunctions();
    StartupConsoleOutput("DS..");
    InitDataStructuresFunctions();
    StartupConsoleOutput("Sound..");
    InitSoundFunctions();
    StartupConsoleOutput("Physics..");
    InitPhysicsFunctions();
    StartupConsoleOutput("Gamepad..");
    InitGamepadFunctions();
    StartupConsoleOutput("Buffers..");
    InitBufferFunctions();
    InitBufferVertexFunctions();
    StartupConsoleOutput("Networking..");
    InitNetworkingFunctions();
    StartupConsoleOutput("Shaders..");
    InitShaderFunctions();
    InitVertexFormats();
    StartupConsoleOutput("Tamlo..");
    InitTamloFunctions();
    // This registrar and the next print no word of their own, so both run while the console still
    // shows "Tamlo..".
    InitMetroFunctions();
    InitLayerFunctions();
    StartupConsoleOutput("Multiplayer..");
    InitMultiplayerFunctions();
    InitWallpaperFunctions();
    StartupConsoleOutput("Fini\n");
}
