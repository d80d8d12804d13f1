// The buffer script functions: the table's slots, argument
// refusals and their texts, and the save and load functions against a save
// area and a bundle, including names that try to leave them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/BufferTable.h"
#include "support/BuiltinCaller.h"
#include "support/TempFileAreas.h"
#include "vm/FunctionRegistrars.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Num;
using testsupport::Str;
using testsupport::Undef;

// Builds a reference by hand from a type tag and an index, so a test can pass a tag that isn't the
// buffers' own and no function has to have returned it.
RValue Ref(uint32_t type, int32_t index)
{
    RValue v;
    SetRef(&v, type, index);
    return v;
}

// BuiltinCaller runs the script functions by name and gathers the errors they raise. SetUp
// registers the functions and TearDown throws away both buffers and registration, so each test
// starts at index 0. BufferFiles builds on the same fixture.
class BufferFunctions : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override { InitBufferFunctions(); }
    void TearDown() override
    {
        // Each test starts with an empty table of no capacity.
        FreeAllBuffers();
        // The buffers go first, while the table that leads to them still exists. Clearing the
        // pointer and the capacity as well lets the next test's first buffer_create allocate a new
        // table instead of using freed memory.
        MemoryManager::Free(g_Buffers);
        g_Buffers = nullptr;
        g_BufferCapacity = 0;
        FINALIZE_Code_Function();
    }

    // A new buffer's index; the test fails unless a reference comes back.
    int32_t Create(int32_t size, int32_t format, int32_t alignment = 1)
    {
        // Takes the arguments in script order: size, format, alignment.
        RValue r = Call("buffer_create", {Num(size), Num(format), Num(alignment)});
        EXPECT_EQ(r.Kind(), VALUE_REF);
        // A reference packs its type tag into the upper 32 bits of v64 and the slot index into the
        // lower 32, so the cast in the return keeps just the index.
        EXPECT_EQ(uint32_t(uint64_t(r.v64) >> 32), kBufferRefType);
        return int32_t(r.v64);
    }
    RValue B(int32_t index) { return Ref(kBufferRefType, index); }

    std::vector<uint8_t> Bytes(int32_t index)
    {
        // Copies the whole size, not just the used part, so bytes that were never written show up
        // as zeros in the expected values. An empty slot gives an empty vector.
        IBuffer* b = GetIBuffer(index);
        return b ? std::vector<uint8_t>(b->Data(), b->Data() + b->Size()) : std::vector<uint8_t>{};
    }
    void ExpectError(const std::string& text)
    {
        // Errors() hands over what was raised since the last call, so a test can expect one error
        // after another. A count other than one ends this helper, but the calling test goes on.
        const std::vector<std::string> errors = Errors();
        ASSERT_EQ(errors.size(), 1u) << text;
        EXPECT_NE(errors[0].find(text), std::string::npos) << errors[0];
    }
};

