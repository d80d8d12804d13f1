// The debug views that game code builds: views (one overlay window each)
// holding sections, which hold controls bound to debug references. This is
// the data only; the overlay's debug-view window draws it and moves values
// through ResolveDbgRef and WriteDbgRef.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/RValue.h"
#include "debug/DebugRefs.h"

enum class DebugNodeKind : uint8_t {
    View,
    Section,
    Slider,
    SliderInt,
    DropDown,
    Watch,
    SameLine,
    Button,
    Sprite,
    SpriteButton,
    TextInput,
    CheckBox,
    Colour,
    Text,
    TextSeparator,
    HistoryEntry,  // a console line kept for its history
};

// Ids come from one counter shared by every node, console history entries
// included: each is a node's id within the overlay's widgets.
int32_t DebugNode_NextId();

struct DebugNode {
    DebugNode(DebugNodeKind kind, bool fullWidth, const char* name);
    virtual ~DebugNode() = default;
    DebugNode(const DebugNode&) = delete;
    DebugNode& operator=(const DebugNode&) = delete;

    const DebugNodeKind kind;
    int32_t fullWidth;  // 1: spans the row; 0: a label column and a widget column
    int32_t id;
    int32_t layoutMask = 1;
    std::string name;  // the label
};

struct DebugControl : DebugNode {
    using DebugNode::DebugNode;
    DbgRef* ref = nullptr;  // the value shown (the callable of a button)
};

struct DebugSlider : DebugControl {
    using DebugControl::DebugControl;
    double minimum = 0, maximum = 0, step = -1;  // step below 0: continuous
};

enum class DropDownForm : uint8_t { Text, Values };

struct DebugDropDown : DebugControl {
    using DebugControl::DebugControl;
    ~DebugDropDown() override;
    DropDownForm form = DropDownForm::Text;
    std::string text;                  // the entry text (text form)
    std::vector<std::string> names;
    std::vector<RValue> values;        // array form, each holding a reference
    std::vector<int64_t> numbers;      // text form
};

struct DebugButton : DebugControl {
    using DebugControl::DebugControl;
    int32_t width = 150, height = 25;
};

struct DebugSprite : DebugControl {
    using DebugControl::DebugControl;
    DbgRef* spriteRef = nullptr;
    DbgRef* frameRef = nullptr;
    int32_t width = -1, height = -1;  // 0 or less: automatic
};

struct DebugSpriteButton : DebugSprite {
    using DebugSprite::DebugSprite;
    // ref is the callable.
    int32_t partLeft = 0, partTop = 0, partWidth = 0, partHeight = 0;
    uint32_t background = 0xFF000000u, tint = 0xFFFFFFFFu;  // red in the low byte
};

enum class TextInputKind : int32_t { Text = 1, Integer = 2, Real = 3 };

struct DebugTextInput : DebugControl {
    static constexpr int kBufferSize = 1024;
    using DebugControl::DebugControl;
    char buffer[kBufferSize] = {};
    TextInputKind valueKind = TextInputKind::Text;
};

struct DebugCheckBox : DebugControl {
    using DebugControl::DebugControl;
    bool state = false;
};

struct DebugTextSeparator : DebugControl {
    using DebugControl::DebugControl;
    float alignment = 0;  // 0 left, 0.5 centre, 1 right
};

struct DebugView;

struct DebugSection : DebugNode {
    DebugSection(const char* name, bool open) : DebugNode(DebugNodeKind::Section, true, name), open(open) {}
    std::vector<std::unique_ptr<DebugControl>> controls;  // in creation order
    DebugView* view = nullptr;
    bool open;  // starts expanded
};

struct DebugView : DebugNode {
    DebugView(const char* name, bool visible, int x, int y, int width, int height)
        : DebugNode(DebugNodeKind::View, true, name), visible(visible), x(x), y(y), width(width), height(height)
    {
    }
    bool visible;
    bool collapsed = false;
    int32_t x, y, width, height;  // x and y both -1: no position set
    std::vector<std::unique_ptr<DebugSection>> sections;
    DebugSection* current = nullptr;
};

