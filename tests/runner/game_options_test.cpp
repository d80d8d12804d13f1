// The options and language chunks of a packed game: every flag bit reaches
// its setting, the "@@" constants are read, a format the runner does not know
// changes nothing, and language tables that do not fit their chunk are
// refused.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/GameOptions.h"
#include "core/NumberParse.h"
#include "core/RunSwitches.h"
#include "gamedata/description/Description.h"
#include "harness/GameHarness.h"
#include "runner/GameOptions.h"

using namespace solvane;

namespace {

// The settings that no load resets, saved and put back around each test.
struct UnresetOptions {
    // These initialisers read the globals when the struct is made, so making one is what takes the
    // snapshot.
    bool copyOnWrite = fCopyOnWriteEnabled;
    bool strictJson = g_strictJsonHandling;
    bool strictNumbers = g_StrictNumberParsing;
    bool strictOther = strictMethodOther;
    bool audioThrows = g_AudioThrowOnError;
    bool instanceChange = g_AllowInstanceChange;
    uint8_t collisions = g_CollisionCompatibility;
    bool sandbox = g_SandboxDisabled;
    uint32_t drawColour = g_InitialDrawColour;
    int sleepMargin = g_Switches.sleepMargin;

    // Must put back every field above: a setting added to one list and not the other would leak
    // from test to test.
    void Restore() const
    {
        fCopyOnWriteEnabled = copyOnWrite;
        g_strictJsonHandling = strictJson;
        g_StrictNumberParsing = strictNumbers;
        strictMethodOther = strictOther;
        g_AudioThrowOnError = audioThrows;
        g_AllowInstanceChange = instanceChange;
        g_CollisionCompatibility = collisions;
        g_SandboxDisabled = sandbox;
        g_InitialDrawColour = drawColour;
        g_Switches.sleepMargin = sleepMargin;
    }
};

class GameOptionsTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so a test that stops half way does not leave its settings to
    // the next.
    void TearDown() override { m_saved.Restore(); }

    // Runs the game one frame and calls inspect after it, while the game's
    // state is loaded.
    static harness::RunResult Run(const std::string& description, const std::function<void()>& inspect,
                                  std::vector<std::string> args = {"-headless"})
    {
        gamedata::PackResult packed = gamedata::PackDescription("header { }\n" + description, "<test>");
        // Throws on a description that does not pack, because a run without proper bytes would
        // look like a failed load.
        if (!packed.ok()) throw std::runtime_error(packed.error);
        harness::RunOptions options;
        // With one frame, inspect runs once, or not at all when the game fails to load. Callers
        // need start values or a count that show when it did not run.
        options.frames = 1;
        options.runnerArgs = std::move(args);
        options.afterTick = [&](int64_t) { inspect(); };
        return harness::RunGameBytes(packed.bytes, options);
    }

    UnresetOptions m_saved;
};

// Each flag name, what it sets, and the setting's value with the bit set.
struct FlagCase {
    const char* flag;
    // Read at the time of the call, not when the table is built, so one table serves every run.
    std::function<bool()> setting;
    // False for the loose_ and quiet_ flags: these bits switch a strict setting off.
    bool whenSet;
};

const std::vector<FlagCase>& FlagCases()
{
    static const std::vector<FlagCase> cases = {
        {"fullscreen", [] { return g_GameOptions.fullScreen; }, true},
        {"interpolate_pixels", [] { return g_GameOptions.interpolatePixels; }, true},
        {"no_border", [] { return g_GameOptions.noBorder; }, true},
        {"show_cursor", [] { return g_GameOptions.showCursor; }, true},
        {"sizeable", [] { return g_GameOptions.sizeable; }, true},
        {"screen_key", [] { return g_GameOptions.screenKey; }, true},
        {"freeze_on_focus_loss", [] { return g_GameOptions.freezeOnFocusLoss; }, true},
        {"write_errors", [] { return g_GameOptions.writeErrors; }, true},
        {"abort_on_errors", [] { return g_GameOptions.abortOnErrors; }, true},
        {"variable_errors", [] { return g_GameOptions.variableErrors; }, true},
        {"collision_compatibility", [] { return g_CollisionCompatibility != 0; }, true},
        {"sandbox_disabled", [] { return g_SandboxDisabled; }, true},
        {"copy_on_write", [] { return fCopyOnWriteEnabled; }, true},
        {"loose_json", [] { return g_strictJsonHandling; }, false},
        {"loose_number_strings", [] { return g_StrictNumberParsing; }, false},
        {"loose_method_other", [] { return strictMethodOther; }, false},
        {"quiet_audio_errors", [] { return g_AudioThrowOnError; }, false},
        {"allow_instance_change", [] { return g_AllowInstanceChange; }, true},
        {"legacy_primitives", [] { return g_GameOptions.legacyPrimitiveDrawing; }, true},
        {"raw_mouse", [] { return g_GameOptions.rawMouseInput; }, true},
    };
    return cases;
}

