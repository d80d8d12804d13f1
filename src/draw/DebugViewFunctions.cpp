/*
 * Lets scripts build debug views, sections and controls, and make the references that tie a
 * control to a variable. ref_create turns an owner and a variable, or an existing reference, into
 * a handle; the control functions read such handles through RefArg and pass them to the Debug_
 * calls. Most return the new item as a pointer, which the delete, exists and set functions take
 * back. A null pointer stands for nothing made. AtLeast guards the functions with optional
 * arguments, so their bodies can read the required ones without checking.
 */
#include "draw/DebugViewFunctions.h"

#include <cfloat>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/Error.h"
#include "core/LoadSave.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/Saturate.h"
#include "core/ValueText.h"
#include "core/VariableSlots.h"
#include "debug/DebugViews.h"
#include "debug/GraphicsPerf.h"
#include "object/WithIterator.h"
#include "vm/ArgumentReaders.h"
#include "vm/BuiltinVariables.h"
#include "vm/Calls.h"
#include "vm/FunctionTable.h"
#include "vm/VariableTable.h"

namespace debug_view_functions {
namespace {

// Type words found in the upper 32 bits of a reference value, to be compared with what RefType
// returns.
constexpr uint32_t kRefTypeObject = 0x1000000;
constexpr uint32_t kRefTypeScript = 0x1000005;
constexpr uint32_t kRefTypeInstance = 0x4000001;

// An explicit undefined counts as left out, so a script can skip a middle argument and still give
// a later one. The count is tested first, so nothing past the end of args is read.
bool Supplied(int argc, RValue* args, int index) { return argc > index && args[index].Kind() != VALUE_UNDEFINED; }

// Made unsigned before the shift, so the top bit is not smeared; the lower half, which holds the
// index, drops away.
uint32_t RefType(const RValue& value) { return uint32_t(uint64_t(value.v64) >> 32); }
bool IsDbgRef(const RValue& value) { return value.Kind() == VALUE_REF && RefType(value) == kRefTypeDbgRef; }

void SetPointer(RValue& result, void* pointer)
{
    result.ptr = pointer;
    result.flags = 0;
    result.kind = VALUE_PTR;
}

// The check RefArg and dbg_sprite give the argument reader: a reference is live when the table has
// an entry at its index.
bool LiveRef(int32_t index) { return DbgRef_At(index) != nullptr; }

// A debug reference argument (or a plain index); one past the table raises
// the reader's error, a negative one is -1 and makes no control.
int32_t RefArg(RValue* args, int index)
{
    // This read only sorts out negative indices. The value returned comes from the second read,
    // which is held against the table's count.
    const int32_t ref = QXGetRef(args, index, kRefTypeDbgRef, LiveRef, true, false);
    if (ref < 0) return -1;
    // References are never deleted: every index below the count names one.
    return QXGetRef(args, index, kRefTypeDbgRef, DbgRef_Count(), static_cast<void* const*>(nullptr), false, false);
}

const char* LabelArg(int argc, RValue* args, int index)
{
    // Null tells the Debug_ calls that no label was given, which differs from an empty one.
    return Supplied(argc, args, index) ? QXGetString(args, index) : nullptr;
}

double RealArg(int argc, RValue* args, int index, double fallback)
{
    return Supplied(argc, args, index) ? QXGetReal(args, index) : fallback;
}

int32_t IntArg(int argc, RValue* args, int index, int32_t fallback)
{
    return Supplied(argc, args, index) ? QXGetInt32(args, index) : fallback;
}

// Makes one control per reference the first argument names (one, or each
// element of an array of them); the result is the last one made.
template <typename MakeOne>
void PerRef(RValue& result, RValue* args, MakeOne make)
{
    // Stays null for an empty or null array, so the script then gets a null pointer. Controls are
    // made in array order, and the last result counts even if it is null.
    void* last = nullptr;
    if (args[0].Kind() == VALUE_ARRAY) {
        if (RefDynamicArrayOfRValue* array = args[0].pRefArray)
            for (int32_t i = 0; i < array->m_length; ++i) last = make(RefArg(array->m_pItems, i));
    } else {
        last = make(RefArg(args, 0));
    }
    SetPointer(result, last);
}

void F_DebugView(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The name and the flag are read without a check, so the registration must keep its minimum of
    // two arguments.
    SetPointer(result, Debug_AddView(QXGetString(args, 0), QXGetBool(args, 1), IntArg(argc, args, 2, -1),
                                     IntArg(argc, args, 3, -1), IntArg(argc, args, 4, 500), IntArg(argc, args, 5, 400)));
}

void F_DebugSection(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetPointer(result, Debug_AddSection(QXGetString(args, 0), Supplied(argc, args, 1) ? QXGetBool(args, 1) : true));
}

void F_DebugSlider(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const double minimum = RealArg(argc, args, 1, DBL_MIN), maximum = RealArg(argc, args, 2, DBL_MAX);
    const char* label = LabelArg(argc, args, 3);
    const double step = RealArg(argc, args, 4, -1);
    // Range, label and step are read once, before the loop, so an array of references gives
    // controls that differ only in the variable they show.
    PerRef(result, args, [&](int32_t ref) { return Debug_AddSlider(label, ref, minimum, maximum, step); });
}

void F_DebugSliderInt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Bounds and step are read as reals and narrowed by TruncSaturated32 instead of being read as
    // integers straight away.
    const int minimum = TruncSaturated32(RealArg(argc, args, 1, 0));
    const int maximum = TruncSaturated32(RealArg(argc, args, 2, 0));
    const char* label = LabelArg(argc, args, 3);
    const int step = TruncSaturated32(RealArg(argc, args, 4, -1));
    PerRef(result, args, [&](int32_t ref) { return Debug_AddSliderInt(label, ref, minimum, maximum, step); });
}

// Two forms share this name. With an array second, its elements are the values and an optional
// third array gives the texts shown. With anything else second, its string describes the entries
// and is passed on whole.
void F_DebugDropDown(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Set first, because the error path below returns without making a control.
    SetPointer(result, nullptr);
    const bool third = Supplied(argc, args, 2);
    if (args[1].Kind() == VALUE_ARRAY) {
        RefDynamicArrayOfRValue* values = args[1].pRefArray;
        const int count = values ? values->m_length : 0;
        RefDynamicArrayOfRValue* labels = third && args[2].Kind() == VALUE_ARRAY ? args[2].pRefArray : nullptr;
        // The fourth argument wins as the label; a third one that is not an array serves as the
        // label only when there is no fourth.
        const char* label = Supplied(argc, args, 3) ? QXGetString(args, 3)
                            : third && !labels     ? QXGetString(args, 2)
                                                   : nullptr;
        std::vector<std::string> texts;
        // A values entry without a matching label shows its own text: values 1, 2, 3 with labels
        // "One" and "Two" give "One", "Two", "3".
        for (int i = 0; i < count; ++i)
            texts.emplace_back(labels && i < labels->m_length ? QXGetString(labels->m_pItems, i)
                                                              : QXGetString(values->m_pItems, i));
        // The pointers are taken only once texts is complete. A growing vector moves its strings,
        // and the characters of short ones move with them, so earlier pointers would dangle. They
        // hold until this function returns.
        std::vector<const char*> names;
        for (const std::string& text : texts) names.push_back(text.c_str());
        PerRef(result, args, [&](int32_t ref) {
            return Debug_AddDropDown(label, ref, count, names.data(), values ? values->m_pItems : nullptr);
        });
        return;
    }
    // Copied, so the entries do not depend on the reader's buffer while further arguments are
    // read.
    const std::string entries = QXGetString(args, 1);
    const char* label = LabelArg(argc, args, 3);
    if (third) {
        if (args[2].Kind() == VALUE_ARRAY) {
            QXError("dbg_drop_down :: when value array is not provided, label array is not supported.");
            return;
        }
        // In this form the third argument is the label and replaces a fourth, the reverse of the
        // array form.
        label = QXGetString(args, 2);
    }
    PerRef(result, args, [&](int32_t ref) { return Debug_AddDropDown(label, ref, entries.c_str()); });
}

void F_DebugWatch(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* label = LabelArg(argc, args, 1);
    PerRef(result, args, [&](int32_t ref) { return Debug_AddWatch(label, ref); });
}

void F_DebugTextInput(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* label = LabelArg(argc, args, 1);
    // A std::string keeps the text alive for every control the loop makes.
    const std::string kind = Supplied(argc, args, 2) ? QXGetString(args, 2) : "s";
    PerRef(result, args, [&](int32_t ref) { return Debug_AddTextInput(label, ref, kind.c_str()); });
}

void F_DebugCheckBox(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* label = LabelArg(argc, args, 1);
    PerRef(result, args, [&](int32_t ref) { return Debug_AddCheckBox(label, ref); });
}

void F_DebugColour(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* label = LabelArg(argc, args, 1);
    PerRef(result, args, [&](int32_t ref) { return Debug_AddColour(label, ref); });
}

// dbg_text and dbg_text_separator: a reference (or an array of them) shows
// the variable, any other value its text.
template <typename MakeOne>
void TextControl(RValue& result, RValue* args, MakeOne make)
{
    // An array is always taken as references, so an array of plain strings goes to the reference
    // reader too. The maker gets either null text and a reference, or text and -1.
    if (args[0].Kind() == VALUE_ARRAY || IsDbgRef(args[0]))
        PerRef(result, args, [&](int32_t ref) { return make(nullptr, ref); });
    else
        SetPointer(result, make(QXGetString(args, 0), -1));
}

void F_DebugText(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    TextControl(result, args, [](const char* text, int32_t ref) { return Debug_AddText(text, ref); });
}

void F_DebugTextSeparator(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int alignment = IntArg(argc, args, 1, 0);
    TextControl(result, args,
                [&](const char* text, int32_t ref) { return Debug_AddTextSeparator(text, ref, alignment); });
}

void F_DebugSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* label = LabelArg(argc, args, 2);
    const int width = IntArg(argc, args, 3, -1), height = IntArg(argc, args, 4, -1);
    void* last = nullptr;
    // Two arrays are paired by position, one control per pair, all with the same label and size.
    if (args[0].Kind() == VALUE_ARRAY && args[1].Kind() == VALUE_ARRAY && args[0].pRefArray && args[1].pRefArray) {
        RefDynamicArrayOfRValue* sprites = args[0].pRefArray;
        RefDynamicArrayOfRValue* frames = args[1].pRefArray;
        // The shorter array sets the number: five sprites and three frames make three controls.
        const int32_t count = sprites->m_length < frames->m_length ? sprites->m_length : frames->m_length;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t sprite = QXGetRef(sprites->m_pItems, i, kRefTypeDbgRef, LiveRef, true, true);
            const int32_t frame = QXGetRef(frames->m_pItems, i, kRefTypeDbgRef, LiveRef, true, true);
            // Keeps the last control that was really made, where PerRef would let a final null
            // replace it.
            if (DebugControl* made = Debug_AddSprite(label, sprite, frame, width, height)) last = made;
        }
    } else {
        last = Debug_AddSprite(label, RefArg(args, 0), RefArg(args, 1), width, height);
    }
    SetPointer(result, last);
}

