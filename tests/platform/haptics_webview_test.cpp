// The runtime's own extension classes. Haptics: headless there is no
// rumble, so the level is 0 and nothing plays; through a back end that has
// rumble, each generator's pulse reaches it. The web view: a page goes to
// the desktop's opener as one argument, only for http, https and file
// addresses, and the opener's end comes back as the "onCloseWindow" event.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ExtensionGame.h"
#include "data/IniFile.h"
#include "harness/GameHarness.h"
#include "platform/ExtensionClasses.h"
#include "platform/PlatformDevice.h"

namespace {

using namespace extension_test;
namespace fs = std::filesystem;

// A global because the lambdas in kRumble become plain function pointers and can't capture the
// test's vector. It must point at a live vector whenever rumble may be called.
std::vector<std::pair<float, int>>* g_pulses = nullptr;

// A back end with nothing but rumble.
constexpr PlatformBackend kRumble = {
    "rumble", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    [] { return 2; }, [](float strength, int ms) { g_pulses->emplace_back(strength, ms); },
};

// Calls a class method directly, without running a game, and returns its numeric answer. Every
// argument is passed as a number.
double CallNumber(const char* className, const char* method, std::vector<double> numbers = {})
{
    const char* texts[17] = {};
    double args[17] = {};
    int32_t types[16];
    // Type 2 marks a numeric argument; the packages below likewise give 2 for arguments passed
    // with Num and 1 for one passed with Str. The array has 16 entries, so that is the most
    // numbers a caller may pass.
    for (int32_t& t : types) t = 2;
    for (size_t i = 0; i < numbers.size(); ++i) args[i] = numbers[i];
    // Stays 0 if the method sets no number, so a 0 from here doesn't prove that the method
    // answered.
    double number = 0;
    std::string text;
    bool gaveText = false;
    CallExtensionFunction(className, method, int(numbers.size()), texts, args, types, number, text, gaveText);
    return number;
}

} // namespace

TEST(Haptics, EachGeneratorPulsesThroughTheBackEndsRumble)
{
    std::vector<std::pair<float, int>> pulses;
    g_pulses = &pulses;
    // Kept so that the back end in place before this test can be put back at its end.
    const PlatformBackend* saved = Platform_GetBackend();
    Platform_SetBackend(&kRumble);
    IniFile options;
    // The section holds a count, then one key per class numbered from 0; the two have to agree.
    const std::string text = "[iOS]\nQXNumExtensionClasses=1\nQXExtensionClass0=TapticEngine\n";
    options.SetText(text.c_str(), text.size());
    SetupExtensions(&options);

    const char* kClass = "TapticEngine";
    // The 2 is what the first lambda in kRumble returns, so support is reported as a level and not
    // reduced to 0 or 1.
    EXPECT_EQ(CallNumber(kClass, "TapticEngine_isSupported"), 2);
    // Before its init a generator plays nothing.
    CallNumber(kClass, "TapticEngine_ImpactFeedbackGenerator_impactOccurred");
    EXPECT_TRUE(pulses.empty());
    // Styles 0 to 2 (1.9 is 1); any other keeps the default, medium.
    for (double style : {0.0, 1.9, 2.0, 3.0, -1.0}) {
        // Each init follows the last without a release between, so this also checks that a new
        // style replaces the old one.
        CallNumber(kClass, "TapticEngine_ImpactFeedbackGenerator_init", {style});
        // Adds no pulse of its own: five passes of the loop must give exactly five pulses.
        CallNumber(kClass, "TapticEngine_ImpactFeedbackGenerator_prepare");
        CallNumber(kClass, "TapticEngine_ImpactFeedbackGenerator_impactOccurred");
    }
    CallNumber(kClass, "TapticEngine_ImpactFeedbackGenerator_release");
    // Comes after the release and must stay silent; a sixth pulse would fail the count below.
    CallNumber(kClass, "TapticEngine_ImpactFeedbackGenerator_impactOccurred");
    // ASSERT, because the lines below index up to pulses[4] and would read past the end of a
    // shorter vector.
    ASSERT_EQ(pulses.size(), 5u);
    EXPECT_LT(pulses[0].first, pulses[1].first) << "light below medium";
    EXPECT_LT(pulses[1].first, pulses[2].first) << "medium below heavy";
    // Pulses follow the order of the styles: index 1 is style 1.9, taken as 1, and index 3 is
    // style 3.0.
    EXPECT_EQ(pulses[3].first, pulses[1].first) << "style 3 keeps medium";
    EXPECT_EQ(pulses[4].first, pulses[1].first) << "style -1 keeps medium";
    pulses.clear();

    CallNumber(kClass, "TapticEngine_SelectionFeedbackGenerator_init");
    CallNumber(kClass, "TapticEngine_SelectionFeedbackGenerator_selectionChanged");
    CallNumber(kClass, "TapticEngine_SelectionFeedbackGenerator_release");
    CallNumber(kClass, "TapticEngine_SelectionFeedbackGenerator_selectionChanged");
    // Two calls but one pulse, as the second came after the release.
    EXPECT_EQ(pulses.size(), 1u);
    pulses.clear();

    CallNumber(kClass, "TapticEngine_NotificationFeedbackGenerator_init");
    // One init serves all four calls, so the generator stays usable after each notification.
    for (double type : {0.0, 1.0, 2.0, 3.0}) CallNumber(kClass, "TapticEngine_NotificationFeedbackGenerator_notificationOccurred", {type});
    ASSERT_EQ(pulses.size(), 3u) << "type 3 only logs";
    // Index 0 is the success and index 2 the error; how strong type 1 is between them is left
    // open.
    EXPECT_LT(pulses[0].first, pulses[2].first) << "an error is felt more than a success";
    // Strength must lie above 0 and at most 1, and the duration must be positive, for each of the
    // three types.
    for (const auto& [strength, ms] : pulses) {
        EXPECT_GT(strength, 0.0f);
        EXPECT_LE(strength, 1.0f);
        EXPECT_GT(ms, 0);
    }

    // The classes are freed while kRumble and the vector are still in place, so a pulse during the
    // freeing would still have somewhere to go. The pointer is cleared last, before the local
    // vector dies.
    ExtensionClasses_Free();
    Platform_SetBackend(saved);
    g_pulses = nullptr;
}