TEST_F(GameOptionsTest, EveryFlagBitReachesItsSetting)
{
    // The names are joined with a blank before each, so the list can follow "flags" directly.
    std::string all;
    for (const FlagCase& c : FlagCases()) all += std::string(" ") + c.flag;
    for (bool set : {true, false}) {
        // Start from the opposite of what the chunk says.
        fCopyOnWriteEnabled = g_SandboxDisabled = g_AllowInstanceChange = !set;
        // These settings keep their value from one load to the next, so the opposite start shows
        // that the chunk wrote them. In the second pass a clear bit has to write its setting too.
        g_CollisionCompatibility = set ? 0 : 1;
        g_strictJsonHandling = g_StrictNumberParsing = strictMethodOther = g_AudioThrowOnError = set;
        std::vector<bool> seen;
        auto r = Run(set ? "options { flags" + all + " }" : "options { }", [&] {
            for (const FlagCase& c : FlagCases()) seen.push_back(c.setting());
        });
        // The loop below uses the same index in both lists, and an empty list means that no frame
        // was run.
        ASSERT_EQ(seen.size(), FlagCases().size()) << r.log;
        // With the bit clear, the opposite of whenSet is expected. loose_json has whenSet false:
        // strict JSON is off when the bit is set and on when it is clear.
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], set ? FlagCases()[i].whenSet : !FlagCases()[i].whenSet)
                << FlagCases()[i].flag << (set ? " set" : " clear");
    }
}

TEST_F(GameOptionsTest, ConstantsAndWindowColour)
{
    // The same number written in hexadecimal, decimal and octal: 0377 is 3*64 + 7*8 + 7 = 255.
    for (const char* colour : {"0xFF", "255", "0377"}) {
        // Cleared for each spelling, so that the 255 of the one before cannot pass for this one's.
        g_InitialDrawColour = 0;
        uint32_t drawColour = 0, windowColour = 0;
        int sleepMargin = -1, major = -1, revision = -1;
        // The unknown "@@Other" and the constant without a name must not disturb the ones that are
        // checked.
        Run(std::string("options {\n window_colour 0x123456\n constant \"@@DrawColour\" \"") + colour +
                "\"\n constant \"@@SleepMargin\" \"7\"\n constant \"@@VersionMajor\" \"3\"\n"
                " constant \"@@VersionRevision\" \"42\"\n constant \"@@Other\" \"9\"\n constant none \"1\"\n}",
            [&] {
                drawColour = g_InitialDrawColour;
                windowColour = g_GameOptions.windowColour;
                sleepMargin = g_Switches.sleepMargin;
                major = g_GameOptions.versionMajor;
                revision = g_GameOptions.versionRevision;
            });
        EXPECT_EQ(drawColour, 255u) << colour;
        EXPECT_EQ(windowColour, 0x123456u);
        EXPECT_EQ(sleepMargin, 7);
        EXPECT_EQ(major, 3);
        EXPECT_EQ(revision, 42);
    }
}

TEST_F(GameOptionsTest, AnUnknownVersionChangesNothing)
{
    // Each value differs from what the chunk asks for: copy_on_write would turn the first on,
    // loose_json the second off, and the colour would become 7.
    fCopyOnWriteEnabled = false;
    g_strictJsonHandling = true;
    g_InitialDrawColour = 5;
    GameOptions seen;
    // These start at the wrong answers, so the checks on them fail if inspect does not run.
    bool copyOnWrite = true, strictJson = false;
    uint32_t drawColour = 0;
    Run(R"(options {
             version 3
             flags fullscreen no_border copy_on_write loose_json
             window_colour 1
             constant "@@DrawColour" "7"
             constant "@@VersionMajor" "9"
           })",
        [&] {
            seen = g_GameOptions;
            copyOnWrite = fCopyOnWriteEnabled;
            strictJson = g_strictJsonHandling;
            drawColour = g_InitialDrawColour;
        });
    const GameOptions defaults;
    EXPECT_EQ(seen.fullScreen, defaults.fullScreen);
    EXPECT_EQ(seen.noBorder, defaults.noBorder);
    EXPECT_EQ(seen.showCursor, defaults.showCursor);
    EXPECT_EQ(seen.windowColour, defaults.windowColour);
    EXPECT_EQ(seen.versionMajor, 0);
    EXPECT_FALSE(copyOnWrite);
    EXPECT_TRUE(strictJson);
    EXPECT_EQ(drawColour, 5u);
}

