/*
 * Copies the chosen array elements, turns the copies into texts, and releases the copies on
 * destruction or when a conversion throws.
 */
#include "lib/StringArrayTexts.h"

#include "core/Array.h"
#include "core/RValue.h"
#include "vm/ArgumentReaders.h"

ArrayElementTexts::ArrayElementTexts(RefDynamicArrayOfRValue* array, int64_t start, int64_t count, int64_t step)
{
    m_values.resize(size_t(count > 0 ? count : 0));
    for (size_t k = 0; k < m_values.size(); ++k) {
        SetUndefined(&m_values[k]);
        // Start 4 with step -1 and count 3 copies elements 4, 3 and 2.
        ASSIGN_RValue(&m_values[k], Array_GetEntry(array, int32_t(start + int64_t(k) * step)));
    }
    m_texts.resize(m_values.size());
    try {
        for (size_t k = 0; k < m_values.size(); ++k) m_texts[k] = QXGetString(m_values.data(), int(k));
    } catch (...) {
        // A constructor that throws gets no destructor call, so the copies are released here.
        Release();
        throw;
    }
}

ArrayElementTexts::ArrayElementTexts(RefDynamicArrayOfRValue* array)
    : ArrayElementTexts(array, 0, array ? Array_GetLength(array) : 0, 1)
{
}

ArrayElementTexts::~ArrayElementTexts() { Release(); }

void ArrayElementTexts::Release()
{
    for (RValue& v : m_values) RELEASE_RValue(&v);
    m_values.clear();
}
