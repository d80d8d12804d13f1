// Converting a value to another kind, naming its kind or class, and reading
// the text form of a reference back: real, bool, int64, ptr, typeof,
// instanceof, is_instanceof, handle_parse.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/AssetKinds.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ScriptRef.h"
#include "core/ValueText.h"
#include "lib/Handles.h"
#include "lib/MathFamilies.h"
#include "object/Instance.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "object/ObjectTable.h"
#include "vm/Script.h"
#include "vm/StringResult.h"

namespace {

constexpr const char* kScriptPrefix = "qbl_Script_";
// Must equal the length of kScriptPrefix, because it serves both as the number of characters
// compared and as the number skipped.
constexpr size_t kScriptPrefixLength = 11;

void F_Real(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // A plain real is read straight from its field; every other kind goes through the general
    // conversion.
    if (args[0].Kind() == VALUE_REAL)
        SetReal(&result, args[0].val);
    else
        SetReal(&result, REAL_RValue_Ex(&args[0]));
}

void F_Bool(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetBool(&result, BOOL_RValue(&args[0])); }

void F_Int64(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetInt64(&result, INT64_RValue(&args[0])); }

void F_Ptr(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The record is filled by hand: the payload, cleared flags and then the kind that marks the
    // payload as a pointer.
    result.v64 = PTR_RValue(&args[0]);
    result.flags = 0;
    result.kind = VALUE_PTR;
}

void F_Typeof(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // An unset argument raises the error before any result is written.
    if (args[0].Kind() == VALUE_UNSET) {
        QXError("typeof : argument is unset");
        return;
    }
    QXCreateString(&result, KindName(&args[0]));
}

// The class text of a plain struct: its prototype's class name (its own
// without a prototype), without the script prefix.
std::string PlainClassName(QXObjectBase* object)
{
    const char* name = object->m_prototype ? object->m_prototype->m_class : object->m_class;
    // Without a class name, only the global object can still be told apart, by its address.
    if (!name) return object == pGlobal ? "global" : "<unknown>";
    // Only a leading prefix is cut: qbl_Script_Foo gives Foo, while a name without the prefix goes
    // on to the next test.
    if (std::strncmp(name, kScriptPrefix, kScriptPrefixLength) == 0) return name + kScriptPrefixLength;
    if (std::strcmp(name, "___struct___") == 0) return "struct";
    return name;
}

void F_Instanceof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1) {
        QXError("too many arguments to instanceof");
        return;
    }
    // Anything but an object leaves the result untouched, as does an object kind missing from the
    // switch below.
    if (args[0].Kind() != VALUE_OBJECT || !args[0].pObj) return;
    QXObjectBase* object = args[0].pObj;
    switch (object->m_kind) {
    case OBJECT_KIND_STRUCT: QXCreateString(&result, PlainClassName(object).c_str()); break;
    case OBJECT_KIND_INSTANCE: QXCreateString(&result, "instance"); break;
    case OBJECT_KIND_ACCESSOR: QXCreateString(&result, "accessor"); break;
    case OBJECT_KIND_SCRIPTREF: QXCreateString(&result, "function"); break;
    case OBJECT_KIND_WEAKREF: QXCreateString(&result, "weakref"); break;
    default: break;
    }
}

// The name of the function a constructor argument names, or null.
const char* ConstructorName(RValue* constructor)
{
    if (constructor->Kind() == VALUE_OBJECT) {
        // A method is named after its script, so one without a script yields null and
        // is_instanceof answers false.
        CScriptRef* method = MethodOf(constructor);
        return method && method->m_pScript ? method->m_pScript->m_pName : nullptr;
    }
    // Other kinds, strings among them, are turned away before the integer reader is called on
    // them.
    const uint32_t kind = constructor->Kind();
    if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_REF && kind != VALUE_BOOL)
        return nullptr;
    const int32_t index = QXGetInt32(constructor, 0);
    // An index with bit 24 set, such as 16777216, names no constructor.
    if (index & (1 << 24)) return nullptr;
    // Built-in functions are tried first. Of the remaining indices, those below
    // kScriptCallIndexBase are looked up as compile indices, and those from it upwards are script
    // numbers plus the base, so base + 5 reads script 5.
    if (index >= 0 && index < g_FunctionCount) return g_pFunctions[index].f_name;
    CScript* script = index < kScriptCallIndexBase ? Script_FindCompileIndex(index) : Script_Data(index - kScriptCallIndexBase);
    return script ? script->m_pName : nullptr;
}

