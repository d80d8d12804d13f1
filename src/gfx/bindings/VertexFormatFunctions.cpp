// The vertex-format script functions: begin, the add family, end, delete,
// get_info and exists. Misuse raises a script error and leaves the format
// being built as it was.
#include <iterator>

#include "core/Array.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "gfx/VertexBatch.h"
#include "gfx/VertexFormat.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"
#include "vm/StructRuntime.h"

namespace {

// A script builds a vertex format in steps: begin opens one, the adds append elements to it, and
// end closes it and hands back a reference to its id. The handlers keep no state of their own; the
// format being built and the finished ones live behind the VertexFormat calls, whose refusals
// become script errors here. With an id, get_info describes a finished format, exists tests for it
// and delete drops it. InitVertexFormats enters the handlers in the function table.
constexpr uint32_t REF_VERTEX_FORMAT = REFCAT_HANDLE << 24 | 3;

// Reports a refused add in the words of the function that was called.
void AddElement(const char* name, int32_t type, int32_t usage)
{
    // Success falls to the default and stays silent, as would a status not listed, so a new
    // refusal code needs its own case or the add would fail without a word.
    switch (VertexFormat_AddElement(type, usage)) {
    case VertexFormatStatus::NotBuilding: QXError("%s(): haven't started a new format.", name); break;
    case VertexFormatStatus::TooManyElements: QXError("%s(): Too many elements", name); break;
    case VertexFormatStatus::IllegalType: QXError("%s(): illegal types", name); break;
    case VertexFormatStatus::IllegalUsage: QXError("%s(): illegal usage", name); break;
    default: break;
    }
}

void F_VertexFormatBegin(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    // Set before the checks, so each way out leaves -1, a successful begin included; the script
    // gets its reference from vertex_format_end.
    SetReal(&result, -1.0);
    if (argc != 0) {
        QXError("vertex_format_begin(): Illegal argument count");
        return;
    }
    if (VertexFormat_Begin() == VertexFormatStatus::AlreadyBuilding)
        QXError("vertex_format_begin(): Can't start a new format, still creating another one.");
}

// The handlers made here ignore their arguments and differ only in what they pass on. The name is
// the spelling the script used: add_color and add_colour append the same element, but each reports
// errors under its own name.
#define SOLVANE_FIXED_ADD(handler, name, type, usage)                                  \
    void handler(RValue&, CInstance*, CInstance*, int, RValue*) { AddElement(name, type, usage); }

SOLVANE_FIXED_ADD(F_AddPosition, "vertex_format_add_position", VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION)
SOLVANE_FIXED_ADD(F_AddPosition3d, "vertex_format_add_position_3d", VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION)
SOLVANE_FIXED_ADD(F_AddColour, "vertex_format_add_colour", VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR)
SOLVANE_FIXED_ADD(F_AddColor, "vertex_format_add_color", VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR)
SOLVANE_FIXED_ADD(F_AddNormal, "vertex_format_add_normal", VERTEX_TYPE_FLOAT3, VERTEX_USAGE_NORMAL)
SOLVANE_FIXED_ADD(F_AddTextcoord, "vertex_format_add_textcoord", VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD)
SOLVANE_FIXED_ADD(F_AddTexcoord, "vertex_format_add_texcoord", VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD)
#undef SOLVANE_FIXED_ADD

void F_AddCustom(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Type comes first and usage second. Neither is range-checked here; a bad one comes back as a
    // status from VertexFormat_AddElement.
    AddElement("vertex_format_add_custom", QXGetInt32(args, 0), QXGetInt32(args, 1));
}

void F_VertexFormatEnd(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    int32_t id = 0;
    if (VertexFormat_End(id) != VertexFormatStatus::Ok) {
        QXError("vertex_format_end(): Can't end format, you haven't started one yet.");
        return;
    }
    // The same constant is passed to QXGetRef in get_info, so the two must stay in step. In it the
    // shift binds tighter than the bar: the category starts at bit 24 and the 3 sits in the low
    // bits.
    SetRef(&result, REF_VERTEX_FORMAT, id);
}

void F_VertexFormatDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // What is batched may use the format: it is drawn while the format lives.
    Graphics::Flush();
    VertexFormat_Delete(static_cast<int32_t>(QXGetUint32(args, 0)));
}

void F_VertexFormatGetInfo(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const VertexFormat* format =
        GetVertexFormat(QXGetRef(args, 0, REF_VERTEX_FORMAT, nullptr, true, true));
    // Leaves before result is touched; once a format is found, the old value is released so that
    // the struct can take its place.
    if (!format) return;
    RELEASE_RValue(&result);
    QXObjectBase* info = JS_NewPlainStruct(&result);
    info->Add("stride", double(format->stride), 0);
    info->Add("num_elements", double(format->element_count), 0);
    RValue elements;
    // An array value put together by hand; the loop fills it so that entry i describes
    // format->elements[i].
    elements.pRefArray = ARRAY_RefAlloc();
    elements.flags = 0;
    elements.kind = VALUE_ARRAY;
    for (int32_t i = 0; i < format->element_count; ++i) {
        const VertexElement& e = format->elements[i];
        RValue item;
        QXObjectBase* entry = JS_NewPlainStruct(&item);
        entry->Add("usage", double(e.usage), 0);
        entry->Add("type", double(e.type), 0);
        entry->Add("size", double(VertexFormat::GetTypeSize(e.type)), 0);
        entry->Add("offset", double(e.offset), 0);
        SET_RValue_Array(&elements, &item, nullptr, i);
        // Released only after the array has been given it; the other way round, the array would
        // receive a released value.
        RELEASE_RValue(&item);
    }
    info->Add("elements", elements, 0);
    RELEASE_RValue(&elements);
}

void F_VertexFormatExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Reads the id as a number, as delete does, where get_info goes through QXGetRef; a null
    // lookup gives false.
    SetBool(&result, GetVertexFormat(static_cast<int32_t>(QXGetUint32(args, 0))) != nullptr);
}

} // namespace

void InitVertexFormats()
{
    // The number is the argument count and has to cover what the handler reads: 2 for add_custom,
    // which reads args 0 and 1.
    Function_Add("vertex_format_begin", F_VertexFormatBegin, 0, true);
    Function_Add("vertex_format_add_position", F_AddPosition, 0, true);
    Function_Add("vertex_format_add_position_3d", F_AddPosition3d, 0, true);
    Function_Add("vertex_format_add_colour", F_AddColour, 0, true);
    Function_Add("vertex_format_add_color", F_AddColor, 0, true);
    Function_Add("vertex_format_add_normal", F_AddNormal, 0, true);
    Function_Add("vertex_format_add_textcoord", F_AddTextcoord, 0, true);
    Function_Add("vertex_format_add_texcoord", F_AddTexcoord, 0, true);
    Function_Add("vertex_format_add_custom", F_AddCustom, 2, true);
    Function_Add("vertex_format_end", F_VertexFormatEnd, 0, true);
    Function_Add("vertex_format_delete", F_VertexFormatDelete, 1, true);
    Function_Add("vertex_format_get_info", F_VertexFormatGetInfo, 1, true);
    Function_Add("vertex_format_exists", F_VertexFormatExists, 1, true);
}
