/*
 * Reads typed fields from an IBuffer and stops consuming it at the first failure. The whole error
 * state is m_why: Fail fills it, Ok tests that it is empty, and each typed read checks Ok before
 * it touches the buffer. A caller can therefore read a run of fields and test Ok once at the end,
 * before using any of them. Value adds a search through the decoded value for raw pointers.
 */
#include "data/SaveReader.h"

#include <vector>

#include "core/Array.h"
#include "core/HashMap.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "data/Buffer.h"

namespace {

// True when the value, or anything inside it, is an address.
bool HoldsPointer(const RValue* value)
{
    // An explicit stack replaces recursion, so deeply nested data cannot exhaust the call stack.
    // There is no visited set, so the loop ends only because the value holds no cycle.
    std::vector<const RValue*> pending{value};
    while (!pending.empty()) {
        const RValue* v = pending.back();
        pending.pop_back();
        switch (v->Kind()) {
        case VALUE_PTR:
            return true;
        case VALUE_ARRAY:
            if (v->pRefArray)
                for (int32_t i = 0; i < Array_GetLength(v->pRefArray); ++i)
                    pending.push_back(Array_GetEntry(v->pRefArray, i));
            break;
        case VALUE_OBJECT:
            // Read data only makes fresh structs, which hold no cycle.
            if (v->pObj && v->pObj->m_pVars)
                for (const auto& element : *v->pObj->m_pVars) pending.push_back(element.v);
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace

bool SaveReader::Fail(const std::string& why)
{
    // An empty reason would leave Ok true, so callers must pass some text.
    if (m_why.empty()) m_why = why;
    return false;
}

int32_t SaveReader::S32(const char* field)
{
    int32_t value = 0;
    if (Ok() && !m_buffer->ReadS32(&value)) Fail(std::string(field) + " runs past the end of the data");
    // Testing Ok again returns 0 after a failed read, whatever that read left in value.
    return Ok() ? value : 0;
}

uint32_t SaveReader::U32(const char* field)
{
    uint32_t value = 0;
    if (Ok() && !m_buffer->ReadU32(&value)) Fail(std::string(field) + " runs past the end of the data");
    return Ok() ? value : 0;
}

float SaveReader::F32(const char* field)
{
    float value = 0;
    if (Ok() && !m_buffer->ReadF32(&value)) Fail(std::string(field) + " runs past the end of the data");
    return Ok() ? value : 0;
}

double SaveReader::F64(const char* field)
{
    double value = 0;
    if (Ok() && !m_buffer->ReadF64(&value)) Fail(std::string(field) + " runs past the end of the data");
    return Ok() ? value : 0;
}

std::string SaveReader::Text(const char* field)
{
    if (!Ok()) return {};
    uint32_t length = 0;
    // The returned block belongs to this method, which copies it by length and then frees it.
    char* text = m_buffer->ReadTerminatedString(&length);
    if (!text) {
        Fail(std::string(field) + " runs past the end of the data");
        return {};
    }
    std::string out(text, length);
    MemoryManager::Free(text);
    return out;
}

int32_t SaveReader::Count(const char* field, uint32_t minBytes)
{
    const int32_t count = S32(field);
    if (!Ok()) return 0;
    // Dividing the bytes left avoids an overflowing product. With 100 bytes left and minBytes 12,
    // 100 / 12 is 8, so a count of 8 passes and 9 is refused. A minBytes of 0 leaves only the
    // negative check.
    if (count < 0 || (minBytes > 0 && uint64_t(count) > m_buffer->BytesLeft() / minBytes)) {
        Fail(std::string(field) + " " + std::to_string(count) + " is more than the data holds");
        return 0;
    }
    return count;
}

bool SaveReader::Value(RValue* out, const char* field)
{
    SetUndefined(out);
    if (!Ok()) return false;
    if (!RValue::DeSerialise(out, m_buffer)) return Fail(std::string(field) + " is damaged or runs past the end of the data");
    if (HoldsPointer(out)) {
        // The decoded value may own arrays or structs, so it is released before being reset. The
        // caller then gets an undefined value that holds nothing.
        RELEASE_RValue(out);
        SetUndefined(out);
        return Fail(std::string(field) + " holds a raw pointer value");
    }
    return true;
}

uint32_t SaveReader::BytesLeft() const { return m_buffer->BytesLeft(); }
