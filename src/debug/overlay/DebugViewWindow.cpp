/*
 * Draws the debug views as Dear ImGui windows, going from view to section to control. The value
 * controls read their reference anew in each frame, appear disabled when it cannot be read as the
 * type they need, and write back only when the user edits them. Button presses are queued rather
 * than called in the middle of drawing. A section's Copy and Paste carry its values through the
 * clipboard as JSON keyed by reference name. A view's visible and collapsed flags are shared
 * between this code, the Views menu and ImGui's own window controls.
 */
#include "debug/overlay/DebugViewWindow.h"

#include <imgui.h>
#include <json-c/json.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/NumberParse.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/TextBuffer.h"
#include "data/DsCompare.h"
#include "data/DsTable.h"
#include "data/Json.h"
#include "debug/DebugControlValues.h"
#include "debug/DebugViews.h"
#include "debug/overlay/OverlayFrame.h"
#include "gfx/TexturePage.h"
#include "platform/PlatformDevice.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "vm/Calls.h"

QBDebugViewWindow* pDebugView = nullptr;

namespace debug_view_window {
namespace {

// A value read through a reference, released when it goes.
struct Resolved {
    RValue value;
    bool ok;
    // A null reference gives ok = false, so callers can pass an optional one unchecked. The value
    // may be used only while ok is true and this object lives.
    explicit Resolved(const DbgRef* ref) { ok = ref && ResolveDbgRef(ref, &value); }
    ~Resolved() { RELEASE_RValue(&value); }
    // A copy would release the same value a second time.
    Resolved(const Resolved&) = delete;
    Resolved& operator=(const Resolved&) = delete;
};

// Stores a real even for the integer sliders. A real holds no reference, so v needs no release.
void WriteNumber(const DbgRef* ref, double number)
{
    RValue v;
    SetReal(&v, number);
    WriteDbgRef(ref, &v);
}

std::string ValueText(const RValue& value)
{
    StringBuffer buffer;
    StringBuffer_AppendRValue(&buffer, &value);
    std::string text = buffer.text ? buffer.text : "";
    FreeTextBuffer(&buffer);
    return text;
}

// The text a watch or text control shows for a reference.
std::string ShownText(const DbgRef* ref)
{
    Resolved r(ref);
    return r.ok ? ValueText(r.value) : "Unable to evaluate";
}

// ImGui hides what follows "##" but still hashes it into the ID, and the control's address keeps
// the IDs of different controls apart. Taking the array by reference makes sizeof give 40 rather
// than a pointer's size.
char* HiddenLabel(char (&label)[40], const void* control)
{
    snprintf(label, sizeof label, "##%p", control);
    return label;
}

// A negative step selects a continuous slider; otherwise the slider moves over whole step
// positions that are converted to and from the value. An unreadable value is shown as 0 and never
// written.
void DrawSlider(DebugSlider& slider, const char* id)
{
    Resolved r(slider.ref);
    const bool ok = r.ok && ReadsAsReal(r.value);
    const double value = !ok ? 0 : r.value.Kind() == VALUE_REAL ? r.value.val : REAL_RValue_Ex(&r.value);
    ImGui::BeginDisabled(!ok);
    if (slider.step < 0) {
        float shown = SliderShownFloat(value), low = 0, high = 0;
        SliderFloatRange(slider.minimum, slider.maximum, &low, &high);
        if (ImGui::SliderFloat(id, &shown, low, high, "%.3f") && ok) WriteNumber(slider.ref, shown);
    } else {
        int position = SliderPosition(value, slider.minimum, slider.step);
        char text[64];
        snprintf(text, sizeof text, "%.3f", value);
        // The position is what the slider edits, but the preformatted value is what it shows: text
        // goes in as the format and holds no percent sign. NoInput turns off typed entry, which
        // would be taken as a position instead of a value.
        if (ImGui::SliderInt(id, &position, 0, SliderPositions(slider.minimum, slider.maximum, slider.step), text,
                             ImGuiSliderFlags_NoInput) &&
            ok)
            WriteNumber(slider.ref, SliderValueAt(position, slider.minimum, slider.step));
    }
    ImGui::EndDisabled();
}

// Works like DrawSlider, but reads the value as a 32-bit integer and shows it without decimals.
void DrawSliderInt(DebugSlider& slider, const char* id)
{
    Resolved r(slider.ref);
    const bool ok = r.ok && ReadsAsInt32(r.value);
    const int value = ok ? INT32_RValue(&r.value) : 0;
    ImGui::BeginDisabled(!ok);
    if (slider.step < 0) {
        int shown = value, low = 0, high = 0;
        SliderIntRange(slider.minimum, slider.maximum, &low, &high);
        if (ImGui::SliderInt(id, &shown, low, high, "%d") && ok) WriteNumber(slider.ref, shown);
    } else {
        int position = SliderPosition(value, slider.minimum, slider.step);
        char text[32];
        snprintf(text, sizeof text, "%d", value);
        if (ImGui::SliderInt(id, &position, 0, SliderPositions(slider.minimum, slider.maximum, slider.step), text,
                             ImGuiSliderFlags_NoInput) &&
            ok)
            WriteNumber(slider.ref, SliderIntValueAt(position, slider.minimum, slider.step));
    }
    ImGui::EndDisabled();
}

// The names run parallel to numbers in the text form and to values in the other forms, so the list
// in use needs an entry for each name.
void DrawDropDown(DebugDropDown& list, const char* id)
{
    Resolved r(list.ref);
    // The text form compares the value as a number: any other value disables it.
    const bool ok = r.ok && (list.form != DropDownForm::Text || ReadsAsReal(r.value));
    // A value that matches no entry leaves the first name showing; the variable itself changes
    // only when the user picks something.
    int selected = 0;
    if (ok) {
        const int count = int(list.names.size());
        for (int i = 0; i < count; ++i) {
            const bool same = list.form == DropDownForm::Text
                                  ? REAL_RValue_Ex(&r.value) == double(list.numbers[size_t(i)])
                                  : QXCompareVal(r.value, list.values[size_t(i)], g_DsPrecision, false) == 0;
            if (same) {
                // With duplicate entries the first match is shown.
                selected = i;
                break;
            }
        }
    }
    // ImGui takes a plain function pointer here, so the lambda captures nothing and gets the list
    // through the data argument.
    auto name = [](void* data, int i, const char** out) {
        *out = static_cast<DebugDropDown*>(data)->names[size_t(i)].c_str();
        return true;
    };
    ImGui::BeginDisabled(!ok);
    // The last argument limits the open popup to a height of four entries.
    if (ImGui::Combo(id, &selected, name, &list, int(list.names.size()), 4) && ok) {
        if (list.form == DropDownForm::Text) WriteNumber(list.ref, double(list.numbers[size_t(selected)]));
        else WriteDbgRef(list.ref, &list.values[size_t(selected)]);
    }
    ImGui::EndDisabled();
}

// Refills the buffer from the reference in each frame. ImGui keeps its own copy of the text while
// the field is being edited, so the refill does not undo typing. An edit is written as it happens,
// without waiting for Enter.
void DrawTextInput(DebugTextInput& input, const char* id)
{
    bool ok = false;
    {
        // The inner scope releases the value that was read before the field is drawn and a new
        // value written.
        Resolved r(input.ref);
        ok = r.ok;
        std::string text = !r.ok ? "0" : r.value.Kind() == VALUE_UNSET ? "unset" : ValueText(r.value);
        // Longer text is cut to 1023 characters, and an edit then writes back the shortened text.
        snprintf(input.buffer, DebugTextInput::kBufferSize, "%.1023s", text.c_str());
    }
    ImGui::BeginDisabled(!ok);
    const bool edited = ImGui::InputText(id, input.buffer, DebugTextInput::kBufferSize - 1);
    ImGui::EndDisabled();
    if (!edited || !ok) return;
    RValue v;
    bool failed = false;
    switch (input.valueKind) {
    case TextInputKind::Integer: {
        const int64_t n = ConvertStringToInt64(input.buffer, false, failed);
        // Text that does not convert writes 0 instead of keeping the old value; the real case
        // below does the same.
        SetInt64(&v, failed ? 0 : n);
        break;
    }
    case TextInputKind::Real: {
        const double d = ConvertStringToDouble(input.buffer, false, failed);
        SetReal(&v, failed ? 0 : d);
        break;
    }
    case TextInputKind::Text:
        // v owns the new string reference until the release after the write.
        v.pRefString = RefString_Create(input.buffer);
        v.flags = 0;
        v.kind = VALUE_STRING;
        break;
    }
    WriteDbgRef(input.ref, &v);
    RELEASE_RValue(&v);
}

void DrawCheckBox(DebugCheckBox& box, const char* id)
{
    Resolved r(box.ref);
    const bool ok = r.ok && ReadsAsBool(r.value);
    // The state is derived from the reference again in each frame, so a change made by script
    // shows up and a failed read shows an empty box.
    box.state = ok && BOOL_RValue(&r.value);
    ImGui::BeginDisabled(!ok);
    if (ImGui::Checkbox(id, &box.state) && ok) {
        RValue v;
        SetBool(&v, box.state);
        WriteDbgRef(box.ref, &v);
    }
    ImGui::EndDisabled();
}

// ColorEdit3 edits only the first three components. The fourth passes through unchanged, so
// picking a colour keeps the alpha that was read.
void DrawColour(DebugControl& control, const char* id)
{
    Resolved r(control.ref);
    const bool ok = r.ok && ReadsAsInt32(r.value);
    float rgba[4];
    ColourComponents(ok ? INT32_RValue(&r.value) : -1, rgba);
    ImGui::BeginDisabled(!ok);
    if (ImGui::ColorEdit3(id, rgba, ImGuiColorEditFlags_NoOptions) && ok) {
        RValue v;
        SetInt64(&v, ColourValue(rgba, rgba[3]));
        WriteDbgRef(control.ref, &v);
    }
    ImGui::EndDisabled();
}

bool Callable(const DbgRef* ref)
{
    Resolved r(ref);
    return r.ok && RValue_IsCallable(&r.value);
}

// Resolves the reference again at the press, because the value Callable looked at was released
// when it returned.
void QueueCall(const DbgRef* ref)
{
    Resolved r(ref);
    if (r.ok) Debug_QueueCall(&r.value);
}

void DrawButton(DebugButton& button)
{
    const bool callable = Callable(button.ref);
    ImGui::BeginDisabled(!callable);
    if (ImGui::Button(button.name.c_str(), ImVec2(float(button.width), float(button.height))) && callable)
        QueueCall(button.ref);
    ImGui::EndDisabled();
}

// The sprite and frame a sprite control shows, with the texture of its
// entry; false when either reference fails or the sprite has no entry.
struct SpriteFrame {
    CSprite* sprite = nullptr;
    int32_t frame = 0;
    const QXTPageEntry* entry = nullptr;
    RTexture* texture = nullptr;
    // The size on screen, taken from the control where it sets one and otherwise from the entry's
    // crop.
    float width = 0, height = 0;
};

// The texture may still be null when this answers true, so callers test it before drawing.
bool FindSpriteFrame(const DebugSprite& control, SpriteFrame& out)
{
    Resolved sprite(control.spriteRef), frame(control.frameRef);
    if (!sprite.ok || !frame.ok || !ReadsAsInt32(sprite.value) || !ReadsAsInt32(frame.value)) return false;
    out.sprite = Sprite_Data(INT32_RValue(&sprite.value));
    // A bitmap sprite has one page entry a frame, whether the game file's
    // pages hold it or it was made at run time; the entries of other kinds
    // are not frames.
    if (!out.sprite || out.sprite->m_type != SPRITE_BITMAP || !out.sprite->m_pageEntries) return false;
    const int32_t entries = out.sprite->m_numFrames;
    if (entries <= 0) return false;
    out.frame = SpriteFrameShown(INT32_RValue(&frame.value), out.sprite->m_numFrames, entries);
    out.entry = out.sprite->m_pageEntries[out.frame];
    // A crop width of zero would divide by zero in the height below.
    if (!out.entry || out.entry->CropWidth <= 0) return false;
    out.texture = GR_Texture_Get(out.entry->tp, false, false, false, true);
    out.width = control.width > 0 ? float(control.width) : float(out.entry->CropWidth);
    // Without a height of its own the control keeps the crop's proportions: a width of 100 for a
    // 50 by 20 crop gives 100 * 20 / 50 = 40. The float width comes first, so no step is an
    // integer division.
    out.height = control.height > 0 ? float(control.height) : out.width * out.entry->CropHeight / out.entry->CropWidth;
    return true;
}

void DrawSprite(DebugSprite& control)
{
    SpriteFrame f;
    if (!FindSpriteFrame(control, f)) return;
    ImGui::Text("%s - frame %d/%d", f.sprite->m_name ? f.sprite->m_name : "", f.frame, f.sprite->m_numFrames);
    if (!f.texture || !f.texture->texture) return;
    const ImVec2 start = ImGui::GetCursorPos();
    // The entry's offset moves only the picture. The cursor is set from start again afterwards, so
    // the offset does not shift the controls that follow.
    ImGui::SetCursorPos(ImVec2(start.x + f.entry->XOffset, start.y + f.entry->YOffset));
    // Texel sizes turn page pixels into ImGui's 0 to 1 coordinates: with a texelWidth of 1/1024, x
    // = 256 becomes 0.25.
    const float u = f.texture->texelWidth, v = f.texture->texelHeight;
    ImGui::Image(f.texture->texture, ImVec2(f.width, f.height), ImVec2(f.entry->x * u, f.entry->y * v),
                 ImVec2((f.entry->x + f.entry->CropWidth) * u, (f.entry->y + f.entry->CropHeight) * v));
    ImGui::SetCursorPos(ImVec2(start.x + f.width, start.y + f.height));
}

// The lowest byte is red and the highest alpha: 0x800000FF gives (1, 0, 0, 0.502).
ImVec4 Unpacked(uint32_t colour)
{
    return ImVec4(float(colour & 0xFF) / 255, float((colour >> 8) & 0xFF) / 255, float((colour >> 16) & 0xFF) / 255,
                  float(colour >> 24) / 255);
}

// Draws nothing, not even a disabled button, unless the reference is callable and the frame has a
// texture. The chosen part of the crop is stretched to the full control size.
void DrawSpriteButton(DebugSpriteButton& control)
{
    if (!Callable(control.ref)) return;
    SpriteFrame f;
    if (!FindSpriteFrame(control, f) || !f.texture || !f.texture->texture) return;
    const QXTPageEntry& e = *f.entry;
    // Zero or less means the whole crop, and the result is limited to what remains right of
    // partLeft: with a crop of 64, a left of 48 and a width of 32, min(32, 16) gives 16. The
    // height follows the same rule.
    const float partWidth = std::min(float(control.partWidth > 0 ? control.partWidth : e.CropWidth),
                                     float(e.CropWidth - control.partLeft));
    const float partHeight = std::min(float(control.partHeight > 0 ? control.partHeight : e.CropHeight),
                                      float(e.CropHeight - control.partTop));
    const ImVec2 start = ImGui::GetCursorPos();
    float dx = e.XOffset, dy = e.YOffset;
    // The button moves by the part's place in the crop, so a part appears where it would lie in
    // the whole frame.
    if (control.partLeft <= e.CropWidth) dx += float(control.partLeft);
    if (control.partTop <= e.CropHeight) dy += float(control.partTop);
    ImGui::SetCursorPos(ImVec2(start.x + dx, start.y + dy));
    const float u = f.texture->texelWidth, v = f.texture->texelHeight;
    const float left = float(e.x + control.partLeft), top = float(e.y + control.partTop);
    // ImageButton derives its ID from the texture, which several buttons can share, so the name is
    // pushed to tell them apart.
    ImGui::PushID(control.name.c_str());
    // The -1 asks for the style's own frame padding.
    const bool pressed = ImGui::ImageButton(f.texture->texture, ImVec2(f.width, f.height), ImVec2(left * u, top * v),
                                            ImVec2((left + partWidth) * u, (top + partHeight) * v), -1,
                                            Unpacked(control.background), Unpacked(control.tint));
    ImGui::PopID();
    ImGui::SetCursorPos(ImVec2(start.x + f.width, start.y + f.height));
    if (pressed) QueueCall(control.ref);
}

// Dear ImGui 1.86 has no separator with a title: the title sits at its
// alignment on a line of its own between two separators.
void DrawTextSeparator(DebugTextSeparator& line)
{
    // A bound reference takes precedence over the fixed name.
    const std::string text = line.ref ? ShownText(line.ref) : line.name;
    ImGui::Separator();
    const float room = ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize(text.c_str()).x;
    // Alignment is a fraction of the free room: with 200 pixels free, 0.5 moves the title by 100.
    // A title wider than the region stays at the left.
    if (room > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + room * line.alignment);
    ImGui::TextUnformatted(text.c_str());
    ImGui::Separator();
}

// Draws one row. A control that is not full width puts its name in the first column and itself in
// the second; a sprite button is exempt from both the name and the column moves.
void DrawControl(DebugControl& control)
{
    char label[40];
    if (control.fullWidth == 0 && control.kind != DebugNodeKind::SpriteButton) {
        ImGui::TextUnformatted(control.name.c_str());
        ImGui::NextColumn();
    }
    const char* id = HiddenLabel(label, &control);
    switch (control.kind) {
    case DebugNodeKind::Slider: DrawSlider(static_cast<DebugSlider&>(control), id); break;
    case DebugNodeKind::SliderInt: DrawSliderInt(static_cast<DebugSlider&>(control), id); break;
    case DebugNodeKind::DropDown: DrawDropDown(static_cast<DebugDropDown&>(control), id); break;
    case DebugNodeKind::Watch: ImGui::TextUnformatted(ShownText(control.ref).c_str()); break;
    case DebugNodeKind::SameLine: ImGui::SameLine(); break;
    case DebugNodeKind::Button: DrawButton(static_cast<DebugButton&>(control)); break;
    case DebugNodeKind::Sprite: DrawSprite(static_cast<DebugSprite&>(control)); break;
    case DebugNodeKind::SpriteButton: DrawSpriteButton(static_cast<DebugSpriteButton&>(control)); break;
    case DebugNodeKind::TextInput: DrawTextInput(static_cast<DebugTextInput&>(control), id); break;
    case DebugNodeKind::CheckBox: DrawCheckBox(static_cast<DebugCheckBox&>(control), id); break;
    case DebugNodeKind::Colour: DrawColour(control, id); break;
    case DebugNodeKind::Text:
        // The temporary text lives until the end of this full expression, so its pointer is valid
        // for the call.
        ImGui::TextUnformatted(control.ref ? ShownText(control.ref).c_str() : control.name.c_str());
        break;
    case DebugNodeKind::TextSeparator: DrawTextSeparator(static_cast<DebugTextSeparator&>(control)); break;
    default: break;
    }
    // Has to repeat the condition at the top: a row that advanced once but not twice would leave
    // the next one starting in the wrong column.
    if (control.fullWidth == 0 && control.kind != DebugNodeKind::SpriteButton) ImGui::NextColumn();
}

// The references whose values Copy and Paste carry: the one bound
// reference, or a sprite's two.
template <typename Visit>
void EachCopiedRef(const DebugControl& control, Visit visit)
{
    switch (control.kind) {
    case DebugNodeKind::Slider:
    case DebugNodeKind::SliderInt:
    case DebugNodeKind::DropDown:
    case DebugNodeKind::TextInput:
    case DebugNodeKind::CheckBox:
    case DebugNodeKind::Colour: visit(control.ref); break;
    case DebugNodeKind::Sprite:
    case DebugNodeKind::SpriteButton:
        // Both kinds keep their two references in the DebugSprite part, so one cast serves them. A
        // sprite button's own ref, the thing it calls, is not carried.
        visit(static_cast<const DebugSprite&>(control).spriteRef);
        visit(static_cast<const DebugSprite&>(control).frameRef);
        break;
    default: break;
    }
}

// Controls whose references share a name share one key, and the later one replaces the earlier.
void CopySection(const DebugSection& section)
{
    json_object* object = json_object_new_object();
    for (const auto& control : section.controls)
        EachCopiedRef(*control, [&](const DbgRef* ref) {
            Resolved r(ref);
            // A true ok implies that ref is not null, so its name can be read. The object takes
            // ownership of the encoded value.
            if (r.ok) json_object_object_add(object, ref->name.c_str(), EncodeValue(ref->name.c_str(), &r.value));
        });
    // The text belongs to the JSON object, so it is handed over before the object and its members
    // are released.
    Platform_SetClipboardText(json_object_to_json_string_ext(object, JSON_C_TO_STRING_PRETTY));
    json_object_put(object);
}

void PasteSection(const DebugSection& section)
{
    std::string text;
    if (!Platform_ClipboardHasText() || !Platform_GetClipboardText(text)) return;
    json_object* parsed = json_tokener_parse(text.c_str());
    // Text that does not parse, or JSON that is not an object, changes nothing.
    if (parsed && json_object_is_type(parsed, json_type_object)) {
        json_object_object_foreach(parsed, key, member)
        {
            // Any control whose reference has the key's name receives the value; a key that
            // matches none is skipped.
            for (const auto& control : section.controls)
                EachCopiedRef(*control, [&](const DbgRef* ref) {
                    if (!ref || ref->name != key) return;
                    RValue v;
                    SetUndefined(&v);
                    json_parse_ext(&v, nullptr, member);
                    WriteDbgRef(ref, &v);
                    RELEASE_RValue(&v);
                });
        }
    }
    if (parsed) json_object_put(parsed);
}

void DrawSection(DebugSection& section)
{
    // Overlap lets the Copy and Paste buttons, drawn on top of the header, take their own clicks.
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_AllowItemOverlap;
    // DefaultOpen counts only the first time ImGui meets the header; after that ImGui remembers
    // what the user chose.
    if (section.open) flags |= ImGuiTreeNodeFlags_DefaultOpen;
    const bool open = ImGui::CollapsingHeader(section.name.c_str(), flags);
    // Both buttons are 60 wide: Copy runs from 122 to 62 short of the right edge and Paste from 60
    // to the edge, which leaves a gap of 2.
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 122);
    if (ImGui::Button("Copy##foo", ImVec2(60, 20))) CopySection(section);
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 60);
    if (ImGui::Button("Paste##foo", ImVec2(60, 20))) PasteSection(section);
    // Comes after the buttons so that they also work on a closed section.
    if (!open) return;
    int32_t previous = 1;
    for (const auto& control : section.controls) {
        ImGui::PushID(control->id);
        const int32_t full = control->fullWidth & section.layoutMask;
        // Columns is called only when the masked width changes. With a mask of 1 and widths 1, 0,
        // 0, 1, the second control switches to two columns and the fourth back to one. The initial
        // previous of 1 stands for the single column a section starts in.
        if (full != (previous & section.layoutMask)) ImGui::Columns(full ? 1 : 2, nullptr, true);
        previous = full;
        DrawControl(*control);
        ImGui::PopID();
    }
    // Returns to one column, or the next section's header would be drawn inside a column.
    ImGui::Columns(1);
}