// A button's function argument as a debug reference: a callable value is
// kept in a new global "@@DbgRef<n>@@" and referred to there. -1 (with the
// error raised for a value that is not callable) when there is none.
int32_t FunctionRef(RValue* args, int index, const char* notCallable)
{
    RValue& value = args[index];
    const RValueKind kind = RValueKind(value.Kind());
    // A script reference is a function to be stored, while other references are taken to be debug
    // references already.
    const bool scriptAsset = kind == VALUE_REF && RefType(value) == kRefTypeScript;
    // Plain numbers are let in because a function can be given by its index; RValue_IsCallable
    // then decides.
    if (kind == VALUE_REAL || kind == VALUE_OBJECT || kind == VALUE_INT32 || kind == VALUE_INT64 || scriptAsset) {
        if (!RValue_IsCallable(&value)) {
            QXError("%s", notCallable);
            return -1;
        }
        // The fixed text takes 10 characters and an int at most 11, so with the terminator 22 of
        // the 40 bytes are used.
        char name[40];
        snprintf(name, sizeof name, "@@DbgRef%d@@", DebugViews_NextFunctionNumber());
        const int slot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, name);
        // A debug reference names a variable, not a value, so the function needs one to live in.
        // Each call takes a new number, which keeps two buttons from sharing a variable; the
        // global stays after this call.
        Variable_SetValue_Direct(pGlobal, slot, ARRAY_INDEX_NO_INDEX, &value);
        return Debug_CreateRef(name, pGlobal, slot, -1);
    }
    // References of other types end up here as well, and are left to the checks in RefArg.
    if (kind == VALUE_REF) return RefArg(args, index);
    // Other kinds, such as a string or undefined, give -1 with no error raised here.
    return -1;
}

