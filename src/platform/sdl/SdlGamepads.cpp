/*
 * Keeps a fixed array of opened SDL controllers and copies their state into the system controller
 * table, where each is known by its SDL instance id. Polling does nothing until SdlGamepads_Open
 * has succeeded; a poll then drops detached controllers, joins new ones and reads those the table
 * still knows. Rumble goes to the controllers if one supports it, otherwise to a single haptic
 * device opened on demand. Closing releases the devices before the SDL subsystems they came from.
 */
#include "platform/sdl/SdlGamepads.h"

#include <string>

#include "core/Console.h"
#include "platform/GamepadControllers.h"
#include "platform/GamepadMapping.h"
#include "platform/sdl/library/SdlLibrary.h"

namespace {

// A slot is free when handle is null, and searches test handle before they look at id.
struct OpenController {
    SDL_GameController* handle = nullptr;
    // The instance id stays the same while the controller is connected, unlike its device index,
    // and is also its key in the controller table.
    SDL_JoystickID id = -1;
    // The mapping SDL had before game code gave one; empty: none saved yet.
    std::string original;
};

OpenController g_open[kMaxControllers];
bool g_started = false;
// The first haptic device, opened when a pulse finds no controller to rumble.
SDL_Haptic* g_haptic = nullptr;
// Kept apart from g_haptic: the subsystem can be running with no device opened, and it must still
// be started once and ended once.
bool g_hapticStarted = false;

// Returns the kept device or tries to open device 0. A failure is not remembered, so the next call
// tries again.
SDL_Haptic* HapticDevice()
{
    if (g_haptic) return g_haptic;
    if (!g_hapticStarted) {
        if (Sdl().SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return nullptr;
        g_hapticStarted = true;
    }
    if (Sdl().SDL_NumHaptics() < 1) return nullptr;
    g_haptic = Sdl().SDL_HapticOpen(0);
    // SDL plays simple rumble only after this setup; a device that cannot do it is closed and
    // counts as none.
    if (g_haptic && Sdl().SDL_HapticRumbleInit(g_haptic) != 0) {
        Sdl().SDL_HapticClose(g_haptic);
        g_haptic = nullptr;
    }
    return g_haptic;
}

bool ControllersRumble()
{
    for (const OpenController& o : g_open)
        if (o.handle && Sdl().SDL_GameControllerHasRumble(o.handle)) return true;
    return false;
}

float PadAxis(SDL_GameController* pad, SDL_GameControllerAxis axis)
{
    // SDL's range is -32768 to 32767, so full negative gives slightly less than -1 and the clamp
    // below brings it back to -1. Triggers start at 0 and give 0 to 1.
    const float v = float(Sdl().SDL_GameControllerGetAxis(pad, axis)) / 32767.0f;
    return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
}

float PadButton(SDL_GameController* pad, SDL_GameControllerButton button)
{
    return Sdl().SDL_GameControllerGetButton(pad, button) ? 1.0f : 0.0f;
}

// The slots' fixed layout of 26 buttons and 4 axes.
void ReadPad(SDL_GameController* pad, SystemController& c)
{
    static constexpr SDL_GameControllerButton kFaces[4] = {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B,
                                                           SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y};
    static constexpr SDL_GameControllerButton kPad[4] = {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                                         SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
    // Faces and d-pad fill two places each: A goes to 0 and 11, d-pad up to 7 and 17. Together
    // with the lines below, all 26 entries are rewritten on each read, so no old press stays
    // behind.
    for (int i = 0; i < 4; ++i) {
        c.buttons[i] = c.buttons[11 + i] = PadButton(pad, kFaces[i]);
        c.buttons[7 + i] = c.buttons[17 + i] = PadButton(pad, kPad[i]);
    }
    c.buttons[4] = c.buttons[15] = PadButton(pad, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    c.buttons[5] = c.buttons[16] = PadButton(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    c.buttons[6] = PadButton(pad, SDL_CONTROLLER_BUTTON_START);
    // The triggers are analogue: these two entries can hold values between 0 and 1.
    c.buttons[21] = PadAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    c.buttons[22] = PadAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    c.buttons[23] = PadButton(pad, SDL_CONTROLLER_BUTTON_RIGHTSTICK);
    c.buttons[24] = PadButton(pad, SDL_CONTROLLER_BUTTON_LEFTSTICK);
    c.buttons[25] = PadButton(pad, SDL_CONTROLLER_BUTTON_BACK);
    // Up is positive for the game: SDL's y grows downwards.
    c.axes[0] = PadAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    c.axes[1] = -PadAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    c.axes[2] = PadAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
    c.axes[3] = -PadAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY);
}

// The GUID as mappings name it: without the check value SDL keeps in it.
void GuidText(SDL_GameController* pad, char (&text)[33])
{
    SDL_JoystickGUID guid = Sdl().SDL_JoystickGetGUID(Sdl().SDL_GameControllerGetJoystick(pad));
    // Must be cleared before the text is made. The 16 bytes then print as 32 hex digits and a
    // null, which fills the 33 characters.
    guid.data[2] = guid.data[3] = 0;
    Sdl().SDL_JoystickGetGUIDString(guid, text, sizeof text);
}

OpenController* FindOpen(SDL_JoystickID id)
{
    for (OpenController& o : g_open)
        if (o.handle && o.id == id) return &o;
    return nullptr;
}

// Expects a slot in use. The table entry goes first, while the id is still known; the reset comes
// last and drops the saved mapping too.
void Forget(OpenController& o)
{
    Controllers_Disconnect(o.id);
    Sdl().SDL_GameControllerClose(o.handle);
    o = OpenController{};
}

void Join(int deviceIndex)
{
    const SDL_JoystickID id = Sdl().SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // Runs for each device at each poll, so controllers already open must leave here. SDL gives a
    // negative id for an index that is no longer valid.
    if (id < 0 || FindOpen(id) || !Sdl().SDL_IsGameController(deviceIndex)) return;
    OpenController* slot = nullptr;
    for (OpenController& o : g_open)
        if (!o.handle) {
            slot = &o;
            break;
        }
    // With every slot taken the device stays unopened; a later poll picks it up once a slot is
    // free.
    if (!slot) return;
    SDL_GameController* pad = Sdl().SDL_GameControllerOpen(deviceIndex);
    if (!pad) {
        DebugConsoleOutput("Gamepad: cannot open controller %d (%s)\n", deviceIndex, Sdl().SDL_GetError());
        return;
    }
    char guid[33];
    GuidText(pad, guid);
    const char* name = Sdl().SDL_GameControllerName(pad);
    if (!Controllers_Connect(id, ControllerKind::Extended, name ? name : "", guid)) {
        Sdl().SDL_GameControllerClose(pad);
        return;
    }
    // The slot is filled only after both the open and the table entry succeeded, so a failure
    // above leaves it free.
    slot->handle = pad;
    slot->id = id;
}

} // namespace

void SdlGamepads_Open()
{
    if (!g_started && Sdl().SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        DebugConsoleOutput("Gamepad: no game controllers (%s)\n", Sdl().SDL_GetError());
        return;
    }
    g_started = true;
}

void SdlGamepads_Poll()
{
    if (!g_started) return;
    Sdl().SDL_GameControllerUpdate();
    // Detached controllers go before the joins, so their slots can be reused in the same poll.
    for (OpenController& o : g_open)
        if (o.handle && !Sdl().SDL_GameControllerGetAttached(o.handle)) Forget(o);
    const int count = Sdl().SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) Join(i);
    for (OpenController& o : g_open) {
        if (!o.handle) continue;
        if (SystemController* c = Controllers_Find(o.id)) ReadPad(o.handle, *c);
    }
}

// SDL keeps one mapping per controller GUID: game code's bindings are given
// under the GUID of the slot's controller, and the mapping SDL had is put
// back when game code removes its own. An open controller keeps the mapping
// it was opened with, so it is opened again.
void SdlGamepads_ApplyMapping(int64_t controller, const SGamepadMapping* mapping)
{
    OpenController* o = FindOpen(SDL_JoystickID(controller));
    if (!o) return;
    // Saved only once: after a first game mapping SDL would return that one here, and the original
    // would be lost. SDL allocates the string, so it is copied and freed.
    if (o->original.empty()) {
        if (char* had = Sdl().SDL_GameControllerMapping(o->handle)) {
            o->original = had;
            Sdl().SDL_free(had);
        }
    }
    std::string text;
    if (mapping) {
        char guid[33];
        GuidText(o->handle, guid);
        const std::string bindings = mapping->BindingsText();
        // A comma would end the name early.
        std::string name = mapping->name.empty() ? "Game mapping" : mapping->name;
        for (char& ch : name)
            if (ch == ',') ch = ' ';
        if (!bindings.empty()) text = std::string(guid) + "," + name + "," + bindings;
    } else {
        text = o->original;
    }
    // Empty when the game's mapping has no bindings or SDL had no mapping to restore; the
    // controller then stays as it is.
    if (text.empty()) return;
    // SDL returns 1 for a new mapping and 0 for an updated one; only a negative result is a
    // failure.
    if (Sdl().SDL_GameControllerAddMapping(text.c_str()) < 0) {
        DebugConsoleOutput("Gamepad: mapping not taken (%s)\n", Sdl().SDL_GetError());
        return;
    }
    // SDL opens by device index while the slot holds the instance id, so the index is looked up
    // first.
    for (int i = 0; i < Sdl().SDL_NumJoysticks(); ++i) {
        if (Sdl().SDL_JoystickGetDeviceInstanceID(i) != o->id) continue;
        // Closed first: opening an open controller only counts it again.
        Sdl().SDL_GameControllerClose(o->handle);
        o->handle = Sdl().SDL_GameControllerOpen(i);
        if (!o->handle) {
            // The old handle is already closed, so Forget, which would close it again, cannot be
            // used here.
            Controllers_Disconnect(o->id);
            *o = OpenController{};
        }
        break;
    }
}

// Asking for the level can itself start the haptic subsystem and open the device.
int SdlGamepads_HapticLevel() { return ControllersRumble() || HapticDevice() ? 2 : 0; }

void SdlGamepads_HapticPulse(float strength, int milliseconds)
{
    // Clamped before the conversion, since a float outside Uint16's range has no defined result. A
    // strength of 0.5 gives level 32767, used for both motors.
    const float s = strength < 0 ? 0 : strength > 1 ? 1 : strength;
    const Uint16 level = Uint16(s * 65535.0f);
    const Uint32 ms = milliseconds < 0 ? 0 : Uint32(milliseconds);
    if (ControllersRumble()) {
        for (const OpenController& o : g_open)
            if (o.handle && Sdl().SDL_GameControllerHasRumble(o.handle)) Sdl().SDL_GameControllerRumble(o.handle, level, level, ms);
        return;
    }
    // The haptic call takes the strength as 0 to 1, not the 16-bit level.
    if (SDL_Haptic* haptic = HapticDevice()) Sdl().SDL_HapticRumblePlay(haptic, s, ms);
}

void SdlGamepads_Close()
{
    // Devices close before their subsystem ends, and the flags are reset so that everything can be
    // started again.
    if (g_haptic) Sdl().SDL_HapticClose(g_haptic);
    g_haptic = nullptr;
    if (g_hapticStarted) Sdl().SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    g_hapticStarted = false;
    for (OpenController& o : g_open)
        if (o.handle) Forget(o);
    if (g_started) Sdl().SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    g_started = false;
}