// Every view, in creation order, and the one new sections go into.
struct DebugViewTree {
    std::vector<std::unique_ptr<DebugView>> views;
    DebugView* current = nullptr;
};
const DebugViewTree& DebugViews();
DebugViewTree& DebugViewsForDrawing();

// A font file the overlay merges into its font atlas when it next builds
// its fonts; rangeCode picks the glyph ranges (0 Greek, 1 Korean,
// 2 Japanese, 3 Chinese full, 4 Chinese simplified common, 5 Cyrillic,
// 6 Thai, 7 Vietnamese, anything else the default).
struct DebugFontRequest {
    std::vector<uint8_t> bytes;
    int32_t pixelSize = 8;
    int32_t rangeCode = -1;
};

// Views, sections and controls are handed to game code as pointers; every
// operation looks a pointer up among the live nodes first, so a stale one
// is merely not found.
DebugView* Debug_AddView(const char* name, bool visible, int x, int y, int width, int height);
DebugSection* Debug_AddSection(const char* name, bool open);
bool Debug_ViewExists(const void* view);
bool Debug_SectionExists(const void* section);
bool Debug_ControlExists(const void* control);
bool Debug_SetView(const void* view);
bool Debug_SetSection(const void* section);
bool Debug_DeleteView(const void* view);
bool Debug_DeleteSection(const void* section);
bool Debug_DeleteControl(const void* control);

// Each control is made only when its references lie in the table (null
// otherwise); a null label means the (first) reference's name. Making one
// (or a view or section) opens the overlay and its debug-view window.
DebugControl* Debug_AddSlider(const char* label, int ref, double minimum, double maximum, double step);
DebugControl* Debug_AddSliderInt(const char* label, int ref, int minimum, int maximum, int step);
// Entries "name[:value],name[:value],...": values count up from 0, a given
// value restarting the count.
DebugControl* Debug_AddDropDown(const char* label, int ref, const char* entries);
// Entry names and script values (each copied).
DebugControl* Debug_AddDropDown(const char* label, int ref, int count, const char* const* names, const RValue* values);
DebugControl* Debug_AddWatch(const char* label, int ref);
DebugControl* Debug_AddSameLine();
DebugControl* Debug_AddButton(const char* label, int ref, int width, int height);
DebugControl* Debug_AddSpriteButton(const char* label, int callRef, int spriteRef, int frameRef, int width, int height,
                                    int partLeft, int partTop, int partWidth, int partHeight, uint32_t background,
                                    uint32_t tint);
// kind: "d"/"i" integer, "f"/"g"/"r" real, anything else text.
DebugControl* Debug_AddTextInput(const char* label, int ref, const char* kind);
DebugControl* Debug_AddCheckBox(const char* label, int ref);
DebugControl* Debug_AddColour(const char* label, int ref);
// A reference outside the table means fixed text (the label).
DebugControl* Debug_AddText(const char* label, int ref);
// alignment 1 centre, 2 right, anything else left.
DebugControl* Debug_AddTextSeparator(const char* label, int ref, int alignment);
DebugControl* Debug_AddSprite(const char* label, int spriteRef, int frameRef, int width, int height);
// Takes the bytes.
DebugFontRequest* Debug_AddFont(std::vector<uint8_t> bytes, int pixelSize, int rangeCode);
// The fonts queued since the last call, oldest first.
std::vector<std::unique_ptr<DebugFontRequest>> Debug_TakeFontRequests();

// The number of the next global variable that holds a button's function
// (0 first in each game).
int32_t DebugViews_NextFunctionNumber();

// Queues a callable a button was pressed for; it runs in the frame's
// asynchronous-event stage. The runner hands over the queue at start-up
// (until then a press does nothing).
void Debug_QueueCall(const RValue* callable);
void Debug_SetCallQueue(void (*queue)(const RValue* callable));

// Forgets every view, pending font and reference (a game's end).
void DebugViews_Reset();
