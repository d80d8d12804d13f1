// The editor layout: paragraphs cut at line breaks, wrapped by words inside a
// box with character, line and paragraph spacing, over-long words broken on
// request, and the lines aligned or justified.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Saturate.h"
#include "core/Utf8.h"
#include "sprite/Font.h"
#include "sprite/Text.h"

namespace {

// Positions are indexes into the list's buffer. Later paragraphs' starts are moved up whenever a
// terminator is inserted before them.
struct Paragraph {
    size_t start, length;
};

struct Builder {
    TStringList& list;
    // Indexes stay valid when the buffer grows. An insertion comes after the start of every line
    // recorded so far, so these need no correction.
    std::vector<size_t> starts;  // each line's start in the buffer, made pointers at the end
    float y = 0;

    // Records a line at the present y but does not advance it; the caller adds the line height and
    // spacing afterwards.
    void Line(size_t start, float width, int words, bool last)
    {
        TStringListNode node;
        node.y = y;
        node.width = width;
        node.wordCount = words;
        node.lastLine = last;
        list.lines.push_back(node);
        starts.push_back(start);
    }
};

} // namespace

void Split_TextBlock_IDEstyle(const char* text, TStringList* list, int boxWidth, int boxHeight, int alignment,
                              bool wrap, int wrapMode, float charSpacing, float lineSpacing, float paragraphSpacing,
                              float* outWidth, float* outHeight)
{
    // On this early return outWidth and outHeight are left unwritten.
    if (!text || !list) return;
    CFontQB* font = SetFont();
    const size_t length = size_t(utf8_strlen(text));
    // Breaking words inserts terminators. A piece holds at least one character, so room for one
    // more code per character is enough.
    const size_t n = DecodeText(text, *list, wrap && wrapMode == 1 ? length : 0);
    std::vector<uint32_t>& buf = list->buffer;

    std::vector<Paragraph> paragraphs;
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = buf[i];
        if (!IsLineBreak(c)) continue;
        buf[i] = 0;
        paragraphs.push_back({start, i - start});
        // A CR LF or LF CR pair ends one paragraph, while two equal breaks in a row leave an empty
        // paragraph between them.
        if (i + 1 < n && IsLineBreak(buf[i + 1]) && buf[i + 1] != c) buf[++i] = 0;
        start = i + 1;
    }
    // A break at the very end of the text opens no further paragraph.
    if (start < n) paragraphs.push_back({start, n - start});

    const float L = float(font->lineHeight);
    const float S = float(font->GetShift(32));
    const float scaleX = font->scaleX;
    Builder b{*list, {}, 0};

    if (!wrap) {
        for (size_t k = 0; k < paragraphs.size(); ++k) {
            const bool last = k + 1 == paragraphs.size();
            b.Line(paragraphs[k].start, float(font->TextWidth(&buf[paragraphs[k].start], charSpacing)), 0, last);
            b.y += L + lineSpacing;
            // Paragraph spacing is added once, to cancel its subtraction from the height below.
            // Two lines with L 20 and line spacing 4 reach y 48 plus that spacing, and the height
            // comes out as 44.
            if (last) b.y += paragraphSpacing;
        }
    } else {
        const float gap = charSpacing + scaleX * S;
        for (size_t p = 0; p < paragraphs.size(); ++p) {
            const size_t paraStart = paragraphs[p].start;
            size_t paraEnd = paraStart + paragraphs[p].length;
            size_t pos = paraStart;
            while (pos < paraEnd && buf[pos] == 32) ++pos;
            // An empty paragraph, or one of spaces alone, takes up height but adds no line to the
            // list.
            if (pos == paraEnd) {
                b.y += L + lineSpacing + paragraphSpacing;
                continue;
            }
            const size_t firstNode = list->lines.size();
            size_t lineStart = pos;
            float width = 0;
            int words = 0;
            size_t lastWordEnd = pos;
            // Inserts a terminator at `at`, moving the rest of the buffer up.
            auto insertZero = [&](size_t at) {
                buf.insert(buf.begin() + std::ptrdiff_t(at), 0u);
                // Everything after the insertion point has moved by one, so the end of this
                // paragraph and the starts of later ones follow. The caller must correct its own
                // indexes, as it does with wordEnd.
                ++paraEnd;
                for (size_t q = p + 1; q < paragraphs.size(); ++q) ++paragraphs[q].start;
            };
            auto closeLine = [&] {
                // The terminator replaces the space after the line's last word, so that space is
                // not drawn.
                buf[lastWordEnd] = 0;
                b.Line(lineStart, width, words, false);
                b.y += L + lineSpacing;
            };
            while (pos < paraEnd) {
                size_t wordEnd = pos;
                while (wordEnd < paraEnd && buf[wordEnd] != 32) ++wordEnd;
                const float wW = font->TextWidthN(&buf[pos], int(wordEnd - pos), charSpacing);
                const float candidate = words == 0 ? wW : width + scaleX * S + wW;
                // The word goes to a new line when it does not fit. In wrap mode 1 this holds just
                // for words that would fit an empty line; wider ones go to the branch that breaks
                // them.
                if (candidate > float(boxWidth) && (wrapMode != 1 || wW <= float(boxWidth))) {
                    // A word wider than the box, with nothing before it, becomes a line of its own
                    // and sticks out. No line is left open after it.
                    if (words == 0) {
                        buf[wordEnd] = 0;
                        b.Line(pos, wW, 1, false);
                        b.y += L + lineSpacing;
                        lineStart = wordEnd + 1;
                        width = 0;
                        words = 0;
                    } else {
                        closeLine();
                        lineStart = pos;
                        width = wW;
                        words = 1;
                        lastWordEnd = wordEnd;
                    }
                } else if (candidate > float(boxWidth)) {
                    // A word to be broken starts on a fresh line, so the words before it are
                    // closed off first.
                    if (words > 0) closeLine();
                    // Pieces of the word that fit the box, a terminator after each.
                    size_t k = pos;
                    // With a box of 100 and ten letters of 30 each, the pieces hold 3, 3, 3 and 1
                    // letters, since a fourth would reach 120.
                    for (;;) {
                        const size_t pieceStart = k;
                        float sum = 0;
                        int previous = -1;
                        while (k < wordEnd) {
                            // Whole pixels of spacing, as the editor counts them; a game file's
                            // spacing can be any float.
                            const float a = scaleX * float(font->GetShiftWithKerning(previous, int(buf[k]))) +
                                            float(TruncSaturated32(charSpacing));
                            // The first character of a piece is taken even if it is wider than the
                            // box; otherwise the loop would never advance.
                            if (k > pieceStart && sum + a > float(boxWidth)) break;
                            sum += a;
                            previous = int(buf[k]);
                            ++k;
                        }
                        if (k >= wordEnd) {
                            // The last piece is not written out yet: it becomes the open line, and
                            // following words may join it.
                            lineStart = pieceStart;
                            width = sum;
                            words = 1;
                            lastWordEnd = wordEnd;
                            break;
                        }
                        // The terminator takes position k and pushes the next character up, so
                        // wordEnd grows by one and k steps over the terminator.
                        insertZero(k);
                        ++wordEnd;
                        b.Line(pieceStart, sum, 1, false);
                        b.y += L + lineSpacing;
                        ++k;
                    }
                } else {
                    if (words == 0) lineStart = pos;
                    width += (words > 0 ? gap : 0) + wW;
                    ++words;
                    lastWordEnd = wordEnd;
                }
                // A run of spaces after the word becomes one.
                if (wordEnd < paraEnd) {
                    size_t run = wordEnd + 1;
                    while (run < paraEnd && buf[run] == 32) ++run;
                    // For "a   b", wordEnd is 1 and run is 4, so extra is 2: b moves to index 2
                    // and the paragraph's end drops from 5 to 3.
                    const size_t extra = run - (wordEnd + 1);
                    if (extra > 0) {
                        std::copy(buf.begin() + std::ptrdiff_t(run), buf.begin() + std::ptrdiff_t(paraEnd),
                                  buf.begin() + std::ptrdiff_t(wordEnd + 1));
                        // Clears the freed tail, so the shortened paragraph still ends in a
                        // terminator.
                        std::fill(buf.begin() + std::ptrdiff_t(paraEnd - extra), buf.begin() + std::ptrdiff_t(paraEnd), 0u);
                        paraEnd -= extra;
                    }
                }
                pos = wordEnd + 1;
            }
            if (words > 0) {
                // The open line ends the paragraph and is measured again as one run, in place of
                // the width summed word by word.
                b.Line(lineStart, font->TextWidthN(&buf[lineStart], int(paraEnd - lineStart), charSpacing), words, true);
                b.y += L + lineSpacing;
            } else if (list->lines.size() > firstNode) {
                // No line is open when the final word was too wide and got its own line; that line
                // is then the paragraph's last and must not be justified.
                list->lines.back().lastLine = true;
            }
            if (list->lines.size() > firstNode) b.y += paragraphSpacing;
        }
    }

    // Pointers are taken only now, because an insertion could have moved the buffer.
    for (size_t k = 0; k < list->lines.size(); ++k) list->lines[k].text = buf.data() + b.starts[k];
    float widest = 0;
    for (const TStringListNode& node : list->lines) widest = std::max(widest, node.width);
    // An empty text has no lines and no height.
    const float height = n == 0 ? 0 : b.y - lineSpacing - paragraphSpacing;

    // The low byte is the horizontal alignment and the next byte the vertical one: 0x0102 means
    // right and middle.
    const int halign = alignment & 0xFF, valign = (alignment >> 8) & 0xFF;
    if (wrap && (valign == 1 || valign == 2)) {
        // Text 80 high in a box of 200 moves down 60 for middle and 120 for bottom; text taller
        // than the box moves up.
        const float shift = (float(boxHeight) - height) * (valign == 1 ? 0.5f : 1.0f);
        for (TStringListNode& node : list->lines) node.y += shift;
    }
    // Without wrapping the lines align against the widest one, not the box.
    const float R = wrap ? float(boxWidth) : widest;
    for (TStringListNode& node : list->lines) {
        if (halign == 1) node.x = (R - node.width) * 0.5f;
        else if (halign == 2) node.x = R - node.width;
        else if (halign == 3 && !node.lastLine && node.wordCount > 1)
            node.extraPerSpace = (R - node.width) / float(node.wordCount - 1);
    }
    if (outWidth) *outWidth = widest;
    if (outHeight) *outHeight = height;
}