void F_DebugAddButton(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetPointer(result, nullptr);
    // Copied because more arguments are read before the label is used.
    const std::string label = QXGetString(args, 0);
    const int32_t ref = FunctionRef(args, 1, "argument 1 needs to be function");
    const int width = IntArg(argc, args, 2, 150), height = IntArg(argc, args, 3, 25);
    // Without a usable function no button is made and the null pointer set above stands.
    if (ref >= 0) SetPointer(result, Debug_AddButton(label.c_str(), ref, width, height));
}

void F_DebugAddSpriteButton(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetPointer(result, nullptr);
    const int32_t call = FunctionRef(args, 0, "argument 0 needs to be function");
    // Leaves before the sprite and frame are read, so a bad function raises no further errors
    // about them.
    if (call < 0) return;
    const int32_t sprite = RefArg(args, 1), frame = RefArg(args, 2);
    // Defaults for arguments 3 to 10, in order. The last two are bit patterns held as signed
    // numbers and turned back when passed on: the final one is -1 here and 0xFFFFFFFF in the call.
    static constexpr int32_t kDefaults[8] = {0, 0, 0, 0, 0, 0, int32_t(0xFF000000u), int32_t(0xFFFFFFFFu)};
    int32_t n[8];
    for (int i = 0; i < 8; ++i) n[i] = IntArg(argc, args, 3 + i, kDefaults[i]);
    SetPointer(result, Debug_AddSpriteButton(nullptr, call, sprite, frame, n[0], n[1], n[2], n[3], n[4], n[5],
                                             uint32_t(n[6]), uint32_t(n[7])));
}