void F_IsInstanceof(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Set first, so that each early return below already answers false.
    SetBool(&result, false);
    const char* name = ConstructorName(&args[1]);
    if (!name || args[0].Kind() != VALUE_OBJECT || !args[0].pObj) return;
    QXObjectBase* object = args[0].pObj;
    bool found = false;
    switch (object->m_kind) {
    case OBJECT_KIND_STRUCT:
        // The walk starts at the prototype, not at the object, and climbs until a class name
        // matches, so a struct also counts as an instance of the constructors further up its
        // chain. Names are compared whole, with any script prefix still on them.
        for (QXObjectBase* p = object->m_prototype; p && !found; p = p->m_prototype)
            found = p->m_class && std::strcmp(p->m_class, name) == 0;
        break;
    case OBJECT_KIND_INSTANCE: {
        // An instance is matched by the name of its object, which is asked for only once the index
        // is known to exist.
        const int32_t index = reinterpret_cast<CInstance*>(object)->m_ObjectIndex;
        found = Object_Exists(index) && std::strcmp(Object_Name(index), name) == 0;
        break;
    }
    // These kinds have no class of their own to compare; the fixed words are the same ones
    // instanceof returns for them.
    case OBJECT_KIND_ACCESSOR: found = std::strcmp(name, "accessor") == 0; break;
    case OBJECT_KIND_SCRIPTREF: found = std::strcmp(name, "function") == 0; break;
    case OBJECT_KIND_WEAKREF: found = std::strcmp(name, "weakref") == 0; break;
    default: break;
    }
    SetBool(&result, found);
}

void F_Handle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Text that doesn't have the expected form leaves the result untouched, here and at the
    // returns below.
    if (args[0].Kind() != VALUE_STRING || !args[0].pRefString || !args[0].pRefString->m_thing) return;
    const char* text = args[0].pRefString->m_thing;
    if (std::strncmp(text, "ref ", 4) != 0) return;
    const char* typeStart = text + 4;
    // The type name ends at the next space. In "ref T 12" the type is T and the word is 12;
    // anything after a further space is ignored.
    const char* space = std::strchr(typeStart, ' ');
    if (!space) return;
    const int32_t refType = Name2Ref(std::string(typeStart, size_t(space - typeStart)).c_str());
    if (refType == -1) return;
    const auto type = static_cast<uint32_t>(refType);
    const char* wordStart = space + 1;
    const char* wordEnd = std::strchr(wordStart, ' ');
    const std::string word = wordEnd ? std::string(wordStart, size_t(wordEnd - wordStart)) : std::string(wordStart);
    // atoi gives 0 both for "0" and for a word that starts with no number, so the first character
    // is needed to tell an index from a name.
    int32_t index = std::atoi(word.c_str());
    const char first = word.empty() ? '\0' : word[0];
    // A name is looked up among the assets of the reference's own kind, so
    // that an asset of another kind with the same name does not stand in.
    if (index == 0 && !(first >= '0' && first <= '9') && first != '+' && first != '-' && (type >> 24) == REFCAT_ASSET)
        index = Asset_Find(int32_t(type & 0xFFFF), word.c_str());
    // A well-formed text whose target fails validation still gives a reference of the parsed type,
    // with index -4 for instances and -1 for other types.
    if (ValidateHandle(type, index))
        SetRef(&result, type, index);
    else
        SetRef(&result, type, type == REF_INSTANCE ? -4 : -1);
}

} // namespace

void AddConversionFunctions()
{
    Function_Add("real", F_Real, 1, true);
    Function_Add("bool", F_Bool, 1, true);
    Function_Add("int64", F_Int64, 1, true);
    Function_Add("ptr", F_Ptr, 1, true);
    Function_Add("typeof", F_Typeof, 1, true);
    // The handler checks for exactly one argument itself as well.
    Function_Add("instanceof", F_Instanceof, 1, true);
    Function_Add("is_instanceof", F_IsInstanceof, 2, true);
    Function_Add("handle_parse", F_Handle, 1, true);
}