void DrawView(DebugView& view)
{
    // Both coordinates at -1 leave the placing to ImGui. Position and size apply once, so the user
    // can move and resize the window afterwards.
    if (view.x != -1 || view.y != -1) ImGui::SetNextWindowPos(ImVec2(float(view.x), float(view.y)), ImGuiCond_Once);
    ImGui::SetNextWindowSize(ImVec2(float(view.width), float(view.height)), ImGuiCond_Once);
    ImGui::SetNextWindowCollapsed(view.collapsed);
    if (!view.visible) return;
    char title[256];
    // The address keeps views with equal names separate windows, and the 200-character limit
    // leaves room for it in the title.
    snprintf(title, sizeof title, "%.200s##%p", view.name.c_str(), static_cast<void*>(&view));
    // Passing the flag gives the window a close button, which clears visible.
    if (ImGui::Begin(title, &view.visible) && !ImGui::IsWindowCollapsed()) {
        ImGui::BeginChild("##Sections");
        for (auto& section : view.sections) {
            ImGui::PushID(section->id);
            DrawSection(*section);
            ImGui::PopID();
        }
        ImGui::EndChild();
    }
    // Reads back what the user did, since the flag is applied again before the next Begin. It has
    // to come before End, while this window is still the current one.
    view.collapsed = ImGui::IsWindowCollapsed();
    // ImGui requires End after Begin whatever Begin returned, so it stays outside the condition.
    ImGui::End();
}

} // namespace
} // namespace debug_view_window

QBDebugViewWindow::QBDebugViewWindow() : QBOverlayWindow("DebugView", 256)
{
    // The "Views" menu shows and hides each view.
    g_DrawViewsMenuItems = [] {
        // The views are fetched whenever the menu is drawn, so the menu follows the current list.
        for (auto& view : DebugViewsForDrawing().views) {
            ImGui::PushID(view->id);
            // Choosing the item flips visible directly, the same flag that DrawView tests and the
            // close button clears.
            ImGui::MenuItem(view->name.c_str(), nullptr, &view->visible);
            ImGui::PopID();
        }
    };
}

void QBDebugViewWindow::Draw()
{
    for (auto& view : DebugViewsForDrawing().views) debug_view_window::DrawView(*view);
}