TEST_F(GameOptionsTest, InAWindowKeepsFullScreenOff)
{
    bool windowed = true, full = false;
    // A given argument list replaces the default one, so "-headless" has to be repeated. The
    // second run, without "-inawindow", shows that the flag itself works.
    Run("options { flags fullscreen }", [&] { windowed = g_GameOptions.fullScreen; }, {"-headless", "-inawindow"});
    Run("options { flags fullscreen }", [&] { full = g_GameOptions.fullScreen; });
    EXPECT_FALSE(windowed);
    EXPECT_TRUE(full);
}

struct LanguageState {
    // -9 is none of the expected results, so it stands out when nothing was read.
    int32_t languages = -9, strings = -9, active = -9;
    std::vector<std::string> texts;  // name, region, then the texts of language 0
};

// Copies the texts into strings, as the tables belong to the running game and the caller compares
// after the run. A null pointer becomes "(null)", which tells it from an empty text.
LanguageState Languages()
{
    LanguageState s{CLangMan::m_NumLanguages, CLangMan::m_NumStrings, CLangMan::m_nActiveLanguage, {}};
    if (s.languages > 0) {
        const CLangLanguage& first = CLangMan::m_pLanguages[0];
        s.texts.push_back(first.name ? first.name : "(null)");
        s.texts.push_back(first.region ? first.region : "(null)");
        for (int32_t i = 0; i < s.strings; ++i) s.texts.push_back(first.strings[i] ? first.strings[i] : "(null)");
    }
    return s;
}

TEST_F(GameOptionsTest, LanguageTables)
{
    LanguageState loaded;
    // The first language has no region and no second text; both must come back as null and not as
    // empty texts. The first language is the active one.
    Run(R"(languages { strings "hello" "bye"; language "English" none "Hello" none; language "Deutsch" "de" "Hallo" "Tschuess" })",
        [&] { loaded = Languages(); });
    EXPECT_EQ(loaded.languages, 2);
    EXPECT_EQ(loaded.strings, 2);
    EXPECT_EQ(loaded.active, 0);
    EXPECT_EQ(loaded.texts, (std::vector<std::string>{"English", "(null)", "Hello", "(null)"}));

    // A second, empty table replaces the first: no language is active.
    LanguageState emptied;
    // The added chunk has no languages but still names one string; both counts must end at 0.
    Run(R"(languages { strings "a"; language "E" none "x" }
           chunk "LANG" { u32 0; s32 0; s32 1; string "a" })",
        [&] { emptied = Languages(); });
    EXPECT_EQ(emptied.languages, 0);
    EXPECT_EQ(emptied.strings, 0);
    EXPECT_EQ(emptied.active, -1);
}

TEST_F(GameOptionsTest, LanguageCountsBeyondTheChunkAreRefused)
{
    // The 36 bytes are 12 of leading fields, 2 string entries and one language of 4 entries (name,
    // region, two texts), at 4 bytes an entry: 12 + 8 + 16. Three languages would need 12 + 8 + 48
    // = 68.
    struct Case {
        const char* counts;
        const char* message;
    } cases[] = {
        {"language_count 3; string_count 2",
         "Language chunk claims 3 languages of 2 strings but holds only 36 bytes"},
        // Counts whose product wraps 64 bits.
        {"language_count 2147483647; string_count 2147483646",
         "Language chunk claims 2147483647 languages of 2147483646 strings but holds only 36 bytes"},
        {"language_count 1; string_count 2147483647",
         "Language chunk claims 1 languages of 2147483647 strings but holds only 36 bytes"},
    };
    for (const Case& c : cases) {
        LanguageState seen;
        auto r = Run(std::string("languages { ") + c.counts + "; strings \"a\" \"b\"; language \"E\" none \"x\" \"y\" }",
                     [&] { seen = Languages(); });
        EXPECT_TRUE(r.Contains(c.message)) << c.counts << "\n" << r.log;
        // 0 and -1 replace the starting -9, so the game did reach its first frame: refusing the
        // tables does not stop it.
        EXPECT_EQ(seen.languages, 0) << c.counts;
        EXPECT_EQ(seen.active, -1) << c.counts;
    }
}

} // namespace
