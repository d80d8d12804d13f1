// Vertex formats as game code builds them: layouts of the formats built,
// the script errors of misuse (which leave the builder as it was), and ids
// that are never reused.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/ValueText.h"
#include "gfx/VertexFormat.h"
#include "support/BuiltinCaller.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"

namespace {

using testsupport::Num;

// Drives the format builder through the script functions by name and inspects the result through
// the C++ side. The builder is state shared between calls, so a format begun in one Build can be
// ended in a later one.
class VertexFormats : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override { InitVertexFormats(); }
    void TearDown() override
    {
        VertexFormats_Clear();
        FINALIZE_Code_Function();
    }

    // Runs the calls (name, then the numbers of a custom add) and gives the
    // id that vertex_format_end returned, or -1.
    int32_t Build(const std::vector<std::vector<std::string>>& calls)
    {
        // Stays -1 when no end call succeeds, because a refused end does not return a reference.
        // With several successful ends in the list, the last id wins.
        int32_t id = -1;
        for (const auto& call : calls) {
            std::vector<RValue> args;
            // Starts at 1 since entry 0 is the function name. The rest are numbers written as
            // text, so {"vertex_format_add_custom", "4", "6"} passes 4 and 6.
            for (size_t i = 1; i < call.size(); ++i) args.push_back(Num(std::stod(call[i])));
            RValue result = Call(call[0].c_str(), args);
            // The id sits in the low 32 bits of the reference value; the mask drops whatever the
            // upper half carries.
            if (call[0] == "vertex_format_end" && result.Kind() == VALUE_REF) id = int32_t(result.v64 & 0xFFFFFFFF);
            RELEASE_RValue(&result);
        }
        return id;
    }
};

TEST_F(VertexFormats, LayoutsOfBuiltFormats)
{
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> adds;
        // The full mask has one bit per element, so three elements give 7. The usage mask has bit
        // 1 << usage for each usage present: usages 1, 2 and 4 give 2 + 4 + 16 = 0x16. A usage
        // that occurs twice sets its bit once, which is why the custom case gives 16 + 128 = 0x90.
        uint32_t stride, fullMask, usageMask;
        // Written as offset, type, usage, bit. Each offset is the sum of the sizes before it: in
        // the first case 8 bytes of position put the colour at 8, and its 4 bytes put the texture
        // coordinate at 12, for a stride of 20.
        std::vector<VertexElement> elements;
        // Per element what the GL is given: type, components, normalised, place among its usage.
        std::string native;
    };
    // In the native text 1406 and 1401 are the hexadecimal values of GL_FLOAT and
    // GL_UNSIGNED_BYTE. Custom adds take the type first, then the usage. Types 5 and 6 are both
    // four bytes, but only 5 is normalised. In the custom case two elements end up with usage 4,
    // so the second has place 1.
    const std::vector<Case> cases = {
        {"position colour texcoord",
         {{"vertex_format_add_position"}, {"vertex_format_add_colour"}, {"vertex_format_add_texcoord"}},
         20, 7, 0x16, {{0, 2, 1, 1}, {8, 5, 2, 2}, {12, 2, 4, 4}}, "1406/2/0/0 1401/4/1/0 1406/2/0/0 "},
        {"3d, normal, color alias, textcoord alias",
         {{"vertex_format_add_position_3d"}, {"vertex_format_add_normal"}, {"vertex_format_add_color"},
          {"vertex_format_add_textcoord"}},
         36, 15, 0x1E, {{0, 3, 1, 1}, {12, 3, 3, 2}, {24, 5, 2, 4}, {28, 2, 4, 8}},
         "1406/3/0/0 1406/3/0/0 1401/4/1/0 1406/2/0/0 "},
        {"custom usages 5 and 6 stored as texture coordinates, 7 kept",
         {{"vertex_format_add_custom", "4", "6"}, {"vertex_format_add_custom", "6", "5"},
          {"vertex_format_add_custom", "1", "7"}},
         24, 7, 0x90, {{0, 4, 4, 1}, {16, 6, 4, 2}, {20, 1, 7, 4}}, "1406/4/0/0 1401/4/0/1 1406/1/0/0 "},
        {"empty format", {}, 0, 0, 0, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<std::string>> calls = {{"vertex_format_begin"}};
        calls.insert(calls.end(), c.adds.begin(), c.adds.end());
        calls.push_back({"vertex_format_end"});
        const int32_t id = Build(calls);
        EXPECT_TRUE(Errors().empty());
        const VertexFormat* format = GetVertexFormat(id);
        // An empty format must be found too: ending straight after beginning still yields a real
        // id.
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->stride, c.stride);
        EXPECT_EQ(format->full_mask, c.fullMask);
        EXPECT_EQ(format->usage_mask, c.usageMask);
        // Fatal on a mismatch, because the loop below indexes the format's elements by the
        // expected count.
        ASSERT_EQ(format->element_count, int32_t(c.elements.size()));
        for (size_t i = 0; i < c.elements.size(); ++i) {
            const VertexElement& got = format->elements[i];
            const VertexElement& want = c.elements[i];
            EXPECT_EQ(got.offset, want.offset) << i;
            EXPECT_EQ(got.type, want.type) << i;
            EXPECT_EQ(got.usage, want.usage) << i;
            EXPECT_EQ(got.bit, want.bit) << i;
        }
        std::string native;
        for (int32_t i = 0; i < format->element_count; ++i) {
            const NativeVertexElement& n = format->native_description[i];
            char text[48];
            // The trailing space separates elements and is part of the expected strings as well.
            snprintf(text, sizeof text, "%x/%d/%d/%d ", n.glType, n.components, int(n.normalised), n.usageIndex);
            native += text;
        }
        EXPECT_EQ(native, c.native);
    }
}