void F_DebugSameLine(RValue& result, CInstance*, CInstance*, int, RValue*) { SetPointer(result, Debug_AddSameLine()); }

void F_DebugAddFont(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetUndefined(&result);
    const std::string name = QXGetString(args, 0);
    const int size = IntArg(argc, args, 1, 8), glyphs = IntArg(argc, args, 2, -1);
    uint32_t length = 0;
    // A file in the save area hides one of the same name in the bundle. If neither has it, bytes
    // is null and the call ends quietly.
    char* bytes = LoadSave::SaveFileExists(name.c_str())     ? LoadSave::ReadSaveFile(name.c_str(), &length)
                  : LoadSave::BundleFileExists(name.c_str()) ? LoadSave::ReadBundleFile(name.c_str(), &length)
                                                             : nullptr;
    if (!bytes) return;
    // The vector takes its own copy of the bytes, so the loaded buffer can be freed straight
    // after.
    Debug_AddFont(std::vector<uint8_t>(bytes, bytes + length), size, glyphs);
    MemoryManager::Free(bytes);
}

// The delete, exists and set functions: false unless given a pointer.
template <bool (*Op)(const void*)>
void F_PointerOp(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The kind is tested before ptr is read, so a number or string never reaches Op as an address.
    // Op is a template argument, which gives each script name its own function without a lookup.
    SetBool(&result, argc >= 1 && args[0].Kind() == VALUE_PTR && Op(args[0].ptr));
}

void F_DebugGetGamepadInput(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Gives -1 while the debug gamepad is off, -3 when it is on but its index is negative, and
    // otherwise the index itself.
    const int32_t pad = !GraphicsPerf::ms_debugGamepadEnable   ? -1
                        : GraphicsPerf::ms_debugGamepadIndex < 0 ? -3
                                                                 : GraphicsPerf::ms_debugGamepadIndex;
    SetReal(&result, pad);
}