namespace {


// Builds the body of the EXTN chunk as harness text: a package count, an offset to each package,
// then the packages. The count and offsets must be changed along with the package calls below.
std::string HapticsAndWebViewPackages()
{
    std::string out = "u32 2; offset hap; offset web\n";
    // Describes one package with one file. All its labels start with the package's label, so the
    // two packages can't clash.
    auto package = [](const std::string& label, const std::string& className,
                      const std::vector<std::pair<std::string, std::vector<int>>>& functions, int firstId) {
        std::string p = "label " + label + "; string \"Ext\"; string \"" + label + "\"; string \"1.0\"; string \"" +
                        className + "\"; offset " + label + "_files; u32 0\nlabel " + label + "_files; u32 1; offset " +
                        label + "_file\nlabel " + label + "_file; string \"" + className +
                        ".ext\"; string none; string none; u32 1; u32 " + std::to_string(functions.size());
        // The offsets must directly follow the function count as one table, so the function bodies
        // they point to are written by a second loop.
        for (size_t i = 0; i < functions.size(); ++i) p += "; offset " + label + "_f" + std::to_string(i);
        p += "\n";
        // Ids run on from firstId, giving 1 to 3 for the first package and 10 to 14 for the
        // second. A longer first package must not run into 10.
        for (size_t i = 0; i < functions.size(); ++i)
            p += Function(label + "_f" + std::to_string(i), functions[i].first, firstId + int(i), 11, 2,
                          functions[i].first, functions[i].second);
        return p;
    };
    // The braces after each name list its argument types: empty for none, {2} for one number.
    out += package("hap", "TapticEngine",
                   {{"TapticEngine_isSupported", {}},
                    {"TapticEngine_ImpactFeedbackGenerator_init", {2}},
                    {"TapticEngine_ImpactFeedbackGenerator_impactOccurred", {}}},
                   1);
    out += package("web", "WebViewQB",
                   {{"WebView_create", {1}},
                    {"WebView_destroy", {}},
                    {"WebView_closeButton_add", {}},
                    {"WebView_closeButton_setAlpha", {2}},
                    {"WebView_closeButton_destroy", {}}},
                   10);
    return out;
}

} // namespace

