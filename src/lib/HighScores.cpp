/*
 * Keeps the score table in memory and moves it to and from its file. INITIALIZE_Score resets
 * everything at a start, HighScore_EnsureLoaded then reads the file on first use, HighScore_Add
 * ranks new scores, and FINALIZE_Score writes the table back if g_Changed is set. Scores must not
 * be added before the load, which would overwrite them. The byte conversions are separate from the
 * file access, and the layout only computes positions and texts for its caller to draw.
 */
#include "lib/HighScores.h"

#include <cstdio>
#include <cstring>

#include "core/Console.h"
#include "core/FileAreaAccess.h"

namespace {

struct ScoreEntry {
    std::string name;
    // Tells a missing name from an empty one in memory. The file stores both with length 0, so
    // after a reload both are missing.
    bool named = false;
    int32_t score = 0;
};

constexpr const char* kFileName = "hiscore.dat";
constexpr uint32_t kLongestName = 256;

ScoreEntry g_Table[kHighScorePlaces];
bool g_Changed = false;
bool g_Loaded = false;

uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Rounds up to a multiple of 4: 5 becomes 8, while 0 and 8 stay.
size_t Padded(size_t n) { return (n + 3) & ~size_t(3); }

} // namespace

void HighScore_Clear()
{
    for (ScoreEntry& e : g_Table) e = {"<nobody>", true, 0};
}

void INITIALIZE_Score()
{
    HighScore_Clear();
    g_Changed = false;
    g_Loaded = false;
}

bool HighScore_LoadBytes(const uint8_t* bytes, size_t length)
{
    if (length < 8 || memcmp(bytes, "HISC", 4) != 0) return false;
    const uint32_t stated = ReadU32(bytes + 4);
    // Bytes after the stated length are ignored; a stated length beyond the data is refused.
    if (stated < 8 || stated > length) return false;
    // Every entry must lie inside the stated length; the table changes only
    // once the whole file has been read.
    ScoreEntry read[kHighScorePlaces];
    int taken = 0;
    size_t at = 8;
    for (; taken < kHighScorePlaces; ++taken) {
        // at never passes stated, so this unsigned subtraction can't wrap. A file that ends before
        // ten entries is refused here.
        if (stated - at < 4) return false;
        const uint32_t n = ReadU32(bytes + at);
        // Entries read so far are still taken, and the later places keep what the table held. The
        // limit also keeps Padded(n) small enough not to overflow.
        if (n > kLongestName) break;
        at += 4;
        if (stated - at < Padded(n) + 4) return false;
        read[taken].named = n > 0;
        read[taken].name.assign(reinterpret_cast<const char*>(bytes + at), n);
        at += Padded(n);
        read[taken].score = int32_t(ReadU32(bytes + at));
        at += 4;
    }
    for (int i = 0; i < taken; ++i) g_Table[i] = read[i];
    return true;
}

void HighScore_InitLoad()
{
    bool exists = false;
    if (FILE* file = FileArea_OpenSaveFile(kFileName, &exists)) {
        std::vector<uint8_t> bytes;
        uint8_t block[4096];
        size_t got;
        // Stops at 1 MiB, far above the 2648 bytes that ten entries with the longest names need.
        while ((got = fread(block, 1, sizeof block, file)) > 0 && bytes.size() < (1u << 20))
            bytes.insert(bytes.end(), block, block + got);
        fclose(file);
        if (!HighScore_LoadBytes(bytes.data(), bytes.size()))
            DebugConsoleOutput("%s: not a high-score table, ignored\n", kFileName);
    }
    g_Changed = false;
}

std::vector<uint8_t> HighScore_SaveBytes()
{
    std::vector<uint8_t> out = {'H', 'I', 'S', 'C'};
    // Holds the place of the length, filled in once the size is known. A freshly cleared table
    // gives 8 + 10 * (4 + 8 + 4) = 168 bytes.
    PutU32(out, 0);
    for (const ScoreEntry& e : g_Table) {
        const size_t n = e.named ? e.name.size() : 0;
        PutU32(out, uint32_t(n));
        out.insert(out.end(), e.name.begin(), e.name.begin() + ptrdiff_t(n));
        out.insert(out.end(), Padded(n) - n, 0xF0);
        PutU32(out, uint32_t(e.score));
    }
    const uint32_t total = uint32_t(out.size());
    for (int i = 0; i < 4; ++i) out[4 + size_t(i)] = uint8_t(total >> (8 * i));
    return out;
}

// Equal scores keep the earlier entry on top: adding 30 to 50, 30, 10 puts it third. The last
// entry drops out. name must not come from HighScore_Name, because the entries are shifted before
// it is copied.
void HighScore_Add(const char* name, int32_t score)
{
    int k = 0;
    while (k < kHighScorePlaces && g_Table[k].score >= score) ++k;
    if (k == kHighScorePlaces) return;
    for (int i = kHighScorePlaces - 1; i > k; --i) g_Table[i] = g_Table[i - 1];
    g_Table[k] = {name ? name : "", name != nullptr, score};
    g_Changed = true;
}

int32_t HighScore_Value(int index) { return index >= 0 && index < kHighScorePlaces ? g_Table[index].score : 0; }

// The pointer belongs to the table entry and is good only until the table next changes.
const char* HighScore_Name(int index)
{
    if (index < 0 || index >= kHighScorePlaces || !g_Table[index].named) return nullptr;
    return g_Table[index].name.c_str();
}

bool HighScore_Changed() { return g_Changed; }

bool FINALIZE_Score()
{
    if (!g_Changed) return true;
    const std::vector<uint8_t> bytes = HighScore_SaveBytes();
    if (!BufferFile_Write(kFileName, bytes.data(), bytes.size())) {
        DebugConsoleOutput("%s: unable to save the high scores\n", kFileName);
        return false;
    }
    g_Changed = false;
    return true;
}

void HighScore_EnsureLoaded()
{
    if (g_Loaded) return;
    // Set before the attempt, so a missing or refused file isn't tried again on each call.
    g_Loaded = true;
    HighScore_InitLoad();
}

void HighScore_MarkLoaded() { g_Loaded = true; }

// Gives 20 texts, name then score for each place. From y1 = 0 to y2 = 200 the rows lie at 0, 20
// and so on to 180; y2 above y1 makes the step negative and the rows climb. width measures a score
// so that its right edge meets x2.
std::vector<HighScoreText> HighScore_Layout(int x1, int y1, int x2, int y2, float (*width)(const char* text))
{
    std::vector<HighScoreText> texts;
    // Wide coordinates must not overflow the step.
    const int64_t step = (int64_t(y2) - y1) / 10;
    int64_t y = y1;
    for (int i = 0; i < kHighScorePlaces; ++i, y += step) {
        const char* name = HighScore_Name(i);
        texts.push_back({float(x1), float(y), name ? name : ""});
        char score[16];
        snprintf(score, sizeof score, "%d", g_Table[i].score);
        texts.push_back({float(x2) - width(score), float(y), score});
    }
    return texts;
}