void F_IsMouseOverDebugOverlay(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetBool(&result, GraphicsPerf::IsMouseOverDebugOverlay());
}

void F_IsKeyboardUsedDebugOverlay(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetBool(&result, GraphicsPerf::IsKeyboardDebugOverlay());
}

int VariableSlot(const char* name)
{
    // Built-in names are looked up first; otherwise one of them would get an ordinary slot and the
    // reference would miss the built-in variable.
    const int builtin = Variable_BuiltIn_Find(name);
    return builtin >= 0 ? builtin : Code_Variable_FindAlloc_Slot_From_Name(nullptr, name);
}

// ref_create of a debug reference: a copy, a member by name, an element
// (fixed, or read from another reference each time).
int32_t DerivedRef(int argc, RValue* args)
{
    const int32_t base = RefArg(args, 0);
    // With nothing but the base, kDbgRefNoIndex asks for a copy rather than an element.
    if (argc < 2) return Debug_CreateRef(base, kDbgRefNoIndex);
    RValue& second = args[1];
    if (second.Kind() == VALUE_STRING)
        return Debug_CreateRef(base, VariableSlot(QXGetString(args, 1)), IntArg(argc, args, 2, -1));
    if (second.Kind() == VALUE_REF) {
        if (RefType(second) != kRefTypeDbgRef) {
            QXError("argument 1 invalid handle, expecting dbgref got %s", RefName(RefType(second)));
            return -1;
        }
        // The second reference is handed on as a reference and not read here, so the element can
        // change as its variable does.
        return Debug_CreateRef2(base, RefArg(args, 1));
    }
    // With a third argument that one is the element (a negative one: none).
    return Debug_CreateRef(base, argc >= 3 ? QXGetInt32(args, 2) : QXGetInt32(args, 1));
}

void F_DebugRef(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Stays undefined on each failure below; a handle is stored only at the end.
    SetUndefined(&result);
    int32_t made = -1;
    // A debug reference as first argument derives from that reference; anything else must lead to
    // an owner that holds variables.
    if (IsDbgRef(args[0])) {
        made = DerivedRef(argc, args);
    } else {
        // An owner needs the variable it refers to.
        if (argc < 2) {
            QXError("Illegal argument count expected at least %d got %d", 2, argc);
            return;
        }
        const uint32_t type = RefType(args[0]);
        // Only object and instance references can lead to an owner. The type word means nothing
        // for other kinds, so the kind is tested first.
        if (args[0].Kind() == VALUE_REF && type != kRefTypeObject && type != kRefTypeInstance) {
            QXError("argument 0 invalid handle, expecting dbgref got %s", RefName(type));
            return;
        }
        // An object value is the owner itself. A number or reference is resolved by
        // WithObj_FirstLive, which gets self and other as context and may find nothing.
        QXObjectBase* owner = args[0].Kind() == VALUE_OBJECT
                                  ? args[0].pObj
                                  : WithObj_FirstLive(QXGetInt32(args, 0), reinterpret_cast<QXObjectBase*>(self),
                                                      reinterpret_cast<QXObjectBase*>(other));
        if (!owner) {
            QXError("Unable to create a ref");
            return;
        }
        std::string name;
        int slot = -1;
        if (args[1].Kind() == VALUE_STRING) {
            name = QXGetString(args, 1);
            slot = VariableSlot(name.c_str());
        } else {
            // A second argument that is not a string is taken as a slot number, and the name is
            // looked up from it, because the reference needs both.
            slot = QXGetInt32(args, 1);
            name = Code_Variable_Find_Name(0, slot);
        }
        // A debug reference as third argument supplies the index through its variable; any other
        // value is a fixed index, with -1 for none.
        if (argc >= 3 && IsDbgRef(args[2]))
            made = Debug_CreateRefDBIndex(name.c_str(), owner, slot, RefArg(args, 2));
        else
            made = Debug_CreateRef(name.c_str(), owner, slot, IntArg(argc, args, 2, -1));
    }
    // A negative result means no reference was made, and it must not be wrapped up as a handle.
    if (made >= 0) SetRef(&result, kRefTypeDbgRef, made);
}

