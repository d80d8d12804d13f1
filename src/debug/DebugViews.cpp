/*
 * Builds and edits the tree of debug views, sections and controls that game code asks for. An
 * adding call looks up its references, makes the node and appends it to the current section of the
 * current view, creating a default view or section where there is none. The tree owns its nodes;
 * the pointers given out are only compared with live nodes before anything is changed or deleted.
 * Font requests wait in a separate list until taken, and button calls go to a queue function
 * installed from outside. DebugViews_Reset empties the tree before the references its controls
 * point to.
 */
#include "debug/DebugViews.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <utility>

#include "debug/GraphicsPerf.h"

namespace {

// The debug-view window's bit in the overlay's open mask.
constexpr unsigned kOverlayDebugViews = 0x100;

// Not restarted by DebugViews_Reset, unlike the function numbers, so ids do not start over with
// the next game.
int32_t s_nodeIds = 0;
int32_t s_functionNumbers = 0;
// Owns every node. The current pointers inside it are plain pointers into the same lists and must
// be changed before their node is erased.
DebugViewTree s_tree;
std::vector<std::unique_ptr<DebugFontRequest>> s_fonts;
void (*s_callQueue)(const RValue*) = nullptr;

// Adds its two bits with an or, so windows that are already open stay open.
void OpenOverlay() { GraphicsPerf::ms_DisplayFlags |= kOverlayWhole | kOverlayDebugViews; }

// Makes the new view current but leaves opening the overlay to the callers. The node has its own
// allocation, so its address holds when the list grows.
DebugView* NewView(const char* name, bool visible, int x, int y, int width, int height)
{
    s_tree.views.push_back(std::make_unique<DebugView>(name, visible, x, y, width, height));
    s_tree.current = s_tree.views.back().get();
    return s_tree.current;
}

// The new section becomes current in its own view only; which view is current does not change.
DebugSection* NewSection(DebugView* view, const char* name, bool open)
{
    view->sections.push_back(std::make_unique<DebugSection>(name, open));
    DebugSection* section = view->sections.back().get();
    section->view = view;
    view->current = section;
    return section;
}

DebugView* CurrentOrDefaultView()
{
    // Also applies after the last view was deleted, since the current pointer is null then too.
    // The position -1, -1 counts as not set.
    return s_tree.current ? s_tree.current : NewView("Default", true, -1, -1, 500, 400);
}

template <typename T>
T* Append(std::unique_ptr<T> control)
{
    // The adding calls check their references before they get here, so a refused control does not
    // leave a default view or section behind.
    DebugView* view = CurrentOrDefaultView();
    DebugSection* section = view->current ? view->current : NewSection(view, "Default", true);
    // Taken before the move, which leaves the unique_ptr empty.
    T* made = control.get();
    section->controls.push_back(std::move(control));
    OpenOverlay();
    return made;
}

// Only a null label falls back to the reference's name; an empty one is kept. With neither a label
// nor a reference the result is empty.
const char* LabelOr(const char* label, const DbgRef* ref) { return label ? label : ref ? ref->name.c_str() : ""; }

template <typename T>
std::unique_ptr<T> Make(DebugNodeKind kind, bool fullWidth, const char* label, DbgRef* ref)
{
    auto control = std::make_unique<T>(kind, fullWidth, LabelOr(label, ref));
    control->ref = ref;
    return control;
}

// Compares addresses and never reads through the pointer, so one to a deleted node can be passed
// in.
DebugView* FindView(const void* pointer)
{
    for (auto& view : s_tree.views)
        if (view.get() == pointer) return view.get();
    return nullptr;
}

// The view holding a section and its place there.
bool FindSection(const void* pointer, DebugView** view, size_t* at)
{
    for (auto& candidate : s_tree.views)
        for (size_t i = 0; i < candidate->sections.size(); ++i)
            if (candidate->sections[i].get() == pointer) {
                *view = candidate.get();
                *at = i;
                return true;
            }
    return false;
}

// Walks every section of every view, not just the current ones. The outputs are set only on a
// match, and the position holds only until that section's list changes.
bool FindControl(const void* pointer, DebugSection** section, size_t* at)
{
    for (auto& view : s_tree.views)
        for (auto& candidate : view->sections)
            for (size_t i = 0; i < candidate->controls.size(); ++i)
                if (candidate->controls[i].get() == pointer) {
                    *section = candidate.get();
                    *at = i;
                    return true;
                }
    return false;
}

// The neighbour that becomes current when the node at `at` goes: the next
// one, or the previous one when it was last.
template <typename T>
T* Successor(const std::vector<std::unique_ptr<T>>& list, size_t at)
{
    // Needs the list as it was before the erase. Of three nodes, removing the one at 1 gives the
    // one at 2, removing the one at 2 gives the one at 1; a lone node gives null.
    if (at + 1 < list.size()) return list[at + 1].get();
    return at > 0 ? list[at - 1].get() : nullptr;
}

} // namespace