TEST_F(VertexFormats, MisuseIsRefusedWithItsMessage)
{
    std::vector<std::vector<std::string>> thirtyThree = {{"vertex_format_begin"}};
    // With the begin in front, 32 adds are accepted and the last one is refused, leaving a format
    // of 32 elements.
    for (int i = 0; i < 33; ++i) thirtyThree.push_back({"vertex_format_add_position"});
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> calls;
        std::vector<std::string> errors;
        // Zero differs from -1: the format was begun and is still open, but every add to it was
        // refused.
        int32_t elementsAtEnd; // of the format ended afterwards; -1: nothing left to end
    };
    // The refused types 0 and 7 lie just outside 1 to 6, the types the layout test stores. In
    // "begin twice" the one element left shows that the second begin did not discard the format
    // under way.
    const std::vector<Case> cases = {
        {"add without begin", {{"vertex_format_add_normal"}}, {"vertex_format_add_normal(): haven't started a new format."}, -1},
        {"custom add without begin", {{"vertex_format_add_custom", "1", "1"}},
         {"vertex_format_add_custom(): haven't started a new format."}, -1},
        {"end without begin", {{"vertex_format_end"}}, {"vertex_format_end(): Can't end format, you haven't started one yet."}, -1},
        {"begin twice", {{"vertex_format_begin"}, {"vertex_format_add_position"}, {"vertex_format_begin"}},
         {"vertex_format_begin(): Can't start a new format, still creating another one."}, 1},
        {"begin with an argument", {{"vertex_format_begin", "1"}}, {"vertex_format_begin(): Illegal argument count"}, -1},
        {"33rd element", thirtyThree, {"vertex_format_add_position(): Too many elements"}, 32},
        {"bad types", {{"vertex_format_begin"}, {"vertex_format_add_custom", "0", "1"}, {"vertex_format_add_custom", "7", "1"}},
         {"vertex_format_add_custom(): illegal types", "vertex_format_add_custom(): illegal types"}, 0},
        {"bad usages", {{"vertex_format_begin"}, {"vertex_format_add_custom", "1", "0"}, {"vertex_format_add_custom", "1", "15"}},
         {"vertex_format_add_custom(): illegal usage", "vertex_format_add_custom(): illegal usage"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Build(c.calls);
        // Errors hands over the messages collected so far and empties the list, so the check after
        // the next Build sees only new ones.
        EXPECT_EQ(Errors(), c.errors);
        // Ends whatever the case left open. This reveals the builder's state after the misuse and
        // also closes it, since otherwise the next case's begin would be refused.
        const int32_t id = Build({{"vertex_format_end"}});
        if (c.elementsAtEnd < 0) {
            EXPECT_EQ(id, -1);
            // Discards the message of the end call just refused, so that it is not counted against
            // the next case.
            Errors();
            continue;
        }
        EXPECT_TRUE(Errors().empty());
        const VertexFormat* format = GetVertexFormat(id);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->element_count, c.elementsAtEnd);
    }
}