// The variadic names read their leading arguments unconditionally: a call
// with fewer is refused before any is read.
template <int Min, void (*Fn)(RValue&, CInstance*, CInstance*, int, RValue*)>
void AtLeast(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Needed because these names are registered with a count of -1, which leaves the check to this
    // wrapper.
    if (argc < Min) {
        // Every wrapped name gives a null pointer here, ref_create included, although ref_create
        // gives undefined when it fails later on.
        SetPointer(result, nullptr);
        QXError("Illegal argument count expected at least %d got %d", Min, argc);
        return;
    }
    Fn(result, self, other, argc, args);
}

} // namespace
} // namespace debug_view_functions

void AddDebugViewFunctions()
{
    using namespace debug_view_functions;
    // Each minimum matches the arguments its function reads without asking Supplied. If a function
    // starts to read one more, its number here must rise too.
    Function_Add("dbg_view", AtLeast<2, F_DebugView>, -1, true);
    Function_Add("dbg_section", AtLeast<1, F_DebugSection>, -1, true);
    Function_Add("dbg_slider", AtLeast<1, F_DebugSlider>, -1, true);
    Function_Add("dbg_slider_int", AtLeast<1, F_DebugSliderInt>, -1, true);
    Function_Add("dbg_drop_down", AtLeast<2, F_DebugDropDown>, -1, true);
    Function_Add("dbg_watch", AtLeast<1, F_DebugWatch>, -1, true);
    Function_Add("dbg_text_input", AtLeast<1, F_DebugTextInput>, -1, true);
    Function_Add("dbg_checkbox", AtLeast<1, F_DebugCheckBox>, -1, true);
    Function_Add("dbg_colour", AtLeast<1, F_DebugColour>, -1, true);
    Function_Add("dbg_color", AtLeast<1, F_DebugColour>, -1, true);
    Function_Add("dbg_text", F_DebugText, 1, true);
    Function_Add("dbg_text_separator", AtLeast<1, F_DebugTextSeparator>, -1, true);
    Function_Add("dbg_sprite", AtLeast<2, F_DebugSprite>, -1, true);
    Function_Add("dbg_button", AtLeast<2, F_DebugAddButton>, -1, true);
    // Three, since the function, the sprite and the frame are all read unconditionally.
    Function_Add("dbg_sprite_button", AtLeast<3, F_DebugAddSpriteButton>, -1, true);
    Function_Add("dbg_same_line", F_DebugSameLine, 0, true);
    Function_Add("dbg_add_font_glyphs", AtLeast<1, F_DebugAddFont>, -1, true);
    // The names from here to dbg_set_section share one template and differ only in the operation
    // they apply to the pointer.
    Function_Add("dbg_view_delete", F_PointerOp<Debug_DeleteView>, 1, true);
    Function_Add("dbg_section_delete", F_PointerOp<Debug_DeleteSection>, 1, true);
    Function_Add("dbg_control_delete", F_PointerOp<Debug_DeleteControl>, 1, true);
    Function_Add("dbg_view_exists", F_PointerOp<Debug_ViewExists>, 1, true);
    Function_Add("dbg_section_exists", F_PointerOp<Debug_SectionExists>, 1, true);
    Function_Add("dbg_control_exists", F_PointerOp<Debug_ControlExists>, 1, true);
    Function_Add("dbg_set_view", F_PointerOp<Debug_SetView>, 1, true);
    Function_Add("dbg_set_section", F_PointerOp<Debug_SetSection>, 1, true);
    Function_Add("dbg_get_gamepad_input", F_DebugGetGamepadInput, 0, true);
    Function_Add("is_mouse_over_debug_overlay", F_IsMouseOverDebugOverlay, -1, true);
    Function_Add("is_keyboard_used_debug_overlay", F_IsKeyboardUsedDebugOverlay, -1, true);
    Function_Add("ref_create", AtLeast<1, F_DebugRef>, -1, true);
}
