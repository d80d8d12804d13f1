// Text layout and drawing: the current font and alignments, UTF-8 strings
// split into lines (the script layout of the draw_text family, which breaks
// at line breaks and, given a width, at breakable characters; the editor
// layout of text placed in rooms, which wraps by words with character, line
// and paragraph spacing and aligns inside a box), measuring and drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFontQB;
struct FontEffectParams;

// One line: its text (zero-terminated, inside the list's buffer) and, in
// the editor layout, its place in the block, width and words.
struct TStringListNode {
    const uint32_t* text = nullptr;
    float x = 0, y = 0;
    float extraPerSpace = 0;  // added after each space of a justified line
    float width = 0;
    bool lastLine = false;    // the last line of its paragraph
    int32_t wordCount = 0;
};

struct TStringList {
    std::vector<uint32_t> buffer;  // the decoded text; line ends written as 0
    std::vector<TStringListNode> lines;
    void Clear()
    {
        buffer.clear();
        lines.clear();
    }
    size_t Count() const { return lines.size(); }
};

inline bool IsLineBreak(uint32_t c) { return c == 13 || c == 10; }
bool IsBreakableCharacter(uint32_t c);

// Text state. A font index that names no font selects the built-in font.
void GR_Text_Set_Font(int font);
int GR_Text_Get_Font();
void GR_Text_Set_HAlign(int align);
void GR_Text_Set_VAlign(int align);
int GR_Text_Get_HAlign();
int GR_Text_Get_VAlign();
// The font text is drawn and measured with now (the built-in font when the
// current index names none); it becomes the current font object.
CFontQB* SetFont();
// The current font object: the one the last measuring or drawing used.
CFontQB* GR_Text_Current_Font_Object();
void GR_Text_ResetToDefault();
void FINALIZE_Graphics_Text();

void Split_TextBlock(const char* text, int maxWidth, TStringList* list);
void Split_TextBlock_IDEstyle(const char* text, TStringList* list, int boxWidth, int boxHeight, int alignment,
                              bool wrap, int wrapMode, float charSpacing, float lineSpacing, float paragraphSpacing,
                              float* outWidth, float* outHeight);

int GR_Text_Width(const char* text, int separation, int maxWidth, float spacing);
int GR_Text_Height(const char* text, int separation, int maxWidth);
void GR_Text_Draw(float x, float y, const char* text, int separation, int maxWidth);
void GR_Text_Draw_Color(float x, float y, const char* text, int separation, int maxWidth, int c1, int c2, int c3,
                        int c4, float alpha);
void GR_Text_Draw_Transformed(float x, float y, const char* text, int separation, int maxWidth, float xscale,
                              float yscale, float angle);
void GR_Text_Draw_Transformed_Color(float x, float y, const char* text, int separation, int maxWidth, float xscale,
                                    float yscale, float angle, int c1, int c2, int c3, int c4, float alpha);

void GR_Text_Measure_IDEStyle(const char* text, int font, float charSpacing, float lineSpacing,
                              float paragraphSpacing, float* outWidth, float* outHeight);
void GR_Text_Measure_IDEStyleW(const char* text, int font, int boxWidth, bool wrap, int wrapMode, float charSpacing,
                               float lineSpacing, float paragraphSpacing, float* outWidth, float* outHeight);
void GR_StringList_Draw_IDEstyle(float x, float y, const TStringList* list, float charSpacing, float lineSpacing,
                                 float paragraphSpacing, const FontEffectParams* params, bool fromTop);

// Decodes UTF-8 text into the list's buffer (emptied first), one code per
// character and a 0, with room for extra more codes; the character count.
size_t DecodeText(const char* text, TStringList& list, size_t extra);