TEST_F(VertexFormats, IdsAreNeverReusedAndDeletedFormatsAreGone)
{
    const std::vector<std::vector<std::string>> build = {
        {"vertex_format_begin"}, {"vertex_format_add_position"}, {"vertex_format_add_colour"}, {"vertex_format_end"}};
    const int32_t a = Build(build);
    const int32_t b = Build(build);
    ASSERT_NE(a, b);
    EXPECT_EQ(a & kVertexFormatIdBit, kVertexFormatIdBit);
    // Equality goes by layout and not by id: the two formats were built alike but have different
    // ids.
    EXPECT_TRUE(GetVertexFormat(a)->Equals(GetVertexFormat(b)));

    RValue exists = Call("vertex_format_exists", {Num(a)});
    EXPECT_EQ(testsupport::Shown(exists), "bool 1");
    RValue info = Call("vertex_format_get_info", {Num(a)});
    ASSERT_EQ(info.Kind(), VALUE_OBJECT);
    // Reads a named member of a script struct as text, so numbers can be compared without regard
    // to how they are stored.
    const auto member = [](const RValue& s, const char* name) { return STRING_RValueText(s.pObj->FindValue(name)); };
    // Two floats of position take 8 bytes and the colour 4, hence 12.
    EXPECT_EQ(member(info, "stride"), "12");
    EXPECT_EQ(member(info, "num_elements"), "2");
    const RValue* elements = info.pObj->FindValue("elements");
    ASSERT_EQ(elements->Kind(), VALUE_ARRAY);
    ASSERT_EQ(elements->pRefArray->m_length, 2);
    const RValue& second = elements->pRefArray->m_pItems[1];
    // The four texts are joined: usage 2, type 5, size 4, offset 8. The colour follows the 8 bytes
    // of position.
    EXPECT_EQ(member(second, "usage") + member(second, "type") + member(second, "size") + member(second, "offset"),
              "2548");
    // Released only now because elements and second point into this struct; neither may be used
    // after this line.
    RELEASE_RValue(&info);

    RValue ignored = Call("vertex_format_delete", {Num(a)});
    ignored = Call("vertex_format_delete", {Num(a)});  // unknown ids are accepted silently
    EXPECT_TRUE(Errors().empty());
    exists = Call("vertex_format_exists", {Num(a)});
    EXPECT_EQ(testsupport::Shown(exists), "bool 0");
    info = Call("vertex_format_get_info", {Num(a)});
    EXPECT_EQ(info.Kind(), VALUE_UNDEFINED);
    // Deleting one format leaves another of the same layout alone, so equal formats do not share
    // an entry.
    EXPECT_NE(GetVertexFormat(b), nullptr);
    // The deleted id is free by now, yet the new format gets one above b, the highest handed out
    // before it in this test.
    EXPECT_GT(Build(build), b);
}

} // namespace
