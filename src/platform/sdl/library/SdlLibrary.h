// SDL2, opened when the window host starts rather than at every start: with
// the window systems, sound servers and input libraries it brings it is
// most of the libraries a start would load, and the headless host never
// needs it. The SDL back ends (audio, graphics, platform, the window host)
// call it through this table; tools/linkcheck links the same functions, so
// a build whose library lacks one fails there.
#pragma once

#include <SDL.h>

// Every function the back ends call (SDL_BlitSurface is SDL's macro for
// SDL_UpperBlit).
#define SOLVANE_SDL_FUNCTIONS(X)         \
    X(SDL_InitSubSystem)                 \
    X(SDL_QuitSubSystem)                 \
    X(SDL_WasInit)                       \
    X(SDL_Quit)                          \
    X(SDL_GetError)                      \
    X(SDL_SetHint)                       \
    X(SDL_free)                          \
    X(SDL_PollEvent)                     \
    X(SDL_PushEvent)                     \
    X(SDL_GetCurrentDisplayMode)         \
    X(SDL_GetCurrentVideoDriver)         \
    X(SDL_CreateWindow)                  \
    X(SDL_DestroyWindow)                 \
    X(SDL_GetWindowFromID)               \
    X(SDL_GetWindowID)                   \
    X(SDL_GetWindowFlags)                \
    X(SDL_GetWindowPosition)             \
    X(SDL_SetWindowPosition)             \
    X(SDL_GetWindowSize)                 \
    X(SDL_SetWindowSize)                 \
    X(SDL_SetWindowTitle)                \
    X(SDL_SetWindowFullscreen)           \
    X(SDL_RaiseWindow)                   \
    X(SDL_GetWindowSurface)              \
    X(SDL_UpdateWindowSurface)           \
    X(SDL_EnableScreenSaver)             \
    X(SDL_DisableScreenSaver)            \
    X(SDL_GL_SetAttribute)               \
    X(SDL_GL_CreateContext)              \
    X(SDL_GL_DeleteContext)              \
    X(SDL_GL_MakeCurrent)                \
    X(SDL_GL_GetCurrentWindow)           \
    X(SDL_GL_GetCurrentContext)          \
    X(SDL_GL_GetDrawableSize)            \
    X(SDL_GL_SetSwapInterval)            \
    X(SDL_GL_SwapWindow)                 \
    X(SDL_CreateRGBSurfaceWithFormat)    \
    X(SDL_FreeSurface)                   \
    X(SDL_FillRect)                      \
    X(SDL_UpperBlit)                     \
    X(SDL_StartTextInput)                \
    X(SDL_StopTextInput)                 \
    X(SDL_HasScreenKeyboardSupport)      \
    X(SDL_HasClipboardText)              \
    X(SDL_GetClipboardText)              \
    X(SDL_SetClipboardText)              \
    X(SDL_OpenAudioDevice)               \
    X(SDL_PauseAudioDevice)              \
    X(SDL_CloseAudioDevice)              \
    X(SDL_NumSensors)                    \
    X(SDL_SensorGetDeviceType)           \
    X(SDL_SensorOpen)                    \
    X(SDL_SensorUpdate)                  \
    X(SDL_SensorGetData)                 \
    X(SDL_NumJoysticks)                  \
    X(SDL_JoystickGetDeviceInstanceID)   \
    X(SDL_JoystickGetGUID)               \
    X(SDL_JoystickGetGUIDString)         \
    X(SDL_IsGameController)              \
    X(SDL_GameControllerOpen)            \
    X(SDL_GameControllerClose)           \
    X(SDL_GameControllerUpdate)          \
    X(SDL_GameControllerGetAttached)     \
    X(SDL_GameControllerGetJoystick)     \
    X(SDL_GameControllerName)            \
    X(SDL_GameControllerGetAxis)         \
    X(SDL_GameControllerGetButton)       \
    X(SDL_GameControllerMapping)         \
    X(SDL_GameControllerAddMapping)      \
    X(SDL_GameControllerHasRumble)       \
    X(SDL_GameControllerRumble)          \
    X(SDL_NumHaptics)                    \
    X(SDL_HapticOpen)                    \
    X(SDL_HapticClose)                   \
    X(SDL_HapticRumbleInit)              \
    X(SDL_HapticRumblePlay)

// The soname of SDL 2's interface (unchanged through all of SDL 2).
#define SOLVANE_SDL_SONAME "libSDL2-2.0.so.0"

struct SdlLibrary {
#define SOLVANE_SDL_SLOT(function) decltype(&::function) function = nullptr;
    SOLVANE_SDL_FUNCTIONS(SOLVANE_SDL_SLOT)
#undef SOLVANE_SDL_SLOT
};

// The table, opened at the first call (from any thread); null when the
// library or a function is missing, with the reason in why. The window host
// calls this before anything else of SDL's and refuses to start without it.
const SdlLibrary* SdlLibrary_Open(const char** why);

// The table for the back ends' calls, which run only once the window host
// (or a caller of SdlLibrary_Open) found it; opened here otherwise. Ends
// the process with status 1 and the reason when the library is missing: a
// back end reached without the host's check is a fault of ours, and a call
// through an empty slot would crash.
const SdlLibrary& Sdl();