int32_t DebugNode_NextId() { return ++s_nodeIds; }

// A null name becomes an empty one, because a std::string must not be built from a null pointer.
DebugNode::DebugNode(DebugNodeKind kind, bool fullWidth, const char* name)
    : kind(kind), fullWidth(fullWidth ? 1 : 0), id(DebugNode_NextId()), name(name ? name : "")
{
}

DebugDropDown::~DebugDropDown()
{
    // The values are released by hand here. DebugNode's destructor is virtual, so this also runs
    // when a section deletes the list as a plain DebugControl.
    for (RValue& value : values) RELEASE_RValue(&value);
}

const DebugViewTree& DebugViews() { return s_tree; }
DebugViewTree& DebugViewsForDrawing() { return s_tree; }

DebugView* Debug_AddView(const char* name, bool visible, int x, int y, int width, int height)
{
    DebugView* view = NewView(name, visible, x, y, width, height);
    OpenOverlay();
    return view;
}

DebugSection* Debug_AddSection(const char* name, bool open)
{
    DebugSection* section = NewSection(CurrentOrDefaultView(), name, open);
    OpenOverlay();
    return section;
}

bool Debug_ViewExists(const void* view) { return view && FindView(view); }

bool Debug_SectionExists(const void* section)
{
    DebugView* view = nullptr;
    size_t at = 0;
    return section && FindSection(section, &view, &at);
}

bool Debug_ControlExists(const void* control)
{
    DebugSection* section = nullptr;
    size_t at = 0;
    return control && FindControl(control, &section, &at);
}

bool Debug_SetView(const void* pointer)
{
    DebugView* view = pointer ? FindView(pointer) : nullptr;
    // The view keeps its own current section, so new controls go on where they last went in it. An
    // unknown pointer leaves the current view as it was.
    if (view) s_tree.current = view;
    return view != nullptr;
}

bool Debug_SetSection(const void* pointer)
{
    DebugView* view = nullptr;
    size_t at = 0;
    if (!pointer || !FindSection(pointer, &view, &at)) return false;
    // Both levels are set, because Append looks up the current view first and then that view's
    // section; with only the section set, controls could land in another view.
    s_tree.current = view;
    view->current = view->sections[at].get();
    return true;
}

bool Debug_DeleteView(const void* pointer)
{
    for (size_t i = 0; i < s_tree.views.size(); ++i) {
        if (s_tree.views[i].get() != pointer) continue;
        // The successor is chosen before the erase, which destroys the view with its sections and
        // controls and shifts the later positions.
        if (s_tree.current == pointer) s_tree.current = Successor(s_tree.views, i);
        s_tree.views.erase(s_tree.views.begin() + long(i));
        return true;
    }
    return false;
}

bool Debug_DeleteSection(const void* pointer)
{
    DebugView* view = nullptr;
    size_t at = 0;
    if (!pointer || !FindSection(pointer, &view, &at)) return false;
    // When the last section goes this becomes null, and the next control added to the view starts
    // a new "Default" section.
    if (view->current == pointer) view->current = Successor(view->sections, at);
    view->sections.erase(view->sections.begin() + long(at));
    return true;
}

bool Debug_DeleteControl(const void* pointer)
{
    DebugSection* section = nullptr;
    size_t at = 0;
    if (!pointer || !FindControl(pointer, &section, &at)) return false;
    // Only the control goes; the references it was bound to stay in the table, where other
    // controls may use them.
    section->controls.erase(section->controls.begin() + long(at));
    return true;
}

