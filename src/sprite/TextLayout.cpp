// The script layout: lines cut at line breaks and, given a width, wrapped at
// breakable characters.
#include <string>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/Utf8.h"
#include "sprite/Font.h"
#include "sprite/Text.h"
#include "vm/CallStack.h"

namespace {

constexpr int kNoWrapLimit = 10000000;

void AddLine(TStringList& list, size_t start)
{
    TStringListNode node;
    node.text = list.buffer.data() + start;
    list.lines.push_back(node);
}

} // namespace

bool IsBreakableCharacter(uint32_t c)
{
    if (c == 0 || (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0x1680 || c == 0x180E) return true;
    if (c >= 0x2000 && c <= 0x200D) return c != 0x2007;
    return c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

// Decodes text into the list's buffer, one code per character and a 0, with
// room for extra terminators.
size_t DecodeText(const char* text, TStringList& list, size_t extra)
{
    list.Clear();
    const size_t n = size_t(utf8_strlen(text));
    list.buffer.reserve(n + 1 + extra);
    for (const char* p = text; *p;) list.buffer.push_back(utf8_extract_char(&p));
    list.buffer.push_back(0);
    return list.buffer.size() - 1;
}

void Split_TextBlock(const char* text, int maxWidth, TStringList* list)
{
    if (!text || !list) return;
    CFontQB* font = SetFont();
    const size_t n = DecodeText(text, *list, 0);
    if (n == 0) return;
    uint32_t* buf = list->buffer.data();
    const int limit = maxWidth < 0 ? kNoWrapLimit : maxWidth;

    if (limit == kNoWrapLimit) {
        size_t start = 0;
        uint32_t opened = 0;  // the character of a break still open, 0 when none
        for (size_t i = 0; i < n; ++i) {
            const uint32_t c = buf[i];
            if (!IsLineBreak(c)) {
                opened = 0;
                continue;
            }
            if (opened != 0 && c != opened) {
                // The other half of a CR LF or LF CR pair: part of the open break.
                start = i + 1;
                continue;
            }
            buf[i] = 0;
            AddLine(*list, start);
            start = i + 1;
            opened = c;
        }
        if (start < n) AddLine(*list, start);
        return;
    }

    size_t i = 0;
    uint32_t ended = 0;  // the line break that ended the previous line, 0 when none
    while (i < n) {
        if (ended != 0 && IsLineBreak(buf[i]) && buf[i] != ended) {
            ++i;
            continue;
        }
        size_t g = i;
        int sum = 0;
        if (maxWidth != 0 && buf[g] == 32) {
            int previous = -1;
            while (g < n && buf[g] == 32 && sum < limit) {
                sum += font->GetShiftWithKerning(previous, 32);
                previous = 32;
                ++g;
            }
        }
        int previous = -1;
        while (g < n && !IsLineBreak(buf[g]) && sum < limit) {
            sum += font->GetShiftWithKerning(previous, int(buf[g]));
            previous = int(buf[g]);
            ++g;
        }
        if (sum > limit && g > i) --g;
        const uint32_t stop = g < n ? buf[g] : 0;
        if (IsLineBreak(stop)) {
            buf[g] = 0;
            AddLine(*list, i);
            ended = stop;
            i = g + 1;
            continue;
        }
        if (g == i) {
            char* stack = vmGetCallStack();
            DebugConsoleOutput("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text, maxWidth, stack);
            MemoryManager::Free(stack);
            return;
        }
        size_t end = n;
        if (stop != 0) {
            end = g;
            if (!IsBreakableCharacter(stop)) {
                size_t k = g;
                while (k > i + 1 && !IsBreakableCharacter(buf[k - 1])) --k;
                if (k > i + 1) {
                    end = k - 1;
                } else {
                    // A word wider than the line is never broken.
                    end = g;
                    while (end < n && !IsBreakableCharacter(buf[end])) ++end;
                }
            }
        }
        ended = end < n && IsLineBreak(buf[end]) ? buf[end] : 0;
        size_t j = end;
        while (j > i && IsBreakableCharacter(buf[j - 1])) --j;
        buf[j] = 0;
        buf[end] = 0;
        AddLine(*list, i);
        i = end + 1;
    }
}
