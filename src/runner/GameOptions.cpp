/*
 * Decodes the options and language chunks into globals, records where the built-in image table
 * lies, and sets up and tears down the run globals. Option_Init puts the defaults in place first;
 * Option_Load then overwrites fields from the chunk's flag bits and passes its trailing constants
 * to ApplyConstants. Language_Load rebuilds the tables owned by CLangMan, whose Free also runs
 * from FINALIZE_Run_Global. The counts in both chunks are checked against the chunk length before
 * their records are walked.
 */
#include "runner/GameOptions.h"

#include <cstdlib>
#include <cstring>

#include "core/Array.h"
#include "core/ByteOrder.h"
#include "core/Console.h"
#include "core/NumberParse.h"
#include "core/RefString.h"
#include "core/WorkingDirectory.h"
#include "gfx/Primitives.h"
#include "runner/CommandLine.h"
#include "runner/GameData.h"

const uint8_t* RomDisk::ms_pRomDiskBase = nullptr;
uint32_t RomDisk::ms_nRomDiskSize = 0;

// The built-in images are not packed yet: the table holds none.
const uint8_t g_RomDiskTable[8] = {0};

int32_t CLangMan::m_NumLanguages = 0;
int32_t CLangMan::m_NumStrings = 0;
const char** CLangMan::m_StringIDs = nullptr;
CLangLanguage* CLangMan::m_pLanguages = nullptr;
int32_t CLangMan::m_nActiveLanguage = -1;

void RomDisk::Init(const uint8_t* table)
{
    ms_pRomDiskBase = table;
    ms_nRomDiskSize = 0;
    const uint32_t count = ReadU32(table);
    // The count word is followed by 8-byte entries, and the first word of each is added to the
    // size. A count of zero leaves the size at 0.
    for (uint32_t i = 0; i < count; ++i) ms_nRomDiskSize += ReadU32(table + 4 + 8 * i);
}

bool RomDisk::MemoryInRomDisk(const void* p)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    // The range is half open, so the address just past the end is outside. Before Init the base is
    // null and the answer is false.
    return ms_pRomDiskBase && b >= ms_pRomDiskBase && b < ms_pRomDiskBase + ms_nRomDiskSize;
}

void Option_Init()
{
    g_GameOptions = GameOptions{};
    // "-noerrors" lasts only until the game data loads.
    g_Switches.displayErrors = true;
}

namespace {

// The shift works on 64 bits because options above bit 31 are read too; n must stay within 0 to
// 63.
bool Bit(uint64_t flags, int n) { return (flags >> n) & 1; }

// The "@@" constants: name and value offsets, both absolute strings.
void ApplyConstants(const uint8_t* table, uint32_t count, bool versions)
{
    // Each record is 8 bytes, and the caller has already checked that count records fit. When a
    // name repeats, the later record wins.
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = GameData_String(ReadU32(table + 8 * i));
        const char* value = GameData_String(ReadU32(table + 8 * i + 4));
        // A record whose name or value does not resolve to a string is skipped, and the rest still
        // apply.
        if (!name || !value) continue;
        if (!versions) {
            // Text that is not a number becomes 0 through atoi. The colour is parsed with base 0,
            // so "0x10" gives 16 and "16" gives the same.
            if (strcmp(name, "@@SleepMargin") == 0) g_Switches.sleepMargin = atoi(value);
            else if (strcmp(name, "@@DrawColour") == 0)
                g_InitialDrawColour = static_cast<uint32_t>(strtoul(value, nullptr, 0));
        } else {
            if (strcmp(name, "@@VersionMajor") == 0) g_GameOptions.versionMajor = atoi(value);
            else if (strcmp(name, "@@VersionMinor") == 0) g_GameOptions.versionMinor = atoi(value);
            else if (strcmp(name, "@@VersionBuild") == 0) g_GameOptions.versionBuild = atoi(value);
            else if (strcmp(name, "@@VersionRevision") == 0) g_GameOptions.versionRevision = atoi(value);
        }
    }
}

} // namespace

bool Option_Load(const uint8_t* data, uint32_t length, const uint8_t*)
{
    if (length < 8) return true;
    // The marker is tested as a signed number: 0xFFFFFFFF reads as -1 and goes on, while 0 or more
    // ends here with success and the options unchanged.
    if (ReadS32(data) >= 0) return true;
    if (ReadU32(data + 4) != 2) return false;
    if (length < 64) {
        DebugConsoleOutput("Options chunk too short (%u bytes)\n", length);
        return false;
    }
    uint64_t flags;
    // Copied rather than read through a cast pointer, since the chunk data need not be aligned for
    // a 64-bit load.
    memcpy(&flags, data + 8, 8);
    GameOptions& o = g_GameOptions;
    // The command-line switch wins over the file: with inAWindow set, bit 0 cannot turn full
    // screen on.
    o.fullScreen = Bit(flags, 0) && !g_Switches.inAWindow;
    o.interpolatePixels = Bit(flags, 1);
    o.noBorder = Bit(flags, 3);
    o.showCursor = Bit(flags, 4);
    o.sizeable = Bit(flags, 5);
    o.screenKey = Bit(flags, 9);
    o.freezeOnFocusLoss = Bit(flags, 15);
    o.writeErrors = Bit(flags, 20);
    o.abortOnErrors = Bit(flags, 21);
    o.variableErrors = Bit(flags, 22);
    g_CollisionCompatibility = Bit(flags, 27) ? 1 : 0;
    // The wallpaper switch keeps the sandbox enabled whatever bit 28 says.
    g_SandboxDisabled = Bit(flags, 28) && !g_Switches.wallpaper;
    fCopyOnWriteEnabled = Bit(flags, 29);
    // Bits 30 to 33 are stored inverted: a clear bit turns the strict behaviour on, so a file with
    // none of them set gets all four.
    g_strictJsonHandling = !Bit(flags, 30);
    g_StrictNumberParsing = !Bit(flags, 31);
    strictMethodOther = !Bit(flags, 32);
    g_AudioThrowOnError = !Bit(flags, 33);
    g_AllowInstanceChange = Bit(flags, 34);
    o.legacyPrimitiveDrawing = Bit(flags, 35);
    // Shapes sit half a pixel off unless the game keeps the old placement.
    CoordFixScaleX = CoordFixScaleY = o.legacyPrimitiveDrawing ? 1.0f : 0.0f;
    o.rawMouseInput = Bit(flags, 36);
    o.windowColour = ReadU32(data + 20);

    uint32_t count = ReadU32(data + 60);
    // Dividing the space left avoids the wrap that 8 * count could have. The length is at least 64
    // here, so the subtraction cannot wrap either; a chunk of 80 bytes has room for (80 - 64) / 8
    // = 2 constants.
    if (count > (length - 64) / 8) {
        DebugConsoleOutput("Options chunk claims %u constants but holds only %u bytes\n", count, length);
        return false;
    }
    ApplyConstants(data + 64, count, false);
    ApplyConstants(data + 64, count, true);
    return true;
}

