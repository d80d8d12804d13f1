// The texts of a run of array elements, read as text arguments are
// (QXGetString). The elements are copied before any is converted: a
// struct's toString may run script code that changes the array, and the
// copies keep every element's text alive while the texts are in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RValue;
struct RefDynamicArrayOfRValue;

class ArrayElementTexts {
public:
    // count elements from start, stepping by step (1 or -1); all must lie
    // inside the array.
    ArrayElementTexts(RefDynamicArrayOfRValue* array, int64_t start, int64_t count, int64_t step);
    // The whole array (none for null).
    explicit ArrayElementTexts(RefDynamicArrayOfRValue* array);
    ~ArrayElementTexts();
    ArrayElementTexts(const ArrayElementTexts&) = delete;
    ArrayElementTexts& operator=(const ArrayElementTexts&) = delete;

    size_t Size() const { return m_texts.size(); }
    const char* const* Texts() const { return m_texts.data(); }
    const char* Text(size_t i) const { return m_texts[i]; }

private:
    void Release();
    std::vector<RValue> m_values;
    std::vector<const char*> m_texts;
};