TEST(WebView, PagesGoToTheOpenerAndItsEndIsTheCloseEvent)
{
    solvane::harness::TempFolder dir("solvane-webview");
    const fs::path bin = dir.path / "bin", said = dir.path / "said";
    fs::create_directories(bin);
    // The script appends its argument count and then each argument on a line of its own, so an
    // address split in two, or a second call, would show in the file.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> \"$SOLVANE_OPEN_SAID\"\n";
    // A newly written file isn't executable, and a search of PATH only runs files that are.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // Copied into a string at once, because the pointer getenv returns may not survive the later
    // setenv.
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("SOLVANE_OPEN_SAID", said.c_str(), 1);
    // The folder goes in front, so this xdg-open is found before one installed on the machine.
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);

    // The create event makes all the calls in one go, with the accepted address last. The "heard"
    // event prints the type and event name from async_load, then ends the game.
    const std::string game =
        "header { version 17; room_order 0 }\ncode {\n"
        "entry \"create\" { asm {\n" +
        Say("supported", Call("TapticEngine_isSupported")) +
        Call("TapticEngine_ImpactFeedbackGenerator_init", {Num("1")}) + "popnull.v\n" +
        Call("TapticEngine_ImpactFeedbackGenerator_impactOccurred") + "popnull.v\n" +
        // Refused schemes never reach the opener.
        Call("WebView_create", {Str("javascript:alert(1)")}) + "popnull.v\n" +
        Call("WebView_create", {Str("ftp://example.com/")}) + "popnull.v\n" +
        Call("WebView_closeButton_add") + "popnull.v\n" + Call("WebView_closeButton_setAlpha", {Num("0.5")}) +
        "popnull.v\n" + Call("WebView_closeButton_destroy") + "popnull.v\n" +
        Call("WebView_create", {Str("https://example.com/a b?q=1;$(id)")}) + "popnull.v\n" +
        "exit\n} }\n"
        "entry \"heard\" { asm {\n" +
        Say("event", Str("type") + "push.v self.async_load; call ds_map_find_value, 2\n" + Str(" ") + "add.v.v\n" +
                         Str("event") + "push.v self.async_load; call ds_map_find_value, 2\nadd.v.v\n") +
        Call("game_end") + "popnull.v\nexit\n} }\n"
        "}\nchunk \"EXTN\" {\n" + HapticsAndWebViewPackages() + "}\n"
        "objects { object \"o\" { event create 0 \"create\"; event other 70 \"heard\" } }\n"
        "rooms { room \"only\" { instance { object 0; id 100001 }; creation_order 100001 } }\n";
    solvane::harness::RunOptions options;
    // An upper limit: the game normally ends earlier, through game_end in "heard". If the event
    // never comes, the run stops here and its line is missing from the output.
    options.frames = 400;
    options.bundleFiles = {{"games/options.ini", "[iOS]\nQXNumExtensionClasses=2\nQXExtensionClass0=TapticEngine\n"
                                                 "QXExtensionClass1=WebViewQB\n"}};
    // Time for the opener to end: at most 400 frames of 5 ms.
    options.afterTick = [](int64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
    const auto run = solvane::harness::RunDescription(game, options);
    // Restored before the first ASSERT, which would leave the test at once and let the changed
    // PATH reach later tests.
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("SOLVANE_OPEN_SAID");

    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // Headless there is no rumble: level 0, and the methods only log.
    EXPECT_EQ(From(run, "> "), (std::vector<std::string>{"> supported 0", "> event WebView onCloseWindow"})) << run.log;
    EXPECT_GE(run.LineOf("TapticEngine_ImpactFeedbackGenerator_impactOccurred"), 0) << run.log;
    // Each refused address must be named in the log, so a refusal can't pass unnoticed.
    for (const char* refused : {"javascript:alert(1)", "ftp://example.com/"})
        EXPECT_GE(run.LineOf(std::string("WebView: \"") + refused + "\" not opened"), 0) << run.log;
    std::ostringstream text;
    text << std::ifstream(said).rdbuf();
    // The leading 1 shows that the address came as a single argument. Its space became %20, while
    // ;$(id) arrived as written, so no shell expanded it. With nothing else in the file, the
    // opener ran once and the refused addresses never reached it.
    EXPECT_EQ(text.str(), "1\nhttps://example.com/a%20b?q=1;$(id)\n");
}