TEST_F(BufferFunctions, SlotsAreReusedLowestFirstAndTheTableDoubles)
{
    // The first create allocates 32 slots at once, and the five buffers take 0 to 4 in order.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Create(1, eBuffer_Format_Fixed), i);
    EXPECT_EQ(g_BufferCapacity, 32);
    Call("buffer_delete", {B(3)});
    EXPECT_FALSE(CallNumber("buffer_exists", {B(3)}));
    EXPECT_EQ(Create(1, eBuffer_Format_Grow), 3);
    // Slot 3 is filled again, so 0 to 4 are taken and this loop adds 28 buffers at 5 to 32. The
    // last is the 33rd, one more than 32 slots hold, and the table doubles to 64.
    for (int i = 5; i < 33; ++i) Create(0, eBuffer_Format_Grow);
    EXPECT_EQ(g_BufferCapacity, 64);
    int32_t highest = 0;
    EXPECT_EQ(CountBuffers(&highest, nullptr), 33);
    EXPECT_EQ(highest, 32);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(BufferFunctions, RefusalsAndTheirTexts)
{
    // The arguments are plain numbers, so buffers are named here by bare index rather than by
    // reference. The error need only be part of the reported text.
    struct Case {
        const char* function;
        std::vector<double> args;
        const char* error;
    };
    // The first buffer, so its index is 0. Its two bytes are too few for the four-byte element of
    // type 6 that the buffer_read case asks for. Index 5 is an empty slot within the table, while
    // 1000 lies beyond its 32 slots.
    const int32_t fixed = Create(2, eBuffer_Format_Fixed);
    const Case cases[] = {
        {"buffer_create", {4, 0, 0}, "buffer_create: Illegal alignment size 0"},
        {"buffer_create", {4, 0, 1025}, "buffer_create: Illegal alignment size 1025"},
        {"buffer_create", {4, 0, -1}, "buffer_create: Illegal alignment size -1"},
        {"buffer_create", {-1, 0, 1}, "buffer_create: Illegal size -1"},
        {"buffer_create", {4, 7, 1}, "Unknown buffer type, should be one of buffer_fixed"},
        {"buffer_read", {double(fixed), 6}, "Attempting to read from outside the buffer, returning 0"},
        {"buffer_get_type", {1000}, "invalid reference"},
        {"buffer_tell", {5}, "Illegal Buffer Index 5"},
        {"buffer_set_used_size", {double(fixed), -1}, "Illegal size passed to buffer_set_used_size -1"},
        {"buffer_copy", {5, 0, 1, double(fixed), 0}, "Illegal Source Buffer Index 5"},
        {"buffer_copy", {double(fixed), 0, 1, 5, 0}, "Illegal Destination Buffer Index 5"},
        {"buffer_copy", {double(fixed), 0, 1, double(fixed), 0}, "Source and Destination buffers can't be the same"},
        {"buffer_compress", {5, 0, -1}, "Error in buffer_compress(): Illegal Buffer Index"},
        {"buffer_decompress", {5}, "Error in buffer_decompress(): Illegal Buffer Index"},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(Num(a));
        // The returned value doesn't matter here and is released. ExpectError runs for each case,
        // so an error can't be credited to a later one.
        RValue r = Call(c.function, args);
        RELEASE_RValue(&r);
        ExpectError(c.error);
    }
    // The message counts arguments from 1, so the undefined value, last of three, is argument 3.
    RValue r = Call("buffer_write", {B(fixed), Num(1), Undef()});
    ExpectError("buffer_write: argument 3 incorrect type (undefined) expecting a Number (QXGR)");
    // Index 0 holds a live buffer, so the foreign type tag alone causes this refusal.
    r = Call("buffer_get_type", {Ref(0x2000002, 0)});
    ExpectError("incorrect type");
}

TEST_F(BufferFunctions, QueriesThatNeverRaise)
{
    // An alignment of 512 is accepted without an error, yet the query on the next line answers 1.
    const int32_t b = Create(0, eBuffer_Format_Grow, 512);
    EXPECT_EQ(CallNumber("buffer_get_alignment", {B(b)}), 1);
    EXPECT_EQ(CallNumber("buffer_get_type", {B(b)}), eBuffer_Format_Grow);
    EXPECT_EQ(CallNumber("buffer_get_type", {Undef()}), -1);
    // The text "0" is converted to a number and finds the buffer in slot 0, hence the 1 for a
    // string. The undefined value, the foreign reference and the indices outside the table all
    // give 0 without an error.
    for (RValue v : {Undef(), Ref(0x2000002, 0), Num(1000), Num(-1), Str("0")})
        EXPECT_EQ(CallNumber("buffer_exists", {v}), v.Kind() == VALUE_STRING ? 1 : 0);
    // Types 11 and 13 are texts, whose length varies, so their size is given as 0. Type 12 is a
    // 64-bit integer of 8 bytes.
    EXPECT_EQ(CallNumber("buffer_sizeof", {Num(11)}), 0);
    EXPECT_EQ(CallNumber("buffer_sizeof", {Num(13)}), 0);
    EXPECT_EQ(CallNumber("buffer_sizeof", {Num(12)}), 8);
    EXPECT_TRUE(Errors().empty());

    const int32_t fast = Create(1, eBuffer_Format_Fast);
    // Offset 1 from the start is the end of a one-byte buffer, so the read that follows has no
    // byte left.
    Call("buffer_seek", {B(fast), Num(0), Num(1)});
    EXPECT_EQ(CallNumber("buffer_read", {B(fast), Num(1)}), 0) << "a fast buffer reads 0 past its end, quietly";
    EXPECT_EQ(CallNumber("buffer_read", {B(Create(4, eBuffer_Format_Fixed)), Num(99)}), 0) << "an unknown type reads 0";
    EXPECT_TRUE(Errors().empty());
}

TEST_F(BufferFunctions, DeleteWaitsForThoseHoldingTheBuffer)
{
    const int32_t b = Create(4, eBuffer_Format_Fixed);
    // m_InUse counts the holders. Setting it by hand stands for one holder, and the number
    // reappears in the error text.
    GetIBuffer(b)->m_InUse = 1;
    Call("buffer_delete", {B(b)});
    ExpectError("Cannot delete buffer, it's in use by 1 others");
    // The refused delete must leave the buffer in its slot. This is an ASSERT because the next
    // line uses the pointer.
    ASSERT_NE(GetIBuffer(b), nullptr);
    GetIBuffer(b)->m_InUse = 0;
    Call("buffer_delete", {B(b)});
    EXPECT_EQ(GetIBuffer(b), nullptr);
    Call("buffer_delete", {B(b)});
    EXPECT_TRUE(Errors().empty()) << "an empty slot is no error";
}

// A sound playing a buffer's bytes in place holds the buffer: its memory
// must not move under it, neither by buffer_resize nor by a grow buffer
// growing as it is written.
TEST_F(BufferFunctions, ResizeWaitsForThoseHoldingTheBuffer)
{
    const int32_t fixed = Create(8, eBuffer_Format_Fixed);
    const int32_t grow = Create(4, eBuffer_Format_Grow);
    for (int32_t b : {fixed, grow}) {
        IBuffer* held = GetIBuffer(b);
        // Address and size are noted before the attempt: a refused resize must keep both, since a
        // holder may be reading through the old address.
        const uint8_t* bytes = held->Data();
        const uint32_t size = held->Size();
        // The count stays at 2 after this loop, so the grow buffer is still held when the write
        // past its end is tried below.
        held->m_InUse = 2;
        Call("buffer_resize", {B(b), Num(64)});
        ExpectError("Cannot resize buffer, it's in use by 2 others");
        EXPECT_EQ(held->Data(), bytes);
        EXPECT_EQ(held->Size(), size);
    }
    // Growing by writing past the end is refused too.
    Call("buffer_seek", {B(grow), Num(0), Num(4)});
    // The cursor stands at 4, the end of the buffer, so a four-byte value would need a size of 8.
    // The size must stay at 4.
    Call("buffer_write", {B(grow), Num(eBuffer_U32), Num(7)});
    EXPECT_EQ(GetIBuffer(grow)->Size(), 4u);
    Errors();  // whatever the refused write said

    for (int32_t b : {fixed, grow}) {
        // Nothing else has to be reset: once the count is 0, the same call that was refused goes
        // through.
        GetIBuffer(b)->m_InUse = 0;
        Call("buffer_resize", {B(b), Num(64)});
        EXPECT_EQ(CallNumber("buffer_get_size", {B(b)}), 64) << "free again, the buffer resizes";
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(BufferFunctions, UsedSizeOnlyRises)
{
    const int32_t b = Create(8, eBuffer_Format_Fixed);
    // Writing four bytes raises the used size to 4. Setting 2 is below that and changes nothing,
    // while setting 100 is cut to the buffer's size of 8.
    Call("buffer_write", {B(b), Num(eBuffer_U32), Num(1)});
    Call("buffer_set_used_size", {B(b), Num(2)});
    EXPECT_EQ(CallNumber("buffer_get_used_size", {B(b)}), 4);
    Call("buffer_set_used_size", {B(b), Num(100)});
    EXPECT_EQ(CallNumber("buffer_get_used_size", {B(b)}), 8);
}

TEST_F(BufferFunctions, StridedCopies)
{
    const int32_t source = Create(6, eBuffer_Format_Fixed);
    // Fills the source with 1 to 6, so each value is its offset plus one and a result shows
    // directly which bytes were copied.
    for (int i = 0; i < 6; ++i) Call("buffer_poke", {B(source), Num(i), Num(1), Num(i + 1)});
    struct Case {
        const char* name;
        int32_t format, size;
        std::vector<double> args;  // source offset, size, source stride, count, destination offset, stride
        std::vector<uint8_t> bytes;
    };
    // With a fixed source, offset 4 gives the block 5, 6, then offset 5 gives 6 alone, and the
    // third block has nothing. In the wrap case the blocks 1, 2 and 3, 4 go to offsets 2 and 4 of
    // a three-byte buffer: 1 lands at 2, 2 at 0, 3 at 1, and 4 at 2 again, over the 1, which
    // leaves 2, 3, 4. The grow case writes at 1, 3 and 5 and so ends with six bytes.
    const Case cases[] = {
        {"blocks of two", eBuffer_Format_Fixed, 6, {0, 2, 3, 2, 0, 2}, {1, 2, 4, 5, 0, 0}},
        {"fixed source ends the copy", eBuffer_Format_Fixed, 8, {4, 2, 1, 3, 0, 2}, {5, 6, 6, 0, 0, 0, 0, 0}},
        {"grow destination sized", eBuffer_Format_Grow, 1, {0, 1, 1, 3, 1, 2}, {0, 1, 0, 2, 0, 3}},
        {"wrap destination runs round", eBuffer_Format_Wrap, 3, {0, 2, 2, 2, 2, 2}, {2, 3, 4}},
        {"negative source offset counts back", eBuffer_Format_Fixed, 2, {-1, 1, 0, 1, 0, 0}, {6, 0}},
    };
    for (const Case& c : cases) {
        const int32_t d = Create(c.size, c.format);
        const auto& a = c.args;
        Call("buffer_copy_stride", {B(source), Num(a[0]), Num(a[1]), Num(a[2]), Num(a[3]), B(d), Num(a[4]), Num(a[5])});
        EXPECT_EQ(Bytes(d), c.bytes) << c.name;
        Call("buffer_delete", {B(d)});
    }
    EXPECT_TRUE(Errors().empty());
    const int32_t d = Create(4, eBuffer_Format_Fixed);
    // Size and count are refused separately when negative. The destination is checked further down
    // and must still be all zeros after both calls.
    Call("buffer_copy_stride", {B(source), Num(0), Num(-1), Num(0), Num(1), B(d), Num(0), Num(0)});
    ExpectError("Size cannot be a negative number");
    Call("buffer_copy_stride", {B(source), Num(0), Num(1), Num(0), Num(-1), B(d), Num(0), Num(0)});
    ExpectError("Count cannot be a negative number");
    // A wrap buffer of size 0 has no byte to come round to: the copy ends.
    const int32_t none = Create(0, eBuffer_Format_Wrap);
    // Even negative offsets must not be wrapped by a size of 0. The empty buffer is tried as
    // source here and as destination in the next call.
    Call("buffer_copy_stride", {B(none), Num(-3), Num(2), Num(1), Num(2), B(d), Num(0), Num(1)});
    Call("buffer_copy_stride", {B(source), Num(0), Num(2), Num(1), Num(2), B(none), Num(-1), Num(1)});
    EXPECT_EQ(Bytes(d), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(BufferFunctions, CompressedBuffersTakeTheirSourceFormat)
{
    // Runs for two formats because the cursor of the compressed buffer differs: at its end for
    // fast, at 0 for grow.
    for (int32_t format : {eBuffer_Format_Fast, eBuffer_Format_Grow}) {
        const int32_t b = Create(64, format);
        for (int i = 0; i < 64; ++i) Call("buffer_write", {B(b), Num(1), Num(i % 4)});
        // A size of -1 takes everything from the offset on.
        RValue packed = Call("buffer_compress", {B(b), Num(0), Num(-1)});
        ASSERT_EQ(packed.Kind(), VALUE_REF);
        const int32_t z = int32_t(packed.v64);
        EXPECT_EQ(CallNumber("buffer_get_type", {B(z)}), format);
        EXPECT_EQ(CallNumber("buffer_tell", {B(z)}), format == eBuffer_Format_Fast ? CallNumber("buffer_get_size", {B(z)}) : 0);
        RValue unpacked = Call("buffer_decompress", {B(z)});
        ASSERT_EQ(unpacked.Kind(), VALUE_REF);
        EXPECT_EQ(Bytes(int32_t(unpacked.v64)), Bytes(b));
    }
    // Four zero bytes can't be inflated. The result is read where a reference would keep its
    // index, and -1 there names no buffer.
    RValue none = Call("buffer_decompress", {B(Create(4, eBuffer_Format_Fixed))});
    EXPECT_EQ(int32_t(none.v64), -1) << "no zlib stream, no buffer";
}

// Adds temporary save and bundle folders to the fixture and catches the console's output, since
// failed saves and loads are reported there and not through Errors().
class BufferFiles : public BufferFunctions, protected testsupport::TempFileAreas {
protected:
    void SetUp() override
    {
        BufferFunctions::SetUp();
        Open("buffers");
        m_savedOutput = pOutputFunc;
        // The list is static and outlives each test, so lines from an earlier one must be dropped.
        Lines().clear();
        // pOutputFunc is a plain function pointer, so the lambda can't capture the fixture. That
        // is why Lines() is static rather than a member.
        pOutputFunc = [](const char* text) { Lines().emplace_back(text); };
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order, so the console has its own output function back before
        // the folders and the buffers go.
        pOutputFunc = m_savedOutput;
        Close();
        BufferFunctions::TearDown();
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    bool Logged(const std::string& text)
    {
        // Looks for the text within single lines, so it must have reached the console in one call.
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    static std::string FileText(const std::string& path)
    {
        // Binary mode keeps the bytes as they are. A missing file gives an empty string just as an
        // empty one does, so tests that care must ask the file system too.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int32_t BufferOf(const std::string& bytes)
    {
        const int32_t b = Create(0, eBuffer_Format_Grow);
        // The cast to uint8_t keeps characters from 0x80 up from being passed as negative numbers
        // where char is signed.
        for (char c : bytes) Call("buffer_write", {B(b), Num(1), Num(uint8_t(c))});
        return b;
    }

    void (*m_savedOutput)(const char*) = nullptr;
};

TEST_F(BufferFiles, SaveAndLoadRanges)
{
    const int32_t b = BufferOf("0123456789");
    EXPECT_EQ(CallNumber("buffer_save", {B(b), Str("whole.bin")}), 0);
    EXPECT_EQ(FileText(m_root + "save/whole.bin"), "0123456789");
    // Asks for 100 bytes from offset 4, but only six remain, so the file holds "456789". The
    // folder "dir" is created on the way.
    EXPECT_EQ(CallNumber("buffer_save_ext", {B(b), Str("dir/part.bin"), Num(4), Num(100)}), 0);
    EXPECT_EQ(FileText(m_root + "save/dir/part.bin"), "456789");
    // A save writes the used bytes, not the whole size: nothing was written to this four-byte
    // buffer, so the file exists but is empty.
    EXPECT_EQ(CallNumber("buffer_save", {B(Create(4, eBuffer_Format_Fixed)), Str("empty.bin")}), 0);
    EXPECT_TRUE(fs::exists(m_root + "save/empty.bin"));
    EXPECT_EQ(fs::file_size(m_root + "save/empty.bin"), 0u);

    RValue loaded = Call("buffer_load", {Str("whole.bin")});
    ASSERT_EQ(loaded.Kind(), VALUE_REF);
    EXPECT_EQ(CallText("buffer_md5", {B(int32_t(loaded.v64)), Num(0), Num(-1)}), "781e5e245d69b566979b86e28d23f2c7");

    // Written to the bundle only, so the loads below must look past the save area. The temporary
    // stream closes at the end of the statement, which puts the bytes on disk before the first
    // load.
    std::ofstream(m_games + "ten.bin", std::ios::binary) << "abcdefghij";
    const int32_t fixed = Create(4, eBuffer_Format_Fixed);
    EXPECT_EQ(CallNumber("buffer_load_ext", {B(fixed), Str("ten.bin"), Num(0)}), 0) << "the bundle after the save area";
    EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
    const int32_t grow = Create(4, eBuffer_Format_Grow);
    // Ten bytes placed at offset 2 need a size of 12, and the grow buffer takes it. The fixed
    // buffer above kept the first four bytes instead.
    EXPECT_EQ(CallNumber("buffer_load_ext", {B(grow), Str("ten.bin"), Num(2)}), 0);
    EXPECT_EQ(CallNumber("buffer_get_size", {B(grow)}), 12);
    // Reads from file offset 8, where only 'i' and 'j' are left of the five bytes asked for, and
    // puts them at buffer offset 1. The 'a' and 'd' around them stay.
    EXPECT_EQ(CallNumber("buffer_load_partial", {B(fixed), Str("ten.bin"), Num(8), Num(5), Num(1)}), 0);
    EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{'a', 'i', 'j', 'd'}));
    EXPECT_EQ(CallNumber("buffer_tell", {B(fixed)}), 0) << "a load leaves the cursor";
    EXPECT_TRUE(Errors().empty());
}

// A save or load that fails says so: the result is -1 and the debug console
// names the file. Names that leave the save area (or, for reads, the bundle)
// are refused before any file is touched.
TEST_F(BufferFiles, FailedSavesAndLoadsAreReported)
{
    const int32_t b = BufferOf("secret");
    fs::create_directories(m_root + "save/folder");
    // This folder really exists beside the save area and holds a readable file, so a name that got
    // out would succeed and be noticed, not fail for want of a folder.
    fs::create_directories(m_root + "outside");
    std::ofstream(m_root + "outside/note.txt") << "outside";
    const std::string outside = m_root + "outside/written.bin";
    struct Case {
        const char* name;
        std::string file;
    };
    const Case saves[] = {
        {"a directory in the way", "folder"},
        {"climbing out", "../outside/written.bin"},
        {"climbing out with backslashes", "..\\..\\outside\\written.bin"},
        {"an absolute path elsewhere", outside},
    };
    for (const Case& c : saves) {
        // Cleared for each name, so the message looked for below can't come from an earlier case.
        Lines().clear();
        EXPECT_EQ(CallNumber("buffer_save", {B(b), Str(c.file.c_str())}), -1) << c.name;
        EXPECT_EQ(CallNumber("buffer_save_ext", {B(b), Str(c.file.c_str()), Num(0), Num(-1)}), -1) << c.name;
        EXPECT_TRUE(Logged("Failed to save file: " + c.file + " for buffer_save()")) << c.name;
        EXPECT_FALSE(fs::exists(outside)) << c.name;
    }
    const Case loads[] = {
        {"missing", "missing.bin"},
        {"climbing out", "../../outside/note.txt"},
        {"an absolute path elsewhere", m_root + "outside/note.txt"},
        {"a web address", "http://example.com/x"},
    };
    const int32_t into = Create(4, eBuffer_Format_Grow);
    for (const Case& c : loads) {
        Lines().clear();
        RValue r = Call("buffer_load", {Str(c.file.c_str())});
        // A load that succeeds returns a reference; a failed one returns the plain number -1, so
        // the kind is checked before the value.
        EXPECT_EQ(r.Kind(), VALUE_REAL) << c.name;
        EXPECT_EQ(r.val, -1) << c.name;
        EXPECT_TRUE(Logged("ERROR!!! :: Failed to open file: " + c.file + " for buffer_load()")) << c.name;
        EXPECT_EQ(CallNumber("buffer_load_ext", {B(into), Str(c.file.c_str()), Num(0)}), -1) << c.name;
        EXPECT_EQ(CallNumber("buffer_load_partial", {B(into), Str(c.file.c_str()), Num(0), Num(-1), Num(0)}), -1) << c.name;
        // The buffer can grow, so anything loaded would change its bytes or its size. Four zeros
        // show that neither happened.
        EXPECT_EQ(Bytes(into), (std::vector<uint8_t>{0, 0, 0, 0})) << c.name;
    }
    // The two are b and into.
    EXPECT_EQ(CountBuffers(nullptr, nullptr), 2) << "failed loads file no buffer";
    EXPECT_TRUE(Errors().empty());
}

} // namespace