DebugControl* Debug_AddSlider(const char* label, int ref, double minimum, double maximum, double step)
{
    DbgRef* bound = DbgRef_At(ref);
    if (!bound) return nullptr;
    auto slider = Make<DebugSlider>(DebugNodeKind::Slider, false, label, bound);
    slider->minimum = minimum;
    slider->maximum = maximum;
    slider->step = step;
    return Append(std::move(slider));
}

DebugControl* Debug_AddSliderInt(const char* label, int ref, int minimum, int maximum, int step)
{
    DbgRef* bound = DbgRef_At(ref);
    if (!bound) return nullptr;
    auto slider = Make<DebugSlider>(DebugNodeKind::SliderInt, false, label, bound);
    // The integer bounds share the double fields of the real slider; a double holds every 32-bit
    // integer exactly.
    slider->minimum = minimum;
    slider->maximum = maximum;
    slider->step = step;
    return Append(std::move(slider));
}

DebugControl* Debug_AddDropDown(const char* label, int ref, const char* entries)
{
    DbgRef* bound = DbgRef_At(ref);
    if (!bound) return nullptr;
    auto list = Make<DebugDropDown>(DebugNodeKind::DropDown, false, label, bound);
    list->form = DropDownForm::Text;
    list->text = entries ? entries : "";
    int64_t next = 0;
    size_t start = 0;
    // "a,b:5,c" gives a=0, b=5, c=6: the given 5 replaces the running count, which goes on from
    // there. Names are cut at the first colon and spaces are kept. Empty text still gives one
    // entry, with an empty name and the number 0, and a trailing comma adds an empty entry.
    for (;;) {
        const size_t comma = list->text.find(',', start);
        const std::string entry = list->text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t colon = entry.find(':');
        // atoi stops at the first character that is no digit and gives 0 when there is no number,
        // so "a:x" restarts the count at 0.
        if (colon != std::string::npos) next = atoi(entry.c_str() + colon + 1);
        list->names.push_back(entry.substr(0, colon));
        list->numbers.push_back(next++);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return Append(std::move(list));
}

DebugControl* Debug_AddDropDown(const char* label, int ref, int count, const char* const* names, const RValue* values)
{
    DbgRef* bound = DbgRef_At(ref);
    if (!bound) return nullptr;
    auto list = Make<DebugDropDown>(DebugNodeKind::DropDown, false, label, bound);
    list->form = DropDownForm::Values;
    for (int i = 0; i < count; ++i) {
        list->names.emplace_back(names && names[i] ? names[i] : "");
        RValue copy;
        // Gives the copy a defined state before the assignment; it stays undefined when no values
        // are passed.
        SetUndefined(&copy);
        if (values) ASSIGN_RValue(&copy, &values[i]);
        // The reference the copy holds passes to the list, so it is not released here but in the
        // list's destructor.
        list->values.push_back(copy);
    }
    return Append(std::move(list));
}

DebugControl* Debug_AddWatch(const char* label, int ref)
{
    DbgRef* bound = DbgRef_At(ref);
    return bound ? Append(Make<DebugControl>(DebugNodeKind::Watch, false, label, bound)) : nullptr;
}

DebugControl* Debug_AddSameLine() { return Append(std::make_unique<DebugControl>(DebugNodeKind::SameLine, true, "")); }

DebugControl* Debug_AddButton(const char* label, int ref, int width, int height)
{
    DbgRef* bound = DbgRef_At(ref);
    if (!bound) return nullptr;
    auto button = Make<DebugButton>(DebugNodeKind::Button, true, label, bound);
    button->width = width;
    button->height = height;
    return Append(std::move(button));
}

DebugControl* Debug_AddSpriteButton(const char* label, int callRef, int spriteRef, int frameRef, int width, int height,
                                    int partLeft, int partTop, int partWidth, int partHeight, uint32_t background,
                                    uint32_t tint)
{
    DbgRef* call = DbgRef_At(callRef);
    DbgRef* sprite = DbgRef_At(spriteRef);
    DbgRef* frame = DbgRef_At(frameRef);
    if (!call || !sprite || !frame) return nullptr;
    auto button = Make<DebugSpriteButton>(DebugNodeKind::SpriteButton, false, label, call);
    // The control's own address is its unique widget id.
    char id[32];
    // Possible only once the control exists. Append moves the owning pointer and not the control,
    // so the address in the text stays right.
    snprintf(id, sizeof id, "#%p", static_cast<void*>(button.get()));
    button->name = id;
    button->spriteRef = sprite;
    button->frameRef = frame;
    button->width = width;
    button->height = height;
    button->partLeft = partLeft;
    button->partTop = partTop;
    button->partWidth = partWidth;
    button->partHeight = partHeight;
    button->background = background;
    button->tint = tint;
    return Append(std::move(button));
}

DebugControl* Debug_AddTextInput(const char* label, int ref, const char* kind)
{
    DbgRef* bound = DbgRef_At(ref);
    if (!bound) return nullptr;
    auto input = Make<DebugTextInput>(DebugNodeKind::TextInput, false, label, bound);
    // Only the first character decides: "int" gives Integer, "real" gives Real and "string" gives
    // Text. A null kind counts as text.
    const char first = kind ? kind[0] : 's';
    input->valueKind = (first == 'd' || first == 'i')                 ? TextInputKind::Integer
                       : (first == 'f' || first == 'g' || first == 'r') ? TextInputKind::Real
                                                                        : TextInputKind::Text;
    return Append(std::move(input));
}

DebugControl* Debug_AddCheckBox(const char* label, int ref)
{
    DbgRef* bound = DbgRef_At(ref);
    return bound ? Append(Make<DebugCheckBox>(DebugNodeKind::CheckBox, false, label, bound)) : nullptr;
}

DebugControl* Debug_AddColour(const char* label, int ref)
{
    DbgRef* bound = DbgRef_At(ref);
    return bound ? Append(Make<DebugControl>(DebugNodeKind::Colour, false, label, bound)) : nullptr;
}

DebugControl* Debug_AddText(const char* label, int ref)
{
    // No check for null here, unlike in the value controls: Make accepts a missing reference, and
    // the label is then the text.
    return Append(Make<DebugControl>(DebugNodeKind::Text, true, label, DbgRef_At(ref)));
}

DebugControl* Debug_AddTextSeparator(const char* label, int ref, int alignment)
{
    auto separator = Make<DebugTextSeparator>(DebugNodeKind::TextSeparator, true, label, DbgRef_At(ref));
    separator->alignment = alignment == 1 ? 0.5f : alignment == 2 ? 1.0f : 0.0f;
    return Append(std::move(separator));
}

DebugControl* Debug_AddSprite(const char* label, int spriteRef, int frameRef, int width, int height)
{
    DbgRef* sprite = DbgRef_At(spriteRef);
    DbgRef* frame = DbgRef_At(frameRef);
    if (!sprite || !frame) return nullptr;
    // The sprite reference serves as the control's ref too, so a null label takes the sprite
    // reference's name.
    auto control = Make<DebugSprite>(DebugNodeKind::Sprite, false, label, sprite);
    control->spriteRef = sprite;
    control->frameRef = frame;
    control->width = width;
    control->height = height;
    return Append(std::move(control));
}

DebugFontRequest* Debug_AddFont(std::vector<uint8_t> bytes, int pixelSize, int rangeCode)
{
    auto request = std::make_unique<DebugFontRequest>();
    request->bytes = std::move(bytes);
    request->pixelSize = pixelSize;
    request->rangeCode = rangeCode;
    s_fonts.push_back(std::move(request));
    // The pointer belongs to the waiting list; once the requests are taken, it lasts only as long
    // as the taker keeps them.
    return s_fonts.back().get();
}

// Hands over the requests and leaves an empty list, so each request is delivered once.
std::vector<std::unique_ptr<DebugFontRequest>> Debug_TakeFontRequests() { return std::exchange(s_fonts, {}); }

void Debug_QueueCall(const RValue* callable)
{
    if (s_callQueue) s_callQueue(callable);
}

// DebugViews_Reset does not clear this, so one call serves later games as well.
void Debug_SetCallQueue(void (*queue)(const RValue* callable)) { s_callQueue = queue; }

int32_t DebugViews_NextFunctionNumber() { return s_functionNumbers++; }

void DebugViews_Reset()
{
    s_functionNumbers = 0;
    // The views go before the references, because controls hold plain pointers into the reference
    // table. Destroying them also releases the script values kept by drop-down lists.
    s_tree.views.clear();
    s_tree.current = nullptr;
    s_fonts.clear();
    DebugRefs_Reset();
}
