/*
 * Answers the extension calls of the haptics class by turning them into rumble pulses.
 * TapticEngineClass hands out a table that ties method names and signatures to the functions here,
 * along with the pair that creates and deletes a TapticState. That state is what the calls share:
 * an init sets a generator's flag, a release clears it, and the feedback calls pulse only while it
 * is set. Prepare calls just write their name to the console.
 */
#include "platform/TapticEngine.h"

#include "core/Console.h"
#include "core/Saturate.h"
#include "platform/ExtensionInvoke.h"
#include "platform/PlatformDevice.h"

namespace {

// Which generators game code made; a call on one it has not made (or let
// go) does nothing, as a message to no object does.
struct TapticState {
    bool impact = false;
    int impactStyle = 1;  // 0 light, 1 medium (a generator's default), 2 heavy
    bool selection = false;
    bool notification = false;
};

// The object must be one that CreateTaptic made, since the cast checks nothing.
TapticState& Taptic(void* object) { return *static_cast<TapticState*>(object); }

void* CreateTaptic() { return new TapticState; }
void DestroyTaptic(void* object) { delete static_cast<TapticState*>(object); }

void SayTaptic(const char* method) { ReleaseConsoleOutput("%s\n", method); }

// The level the back end reports: 2 or 1 as read, anything else 0.
double IsSupported(void*)
{
    // Only levels 1 and 2 pass, so a negative or larger level reads as unsupported.
    const int level = Platform_HapticLevel();
    return level == 1 || level == 2 ? level : 0;
}

void ImpactInit(void* object, double style)
{
    SayTaptic("TapticEngine_ImpactFeedbackGenerator_init");
    TapticState& t = Taptic(object);
    t.impact = true;
    // Back to medium first, so a second init with a bad style does not keep the style of the one
    // before.
    t.impactStyle = 1;
    // The style becomes an index into ImpactOccurred's strength table, so only 0 to 2 may be
    // stored. Style 2 gives strength 1.0; style 7 is ignored and leaves 1, strength 0.65.
    const int32_t chosen = TruncSaturated32(style);
    if (chosen >= 0 && chosen <= 2) t.impactStyle = chosen;
}

// A rumble needs no warming up.
void ImpactPrepare(void*) { SayTaptic("TapticEngine_ImpactFeedbackGenerator_prepare"); }

void ImpactOccurred(void* object)
{
    SayTaptic("TapticEngine_ImpactFeedbackGenerator_impactOccurred");
    static constexpr float kStrength[] = {0.35f, 0.65f, 1.0f};
    // The index needs no check here because impactStyle starts at 1 and ImpactInit stores nothing
    // outside 0 to 2.
    if (Taptic(object).impact) Platform_HapticPulse(kStrength[Taptic(object).impactStyle], 40);
}

void ImpactRelease(void* object)
{
    SayTaptic("TapticEngine_ImpactFeedbackGenerator_release");
    // The style stays behind, but it cannot be felt again before an init has reset it.
    Taptic(object).impact = false;
}

void SelectionInit(void* object)
{
    SayTaptic("TapticEngine_SelectionFeedbackGenerator_init");
    Taptic(object).selection = true;
}

void SelectionPrepare(void*) { SayTaptic("TapticEngine_SelectionFeedbackGenerator_prepare"); }

void SelectionChanged(void* object)
{
    SayTaptic("TapticEngine_SelectionFeedbackGenerator_selectionChanged");
    // Weaker and shorter than the lightest impact, which is 0.35 for 40.
    if (Taptic(object).selection) Platform_HapticPulse(0.25f, 15);
}

void SelectionRelease(void* object)
{
    SayTaptic("TapticEngine_SelectionFeedbackGenerator_release");
    Taptic(object).selection = false;
}

void NotificationInit(void* object)
{
    SayTaptic("TapticEngine_NotificationFeedbackGenerator_init");
    Taptic(object).notification = true;
}

void NotificationPrepare(void*) { SayTaptic("TapticEngine_NotificationFeedbackGenerator_prepare"); }

void NotificationOccurred(void* object, double type)
{
    SayTaptic("TapticEngine_NotificationFeedbackGenerator_notificationOccurred");
    // Success, warning and error grow stronger and longer.
    static constexpr float kStrength[] = {0.5f, 0.75f, 1.0f};
    static constexpr int kLength[] = {60, 90, 120};
    const int32_t kind = TruncSaturated32(type);
    // Both tables have three entries, so the range check must come before they are read. Kind 1
    // plays 0.75 for 90; kind 3 or a generator not made plays nothing.
    if (kind < 0 || kind > 2 || !Taptic(object).notification) return;
    Platform_HapticPulse(kStrength[kind], kLength[kind]);
}

void NotificationRelease(void* object)
{
    SayTaptic("TapticEngine_NotificationFeedbackGenerator_release");
    Taptic(object).notification = false;
}

} // namespace

const SolvaneExtensionClass* TapticEngineClass()
{
    // Each row gives name, result type, argument count, argument types and entry. The types must
    // match the function's own signature: "d" stands for a double, "v" for no result, and the
    // object pointer is not counted.
    static const SolvaneExtensionMethod kMethods[] = {
        {"TapticEngine_isSupported", "d", 0, {}, ExtensionEntry(IsSupported)},
        {"TapticEngine_ImpactFeedbackGenerator_init:", "v", 1, {"d"}, ExtensionEntry(ImpactInit)},
        {"TapticEngine_ImpactFeedbackGenerator_prepare", "v", 0, {}, ExtensionEntry(ImpactPrepare)},
        {"TapticEngine_ImpactFeedbackGenerator_impactOccurred", "v", 0, {}, ExtensionEntry(ImpactOccurred)},
        {"TapticEngine_ImpactFeedbackGenerator_release", "v", 0, {}, ExtensionEntry(ImpactRelease)},
        {"TapticEngine_SelectionFeedbackGenerator_init", "v", 0, {}, ExtensionEntry(SelectionInit)},
        {"TapticEngine_SelectionFeedbackGenerator_prepare", "v", 0, {}, ExtensionEntry(SelectionPrepare)},
        {"TapticEngine_SelectionFeedbackGenerator_selectionChanged", "v", 0, {}, ExtensionEntry(SelectionChanged)},
        {"TapticEngine_SelectionFeedbackGenerator_release", "v", 0, {}, ExtensionEntry(SelectionRelease)},
        {"TapticEngine_NotificationFeedbackGenerator_init", "v", 0, {}, ExtensionEntry(NotificationInit)},
        {"TapticEngine_NotificationFeedbackGenerator_prepare", "v", 0, {}, ExtensionEntry(NotificationPrepare)},
        {"TapticEngine_NotificationFeedbackGenerator_notificationOccurred:", "v", 1, {"d"},
         ExtensionEntry(NotificationOccurred)},
        {"TapticEngine_NotificationFeedbackGenerator_release", "v", 0, {}, ExtensionEntry(NotificationRelease)},
    };
    // Static like the method table it points to, so the returned pointer stays valid, and the
    // method count follows the table by itself.
    static const SolvaneExtensionClass kClass = {"TapticEngine", CreateTaptic, DestroyTaptic,
                                                 int(sizeof kMethods / sizeof kMethods[0]), kMethods};
    return &kClass;
}
