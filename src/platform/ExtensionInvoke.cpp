/*
 * Calls a native method whose signature is known only at run time, using libffi. SetArgument
 * converts each script argument into a slot of its own and names the libffi type to pass it as,
 * while ResultType picks the type for the return code. InvokeExtensionMethod puts the object
 * pointer ahead of the arguments, makes the call and reads the result by comparing the chosen
 * libffi type. Types, values and slots all live on its stack and must stay in place until the call
 * has returned.
 */
#include "platform/ExtensionInvoke.h"

#include <ffi.h>

#include <cstdint>
#include <cstring>

#include "core/Console.h"
#include "core/Saturate.h"

namespace {

// One argument's storage, wide enough for every code.
union InvokeSlot {
    double d;
    float f;
    int8_t i8;
    uint8_t u8;
    int16_t i16;
    uint16_t u16;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    uint64_t u64;
    const char* text;
};

bool IsCode(const char* code, const char* name) { return code && std::strcmp(code, name) == 0; }

// Whole numbers out of an integer's range saturate (NaN gives 0), so no
// conversion is left undefined.
uint64_t TruncUnsigned64(double d)
{
    // The negated comparison also catches NaN, for which d > 0 is false.
    if (!(d > 0)) return 0;
    // This is 2 to the 64th, the first double past the range. UINT64_MAX has no exact double, so
    // the limit is written out and tested with >=.
    if (d >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(d);
}

uint32_t TruncUnsigned32(double d)
{
    // Going through 64 bits keeps the cast defined: 5e9 fits there and is then cut to 4294967295,
    // and -3 has already become 0.
    const uint64_t wide = TruncUnsigned64(d);
    return wide > UINT32_MAX ? UINT32_MAX : uint32_t(wide);
}

// Sets the slot from argument k by its code; the libffi type to pass it as.
ffi_type* SetArgument(const char* code, const char* text, double number, InvokeSlot& slot)
{
    // In each of these lines the comma stores the value first and then returns the type, so slot
    // member and libffi type are chosen together and must agree in width and sign.
    if (IsCode(code, "d")) return slot.d = number, &ffi_type_double;
    // The slot only borrows the pointer, so the caller's text has to outlive the call. A null text
    // is passed as an empty one.
    if (IsCode(code, "*") || IsCode(code, "@")) return slot.text = text ? text : "", &ffi_type_pointer;
    if (IsCode(code, "I")) return slot.u32 = TruncUnsigned32(number), &ffi_type_uint32;
    if (IsCode(code, "i")) return slot.i32 = TruncSaturated32(number), &ffi_type_sint32;
    if (IsCode(code, "f")) return slot.f = float(number), &ffi_type_float;
    if (IsCode(code, "l")) return slot.i64 = TruncSaturated64(number), &ffi_type_sint64;
    if (IsCode(code, "L")) return slot.u64 = TruncUnsigned64(number), &ffi_type_uint64;
    // The 8 and 16 bit codes wrap instead of saturating, because only the low bits of the 32 bit
    // value are kept: 40000 becomes -25536 here, and 300 becomes 44 under "c".
    if (IsCode(code, "s")) return slot.i16 = int16_t(uint16_t(uint32_t(TruncSaturated32(number)))), &ffi_type_sint16;
    if (IsCode(code, "S")) return slot.u16 = uint16_t(uint32_t(TruncSaturated32(number))), &ffi_type_uint16;
    if (IsCode(code, "c")) return slot.i8 = int8_t(uint8_t(uint32_t(TruncSaturated32(number)))), &ffi_type_sint8;
    if (IsCode(code, "C")) return slot.u8 = uint8_t(uint32_t(TruncSaturated32(number))), &ffi_type_uint8;
    ReleaseConsoleOutput("Unknown argument type %s\n", code ? code : "");
    // Not set: a zero as wide as a register.
    slot.u64 = 0;
    return &ffi_type_uint64;
}

// The libffi type of a result code; a code not known is called as giving
// nothing (its register is not read).
ffi_type* ResultType(const char* code)
{
    static const struct {
        const char* code;
        ffi_type* type;
    } kTypes[] = {{"d", &ffi_type_double}, {"*", &ffi_type_pointer}, {"@", &ffi_type_pointer},
                  {"c", &ffi_type_sint8},  {"C", &ffi_type_uint8},   {"s", &ffi_type_sint16},
                  {"S", &ffi_type_uint16}, {"i", &ffi_type_sint32},  {"I", &ffi_type_uint32},
                  {"l", &ffi_type_sint64}, {"L", &ffi_type_uint64},  {"f", &ffi_type_float}};
    for (const auto& t : kTypes)
        if (IsCode(code, t.code)) return t.type;
    // A null code also ends here, since IsCode matches it with no name.
    return &ffi_type_void;
}

} // namespace

bool ExtensionTypeIsText(const char* code) { return IsCode(code, "*") || IsCode(code, "@"); }

void InvokeExtensionMethod(const SolvaneExtensionMethod& method, void* object, const char* const* texts,
                           const double* numbers, double& number, std::string& text, bool& gaveText)
{
    const int count = method.argumentCount;
    // The bounds protect the fixed arrays below; on this return number, text and gaveText are
    // untouched.
    if (count < 0 || count > SOLVANE_EXTENSION_MAX_ARGUMENTS || !method.entry) return;
    ffi_type* types[SOLVANE_EXTENSION_MAX_ARGUMENTS + 1];
    void* values[SOLVANE_EXTENSION_MAX_ARGUMENTS + 1];
    InvokeSlot slots[SOLVANE_EXTENSION_MAX_ARGUMENTS];
    types[0] = &ffi_type_pointer;
    // libffi wants the address of each argument's value, hence &object and not object itself.
    values[0] = &object;
    for (int k = 0; k < count; ++k) {
        // Both texts[k] and numbers[k] are read whatever the code is, so both arrays need an entry
        // for every argument.
        types[k + 1] = SetArgument(method.argumentTypes[k], texts[k], numbers[k], slots[k]);
        values[k + 1] = &slots[k];
    }
    ffi_type* resultType = ResultType(method.returnType);
    ffi_cif cif;
    // The prepared cif keeps a pointer to types, so that array must not change or go away before
    // ffi_call. The count includes the object.
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, unsigned(count + 1), resultType, types) != FFI_OK) return;
    // libffi widens results narrower than a register to a whole one.
    union {
        ffi_arg word;
        double d;
        float f;
        const char* text;
        int64_t i64;
        uint64_t u64;
    } result;
    // Clears the whole union, as a narrower result may not write every byte of it.
    std::memset(&result, 0, sizeof result);
    ffi_call(&cif, method.entry, &result, values);

    const char* code = method.returnType;
    if (resultType == &ffi_type_void) {
        if (!IsCode(code, "v")) ReleaseConsoleOutput("Extension function returning unknown type %s\n", code ? code : "");
        return;
    }
    if (resultType == &ffi_type_pointer) {
        if (result.text) {
            // Copies the characters; the returned pointer is neither kept nor freed here.
            text = result.text;
            gaveText = true;
        }
        return;
    }
    // Integers narrower than 64 bits come back in a whole word and are cast down to their own
    // width, which restores the sign: a word of all one bits reads as -1 for "c" and 255 for "C".
    // 64 bit results past 2 to the 53rd may lose their lowest digits as doubles.
    if (resultType == &ffi_type_double) number = result.d;
    else if (resultType == &ffi_type_float) number = double(result.f);
    else if (resultType == &ffi_type_sint64) number = double(result.i64);
    else if (resultType == &ffi_type_uint64) number = double(result.u64);
    else if (resultType == &ffi_type_sint8) number = double(int8_t(result.word));
    else if (resultType == &ffi_type_uint8) number = double(uint8_t(result.word));
    else if (resultType == &ffi_type_sint16) number = double(int16_t(result.word));
    else if (resultType == &ffi_type_uint16) number = double(uint16_t(result.word));
    else if (resultType == &ffi_type_sint32) number = double(int32_t(result.word));
    else if (resultType == &ffi_type_uint32) number = double(uint32_t(result.word));
}
