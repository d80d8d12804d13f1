/*
 * Checks who owns the text when a value is given a string. The tests follow reference counts, text
 * pointers and the size field through creating, overwriting and releasing a value. Creating drops
 * the string the value held before, while setting leaves that to the caller. Several mistakes in
 * ownership would show only in a build with a memory sanitizer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "vm/StringResult.h"

namespace {

// Gives the value a defined kind first, because QXCreateString releases whatever the value already
// holds.
RValue Undefined()
{
    RValue v;
    SetUndefined(&v);
    return v;
}

TEST(StringResult, CreateReleasesTheOldStringSetDoesNot)
{
    RValue a = Undefined();
    QXCreateString(&a, "first");
    RValue keep = Undefined();
    ASSIGN_RValue(&keep, &a);
    RefString* first = a.pRefString;
    ASSERT_EQ(first->m_refCount, 2);

    a.flags = ERV_WRITABLE;
    QXCreateString(&a, "second");
    // The count falls from 2 to 1: only keep still holds the first string.
    EXPECT_EQ(first->m_refCount, 1);
    EXPECT_EQ(a.flags, 0u);
    EXPECT_STREQ(a.pRefString->m_thing, "second");
    EXPECT_EQ(a.pRefString->m_size, 6u);

    ASSIGN_RValue(&a, &keep);
    a.flags = ERV_WRITABLE;
    QXSetString(&a, "third");
    // The assignment raised the count to 2 again, and QXSetString did not lower it.
    EXPECT_EQ(first->m_refCount, 2);
    EXPECT_EQ(a.flags, ERV_WRITABLE);
    EXPECT_STREQ(a.pRefString->m_thing, "third");

    RELEASE_RValue(&a);
    // The reference that QXSetString overwrote is the caller's to drop.
    RValue lost = keep;
    // Two counted references are left, so these two releases bring the count to 0.
    RELEASE_RValue(&keep);
    RELEASE_RValue(&lost);
}

TEST(StringResult, CreateFromTheValuesOwnText)
{
    RValue v = Undefined();
    QXCreateString(&v, "self");
    // The source points into the string being replaced, so it must be copied before the old text
    // is released.
    const char* copy = QXCreateString(&v, v.pRefString->m_thing + 1);
    EXPECT_STREQ(copy, "elf");
    EXPECT_EQ(v.pRefString->m_refCount, 1);
    RELEASE_RValue(&v);
}

TEST(StringResult, ConstStringIsNeverFreed)
{
    static const char kText[] = "hello";
    RValue v = Undefined();
    EXPECT_EQ(QXConstString(&v, kText), 5);
    // The length 5 with the top bit set, so m_size alone is not the length here.
    EXPECT_EQ(v.pRefString->m_size, 0x80000005u);
    EXPECT_EQ(v.pRefString->m_thing, kText);
    // Freeing static storage here would be caught by the sanitizer build.
    RELEASE_RValue(&v);
    EXPECT_EQ(v.pRefString, nullptr);

    EXPECT_EQ(QXConstString(&v, nullptr), 0);
    EXPECT_EQ(v.pRefString->m_thing, nullptr);
    EXPECT_EQ(v.pRefString->m_size, 0u);
    RELEASE_RValue(&v);
}

TEST(StringResult, CreateFromARecordTakesItsText)
{
    char* text = QXStrDup("moved");
    RefString given{text, 1, 5};
    RValue v = Undefined();
    QXCreateString(&v, &given);
    EXPECT_NE(v.pRefString, &given);
    EXPECT_EQ(v.pRefString->m_thing, text);
    EXPECT_EQ(v.pRefString->m_size, 5u);
    // Both records now point to one text, so only v may release it.
    EXPECT_EQ(given.m_thing, text);
    RELEASE_RValue(&v);
}

TEST(StringResult, CreateFromARecordWithItsTextInItsOwnBlockCopiesTheText)
{
    // The source's block holds its text: freeing the block after the call
    // must leave the new value's text whole (the sanitizer build catches a
    // read of freed memory).
    RefString* given = RefString_CreateInBlock("in block", 8);
    RValue v = Undefined();
    QXCreateString(&v, given);
    MemoryManager::Free(given);
    EXPECT_STREQ(v.pRefString->m_thing, "in block");
    EXPECT_EQ(RefString_Length(v.pRefString), 8u);
    RELEASE_RValue(&v);
}

TEST(StringResult, PlainTextHelpers)
{
    EXPECT_EQ(QXStrDup(nullptr), nullptr);
    char* copy = QXStrDup("abc");
    EXPECT_STREQ(copy, "abc");
    EXPECT_EQ(QXstrnlen(copy, 10), 3);
    QXStrFree(copy);
    // Has no closing zero, so only the limit stops the count.
    const char noZero[4] = {'w', 'x', 'y', 'z'};
    EXPECT_EQ(QXstrnlen(noZero, 4), 4);
    EXPECT_EQ(QXstrnlen(noZero, 2), 2);
    EXPECT_EQ(QXstrnlen(nullptr, 3), 0);
}

}