void CLangMan::Free()
{
    // The per-language arrays go first, while the records that point to them still exist. The
    // strings themselves belong to the game data and are not freed. Since the counts and pointers
    // are reset below, a second call finds nothing to release.
    for (int32_t i = 0; i < m_NumLanguages; ++i) free(m_pLanguages[i].strings);
    free(m_pLanguages);
    free(m_StringIDs);
    m_pLanguages = nullptr;
    m_StringIDs = nullptr;
    m_NumLanguages = 0;
    m_NumStrings = 0;
    m_nActiveLanguage = -1;
}

void CLangMan::Language_Load(const uint8_t* data, uint32_t length, const uint8_t*)
{
    // The old tables go before any check, so every early return leaves no languages and an active
    // index of -1.
    Free();
    if (length < 12) return;
    const int32_t languages = ReadS32(data + 4);
    const int32_t strings = ReadS32(data + 8);
    if (languages < 1 || strings < 1) return;
    // The tables must lie inside the chunk: S names, then L records of S + 2
    // words. Checked by division: the product of two large counts wraps.
    const uint64_t words = (length - 12) / 4;
    // The first test keeps words - strings from wrapping in the second. For 2 languages of 3
    // strings the chunk needs 3 + 2 * 5 = 13 words, and with exactly 13 the limit is (13 - 3) / 5
    // = 2, which passes.
    if (uint64_t(strings) > words || uint64_t(languages) > (words - uint64_t(strings)) / (uint64_t(strings) + 2)) {
        DebugConsoleOutput("Language chunk claims %d languages of %d strings but holds only %u bytes\n", languages,
                           strings, length);
        return;
    }
    m_StringIDs = static_cast<const char**>(calloc(strings, sizeof(char*)));
    m_pLanguages = static_cast<CLangLanguage*>(calloc(languages, sizeof(CLangLanguage)));
    // One cursor runs through the name table and then through every language record, so each loop
    // must advance it by exactly what it read.
    const uint8_t* p = data + 12;
    for (int32_t s = 0; s < strings; ++s, p += 4) m_StringIDs[s] = GameData_String(ReadU32(p));
    for (int32_t l = 0; l < languages; ++l) {
        CLangLanguage& lang = m_pLanguages[l];
        lang.name = GameData_String(ReadU32(p));
        lang.region = GameData_String(ReadU32(p + 4));
        p += 8;
        lang.strings = static_cast<const char**>(calloc(strings, sizeof(char*)));
        for (int32_t s = 0; s < strings; ++s, p += 4) lang.strings[s] = GameData_String(ReadU32(p));
    }
    // Free relies on this count to find the per-language arrays, so it must match the number of
    // records allocated above.
    m_NumLanguages = languages;
    m_NumStrings = strings;
    m_nActiveLanguage = 0;
}

void INITIALIZE_Run_Global()
{
    g_GameRunning = false;
    g_GamePaused = false;
    g_AutomaticDraw = true;
    g_RunningRoom = nullptr;
    g_Run = RunGlobals{};
    // Releasing the previous caption first lets this run again without losing a reference.
    if (g_pCaptionScore) RefString_Release(g_pCaptionScore);
    g_pCaptionScore = RefString_Create("");
    if (g_pCaptionLives) RefString_Release(g_pCaptionLives);
    g_pCaptionLives = RefString_Create("");
    if (g_pCaptionHealth) RefString_Release(g_pCaptionHealth);
    g_pCaptionHealth = RefString_Create("Health: ");
}

void FINALIZE_Run_Global()
{
    // Each caption is set to null after its release, so that a later INITIALIZE_Run_Global does
    // not release it again.
    for (RefString** caption : {&g_pCaptionScore, &g_pCaptionLives, &g_pCaptionHealth}) {
        if (*caption) RefString_Release(*caption);
        *caption = nullptr;
    }
    FreeWorkingDirectory();
    CLangMan::Free();
    g_Run = RunGlobals{};
    g_GameRunning = false;
    g_GamePaused = false;
    g_RunningRoom = nullptr;
}
